/*
 * Reaches the user's desktop from the program: the file manager and the screen saver over the
 * session bus, and the default applications for files and web pages. The ShowItems and Inhibit
 * calls do not block; a QDBusPendingCallWatcher takes their answers later in the event loop. The
 * screen saver functions share one inhibition record, so that a release made before the answer is
 * kept and carried out when the cookie arrives. Text files go another way: the Exec line of the
 * plain text default is looked up, turned into a command and started detached.
 */
#include "platform/desktopservices.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDesktopServices>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTextStream>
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
    // ShowItems takes a list of URIs and then a startup id string, so both arguments are needed to
    // match its signature although only one file is shown.
    call << QStringList{QUrl::fromLocalFile(absoluteFilePath).toString()} << QString();
    // The context is both the watcher's parent and the connection's receiver: once it is
    // destroyed, done no longer runs.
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
    // True from the sending of Inhibit until it fails or is released, so asked without a cookie
    // means the answer is still on its way.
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
    // Clearing the whole record lets a later inhibitScreenSaver send a new Inhibit; the cookie is
    // used only once.
    inhibition = {};
}

} // namespace

bool inhibitScreenSaver(const QString& applicationName, const QString& reason)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return false;
    // Asking again takes back a release that still waits for the answer: inhibit, release, inhibit
    // before the cookie arrives sends one Inhibit and keeps it.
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
            // A refusal also clears asked, so the next call can try again, and drops a waiting
            // release, as there is no cookie to give back.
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

bool openInBrowser(const QUrl& address)
{
    return QDesktopServices::openUrl(address);
}

} // namespace

LocalFileOpener localFileOpener = &openWithDesktop;
WebPageOpener webPageOpener = &openInBrowser;

QStringList desktopExecCommand(const QString& execLine, const QString& absoluteFilePath)
{
    QStringList command;
    // The line is split before the path is put in, so a path with spaces stays one argument:
    // "editor --new %U" with "/tmp/my notes.txt" gives editor, --new and the path.
    for (const QString& word : QProcess::splitCommand(execLine)) {
        static const QStringList fileCodes{QStringLiteral("%f"), QStringLiteral("%F"), QStringLiteral("%u"),
                                           QStringLiteral("%U")};
        if (fileCodes.contains(word)) {
            command.append(absoluteFilePath);
            continue;
        }
        if (word.contains(QLatin1Char('%')) && !word.contains(QStringLiteral("%%")))
            continue;
        command.append(QString(word).replace(QStringLiteral("%%"), QStringLiteral("%")));
    }
    // Covers a line without a file code of its own, such as "editor --file=%f", whose second word
    // was dropped above. The empty check matters: otherwise the file itself would become the
    // program to start.
    if (!command.isEmpty() && !command.contains(absoluteFilePath))
        command.append(absoluteFilePath);
    return command;
}

namespace {

// The desktop entry's Exec line of the default application for plain text.
QString plainTextEditorExecLine()
{
    QProcess query;
    query.start(QStringLiteral("xdg-mime"),
                {QStringLiteral("query"), QStringLiteral("default"), QStringLiteral("text/plain")});
    // Blocks the caller for at most three seconds; a program that cannot be started ends here too.
    if (!query.waitForFinished(3000) || query.exitCode() != 0)
        return {};
    const QString entryName = QString::fromUtf8(query.readAllStandardOutput()).trimmed();
    const QString entryPath = QStandardPaths::locate(QStandardPaths::ApplicationsLocation, entryName);
    QFile entry(entryPath);
    if (entryName.isEmpty() || !entry.open(QIODevice::ReadOnly | QIODevice::Text))
        return {};
    QTextStream lines(&entry);
    // Other groups, such as those for desktop actions, can have Exec lines of their own, so only
    // the main group's counts.
    bool inMainGroup = false;
    while (!lines.atEnd()) {
        const QString line = lines.readLine().trimmed();
        if (line.startsWith(QLatin1Char('[')))
            inMainGroup = line == QLatin1String("[Desktop Entry]");
        else if (inMainGroup && line.startsWith(QLatin1String("Exec=")))
            return line.mid(5);
    }
    return {};
}

bool openInTextEditor(const QString& absoluteFilePath)
{
    const QStringList command = desktopExecCommand(plainTextEditorExecLine(), absoluteFilePath);
    // True means that the program was started, not that it has opened the file.
    return !command.isEmpty() && QProcess::startDetached(command.first(), command.mid(1));
}

} // namespace

TextFileOpener textFileOpener = &openInTextEditor;
