#include "app/qtmessagehandler.h"

#include <QPointer>
#include <QRecursiveMutex>
#include <QTextEdit>
#include <QThread>

#include <cstdio>

namespace {

// Recursive: appending to the view may itself write a Qt message.
QRecursiveMutex handlerMutex;
QPointer<QTextEdit> qmlLogView;

bool comesFromQml(const QMessageLogContext& context)
{
    return context.file && QString::fromUtf8(context.file).endsWith(QLatin1String(".qml"), Qt::CaseInsensitive);
}

void appendToView(const QString& message)
{
    if (QThread::currentThread() == qmlLogView->thread()) {
        qmlLogView->append(message);
        return;
    }
    // A widget is touched on its own thread only: the append waits for the GUI.
    QMetaObject::invokeMethod(
        qmlLogView.data(),
        [view = qmlLogView, message] {
            if (view)
                view->append(message);
        },
        Qt::QueuedConnection);
}

} // namespace

void qtMessageHandler(QtMsgType, const QMessageLogContext& context, const QString& message)
{
    QMutexLocker locker(&handlerMutex);
    if (qmlLogView && comesFromQml(context))
        appendToView(message);
    std::fprintf(stderr, "%s\n", message.toUtf8().constData());
}

void setQmlLogView(QTextEdit* view)
{
    QMutexLocker locker(&handlerMutex);
    qmlLogView = view;
}
