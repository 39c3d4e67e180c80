#include "app/myqapplication.h"
#include "app/startup.h"
#include "mainwindow/customtabwidget.h"
#include "mainwindow/windowtarno2.h"
#include "mainwindow/windowtarno2form.h"
#include "widgets/chainwidget.h"
#include "widgets/consolewidget.h"

#include "startedprogram.h"

#include <QDir>
#include <QMenuBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QWindow>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <clocale>
#include <cstdlib>
#include <memory>

// The started program as the user sees it: what the display server shows, read back from
// it, not what the widgets would paint into an image of their own. The program starts the
// way its main() starts it, with a user folder of its own and the welcome dialog off, so
// nothing covers the main window.

namespace {

// The screen's pixels in a rectangle of global coordinates, read from the display server.
QImage screenPixels(const QRect& area)
{
    Display* display = XOpenDisplay(nullptr);
    if (!display)
        return {};
    XImage* pixels = XGetImage(display, DefaultRootWindow(display), area.x(), area.y(), unsigned(area.width()),
                               unsigned(area.height()), AllPlanes, ZPixmap);
    QImage image;
    if (pixels) {
        image = QImage(area.size(), QImage::Format_RGB32);
        for (int y = 0; y < area.height(); ++y) {
            for (int x = 0; x < area.width(); ++x)
                image.setPixel(x, y, QRgb(XGetPixel(pixels, x, y) & 0xffffff));
        }
        XDestroyImage(pixels);
    }
    XCloseDisplay(display);
    return image;
}

bool closeTo(QRgb a, QRgb b)
{
    constexpr int tolerance = 24;
    return std::abs(qRed(a) - qRed(b)) <= tolerance && std::abs(qGreen(a) - qGreen(b)) <= tolerance
           && std::abs(qBlue(a) - qBlue(b)) <= tolerance;
}

// The share of the widget's pixels that the screen shows at the widget's place as the
// widget paints them.
double shareDrawnOnScreen(QWidget* widget)
{
    const QImage painted = widget->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const QImage shown = screenPixels(QRect(widget->mapToGlobal(QPoint(0, 0)), widget->size()));
    if (shown.size() != painted.size())
        return 0.0;
    qint64 equal = 0;
    for (int y = 0; y < painted.height(); ++y) {
        for (int x = 0; x < painted.width(); ++x)
            equal += closeTo(painted.pixel(x, y), shown.pixel(x, y)) ? 1 : 0;
    }
    return double(equal) / double(painted.width() * painted.height());
}

// More than one colour: a widget that paints a single flat area proves nothing.
bool hasDetail(const QImage& image)
{
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (image.pixel(x, y) != image.pixel(0, 0))
                return true;
        }
    }
    return false;
}

template <typename Strip>
QWidget* firstVisible(QWidget* area)
{
    for (Strip* strip : area->findChildren<Strip*>()) {
        if (strip->isVisible())
            return strip;
    }
    return nullptr;
}

// The widget a row names; the rack's strips are on the chain editor's page, which the
// user opens from the looper's.
QWidget* shownWidget(const QString& name)
{
    const Ui::WindowTarno2& ui = *mainWindow->ui;
    if (name == "menu bar")
        return mainWindow->menuBar();
    if (name == "mixer strip")
        return firstVisible<ConsoleWidget>(ui.consoleWidget);
    if (name == "rack strip") {
        ui.tabWidgetMain->setCurrentWidget(ui.tabChainEditor);
        return firstVisible<ChainWidget>(ui.chainAera);
    }
    for (QPushButton* button :
         {ui.rewindAllButton, ui.rewindButton, ui.stopButton, ui.playPauseButton, ui.recordButton}) {
        if (button->objectName() == name)
            return button;
    }
    return nullptr;
}

} // namespace

class TestProgramScreen : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(mainWindow);
        QTRY_VERIFY_WITH_TIMEOUT(mainWindow->windowHandle() && mainWindow->windowHandle()->isExposed(), 20000);
    }

    void init()
    {
        // What the window's OpenGL composition says when it cannot draw.
        QTest::failOnWarning(QRegularExpression("non-opengl surface|Failed to make context current"));
    }

    void theMainWindowIsDrawnWhereItsWidgetsAre_data()
    {
        QTest::addColumn<QString>("name");
        for (const char* name : {"menu bar", "rewindAllButton", "rewindButton", "stopButton", "playPauseButton",
                                 "recordButton", "mixer strip", "rack strip"})
            QTest::newRow(name) << QString(name);
    }
    // Today's fault left everything but the looper view black.
    void theMainWindowIsDrawnWhereItsWidgetsAre()
    {
        QFETCH(QString, name);
        QWidget* widget = shownWidget(name);
        QVERIFY(widget);
        QVERIFY(widget->isVisible());
        QVERIFY(hasDetail(widget->grab().toImage()));
        const QRect place(widget->mapToGlobal(QPoint(0, 0)), widget->size());
        QVERIFY2(widget->screen()->geometry().contains(place), "the widget lies outside the screen");
        // The display server shows what the window flushed a moment ago.
        QTRY_VERIFY2_WITH_TIMEOUT(
            shareDrawnOnScreen(widget) >= 0.95,
            qPrintable(QString("%1 of the %2 is on screen as painted").arg(shareDrawnOnScreen(widget)).arg(name)),
            10000);
    }

    // At start the program takes the dark Fusion theme and its style sheet: the window's
    // background shows in the theme's grey on screen.
    void theDarkThemeShows()
    {
        QCOMPARE(QApplication::palette().color(QPalette::Window), QColor(53, 53, 53));
        QVERIFY(qApp->styleSheet().contains("QToolTip { color: #ffffff; background-color: #4E4E4E;"));
        const QRect place(mainWindow->mapToGlobal(QPoint(0, 0)), mainWindow->size());
        const auto themeShare = [&place] {
            const QImage shown = screenPixels(place);
            qint64 grey = 0;
            for (int y = 0; y < shown.height(); ++y) {
                for (int x = 0; x < shown.width(); ++x)
                    grey += closeTo(shown.pixel(x, y), qRgb(53, 53, 53)) ? 1 : 0;
            }
            return shown.isNull() ? 0.0 : double(grey) / double(shown.width() * shown.height());
        };
        QTRY_VERIFY2_WITH_TIMEOUT(themeShare() >= 0.2,
                                  qPrintable(QString("%1 of the window shows the theme's grey").arg(themeShare())),
                                  10000);
    }
};

namespace {

// The test runs inside the program's event loop, once it runs (start-up takes no nested
// loops on the way, but a wait for one costs nothing).
void runInEventLoop(const std::function<void()>& function)
{
    QTimer::singleShot(10, qApp, [function] {
        if (QThread::currentThread()->loopLevel() == 0 || !mainWindow)
            runInEventLoop(function);
        else
            function();
    });
}

// A home, a user folder and a runtime folder of this test's own.
void prepareUserFolders(const QString& root)
{
    const QString home = root + "/home";
    const QString runtime = root + "/runtime";
    prepareReturningUser(home);
    QDir().mkpath(runtime);
    QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    qputenv("HOME", home.toUtf8());
    qputenv("XDG_RUNTIME_DIR", runtime.toUtf8());
    qunsetenv("XDG_CONFIG_HOME");
    qunsetenv("XDG_DATA_HOME");
    qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/cadenzio-test-bus");
    qputenv("CADENZIO_SKIP_FIRST_LAUNCH_QUESTION", "1");
}

} // namespace

// The program's own main(), with the test inside its event loop.
int main(int argc, char** argv)
{
    QTemporaryDir root;
    prepareUserFolders(root.path());
    const QString userFolder = prepareProcess();
    MyQApplication application(argc, argv);
    TestProgramScreen test;
    int testResult = 1;
    runInEventLoop([&] {
        testResult = QTest::qExec(&test, argc, argv);
        application.quit();
    });
    const int programResult = runProgram(application, userFolder);
    return testResult != 0 ? testResult : programResult;
}

#include "tst_programscreen.moc"
