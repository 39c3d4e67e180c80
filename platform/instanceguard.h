#pragma once

#include <QLocalServer>
#include <QLockFile>
#include <QObject>
#include <QString>

// Detects another running instance of the program of the same user, asks it to bring its
// main window to the front or to close, or ends it. The first instance holds a lock file
// in the user's private runtime folder and answers requests on a local socket beside it.
// An instance is recognised by the lock together with its socket: the process the lock
// names must be this user's and the socket must take connections, so that a process of
// another user or of another program (a reused process id) is never taken for an
// instance, while an instance whose program file was replaced meanwhile still is.
class InstanceGuard : public QObject {
    Q_OBJECT

public:
    // How endOtherInstance ended the other instance.
    enum class EndResult { closed, killed, failed };

    // name: the lock's and the socket's file name in folder; windowTitle: the title of the
    // windows an instance brings to the front.
    InstanceGuard(const QString& name, const QString& windowTitle, const QString& folder = defaultFolder(),
                  QObject* parent = nullptr);

    // True when another instance runs; with bringToFront it is asked to show and raise
    // its windows titled exactly windowTitle. When none runs, this process becomes the
    // instance and answers later ones (it needs a running event loop for that).
    bool isAnotherInstanceRunning(bool bringToFront);

    // Asks the other instance to close as the user would (it saves what a normal close
    // saves) and waits up to closeWaitMs for it to end; one that is still there then is
    // terminated at once. Afterwards this process becomes the instance.
    EndResult endOtherInstance(int closeWaitMs);

    // The user's private runtime folder (mode 0700).
    static QString defaultFolder();

Q_SIGNALS:
    // A later start asked this instance to close.
    void closeRequested();

private:
    void onNewConnection();
    void answer(const QByteArray& request);
    bool claim();
    qint64 otherInstancePid();
    bool listensAsInstance() const;
    bool sendRequest(const QByteArray& request) const;
    void raiseWindows();
    QString socketPath() const;

    QString name;
    QString windowTitle;
    QString folder;
    QLockFile lock;
    QLocalServer server;
};
