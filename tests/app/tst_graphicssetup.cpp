// The graphics chosen before the application object exists: Mesa's software rasterizer
// (the display of every test) keeps to two threads, and a user's own choice stays.
#include "app/graphicssetup.h"
#include "testmain.h"

#include <QDir>
#include <QFile>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFunctions>

namespace {

// What the environment held when the test program started, before chooseGraphics.
QByteArray threadsAtStart;

// Linux lists one directory per thread under /proc/self/task, and its comm file holds the thread's
// name, so counting names that start with "llvmpipe-" counts the rasterizer's workers. A thread
// that ends before its file is opened is not counted.
int rasterizerThreads()
{
    int count = 0;
    const QDir tasks(QStringLiteral("/proc/self/task"));
    for (const QString& id : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile name(tasks.filePath(id + QStringLiteral("/comm")));
        if (name.open(QIODevice::ReadOnly) && name.readAll().startsWith("llvmpipe-"))
            ++count;
    }
    return count;
}

} // namespace

class TestGraphicsSetup : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void theSoftwareRasterizerRunsOnTwoThreads()
    {
        // The value 2 can be expected only if nothing was set at the start; unset and
        // set-but-empty both read as empty here.
        if (!threadsAtStart.isEmpty())
            QSKIP("LP_NUM_THREADS was set before the test");
        QCOMPARE(qgetenv("LP_NUM_THREADS"), QByteArray("2"));
        QOffscreenSurface surface;
        surface.create();
        QOpenGLContext context;
        QVERIFY(context.create());
        QVERIFY(context.makeCurrent(&surface));
        QOpenGLFunctions* f = context.functions();
        const auto* renderer = reinterpret_cast<const char*>(f->glGetString(GL_RENDERER));
        if (!QByteArray(renderer ? renderer : "").contains("llvmpipe"))
            QSKIP("the display's OpenGL is not Mesa's software rasterizer");
        // glFinish returns once the clear is complete, so the threads are counted after the
        // renderer has done real work.
        f->glClear(GL_COLOR_BUFFER_BIT);
        f->glFinish();
        QCOMPARE(rasterizerThreads(), 2);
    }
    void aUserChoiceStays()
    {
        qputenv("LP_NUM_THREADS", "5");
        chooseGraphics();
        QCOMPARE(qgetenv("LP_NUM_THREADS"), QByteArray("5"));
        // The environment belongs to the whole process, so the 5 would otherwise outlast this
        // test.
        qputenv("LP_NUM_THREADS", "2");
    }
};

int main(int argc, char** argv)
{
    // Read before chooseGraphics, or its default could not be told from a user's choice.
    threadsAtStart = qgetenv("LP_NUM_THREADS");
    chooseGraphics();
    QApplication application(argc, argv);
    TestGraphicsSetup test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_graphicssetup.moc"
