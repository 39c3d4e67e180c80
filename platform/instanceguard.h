#pragma once

#include <QLocalServer>
#include <QLockFile>
#include <QObject>
#include <QString>

// Detects another running instance of the program of the same user, asks it to bring its
// main window to the front, or ends it. The first instance holds a lock file in the
// user's private runtime folder and answers requests on a local socket beside it; a
// process of another user or of another program is never taken for an instance.
class InstanceGuard : public QObject {
    Q_OBJECT

public:
    // programName: the executable file name an instance runs (exact, case-sensitive);
    // windowTitle: the title of the windows an instance brings to the front.
    InstanceGuard(const QString& programName, const QString& windowTitle, const QString& folder = defaultFolder(),
                  QObject* parent = nullptr);

    // True when another instance runs; with bringToFront it is asked to show and raise
    // its windows titled exactly windowTitle. When none runs, this process becomes the
    // instance and answers later ones (it needs a running event loop for that).
    bool isAnotherInstanceRunning(bool bringToFront);

    // Terminates the other instance at once, as a task manager would; true when the
    // termination was delivered. Afterwards this process becomes the instance.
    bool killOtherInstance();

    // The user's private runtime folder (mode 0700).
    static QString defaultFolder();

private:
    void onNewConnection();
    bool claim();
    qint64 otherInstancePid();
    void raiseWindows();
    QString socketPath() const;

    QString programName;
    QString windowTitle;
    QString folder;
    QLockFile lock;
    QLocalServer server;
};
