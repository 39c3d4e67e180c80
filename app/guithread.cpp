/*
 * Compares the calling thread with the one the application object lives in.
 */
#include "app/guithread.h"

#include <QCoreApplication>
#include <QThread>

bool isGuiThread()
{
    const QCoreApplication* application = QCoreApplication::instance();
    return !application || QThread::currentThread() == application->thread();
}
