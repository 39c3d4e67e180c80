#include "engine/audioclient.h"
#include "engine/editorplatform.h"
#include "engine/editorrunloop.h"
#include "engine/editorwindow.h"
#include "engine/pluginfx.h"

#include "messageboxes.h"
#include "pluginfixtures.h"
#include "testmain.h"

#include <QPointer>

#include <memory>
#include <thread>

// After the program's headers: Xlib defines macros with common names.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

using namespace VST3;

namespace {

constexpr unsigned long groundColour = 0x202020; // what the editor test plug-in draws
constexpr unsigned long barColour = 0x00FF00;

// A connection of the test's own to the X server the program shows its windows on, to
// look at and click into the plug-in's window as another client would.
struct XConnection {
    XConnection()
        : display(XOpenDisplay(nullptr))
    {
        // A window that went away must fail the check, not end the test program.
        XSetErrorHandler([](Display*, XErrorEvent*) {
            ++errors;
            return 0;
        });
    }
    ~XConnection()
    {
        if (display)
            XCloseDisplay(display);
    }
    unsigned long pixel(uint64_t window, int x, int y) const
    {
        XImage* image = XGetImage(display, window, x, y, 1, 1, AllPlanes, ZPixmap);
        if (!image)
            return ~0ul;
        const unsigned long value = XGetPixel(image, 0, 0) & 0xFFFFFF;
        XDestroyImage(image);
        return value;
    }
    QSize size(uint64_t window) const
    {
        XWindowAttributes attributes{};
        if (!XGetWindowAttributes(display, window, &attributes))
            return {};
        return {attributes.width, attributes.height};
    }
    uint64_t parentOf(uint64_t window) const
    {
        ::Window root = 0;
        ::Window parent = 0;
        ::Window* children = nullptr;
        unsigned count = 0;
        if (!XQueryTree(display, window, &root, &parent, &children, &count))
            return 0;
        if (children)
            XFree(children);
        return parent;
    }
    // The position of the top-level window in the root window's stacking order, bottom
    // first; -1 when it is not a child of the root.
    int stackingPosition(uint64_t window) const
    {
        ::Window root = 0;
        ::Window parent = 0;
        ::Window* children = nullptr;
        unsigned count = 0;
        if (!XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count))
            return -1;
        int position = -1;
        for (unsigned i = 0; i < count; ++i) {
            if (children[i] == window)
                position = int(i);
        }
        if (children)
            XFree(children);
        return position;
    }
    bool exists(uint64_t window) const
    {
        const int before = errors;
        XWindowAttributes attributes{};
        XGetWindowAttributes(display, window, &attributes);
        XSync(display, False);
        return errors == before;
    }
    // A mouse button pressed at (x, y) in the window, sent to whoever listens for it there.
    void click(uint64_t window, int x, int y, unsigned button) const
    {
        XEvent event{};
        event.xbutton.type = ButtonPress;
        event.xbutton.display = display;
        event.xbutton.window = window;
        event.xbutton.x = x;
        event.xbutton.y = y;
        event.xbutton.button = button;
        event.xbutton.same_screen = True;
        XSendEvent(display, window, False, ButtonPressMask, &event);
        XFlush(display);
    }

    Display* display;
    static inline int errors = 0;
};

struct EditorSession : PluginSession {
    EditorSession()
    {
        addRecord(catalogue(), "Test Editor", true, testBundle("CadenzioEditor"), {}, {"Fx"});
        addRecord(catalogue(), "Test Editor Foreign", true, testBundle("CadenzioEditor"), {}, {"Fx"});
        addRecord(catalogue(), "Test Editor Instrument", true, testBundle("CadenzioEditor"), {}, {"Instrument"});
    }
    std::unique_ptr<PluginFx> plugin(const QString& name)
    {
        return std::make_unique<PluginFx>(context(), &catalogue(), name);
    }
};

TestPlugins::ProbeRecord::EditorRecord& editorRecord(const PluginFx& plugin)
{
    return probeOf(plugin)->editor;
}

// Shows the editor and waits until its window is on screen and the view has drawn.
bool openAndWait(PluginFx& plugin)
{
    plugin.showEditor();
    return plugin.editorWindow && QTest::qWaitForWindowExposed(plugin.editorWindow->widget());
}

void deleteDeferred()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// An open editor of "Test Editor", and a connection to look at it and click into it.
struct OpenEditor {
    OpenEditor()
        : plugin(session.plugin("Test Editor"))
        , opened(openAndWait(*plugin))
        , record(editorRecord(*plugin))
    {
    }

    EditorSession session;
    std::unique_ptr<PluginFx> plugin;
    bool opened;
    TestPlugins::ProbeRecord::EditorRecord& record;
    XConnection x;
};

// Two open editors of "Test Editor", the second opened last.
struct TwoOpenEditors {
    TwoOpenEditors()
        : first(session.plugin("Test Editor"))
        , second(session.plugin("Test Editor"))
        , opened(openAndWait(*first) && openAndWait(*second))
    {
    }

    EditorSession session;
    std::unique_ptr<PluginFx> first;
    std::unique_ptr<PluginFx> second;
    bool opened;
};

// The block's outputs for inputs of the value on both channels.
void processConstant(PluginFx& plugin, float value)
{
    for (int c = 0; c < 2; ++c)
        std::fill_n(plugin.ownBuffers.inputs[c], plugin.ownBuffers.numSamples, value);
    plugin.audioClient->process(plugin.ownBuffers, 0);
}

} // namespace

class TestPluginEditor : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void cleanup()
    {
        // No window outlives its test.
        EditorHost::Platform::instance().releaseAllWindows();
        deleteDeferred();
    }

    void opensAnEmbeddedViewInAWindowOfItsOwn()
    {
        EditorSession session;
        const auto plugin = session.plugin("Test Editor");
        QVERIFY(openAndWait(*plugin));
        QVERIFY(plugin->editorOpen);
        QVERIFY(plugin->windowController);
        QWidget* window = plugin->editorWindow->widget();
        QCOMPARE(window->windowTitle(), QString("Test Editor - Audio: 2 IN, 2 OUT - 0 sample (0.00 ms)"));
        QCOMPARE(plugin->editorWindow->getContentSize(), QSize(300, 200));
        QCOMPARE(EditorHost::Window::openWindows().size(), size_t(1));

        // The view made an X11 window of its own inside ours, and drew into it.
        const auto& record = editorRecord(*plugin);
        QCOMPARE(record.viewsAttached, 1);
        QCOMPARE(record.parent, uint64_t(window->winId()));
        XConnection x;
        QCOMPARE(x.parentOf(record.window), uint64_t(window->winId()));
        QCOMPARE(x.size(record.window), QSize(300, 200));
        // The level 0.5 of 300 pixels.
        QTRY_COMPARE_WITH_TIMEOUT(x.pixel(record.window, 140, 100), barColour, slowMachineTimeoutMs);
        QCOMPARE(x.pixel(record.window, 160, 100), groundColour);
        QCOMPARE(record.contentScale, 1.0f); // 96 dots per inch

        // Its timer and its X11 connection are served by the program's event loop, on the
        // GUI thread that attached the view.
        QVERIFY(record.runLoopFound);
        QTRY_VERIFY_WITH_TIMEOUT(record.timerTicks >= 3, slowMachineTimeoutMs);
        QVERIFY(record.readableCalls > 0);
        QCOMPARE(record.attachThread, std::this_thread::get_id());
        QCOMPARE(record.callsOffAttachThread, 0);
        QVERIFY(session.log().isEmpty());
    }

    // The title names the plug-in, its audio channels in and out, and its latency.
    void theTitleNamesChannelsAndLatency_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<uint32_t>("latency");
        QTest::addColumn<QString>("title");
        QTest::newRow("no latency") << "Test Editor" << 0u << "Test Editor - Audio: 2 IN, 2 OUT - 0 sample (0.00 ms)";
        QTest::newRow("one sample") << "Test Editor" << 1u << "Test Editor - Audio: 2 IN, 2 OUT - 1 samples (0.02 ms)";
        QTest::newRow("ten milliseconds")
            << "Test Editor" << 480u << "Test Editor - Audio: 2 IN, 2 OUT - 480 samples (10.00 ms)";
        QTest::newRow("no audio input") << "Test Editor Instrument" << 64u
                                        << "Test Editor Instrument - Audio: 0 IN, 2 OUT - 64 samples (1.33 ms)";
    }
    void theTitleNamesChannelsAndLatency()
    {
        QFETCH(QString, name);
        QFETCH(uint32_t, latency);
        QFETCH(QString, title);
        EditorSession session;
        const auto plugin = session.plugin(name);
        editorRecord(*plugin).latencySamples = latency;
        QVERIFY(openAndWait(*plugin));
        QCOMPARE(plugin->editorWindow->widget()->windowTitle(), title);
    }

    void anEditInTheEditorReachesTheAudioPath()
    {
        OpenEditor editor;
        QVERIFY(editor.opened);
        editor.x.click(editor.record.window, 225, 50, Button1);
        QTRY_COMPARE_WITH_TIMEOUT(editor.record.edits, 1, slowMachineTimeoutMs);
        QCOMPARE(editor.plugin->getParamNormalized(0), 0.75);
        QTRY_COMPARE_WITH_TIMEOUT(editor.x.pixel(editor.record.window, 220, 100), barColour, slowMachineTimeoutMs);

        processConstant(*editor.plugin, 0.25f);
        const TestPlugins::ProbeRecord* probe = probeOf(*editor.plugin);
        QCOMPARE(probe->pointCount, 1);
        QCOMPARE(probe->points[0].id, ParamID(0));
        QCOMPARE(probe->points[0].value, 0.75);
        QCOMPARE(editor.plugin->ownBuffers.outputs[1][10], 0.375f);
    }

    void aValueSetByTheHostAppearsInTheEditor()
    {
        OpenEditor editor;
        QVERIFY(editor.opened);
        QTRY_COMPARE_WITH_TIMEOUT(editor.x.pixel(editor.record.window, 140, 100), barColour, slowMachineTimeoutMs);
        QVERIFY(editor.plugin->setParameterNormalized(0, 0.25));
        QCOMPARE(editor.x.pixel(editor.record.window, 70, 100), barColour);
        QCOMPARE(editor.x.pixel(editor.record.window, 80, 100), groundColour);
        QCOMPARE(editor.x.pixel(editor.record.window, 140, 100), groundColour);
    }

    // The meter the processor reports as an output parameter reaches the controller while
    // the editor is open.
    void outputParametersReachTheController()
    {
        EditorSession session;
        const auto plugin = session.plugin("Test Editor");
        processConstant(*plugin, -0.25f);
        QCOMPARE(plugin->getParamNormalized(1), 0.0);
        QVERIFY(openAndWait(*plugin));
        QTRY_COMPARE_WITH_TIMEOUT(plugin->getParamNormalized(1), 0.25, slowMachineTimeoutMs);
    }

    // A size the user gives the window goes through the view's constraint first.
    void theUsersSizeIsConstrainedByTheView_data()
    {
        QTest::addColumn<QSize>("wanted");
        QTest::addColumn<QSize>("accepted");
        QTest::newRow("accepted as it is") << QSize(500, 400) << QSize(500, 400);
        QTest::newRow("too small") << QSize(150, 50) << QSize(200, 100);
        QTest::newRow("too large") << QSize(1000, 700) << QSize(800, 600);
    }
    void theUsersSizeIsConstrainedByTheView()
    {
        QFETCH(QSize, wanted);
        QFETCH(QSize, accepted);
        EditorSession session;
        const auto plugin = session.plugin("Test Editor");
        QVERIFY(openAndWait(*plugin));
        plugin->editorWindow->widget()->resize(wanted);
        QTRY_COMPARE_WITH_TIMEOUT(plugin->editorWindow->getContentSize(), accepted, slowMachineTimeoutMs);
        const auto& record = editorRecord(*plugin);
        QCOMPARE(QSize(record.width, record.height), accepted);
        XConnection x;
        QTRY_COMPARE_WITH_TIMEOUT(x.size(record.window), accepted, slowMachineTimeoutMs);
    }

    // The view asks for another size: the window follows. A request made while that
    // resize is under way is refused.
    void theViewAsksForAnotherSize()
    {
        OpenEditor editor;
        QVERIFY(editor.opened);
        editor.x.click(editor.record.window, 10, 10, Button3);
        QTRY_COMPARE_WITH_TIMEOUT(editor.record.resizeRequestResult, int(kResultTrue), slowMachineTimeoutMs);
        QCOMPARE(editor.plugin->editorWindow->getContentSize(), QSize(400, 300));
        QCOMPARE(QSize(editor.record.width, editor.record.height), QSize(400, 300));

        editor.x.click(editor.record.window, 10, 10, Button2);
        QTRY_COMPARE_WITH_TIMEOUT(editor.record.nestedResizeResult, int(kResultFalse), slowMachineTimeoutMs);
        QTRY_COMPARE_WITH_TIMEOUT(editor.record.resizeRequestResult, int(kResultTrue), slowMachineTimeoutMs);
        QCOMPARE(editor.plugin->editorWindow->getContentSize(), QSize(300, 200));
        QCOMPARE(QSize(editor.record.width, editor.record.height), QSize(300, 200));
    }

    void alwaysOnTopTogglesWithAltT()
    {
        EditorSession session;
        const auto plugin = session.plugin("Test Editor");
        QVERIFY(openAndWait(*plugin));
        QWidget* window = plugin->editorWindow->widget();
        QVERIFY(!plugin->alwaysOnTop);
        QTest::keyClick(window, Qt::Key_T, Qt::AltModifier);
        QVERIFY(plugin->alwaysOnTop);
        QVERIFY(window->windowHandle()->flags().testFlag(Qt::WindowStaysOnTopHint));
        QTest::keyClick(window, Qt::Key_T, Qt::AltModifier);
        QVERIFY(!plugin->alwaysOnTop);
        QVERIFY(!window->windowHandle()->flags().testFlag(Qt::WindowStaysOnTopHint));

        // The stored state decides when the editor is shown again.
        plugin->closeEditor();
        plugin->alwaysOnTop = true;
        plugin->showEditor();
        QVERIFY(plugin->editorWindow->isAlwaysOnTop());
        QVERIFY(plugin->alwaysOnTop);
    }

    // closeEditor hides; showing again brings back the same window and view, and a second
    // show only raises it.
    void closingHidesAndTheNextOpenShowsTheSameEditor()
    {
        EditorSession session;
        const auto plugin = session.plugin("Test Editor");
        QVERIFY(openAndWait(*plugin));
        const std::shared_ptr<EditorHost::Window> first = plugin->editorWindow;
        plugin->showEditor();
        QCOMPARE(plugin->editorWindow, first);
        QCOMPARE(EditorHost::Window::openWindows().size(), size_t(1));

        plugin->closeEditor();
        QVERIFY(!plugin->editorOpen);
        QVERIFY(!first->widget()->isVisible());
        QCOMPARE(plugin->editorWindow, first);
        plugin->showEditor();
        QVERIFY(plugin->editorOpen);
        QVERIFY(first->widget()->isVisible());
        const auto& record = editorRecord(*plugin);
        QCOMPARE(record.viewsCreated, 1);
        QCOMPARE(record.viewsRemoved, 0);
    }

    // Opening an editor that is open already brings its window above the others.
    void aSecondOpenRaisesTheWindow()
    {
        TwoOpenEditors editors;
        QVERIFY(editors.opened);
        const uint64_t firstWindow = editors.first->editorWindow->widget()->winId();
        const uint64_t secondWindow = editors.second->editorWindow->widget()->winId();
        XConnection x;
        QTRY_VERIFY_WITH_TIMEOUT(x.stackingPosition(secondWindow) > x.stackingPosition(firstWindow),
                                 slowMachineTimeoutMs);
        QVERIFY(x.stackingPosition(firstWindow) >= 0);
        editors.first->showEditor();
        QTRY_VERIFY_WITH_TIMEOUT(x.stackingPosition(firstWindow) > x.stackingPosition(secondWindow),
                                 slowMachineTimeoutMs);
        QCOMPARE(EditorHost::Window::openWindows().size(), size_t(2));
        QCOMPARE(editorRecord(*editors.first).viewsCreated, 1);
    }

    // Closing the window by its title bar releases the editor: the view is removed, what
    // it registered in the run loop goes with it (also what it forgot to unregister), and
    // the next open makes a new view and window. The program goes on.
    void closingTheWindowReleasesTheEditor_data()
    {
        QTest::addColumn<bool>("viewLeavesItsHandlers");
        QTest::newRow("view unregisters") << false;
        QTest::newRow("view leaves them") << true;
    }
    void closingTheWindowReleasesTheEditor()
    {
        QFETCH(bool, viewLeavesItsHandlers);
        EditorSession session;
        const auto plugin = session.plugin("Test Editor");
        QVERIFY(openAndWait(*plugin));
        auto& record = editorRecord(*plugin);
        record.keepHandlersOnRemove = viewLeavesItsHandlers;
        const uint64_t viewWindow = record.window;
        // Held here beyond its closing, which must not keep the view's handlers alive.
        std::shared_ptr<EditorHost::Window> held = plugin->editorWindow;
        QPointer<QWidget> window = held->widget();
        QVERIFY(window->close());
        QVERIFY(!plugin->editorWindow);
        QVERIFY(!plugin->editorOpen);
        QCOMPARE(record.viewsRemoved, 1);
        QCOMPARE(record.handlersAlive, 0);
        QCOMPARE(held->runLoop().timerCount(), 0);
        QCOMPARE(held->runLoop().eventHandlerCount(), 0);
        QVERIFY(EditorHost::Window::openWindows().empty());
        held.reset();
        deleteDeferred();
        QVERIFY(!window);
        XConnection x;
        QVERIFY(!x.exists(viewWindow));

        QVERIFY(openAndWait(*plugin));
        QCOMPARE(record.viewsCreated, 2);
        QCOMPARE(record.viewsAttached, 2);
        QVERIFY(plugin->editorOpen);
    }

    // Before the system suspends, every editor is released.
    void aSuspendReleasesEveryEditor()
    {
        TwoOpenEditors editors;
        QVERIFY(editors.opened);
        QCOMPARE(EditorHost::Window::openWindows().size(), size_t(2));
        EditorHost::Platform::instance().releaseAllWindows();
        QVERIFY(EditorHost::Window::openWindows().empty());
        QVERIFY(!editors.first->editorWindow && !editors.second->editorWindow);
        QCOMPARE(editorRecord(*editors.first).viewsRemoved, 1);
        QCOMPARE(editorRecord(*editors.second).viewsRemoved, 1);
    }

    // A plug-in that goes takes its editor with it.
    void deletingThePluginClosesItsEditor()
    {
        EditorSession session;
        auto plugin = session.plugin("Test Editor");
        QVERIFY(openAndWait(*plugin));
        const uint64_t viewWindow = editorRecord(*plugin).window;
        QPointer<QWidget> window = plugin->editorWindow->widget();
        plugin.reset();
        QVERIFY(EditorHost::Window::openWindows().empty());
        deleteDeferred();
        QVERIFY(!window);
        XConnection x;
        QVERIFY(!x.exists(viewWindow));
        QVERIFY(session.log().isEmpty());
    }

    // A view that cannot be embedded in an X11 window is refused with a message and a log
    // line; nothing is shown and the program goes on.
    void refusesAViewForAnotherPlatform()
    {
        EditorSession session;
        const auto plugin = session.plugin("Test Editor Foreign");
        plugin->showEditor();
        QVERIFY(!plugin->editorOpen);
        QVERIFY(!plugin->editorWindow);
        QVERIFY(EditorHost::Window::openWindows().empty());
        const auto& record = editorRecord(*plugin);
        QCOMPARE(record.viewsCreated, 1);
        QCOMPARE(record.viewsAttached, 0);
        const QString reason = "PlugView does not support platform type:X11EmbedWindowID";
        QCOMPARE(session.log(), QStringList("ERROR: Test Editor Foreign: " + reason));
        const QList<QMessageBox*> boxes = visibleMessageBoxes();
        QCOMPARE(boxes.size(), 1);
        QCOMPARE(boxes[0]->windowTitle(), QString("Test Editor Foreign"));
        QCOMPARE(takeMessageBoxes(), QStringList(reason));
    }

    void aPluginWithoutViewOffersNoEditor()
    {
        EditorSession session;
        const auto plugin = session.plugin("Test Gain");
        plugin->showEditor();
        QVERIFY(!plugin->editorOpen);
        QVERIFY(!plugin->editorWindow);
        QVERIFY(!plugin->windowController);
        QVERIFY(EditorHost::Window::openWindows().empty());
        QVERIFY(session.log().isEmpty());
    }
};

CADENZIO_TEST_MAIN(TestPluginEditor)
#include "tst_plugineditor.moc"
