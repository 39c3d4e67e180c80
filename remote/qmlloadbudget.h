#pragma once

#include <QDeadlineTimer>
#include <QMutex>
#include <QObject>
#include <QQmlAbstractUrlInterceptor>
#include <QSet>
#include <QString>

class QQmlEngine;

// The largest QML or JavaScript file an interface loads: one this size compiles in well
// under the watchdog's budget on a slow machine (compiling cannot be interrupted).
inline constexpr qint64 largestQmlFileBytes = qint64(512) << 10;
// What an interface reads in all, its own files and the components it loads from its
// folders (Qt's own modules aside).
inline constexpr qint64 qmlBytesPerInterface = qint64(2) << 20;
inline constexpr int qmlFilesPerInterface = 256;

// Bounds what one interface's engine reads: every QML and JavaScript file the engine is
// about to read from disk passes here (on the GUI thread or the engine's loading thread),
// once per file, and a file past a cap, or asked for after the load's time has run out,
// is not read: the engine gets an address that does not exist and reports it as a load
// error, and one line says which file was refused and why. Installed on the engine, which
// owns it: it goes once the engine, and its loading thread, are gone.
class QmlLoadBudget : public QObject, public QQmlAbstractUrlInterceptor {
public:
    // The interface's name, for the refusal's line.
    QmlLoadBudget(QQmlEngine* engine, QString interfaceName);

    // A new load of the interface: the totals start again (the engine reads the files
    // again), and files may be read until timeLimitMs has passed, then until endLoad.
    // GUI thread.
    void beginLoad(int timeLimitMs);
    // The load ended: the components loaded later (a Loader's source) have the caps only.
    void endLoad();

    QUrl intercept(const QUrl& url, DataType type) override;

private:
    bool refuses(const QString& path, QString& reason);

    QString interfaceName;
    QMutex mutex; // the GUI thread and the engine's loading thread
    QSet<QString> filesRead;
    qint64 bytesRead = 0;
    QDeadlineTimer loadDeadline{QDeadlineTimer::Forever};
    int loadTimeLimitMs = 0;
    bool refusalTold = false;
};
