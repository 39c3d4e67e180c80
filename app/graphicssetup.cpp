#include "app/graphicssetup.h"

#include <QCoreApplication>
#include <QQuickWindow>
#include <QSGRendererInterface>

namespace {

// Enough for the looper view's first frame of a big song within a tenth of a second.
constexpr char softwareRasterizerThreads[] = "2";

} // namespace

void chooseGraphics()
{
    QCoreApplication::setAttribute(Qt::AA_UseDesktopOpenGL);
    QQuickWindow::setGraphicsApi(QSGRendererInterface::OpenGL);
    // Mesa's software rasterizer starts a thread a core and wakes all of them for every
    // drawing it flushes. Most looper view frames draw little (the play head, a few scrolled
    // columns), so on such a machine the waking cost more than the drawing (half of what
    // the program spent while playing), and those threads compete with the audio engine for
    // the cores. Graphics drivers ignore the variable. Read once, when the first OpenGL
    // context is made: set before the application object and its threads exist.
    if (!qEnvironmentVariableIsSet("LP_NUM_THREADS"))
        qputenv("LP_NUM_THREADS", softwareRasterizerThreads);
}
