#include "platform/instanceguard.h"

#include <QCoreApplication>
#include <QFile>
#include <QGuiApplication>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QThread>
#include <QWindow>

#include <csignal>
#include <unistd.h>

namespace {

const QByteArray raiseRequest = "raise\n";
const QByteArray closeRequest = "close\n";
constexpr int requestTimeoutMs = 1000;
constexpr int terminationWaitMs = 5000;

// The real user id of a process, -1 when it cannot be read (gone, or not visible).
qint64 processOwner(qint64 pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("Uid:"))
            return line.mid(4).simplified().split(' ').value(0).toLongLong();
    }
    return -1;
}

// A zombie has ended for every purpose of ours, though its pid still exists.
bool isProcessAlive(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return false;
    const QByteArray text = stat.readAll();
    const int afterName = text.lastIndexOf(')');
    return afterName >= 0 && text.mid(afterName + 2, 1) != "Z";
}

bool waitForProcessEnd(qint64 pid, int waitMs)
{
    for (int waited = 0; waited < waitMs; waited += 10) {
        if (!isProcessAlive(pid))
            return true;
        QThread::msleep(10);
    }
    return !isProcessAlive(pid);
}

} // namespace

InstanceGuard::InstanceGuard(const QString& name, const QString& windowTitle, const QString& folder, QObject* parent)
    : QObject(parent)
    , name(name)
    , windowTitle(windowTitle)
    , folder(folder)
    , lock(folder + QLatin1Char('/') + name + QStringLiteral(".lock"))
{
    lock.setStaleLockTime(0);
    server.setSocketOptions(QLocalServer::UserAccessOption);
    connect(&server, &QLocalServer::newConnection, this, &InstanceGuard::onNewConnection);
}

QString InstanceGuard::defaultFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
}

bool InstanceGuard::isAnotherInstanceRunning(bool bringToFront)
{
    if (lock.isLocked() || claim())
        return false;
    if (otherInstancePid() == 0)
        return false;
    if (bringToFront)
        sendRequest(raiseRequest);
    return true;
}

InstanceGuard::EndResult InstanceGuard::endOtherInstance(int closeWaitMs)
{
    const qint64 pid = otherInstancePid();
    if (pid == 0)
        return EndResult::failed;
    EndResult result = EndResult::closed;
    if (!sendRequest(closeRequest) || !waitForProcessEnd(pid, closeWaitMs)) {
        if (::kill(pid_t(pid), SIGKILL) != 0)
            return EndResult::failed;
        waitForProcessEnd(pid, terminationWaitMs);
        result = EndResult::killed;
    }
    claim();
    return result;
}

// Takes the lock when nobody holds it (or its holder has died) and starts answering.
bool InstanceGuard::claim()
{
    if (!lock.tryLock(0))
        return false;
    // A socket file left by a crashed instance would make listen() fail.
    QLocalServer::removeServer(socketPath());
    server.listen(socketPath());
    return true;
}

// The holder of the lock when it is a live process of this user and the instance's socket
// takes connections; 0 otherwise. A lock held by anything else is not ours to
// honour and is taken over.
qint64 InstanceGuard::otherInstancePid()
{
    qint64 pid = 0;
    QString hostName;
    QString appName;
    if (!lock.getLockInfo(&pid, &hostName, &appName) || pid <= 0 || pid == QCoreApplication::applicationPid())
        return 0;
    if (isProcessAlive(pid) && processOwner(pid) == qint64(getuid()) && listensAsInstance())
        return pid;
    lock.removeStaleLockFile();
    claim();
    return 0;
}

// Only an instance of this user listens on the socket in the user's private folder; one
// busy at its start still accepts the connection.
bool InstanceGuard::listensAsInstance() const
{
    QLocalSocket socket;
    socket.connectToServer(socketPath());
    return socket.waitForConnected(requestTimeoutMs);
}

bool InstanceGuard::sendRequest(const QByteArray& request) const
{
    QLocalSocket socket;
    socket.connectToServer(socketPath());
    if (!socket.waitForConnected(requestTimeoutMs))
        return false;
    socket.write(request);
    const bool sent = socket.waitForBytesWritten(requestTimeoutMs);
    socket.disconnectFromServer();
    return sent;
}

QString InstanceGuard::socketPath() const
{
    return folder + QLatin1Char('/') + name + QStringLiteral(".socket");
}

void InstanceGuard::onNewConnection()
{
    while (QLocalSocket* socket = server.nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
            while (socket->canReadLine())
                answer(socket->readLine());
        });
    }
}

void InstanceGuard::answer(const QByteArray& request)
{
    if (request == raiseRequest)
        raiseWindows();
    else if (request == closeRequest)
        Q_EMIT closeRequested();
}

void InstanceGuard::raiseWindows()
{
    for (QWindow* window : QGuiApplication::topLevelWindows()) {
        if (window->title() != windowTitle)
            continue;
        if (!window->isVisible())
            window->show();
        window->raise();
        window->requestActivate();
    }
}
