#include "remote/qmlloadbudget.h"

#include "app/messagelog.h"

#include <QFileInfo>
#include <QQmlEngine>
#include <QUrl>

#include <utility>

namespace {

// A file the engine cannot find: it reports it as missing, and nothing is read.
QUrl refusedAddress(const QString& path)
{
    return QUrl(QStringLiteral("qrc:/cadenzio-refused/") + QFileInfo(path).fileName());
}

QString sizeInKilobytes(qint64 bytes)
{
    return QString::number((bytes + 1023) / 1024) + QStringLiteral(" KB");
}

} // namespace

QmlLoadBudget::QmlLoadBudget(QQmlEngine* engine, QString interfaceName)
    : QObject(engine)
    , interfaceName(std::move(interfaceName))
{
    engine->addUrlInterceptor(this);
}

void QmlLoadBudget::beginLoad(int timeLimitMs)
{
    QMutexLocker lock(&mutex);
    filesRead.clear();
    bytesRead = 0;
    refusalTold = false;
    loadTimeLimitMs = timeLimitMs;
    loadDeadline.setRemainingTime(timeLimitMs);
}

void QmlLoadBudget::endLoad()
{
    QMutexLocker lock(&mutex);
    loadDeadline = QDeadlineTimer(QDeadlineTimer::Forever);
}

// Qt's own modules come from its resources and its installed folders, and qmldir files
// and other addresses (images) are read by the engine's own rules: only the interface's
// QML and JavaScript files count.
QUrl QmlLoadBudget::intercept(const QUrl& url, DataType type)
{
    if ((type != QmlFile && type != JavaScriptFile) || !url.isLocalFile())
        return url;
    const QString path = url.toLocalFile();
    QString reason;
    {
        QMutexLocker lock(&mutex);
        if (!refuses(path, reason))
            return url;
        if (std::exchange(refusalTold, true))
            return refusedAddress(path);
    }
    logMessage(QStringLiteral("QML interface \"%1\": \"%2\" is not loaded: %3").arg(interfaceName, path, reason), true);
    return refusedAddress(path);
}

bool QmlLoadBudget::refuses(const QString& path, QString& reason)
{
    if (filesRead.contains(path))
        return false;
    const qint64 size = QFileInfo(path).size();
    if (size > largestQmlFileBytes)
        reason = QStringLiteral("it is %1; QML files above %2 are not loaded")
                     .arg(sizeInKilobytes(size), sizeInKilobytes(largestQmlFileBytes));
    else if (filesRead.size() >= qmlFilesPerInterface || bytesRead + size > qmlBytesPerInterface)
        reason = QStringLiteral("an interface reads %1 files and %2 at most")
                     .arg(qmlFilesPerInterface)
                     .arg(sizeInKilobytes(qmlBytesPerInterface));
    else if (loadDeadline.hasExpired())
        reason = QStringLiteral("the interface's load took more than %1 s").arg(loadTimeLimitMs / 1000.0);
    if (!reason.isEmpty())
        return true;
    filesRead.insert(path);
    bytesRead += size;
    return false;
}
