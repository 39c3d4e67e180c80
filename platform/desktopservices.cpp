#include "platform/desktopservices.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDesktopServices>
#include <QUrl>

#include <optional>

void showItemInFileManager(const QString& absoluteFilePath, QObject* context,
                           const std::function<void(bool shown, const QString& error)>& done)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        done(false, QStringLiteral("no session bus"));
        return;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("/org/freedesktop/FileManager1"),
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
    call << QStringList{QUrl::fromLocalFile(absoluteFilePath).toString()} << QString();
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call), context);
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, context, [done](QDBusPendingCallWatcher* finished) {
        const QDBusPendingReply<> reply = *finished;
        done(!reply.isError(), reply.error().message());
        finished->deleteLater();
    });
}

namespace {

const QString screenSaverService = QStringLiteral("org.freedesktop.ScreenSaver");
const QString screenSaverPath = QStringLiteral("/org/freedesktop/ScreenSaver");

// The inhibition held: asked for, and its cookie once the answer came.
struct ScreenSaverInhibition {
    bool asked = false;
    bool releaseWanted = false;
    std::optional<uint> cookie;
};
ScreenSaverInhibition inhibition;

void sendUnInhibit(uint cookie)
{
    QDBusMessage call = QDBusMessage::createMethodCall(screenSaverService, screenSaverPath, screenSaverService,
                                                       QStringLiteral("UnInhibit"));
    call << cookie;
    QDBusConnection::sessionBus().send(call);
    inhibition = {};
}

} // namespace

bool inhibitScreenSaver(const QString& applicationName, const QString& reason)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return false;
    inhibition.releaseWanted = false;
    if (inhibition.asked)
        return true;
    // Without a release the inhibition ends with the connection, when the process ends.
    QDBusMessage call = QDBusMessage::createMethodCall(screenSaverService, screenSaverPath, screenSaverService,
                                                       QStringLiteral("Inhibit"));
    call << applicationName << reason;
    inhibition.asked = true;
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call), QCoreApplication::instance());
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, [](QDBusPendingCallWatcher* finished) {
        const QDBusPendingReply<uint> reply = *finished;
        finished->deleteLater();
        if (reply.isError()) {
            inhibition = {};
            return;
        }
        inhibition.cookie = reply.value();
        if (inhibition.releaseWanted)
            sendUnInhibit(*inhibition.cookie);
    });
    return true;
}

void releaseScreenSaver()
{
    if (inhibition.cookie)
        sendUnInhibit(*inhibition.cookie);
    else if (inhibition.asked)
        inhibition.releaseWanted = true;
}

namespace {

bool openWithDesktop(const QString& absoluteFilePath)
{
    return QDesktopServices::openUrl(QUrl::fromLocalFile(absoluteFilePath));
}

} // namespace

LocalFileOpener localFileOpener = &openWithDesktop;
