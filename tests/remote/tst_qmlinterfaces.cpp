/*
 * Exercises QML control surfaces inside a real main window: it writes small QML files into a
 * temporary user folder and factory folders, launches them and checks what the window, its tabs,
 * its MIDI associations and its consoles then hold. One fixture and one main window are made
 * before the first test and shared by the tests, so a test puts back the state it changes in them.
 * Launching is asynchronous, so most checks poll with a long timeout instead of looking once.
 * Menus and dialogs block their caller, so a timer that will answer them is started before the
 * call that opens them. After each test or data row the shown interfaces are deleted and the
 * printed lines cleared.
 */
#include "app/qmlinterfacekeys.h"
#include "app/textclassification.h"
#include "app/windowstacking.h"
#include "engine/fxchain.h"
#include "files/xmlfile.h"
#include "looperview/myqopenglwidget.h"
#include "mainwindow/customtabwidget.h"
#include "mainwindow/windowtarno2form.h"
#include "midi/dialogmidilearn.h"
#include "midi/midimessagenames.h"
#include "model/enginelocks.h"
#include "platform/desktopservices.h"
#include "remote/customquickview.h"
#include "remote/dialoginterfacebrowser.h"
#include "remote/interfacefolders.h"
#include "remote/myqmlinterface.h"
#include "script/myscriptaction.h"
#include "script/myscriptengine.h"
#include "script/scriptvariables.h"

#include "commands/commandfixture.h"
#include "printedlines.h"
#include "testfiles.h"
#include "testmain.h"

#include <QCheckBox>
#include <QFile>
#include <QMutexLocker>
#include <QMenu>
#include <QPointer>
#include <QQuickItem>
#include <QQuickWidget>
#include <QQuickView>
#include <QRadioButton>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTextEdit>
#include <QTimer>

#include <algorithm>

namespace {

// A 400 x 200 surface that declares cdzExecute, watches "level" as an int and can call
// cdzExecute on "cadenzio" as well.
const QByteArray padQml = "import QtQuick\n"
                          "Rectangle {\n"
                          "  width: 400; height: 200\n"
                          "  signal cdzExecute(string type, string action, string parameters)\n"
                          "  property var level: cadenzio.properties.level\n"
                          "  Component.onCompleted: cadenzio.registerProperty(\"level\", \"int\")\n"
                          "  function viaCadenzio(t, a, p) { cadenzio.cdzExecute(t, a, p) }\n"
                          "}\n";
// Declares no cdzExecute on its root, so a command can leave it only through the "cadenzio"
// object.
const QByteArray noSignalQml = "import QtQuick\n"
                               "Rectangle { width: 120; height: 60\n"
                               "  function viaCadenzio(t, a, p) { cadenzio.cdzExecute(t, a, p) } }\n";
// An Item without width or height measures 0 x 0, which leaves the host to choose a size.
const QByteArray noSizeQml = "import QtQuick\nItem {}\n";
// JavaScript that never returns to the event loop, as it loads, in a timer, on a click.
const QByteArray loopOnLoadQml = "import QtQuick\n"
                                 "Rectangle { width: 200; height: 100\n"
                                 "  Component.onCompleted: { while (true) {} } }\n";
// The timer first fires 10 ms after it starts, so here it is a later event that hangs and not the
// creation of the root.
const QByteArray loopInTimerQml = "import QtQuick\n"
                                  "Rectangle { width: 200; height: 100\n"
                                  "  Timer { interval: 10; running: true; onTriggered: { while (true) {} } } }\n";
// The MouseArea covers the whole root, so a click anywhere inside it starts the loop.
const QByteArray loopOnClickQml = "import QtQuick\n"
                                  "Rectangle { width: 200; height: 100\n"
                                  "  MouseArea { anchors.fill: parent; onClicked: { while (true) {} } } }\n";
// Faults at a known line: a syntax error, a missing module, a call to nothing.
const QByteArray syntaxErrorQml = "import QtQuick\n"
                                  "Rectangle {\n"
                                  "    width: 100\n"
                                  "    height: )\n"
                                  "}\n";
const QByteArray missingImportQml = "import QtQuick\n"
                                    "import NoSuchModuleAnywhere\n"
                                    "Rectangle {}\n";
const QByteArray runtimeErrorQml = "import QtQuick\n"
                                   "Rectangle {\n"
                                   "    width: 100; height: 100\n"
                                   "    Component.onCompleted: noSuchFunction()\n"
                                   "}\n";

QString recordedEditorPath;
// Reports success, so the caller has no reason to try another way of opening the file.
bool recordEditor(const QString& path)
{
    recordedEditorPath = path;
    return true;
}
// Stays empty as long as the desktop opener is not called, which is what the test relies on.
QString recordedDesktopPath;
bool recordDesktop(const QString& path)
{
    recordedDesktopPath = path;
    return true;
}

// Answers the next interface-link question: rejected with no choice, or the radio button
// of that name checked and accepted.
void answerLinkQuestion(const QString& choice)
{
    // Must be called before the action that opens the question: the dialog blocks that caller, and
    // only a timer running in the dialog's own event loop can still reach it.
    auto* timer = new QTimer;
    QObject::connect(timer, &QTimer::timeout, [timer, choice] {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        // The dialog is not up yet, so the next tick looks again.
        if (!dialog)
            return;
        // Deletion is deferred because this lambda belongs to the timer's connection; deleting the
        // timer at once would destroy the lambda while it runs.
        timer->deleteLater();
        if (choice.isEmpty()) {
            dialog->reject();
            return;
        }
        // The choice has to be the object name of a radio button in the dialog, as the result of
        // the search is used without a check.
        dialog->findChild<QRadioButton*>(choice)->click();
        dialog->accept();
    });
    timer->start(10);
}

} // namespace

// QML control surfaces in windows and tabs: loading, showing, sizes, the signal that runs
// commands, pushed variables, the stay-on-top suspension, the close question, launches.
class TestQmlInterfaces : public QObject {
    Q_OBJECT

private:
    // Owns the main window. It is created in initTestCase and released last in cleanupTestCase,
    // after the interfaces and the print recorder.
    std::unique_ptr<CommandFixture> fixture;
    std::unique_ptr<PrintedLines> printed; // what the scripts and the interfaces print
    // Borrowed from the fixture, so it is valid only between initTestCase and cleanupTestCase.
    WindowTarno2* window = nullptr;
    QString userFolder;
    QString factoryFolder;

    // Launches an interface and waits until one more is shown, then returns the last of the list.
    // Returns null when none appears in time, so it does not suit files that fail to load or hang
    // while loading; those tests call launchQmlInterface themselves.
    MyQMLInterface* launch(const QString& path, const QString& name, int flags)
    {
        // Counted before the launch, so interfaces that are already shown cannot end the wait
        // early.
        const int before = int(shownQmlInterfaces().size());
        window->launchQmlInterface(path, name, flags, 1.0f);
        if (!QTest::qWaitFor([before] { return int(shownQmlInterfaces().size()) > before; }, slowMachineTimeoutMs))
            return nullptr;
        return shownQmlInterfaces().last();
    }

    // The root item, whichever of the three hosts the interface has: a window of its own, a view
    // embedded in a tab, or a QQuickWidget. The widget is the last resort and is used unchecked,
    // so the interface must have one of the three.
    static QQuickItem* root(MyQMLInterface* qmlInterface)
    {
        if (qmlInterface->view())
            return qmlInterface->view()->rootObject();
        if (qmlInterface->embeddedView())
            return qmlInterface->embeddedView()->rootObject();
        return qmlInterface->widget()->rootObject();
    }

    // Shows the main window until the returned guard goes.
    [[nodiscard]] auto showMainWindow()
    {
        // The caller has to keep the guard in a named variable. It hides the window at the end of
        // the scope, also when a failed check returns from the test early.
        window->show();
        return qScopeGuard([this] { window->hide(); });
    }

    QString consoleText() const { return window->errorConsole.findChild<QTextEdit*>("textEdit")->toPlainText(); }

    // deleteLater postpones the deletions until the event loop runs, so nothing is destroyed while
    // the list is being walked. The polling check then runs the loop until the list is empty, and
    // no interface reaches the next test.
    void closeAll()
    {
        for (MyQMLInterface* shown : shownQmlInterfaces())
            shown->deleteLater();
        QTRY_VERIFY_WITH_TIMEOUT(shownQmlInterfaces().isEmpty(), slowMachineTimeoutMs);
    }

    // Chooses "MIDI learn..." in the next menu, then plays a note to the learn dialog and
    // accepts it.
    void chooseLearnAndPlayANote()
    {
        // Takes one step per tick: first it picks the menu entry, then it offers the note to the
        // dialog, and once the note is learned it accepts. Start it before opening the menu,
        // because both the menu and the dialog block the code that opens them.
        auto* timer = new QTimer;
        connect(timer, &QTimer::timeout, [this, timer] {
            // The popup is looked for first. While a menu is open no dialog exists yet, and once
            // its entry is chosen the menu is gone and later ticks go on to the dialog.
            if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
                // Relies on "MIDI learn..." being the first entry, which aControlsLearnMenu
                // checks.
                menu->setActiveAction(menu->actions().first());
                QTest::keyClick(menu, Qt::Key_Return);
                return;
            }
            auto* learn = qobject_cast<DialogMidiLearn*>(QApplication::activeModalWidget());
            if (!learn)
                return;
            // Accepting waits for a later tick, so the dialog is only accepted once the capture
            // has recorded the note. If the note was not taken, the next tick offers it again.
            if (!window->midiLearnCapture.learned) {
                window->midiLearnCapture.offerToCapture(0x10001, 963, 0x90, 2, 60, 100.0f, passesTextFilter);
                return;
            }
            // Retired before accept, so no further tick acts on a dialog or menu that a later test
            // opens.
            timer->deleteLater();
            learn->accept();
        });
        timer->start(20);
    }

private Q_SLOTS:
    // Runs once, before the first test. The window comes from the fixture and gives the data
    // folder, so the fixture must exist before any path is built or any file written.
    void initTestCase()
    {
        fixture = std::make_unique<CommandFixture>();
        window = fixture->window.get();
        // Named "Program" so that the neighbour "Program2" written below begins with the same
        // letters.
        factoryFolder = fixture->folder.filePath("Program");
        window->factoryFolder = factoryFolder;
        userFolder = window->dataFolder + "/Interfaces";
        writeFile(userFolder + "/Pad.qml", padQml);
        writeFile(userFolder + "/NoSignal.qml", noSignalQml);
        writeFile(userFolder + "/NoSize.qml", noSizeQml);
        writeFile(userFolder + "/LoopOnLoad.qml", loopOnLoadQml);
        writeFile(userFolder + "/LoopInTimer.qml", loopInTimerQml);
        writeFile(userFolder + "/LoopOnClick.qml", loopOnClickQml);
        writeFile(userFolder + "/SyntaxError.qml", syntaxErrorQml);
        writeFile(userFolder + "/MissingImport.qml", missingImportQml);
        writeFile(userFolder + "/RuntimeError.qml", runtimeErrorQml);
        writeFile(factoryFolder + "/Interfaces/Tools.qml", padQml);
        // Lies outside the factory folder although its path begins like it; it also serves as the
        // existing file that an OSC launch must not open.
        writeFile(fixture->folder.filePath("Program2/Interfaces/Near.qml"), padQml);
        // cdzExecuteRunsEachType loads this script with "argument" and expects the line "fromQml
        // argument".
        writeFile(window->dataFolder + "/Scripts/fromQml.cdzs", "print fromQml $arg1\n");
        printed = std::make_unique<PrintedLines>();
        window->errorConsole.show(); // scripts print while their output is shown
    }
    // Interfaces go first, while the window they belong to still exists; the fixture that owns the
    // window goes last.
    void cleanupTestCase()
    {
        closeAll();
        printed.reset();
        fixture.reset();
    }
    // Runs after each test function and after each data row, so a row finds neither the interfaces
    // nor the printed lines of the row before it.
    void cleanup()
    {
        closeAll();
        printed->clear();
    }

    // Besides the size, this fixes how a user interface is identified: its path is written
    // relative to "{User}", and the interface id is the hash of that text. The instance id is a
    // separate text of 20 characters for the running interface.
    void aWindowShowsAtTheRootsSize()
    {
        MyQMLInterface* pad = launch(userFolder + "/Pad.qml", "Pad", 0);
        QVERIFY(pad);
        QVERIFY(pad->view());
        QCOMPARE(pad->view()->title(), QString("Pad"));
        // Polled, because the window may take its size only after it has been shown.
        QTRY_COMPARE_WITH_TIMEOUT(pad->view()->size(), QSize(400, 200), slowMachineTimeoutMs);
        QVERIFY(pad->view()->isVisible());
        QVERIFY(!pad->isFactoryInterface());
        QCOMPARE(pad->displayPath(), QString("{User}/Pad.qml"));
        QCOMPARE(pad->interfaceId(), hashString("{User}/Pad.qml"));
        QCOMPARE(pad->instanceId().size(), 20);
    }

    // Flag 1 asks for a window that stays on top, as the hint checked below shows. The context
    // 0x20 is what a learned association later carries: joined with the general bit 0x01 it gives
    // the 0x21 expected in aControlLearnsItsCommand.
    void aFactoryWindowIsMarked()
    {
        // The window counts launches over the whole run, so only the difference can be compared.
        const int before = window->nbOfInterfaceExecutions;
        MyQMLInterface* tools = launch(factoryFolder + "/Interfaces/Tools.qml", "Tools", 1);
        QVERIFY(tools);
        QVERIFY(tools->isFactoryInterface());
        QCOMPARE(tools->contextFlags(), 0x20);
        QCOMPARE(tools->view()->title(), QString("[Factory] Tools"));
        QCOMPARE(window->nbOfInterfaceExecutions, before + 1);
        QVERIFY(tools->view()->flags() & Qt::WindowStaysOnTopHint);
        // Compared as text, so the "./" in the path is part of the expected result.
        QCOMPARE(interfaceScriptFolder(tools), factoryFolder + "/./Scripts");
    }

    // A folder whose name only begins like the factory folder's holds no factory interface.
    void aNeighbourOfTheFactoryFolderIsNoFactory()
    {
        // "Program2/Interfaces" starts with the characters of "Program". A bare prefix comparison
        // would take it for a factory path; the folder name has to match as a whole.
        MyQMLInterface* near = launch(fixture->folder.filePath("Program2/Interfaces/Near.qml"), "Near", 0);
        QVERIFY(near);
        QVERIFY(!near->isFactoryInterface());
        QCOMPARE(near->view()->title(), QString("Near"));
    }

    void aRootWithoutSizeGetsAUsableWindow()
    {
        MyQMLInterface* empty = launch(userFolder + "/NoSize.qml", "NoSize", 0);
        QVERIFY(empty);
        // Only a lower bound of 200 x 150 is required, since the root gives no size to compare
        // with.
        QTRY_VERIFY_WITH_TIMEOUT(empty->view()->width() >= 200 && empty->view()->height() >= 150, slowMachineTimeoutMs);
    }

    // In a tab of 1000 x 400 a 400 x 200 root keeps its proportions inside a 10-pixel margin.
    void aWidgetKeepsItsProportions_data()
    {
        // The margin leaves 980 x 380 of the page. A 400 x 200 root could grow by 980 / 400 = 2.45
        // in width but only by 380 / 200 = 1.9 in height; the smaller factor wins and gives 760 x
        // 380. A root without a size has no proportions to keep and fills the 980 x 380.
        QTest::addColumn<QString>("file");
        QTest::addColumn<int>("flags");
        QTest::addColumn<QSize>("size");
        QTest::newRow("proportions kept") << "Pad.qml" << 2 << QSize(760, 380);
        QTest::newRow("no size of its own") << "NoSize.qml" << 2 << QSize(980, 380);
    }
    void aWidgetKeepsItsProportions()
    {
        QFETCH(QString, file);
        QFETCH(int, flags);
        QFETCH(QSize, size);
        QWidget page;
        page.resize(1000, 400);
        // A child of the page, so it is destroyed with it when the test leaves the scope.
        auto* host = new QQuickWidget(&page);
        auto* hosted = new MyQMLInterface(&page, host, uint32_t(flags), QString(), 1.0f);
        page.show();
        hosted->loadQmlFile(userFolder + "/" + file);
        QTRY_VERIFY_WITH_TIMEOUT(host->isVisible(), slowMachineTimeoutMs);
        QCOMPARE(host->size(), size);
        // The root follows the widget's size, not the other way round; otherwise the root's own
        // 400 x 200 would set the size of the widget.
        QCOMPARE(host->resizeMode(), QQuickWidget::SizeRootObjectToView);
    }

    // Opens the same file in a tab and in a window. Both have the same interface id, since that
    // comes from the path, which lets the test show that the id counts as a MIDI key only while
    // the window is there.
    void tabsAreTitledAndNeverCountAsShownWindows()
    {
        const int tabs = window->ui->tabWidgetMain->count();
        MyQMLInterface* tab = launch(userFolder + "/Pad.qml", "_Interface_", 6);
        QVERIFY(tab);
        QCOMPARE(window->ui->tabWidgetMain->count(), tabs + 1);
        // With the name "_Interface_" the tab is titled with the file's path instead of the name.
        QCOMPARE(window->ui->tabWidgetMain->tabText(tabs), userFolder + "/Pad.qml");
        // The new tab is added without being brought to the front.
        QVERIFY(window->ui->tabWidgetMain->currentIndex() != tabs);
        QVERIFY(!tab->view());
        QCOMPARE(tab->embeddedView()->resizeMode(), QQuickView::SizeRootObjectToView);
        QVERIFY(!isQmlInterfaceMidiKey(tab->interfaceId()));
        MyQMLInterface* own = launch(userFolder + "/Pad.qml", "Pad", 0);
        QVERIFY(isQmlInterfaceMidiKey(own->interfaceId()));
        // A guarded pointer, because closing the window deletes the view; it turning null is how
        // the test learns of that.
        QPointer<CustomQuickView> view = own->view();
        view->close();
        QTRY_VERIFY_WITH_TIMEOUT(!view, slowMachineTimeoutMs);
        // The tab still shows the interface with this id, yet the id no longer counts.
        QVERIFY(!isQmlInterfaceMidiKey(tab->interfaceId()));
        // A deleted tab takes its interface with it.
        QWidget* page = window->ui->tabWidgetMain->widget(tabs);
        // removeTab only takes the page out of the tab widget and leaves it alive, so the page is
        // deleted separately, and that must take the interface along.
        window->ui->tabWidgetMain->removeTab(tabs);
        delete page;
        QTRY_VERIFY_WITH_TIMEOUT(shownQmlInterfaces().isEmpty(), slowMachineTimeoutMs);
    }

    // Builds the interface directly, because launch() waits for one that is shown and this one
    // never is.
    void aFileThatDoesNotLoadShowsNothing()
    {
        writeFile(userFolder + "/Broken.qml", "import QtQuick\nRectangle { width: \n");
        auto* broken = new MyQMLInterface(window, nullptr, 0, "Broken", 1.0f);
        QPointer<MyQMLInterface> guard(broken);
        broken->loadQmlFile(userFolder + "/Broken.qml");
        // Loading ends later than the call, so the status is polled until it reports the error.
        QTRY_COMPARE_WITH_TIMEOUT(broken->status(), int(MyQMLInterface::Error), slowMachineTimeoutMs);
        QVERIFY(printed->contains("Failed to load QML file!"));
        QVERIFY(!broken->view()->isVisible());
        QVERIFY(!shownQmlInterfaces().contains(broken));
        // closeAll only reaches interfaces that are shown, so this one has to be deleted here.
        delete broken;
    }

    // Each type reaches the window's handler, whether QML emits its root's signal or
    // calls cdzExecute on "cadenzio"; a root without the signal still gets there.
    void cdzExecuteRunsEachType_data()
    {
        // The first two rows send the same commands from the same file by two routes; the third
        // has no signal on its root and only the route through "cadenzio".
        QTest::addColumn<QString>("file");
        QTest::addColumn<bool>("throughRoot");
        QTest::newRow("root signal") << "Pad.qml" << true;
        QTest::newRow("cadenzio") << "Pad.qml" << false;
        QTest::newRow("root without the signal") << "NoSignal.qml" << false;
    }
    void cdzExecuteRunsEachType()
    {
        QFETCH(QString, file);
        QFETCH(bool, throughRoot);
        MyQMLInterface* surface = launch(userFolder + "/" + file, file, 0);
        QVERIFY(surface);
        QQuickItem* item = root(surface);
        // Sends one command by the route of the row. The signal declares string parameters and
        // takes QString arguments, while the untyped parameters of a QML function are QVariant to
        // invokeMethod; with the wrong type the call would not find its target.
        const auto execute = [&](const QString& type, const QString& action, const QString& parameters) {
            if (throughRoot)
                QMetaObject::invokeMethod(item, "cdzExecute", Q_ARG(QString, type), Q_ARG(QString, action),
                                          Q_ARG(QString, parameters));
            else
                QMetaObject::invokeMethod(item, "viaCadenzio", Q_ARG(QVariant, type), Q_ARG(QVariant, action),
                                          Q_ARG(QVariant, parameters));
        };
        execute("scriptCommand", "print", "commandFromQml");
        QTRY_VERIFY_WITH_TIMEOUT(printed->contains("commandFromQml"), slowMachineTimeoutMs);
        // The file name alone is enough, as the script lies in the user's Scripts folder. The
        // third text arrives in the script as its first argument.
        execute("loadScript", "fromQml.cdzs", "argument");
        QTRY_VERIFY_WITH_TIMEOUT(printed->contains("fromQml argument"), slowMachineTimeoutMs);
        QTabWidget* tabs = window->ui->tabWidgetMain;
        // A fixed starting page makes the two shortcuts visible: "L" turns from page 0 to page 1,
        // and command 12 turns back to page 0.
        tabs->setCurrentIndex(0);
        execute("shortcut", "shortcut", "L"); // the looper mode's key turns to the next page
        QTRY_COMPARE_WITH_TIMEOUT(tabs->currentIndex(), 1, slowMachineTimeoutMs);
        execute("shortcut", "shortcutByID", "12");
        QTRY_COMPARE_WITH_TIMEOUT(tabs->currentIndex(), 0, slowMachineTimeoutMs);
        // Opened before the faulty command because the message about an unknown type is read from
        // this browser's console.
        window->on_actionShow_Interface_Browser_triggered();
        execute("noSuchType", "x", "y");
        auto* console = window->interfaceBrowser->findChild<QTextEdit*>("textEditQmlConsole");
        QTRY_VERIFY_WITH_TIMEOUT(console->toPlainText().contains("Unknown cdzType: noSuchType"), slowMachineTimeoutMs);
        window->interfaceBrowser->hide();
    }

    // Reloading connects the new root and shows and counts the window again.
    void reloadingReconnects()
    {
        // Loads the same file twice in one interface. The new root must be connected exactly once:
        // no connection would lose the commands, and a second one would run each command twice.
        MyQMLInterface* pad = launch(userFolder + "/Pad.qml", "Pad", 0);
        QVERIFY(pad);
        // Guarded, because a new root may be created at the address of the deleted one. When the
        // old root is gone this pointer is null, and the comparison below still tells the two
        // apart.
        QPointer<QQuickItem> first = root(pad);
        const int before = window->nbOfInterfaceExecutions;
        pad->reloadQmlFile();
        QTRY_VERIFY_WITH_TIMEOUT(root(pad) && root(pad) != first.data()
                                     && window->nbOfInterfaceExecutions == before + 1,
                                 slowMachineTimeoutMs);
        QSignalSpy spy(pad, &MyQMLInterface::cdzExecute);
        QMetaObject::invokeMethod(root(pad), "cdzExecute", Q_ARG(QString, "scriptCommand"), Q_ARG(QString, "print"),
                                  Q_ARG(QString, "again"));
        // One emission on the interface for one signal from the root.
        QCOMPARE(spy.size(), 1);
        QCOMPARE(spy.at(0).at(2).toString(), QString("again"));
        // Showing again must not enter the interface in the list a second time.
        QCOMPARE(shownQmlInterfaces().count(pad), 1);
    }

    // For "bool" only the word true, in the cases tried here, and "1" give true; "yes", "2" and
    // the empty text give false. A text that is not a number of the wanted type becomes zero, and
    // an empty type name keeps the text.
    void pushedTextsConvertByType_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QVariant>("value");
        QTest::newRow("bool TRUE") << "bool"
                                   << "TRUE" << QVariant(true);
        QTest::newRow("bool True") << "bool"
                                   << "True" << QVariant(true);
        QTest::newRow("bool 1") << "bool"
                                << "1" << QVariant(true);
        QTest::newRow("bool yes") << "bool"
                                  << "yes" << QVariant(false);
        QTest::newRow("bool 2") << "bool"
                                << "2" << QVariant(false);
        QTest::newRow("bool empty") << "bool"
                                    << "" << QVariant(false);
        // A whole number is expected, so "3.7" fails to convert and gives 0; it is not cut down to
        // 3.
        QTest::newRow("int 3.7") << "int"
                                 << "3.7" << QVariant(0);
        QTest::newRow("int 42") << "int"
                                << "42" << QVariant(42);
        QTest::newRow("double 3.7") << "double"
                                    << "3.7" << QVariant(3.7);
        QTest::newRow("double word") << "double"
                                     << "abc" << QVariant(0.0);
        QTest::newRow("float 0.5") << "float"
                                   << "0.5" << QVariant(0.5f);
        QTest::newRow("text") << ""
                              << "3.7" << QVariant(QString("3.7"));
    }
    void pushedTextsConvertByType()
    {
        QFETCH(QString, type);
        QFETCH(QString, text);
        QFETCH(QVariant, value);
        // Needs no file, view or parent: the conversion works on the registered type and the text
        // alone.
        MyQMLInterface surface(nullptr, nullptr, MyQMLInterface::widgetHostedFlag, QString(), 1.0f);
        surface.registerProperty("v", type);
        surface.setPropertyFromText("v", text);
        QCOMPARE(surface.properties().value("v"), value);
        // Equality of variants converts between number types, so an int 42 would equal a double
        // 42.0. The type ids are compared as well to make sure QML receives the declared type.
        QCOMPARE(surface.properties().value("v").typeId(), value.typeId());
    }

    // A watched script variable reaches QML; the same value again emits nothing.
    void watchedVariablesArePushedOncePerChange()
    {
        MyQMLInterface* pad = launch(userFolder + "/Pad.qml", "Pad", 0);
        QVERIFY(pad);
        QVERIFY(!pad->properties().contains("level")); // no such variable yet
        // One signal reports the single property and the other the set as a whole; both must fire
        // once for the one change.
        QSignalSpy changed(pad, &MyQMLInterface::propertyChanged);
        QSignalSpy all(pad, &MyQMLInterface::propertiesChanged);
        {
            // The variable is written with the stepping mutex held, and the braces release it
            // before the push.
            QMutexLocker stepping(&scriptSteppingMutex);
            setScriptVariable(globalVariables, "level", "3", true, false, QString(), 0.0f);
        }
        window->pushWatchedVariablesToQml();
        // The second push finds "level" unchanged at 3, so both signal counts stay at 1.
        window->pushWatchedVariablesToQml();
        QCOMPARE(changed.size(), 1);
        QCOMPARE(all.size(), 1);
        QCOMPARE(changed.at(0).at(1), QVariant(3));
        QCOMPARE(root(pad)->property("level").toInt(), 3);
        // Only registered names are taken, and Pad.qml registers "level" alone.
        pad->setPropertyFromText("unwatched", "1");
        QVERIFY(!pad->properties().contains("unwatched"));
    }

    // Two suspensions and one restoration keep every window off the top; the second
    // brings back those that were on top before the first.
    void suspensionsNest()
    {
        // Counts through the nesting: after two suspensions and one restoration one suspension is
        // still in force, so "OnTop" stays down. The second restoration lifts it, and "Normal",
        // which was not on top before, must not gain the hint.
        MyQMLInterface* onTop = launch(userFolder + "/Pad.qml", "OnTop", 1);
        MyQMLInterface* normal = launch(userFolder + "/Pad.qml", "Normal", 0);
        QVERIFY(onTop && normal);
        // Looks at both the window's hint and bit 1 of the interface's own flags, so the two
        // cannot drift apart unnoticed.
        const auto staysOnTop = [](MyQMLInterface* i) {
            return bool(i->view()->flags() & Qt::WindowStaysOnTopHint) && (i->flags() & 1);
        };
        QVERIFY(staysOnTop(onTop));
        QVERIFY(!staysOnTop(normal));
        suspendAlwaysOnTop();
        suspendAlwaysOnTop();
        restoreAlwaysOnTop();
        QVERIFY(!staysOnTop(onTop));
        QVERIFY(!staysOnTop(normal));
        restoreAlwaysOnTop();
        QVERIFY(staysOnTop(onTop));
        QVERIFY(!staysOnTop(normal));
    }

    // Closing a window whose controls learned associations asks what becomes of them;
    // cancelling keeps the window open and the associations as they were.
    void theCloseQuestionCanBeCancelled()
    {
        MyQMLInterface* pad = launch(userFolder + "/Pad.qml", "Pad", 0);
        QVERIFY(pad);
        // An association as it stands just after learning: it is tied to the running instance
        // through the pending key and has no path id yet. That pending key is what makes closing
        // ask.
        MidiAssignment learned;
        learned.eventId = 1013;
        learned.scope = 0x41;
        learned.pendingInterfaceKey = pad->instanceId().toUtf8();
        window->midiAssignments = {learned};
        QPointer<CustomQuickView> view = pad->view();
        // An empty choice rejects the dialog. It is prepared before close(), which does not return
        // until the question is answered.
        answerLinkQuestion(QString());
        view->close();
        // The rejected question stopped the close, so the window is still visible, the interface
        // still listed and the pending key untouched.
        QVERIFY(view && view->isVisible());
        QVERIFY(shownQmlInterfaces().contains(pad));
        QCOMPARE(window->midiAssignments.at(0).pendingInterfaceKey, learned.pendingInterfaceKey);
        answerLinkQuestion("radioButtonKeepMidiLearnInterfaceShown");
        view->close();
        QTRY_VERIFY_WITH_TIMEOUT(!view, slowMachineTimeoutMs);
        QCOMPARE(window->midiAssignments.size(), size_t(1));
        // Keeping the association only while the interface is shown adds bit 0x80, so 0x41 becomes
        // 0xC1. The lasting path id then takes the place of the pending key, which is emptied.
        QCOMPARE(window->midiAssignments.at(0).scope, 0x41 | 0x80);
        QCOMPARE(window->midiAssignments.at(0).interfacePathId, hashString("{User}/Pad.qml"));
        QVERIFY(window->midiAssignments.at(0).pendingInterfaceKey.isEmpty());
        // The window is shared, and later tests check the size and the first entries of this list.
        window->midiAssignments.clear();
    }

    // No answer is prepared here, so a question would block close() and the test would not get
    // past it.
    void closingWithoutLearnedAssociationsAsksNothing()
    {
        MyQMLInterface* pad = launch(userFolder + "/Pad.qml", "Pad", 0);
        QPointer<CustomQuickView> view = pad->view();
        view->close();
        QTRY_VERIFY_WITH_TIMEOUT(!view, slowMachineTimeoutMs);
    }

    // Choice 1 removes the association, so its scope and path id columns are not compared. Choice
    // 2 adds 0x80 to 0x41 and takes over the song-specific setting. Choices 3 and 0 keep the scope
    // and set only the path id, so leaving the question without a choice works like "always".
    void theAnswerApplies_data()
    {
        QTest::addColumn<int>("choice");
        QTest::addColumn<bool>("songSpecific");
        QTest::addColumn<int>("kept");
        QTest::addColumn<int>("scope");
        QTest::addColumn<int>("pathId");
        QTest::newRow("delete") << 1 << false << 1 << 0x41 << 0;
        QTest::newRow("while shown") << 2 << true << 2 << (0x41 | 0x80) << 777;
        QTest::newRow("always") << 3 << false << 2 << 0x41 << 777;
        QTest::newRow("no choice") << 0 << false << 2 << 0x41 << 777;
    }
    void theAnswerApplies()
    {
        QFETCH(int, choice);
        QFETCH(bool, songSpecific);
        QFETCH(int, kept);
        QFETCH(int, scope);
        QFETCH(int, pathId);
        // Belongs to another instance. It stands first in the list and must survive each choice
        // unchanged, which shows that only entries with the matching key are touched.
        MidiAssignment other;
        other.eventId = 1016;
        other.scope = 0x41;
        other.pendingInterfaceKey = "another instance";
        MidiAssignment learned = other;
        learned.eventId = 1013;
        learned.pendingInterfaceKey = "this instance";
        window->midiAssignments = {other, learned};
        window->applyInterfaceLinkChoice("this instance", 777, choice, songSpecific);
        QCOMPARE(int(window->midiAssignments.size()), kept);
        QCOMPARE(window->midiAssignments.at(0).pendingInterfaceKey, QByteArray("another instance"));
        // When the learned entry was deleted there is no second one to look at.
        if (kept == 2) {
            const MidiAssignment& result = window->midiAssignments.at(1);
            QCOMPARE(result.scope, scope);
            QCOMPARE(result.interfacePathId, pathId);
            QCOMPARE(result.songSpecific, songSpecific);
            QVERIFY(result.pendingInterfaceKey.isEmpty());
        }
        window->midiAssignments.clear();
    }

    // The texts of the next pop-up menu, which is closed without a choice.
    static void readNextMenu(QStringList& texts)
    {
        // The list is filled through a reference after this function has returned, so it must
        // outlive the menu. The callers keep it on their stack and open the menu at once, which
        // blocks until the menu is closed.
        auto* timer = new QTimer;
        QObject::connect(timer, &QTimer::timeout, [timer, &texts] {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            if (!menu)
                return;
            timer->deleteLater();
            for (const QAction* action : menu->actions())
                texts.append(action->text());
            menu->close();
        });
        timer->start(10);
    }

    // A factory interface's file menu only says why it is not edited in place; a user
    // interface's offers editing and reloading.
    void theQmlFileMenu_data()
    {
        // The texts are compared character by character with the menu's, so a changed wording or
        // spelling there has to be changed here too.
        QTest::addColumn<bool>("factory");
        QTest::addColumn<QStringList>("entries");
        QTest::newRow("factory") << true
                                 << QStringList{"Editing factory interfaces is disabled to prevent data loss.",
                                                "Please create a copy using the 'Copy Selected...' button",
                                                "in the Interface Browser."};
        QTest::newRow("user") << false << QStringList{"Edit QML file...", "Relaod QML file"};
    }
    void theQmlFileMenu()
    {
        QFETCH(bool, factory);
        QFETCH(QStringList, entries);
        MyQMLInterface* surface =
            launch(factory ? factoryFolder + "/Interfaces/Tools.qml" : userFolder + "/Pad.qml", "Menu", 0);
        QVERIFY(surface);
        QStringList texts;
        readNextMenu(texts);
        surface->menuHandler().showContextQmlFileMenu(QPointF(5, 5));
        QCOMPARE(texts, entries);
    }

    // A control's menu offers "Unlearn/Edit..." when its command is bound for this kind of
    // interface and this interface; never for a control that names its command by id only.
    void aControlsLearnMenu_data()
    {
        // The entry for editing needs three things together: a control type other than
        // "shortcutByID", a scope with this interface's context, and this interface's path id.
        // 0x41 holds the user context 0x40 and the general bit 0x01, while 0x21 holds the factory
        // context 0x20. Scope 0 stands for no association at all.
        QTest::addColumn<QString>("type");
        QTest::addColumn<int>("scope");
        QTest::addColumn<bool>("samePathId");
        QTest::addColumn<QStringList>("entries");
        const QStringList both{"MIDI learn...", "Unlearn/Edit..."};
        const QStringList learnOnly{"MIDI learn..."};
        QTest::newRow("bound here") << "shortcut" << 0x41 << true << both;
        QTest::newRow("bound for another interface") << "shortcut" << 0x41 << false << learnOnly;
        QTest::newRow("bound for factory interfaces") << "shortcut" << 0x21 << true << learnOnly;
        QTest::newRow("named by id only") << "shortcutByID" << 0x41 << true << learnOnly;
        QTest::newRow("not bound") << "shortcut" << 0 << true << learnOnly;
    }
    void aControlsLearnMenu()
    {
        QFETCH(QString, type);
        QFETCH(int, scope);
        QFETCH(bool, samePathId);
        QFETCH(QStringList, entries);
        MyQMLInterface* pad = launch(userFolder + "/Pad.qml", "Pad", 0);
        QVERIFY(pad);
        if (scope != 0) {
            MidiAssignment bound;
            bound.eventId = 1013;
            bound.scope = scope;
            // One more than the real id is enough to make the association belong to a different
            // interface.
            bound.interfacePathId = samePathId ? pad->interfaceId() : pad->interfaceId() + 1;
            window->midiAssignments = {bound};
        }
        QStringList texts;
        readNextMenu(texts);
        pad->menuHandler().showContextMenu(QPointF(5, 5), type, "shortcutByID", "13");
        // Cleared before the comparison, which leaves the function when it fails.
        window->midiAssignments.clear();
        QCOMPARE(texts, entries);
    }

    // "MIDI learn..." of a control naming command 13 by id binds event id 1013 with the
    // interface's context and general scope, for this interface and its running instance.
    void aControlLearnsItsCommand_data()
    {
        // The scope is the interface's context joined with the general bit 0x01: 0x40 gives 0x41
        // for a user interface, 0x20 gives 0x21 for a factory one.
        QTest::addColumn<bool>("factory");
        QTest::addColumn<int>("scope");
        QTest::newRow("user") << false << 0x41;
        QTest::newRow("factory") << true << 0x21;
    }
    void aControlLearnsItsCommand()
    {
        QFETCH(bool, factory);
        QFETCH(int, scope);
        MyQMLInterface* surface =
            launch(factory ? factoryFolder + "/Interfaces/Tools.qml" : userFolder + "/Pad.qml", "Learn", 0);
        QVERIFY(surface);
        window->midiAssignments.clear();
        // Started first, because showContextMenu returns only after the menu entry is chosen and
        // the learn dialog accepted.
        chooseLearnAndPlayANote();
        surface->menuHandler().showContextMenu(QPointF(5, 5), "shortcut", "shortcutByID", "13");
        QCOMPARE(window->midiAssignments.size(), size_t(1));
        const MidiAssignment& learned = window->midiAssignments.at(0);
        QCOMPARE(learned.eventId, 1013);
        QCOMPARE(learned.scope, scope);
        QCOMPARE(learned.interfacePathId, surface->interfaceId());
        QCOMPARE(learned.pendingInterfaceKey, surface->instanceId().toUtf8());
        // The capture must drop the key after use, or the next association learned elsewhere would
        // be tied to this instance.
        QVERIFY(window->midiLearnCapture.pendingInterfaceKey.isEmpty());
        window->midiAssignments.clear();
    }

    // A control outside any interface learns with every context bit: the general bit is
    // joined to them, not added (which would carry out of the context and leave an empty
    // scope that nothing finds again).
    void aContextHoldingTheGeneralBitKeepsIt()
    {
        window->midiAssignments.clear();
        chooseLearnAndPlayANote();
        // 0xFF joined with 0x01 stays 0xFF. An addition would give 0x100, whose low eight bits are
        // all zero.
        window->learnForQmlControl(nullptr, "shortcut", "shortcutByID", "shortcutByID", "13", 0xFF);
        QCOMPARE(window->midiAssignments.size(), size_t(1));
        QCOMPARE(window->midiAssignments.at(0).scope, 0xFF);
        window->midiAssignments.clear();
    }

    // A song's links are converted by the song's own version, whatever MyConf.xml's is.
    void oldIdsOfASongAreConverted()
    {
        // A version newer than the song's 3.1.10. If the conversion looked at this one, the old id
        // in the song would stay as it is.
        window->confFileVersion = "3.9.0";
        // The older spelling of the same file's path. Its hash differs from that of
        // "{User}/Pad.qml", so without conversion the link would point to no present interface.
        const QString oldDisplay = "{User}/../../" + QFileInfo(window->dataFolder).fileName() + "./Interfaces/Pad.qml";
        QByteArray xml = "<SongSpecificShortcuts><MidiAssigned MidiLearnIndex=\"1013\" MidiLearnScope=\"65\" "
                         "InterfacePathID=\""
                         + QByteArray::number(hashString(oldDisplay))
                         + "\" MidiMappedName=\"KEYS\"/></SongSpecificShortcuts>";
        // The parser is handed the writable bytes of xml, which stays in scope for as long as the
        // document is used.
        XmlDocument document;
        document.parse<0>(xml.data());
        window->readScriptLinks(document.first_node(), true, "3.1.10");
        QCOMPARE(window->midiAssignments.size(), size_t(1));
        QCOMPARE(window->midiAssignments.at(0).interfacePathId, hashString("{User}/Pad.qml"));
        // Reading a song without such a node removes the links of the song before it.
        window->readScriptLinks(nullptr, true);
        QVERIFY(window->midiAssignments.empty());
    }

    // The factory interfaces installed beside the program load with the shared
    // components, and show the buttons the tutorials click.
    void factoryInterfacesLoad_data()
    {
        // The buttons are compared as a list, so their order and number count as well as their
        // texts.
        QTest::addColumn<QString>("file");
        QTest::addColumn<QStringList>("buttons");
        QTest::newRow("Tools Panel") << "Tools Panel.qml"
                                     << QStringList{"Add Loops To Selection Track", "Unselect All Loops",
                                                    "Delete Selected Loops", "Rewind All"};
        QTest::newRow("4 buttons") << "Looper/4 buttons.qml" << QStringList{"?", "Loop", "Change Track", "Reset"};
    }
    void factoryInterfacesLoad()
    {
        QFETCH(QString, file);
        QFETCH(QStringList, buttons);
        // The factory folder points to the build folder only for the launch, so the installed
        // files count as factory interfaces; it is put back before the first check can leave the
        // test.
        window->factoryFolder = CADENZIO_BUILD_DIR;
        MyQMLInterface* surface = launch(QStringLiteral(CADENZIO_BUILD_DIR "/Interfaces/") + file, file, 0);
        window->factoryFolder = factoryFolder;
        QVERIFY(surface);
        QVERIFY(surface->view()->title().contains(QFileInfo(file).completeBaseName()));
        QStringList found;
        // Searches the whole tree below the root, because the buttons may lie inside nested
        // components. They are recognised by a property they carry, not by their QML type.
        for (const QQuickItem* item : root(surface)->findChildren<QQuickItem*>()) {
            if (item->property("cdzItemType").toString() == QLatin1String("button"))
                found.append(item->property("text").toString());
        }
        QCOMPARE(found, buttons);
    }

    // The Tools Panel names the selected track, and shows all its buttons however small
    // it is drawn (the interface browser's preview shrinks it).
    void theToolsPanelNamesTheTrackAndShowsEveryButton()
    {
        // Added to the song's chains and then made the selected one, before the launch, so the
        // panel has a track to name.
        auto* bass = new FxChain(window, &window->pluginCatalogue);
        bass->Name = "Bass";
        {
            // The list of chains is changed only with the engine's mutex held, and the braces
            // release it before anything is launched.
            const QMutexLocker locker(&engineMutex);
            window->songChains.push_back(bass);
        }
        window->looperView->selectedChain = bass;
        window->factoryFolder = CADENZIO_BUILD_DIR;
        MyQMLInterface* surface = launch(QStringLiteral(CADENZIO_BUILD_DIR "/Interfaces/Tools Panel.qml"), "Tools", 0);
        window->factoryFolder = factoryFolder;
        QVERIFY(surface);
        // Hands the watched variables to the panel now, so the title can show the track's name.
        window->pushWatchedVariablesToQml();
        QQuickItem* panel = root(surface);
        QQuickItem* title = nullptr;
        QList<QQuickItem*> buttons;
        for (QQuickItem* item : panel->findChildren<QQuickItem*>()) {
            if (item->property("cdzItemType").toString() == QLatin1String("button"))
                buttons.append(item);
            else if (item->property("text").toString().startsWith("Selected track"))
                title = item;
        }
        QVERIFY(title);
        QTRY_COMPARE(title->property("text").toString(), QString("Selected track: Bass"));
        QCOMPARE(buttons.size(), 4);
        // The positioner lays its items out at the next polish.
        panel->setHeight(panel->height() / 2);
        // Maps each button's lower edge into the panel's coordinates, since the buttons may have
        // parents of their own, and allows half a pixel for rounding.
        const auto allInside = [&] {
            return std::all_of(buttons.begin(), buttons.end(), [panel](const QQuickItem* button) {
                return button->mapToItem(panel, QPointF(0, button->height())).y() <= panel->height() + 0.5;
            });
        };
        // Polled, as the new layout follows the changed height only after a polish.
        QTRY_VERIFY(allInside());
        // The looper view is shared with the later tests, which expect no selected track.
        window->looperView->selectedChain = nullptr;
    }

    // The "?" button of the four-button looper hands its help over as one argument.
    void theLooperHelpIsOneArgument()
    {
        // Reads the button's action and parameters from the QML and parses them the way a script
        // line is parsed, without clicking it. Unquoted help would fall apart at its spaces into
        // many arguments.
        window->factoryFolder = CADENZIO_BUILD_DIR;
        MyQMLInterface* surface =
            launch(QStringLiteral(CADENZIO_BUILD_DIR "/Interfaces/Looper/4 buttons.qml"), "Looper", 0);
        window->factoryFolder = factoryFolder;
        QVERIFY(surface);
        const QQuickItem* help = nullptr;
        for (const QQuickItem* item : root(surface)->findChildren<QQuickItem*>()) {
            if (item->property("cdzItemType").toString() == QLatin1String("button")
                && item->property("text").toString() == QLatin1String("?"))
                help = item;
        }
        QVERIFY(help);
        // Receives the number of arguments that were left out; any such loss would cut the help
        // short.
        int dropped = 0;
        const MyScriptAction action = MyScriptAction::fromCommandLine(
            help->property("cdzAction").toString(), help->property("cdzParameters").toString(), &dropped);
        QCOMPARE(dropped, 0);
        QCOMPARE(action.argumentCount, 1);
        // The closing quote is still part of the argument, so the quotes pass through the parser.
        QVERIFY(action.arguments[0].endsWith("link it to a MIDI pedal.\""));
    }

    // The file menu's edit entry shows the QML text in the text editor; it never hands the
    // file to whatever the desktop runs QML files with.
    void editingOpensATextEditor()
    {
        // The openers are global function pointers, so the present ones are remembered and put
        // back after the call.
        const auto editor = textFileOpener;
        const auto desktop = localFileOpener;
        textFileOpener = &recordEditor;
        localFileOpener = &recordDesktop;
        MyQMLInterface* pad = launch(userFolder + "/Pad.qml", "Pad", 0);
        QVERIFY(pad->openQmlFileExternally());
        textFileOpener = editor;
        localFileOpener = desktop;
        QCOMPARE(recordedEditorPath, userFolder + "/Pad.qml");
        // Stays empty only if the desktop opener was not called at all, not even in addition to
        // the editor.
        QVERIFY(recordedDesktopPath.isEmpty());
    }

    // The first row gives nothing but the file, so its title is the file name. The others spell
    // out flags, a number and a name; flags 6 put the interface into a tab.
    void scriptCommandsLaunch_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("title");
        QTest::addColumn<bool>("inWindow");
        QTest::newRow("user, defaults") << "launchQmlInterface Pad.qml"
                                        << "Pad.qml" << true;
        QTest::newRow("factory, named") << "launchFactoryQmlInterface Tools.qml 0 1 Tools"
                                        << "[Factory] Tools" << true;
        QTest::newRow("in a tab") << "launchQmlInterface Pad.qml 6 1 PadTab"
                                  << "PadTab" << false;
    }
    void scriptCommandsLaunch()
    {
        QFETCH(QString, line);
        QFETCH(QString, title);
        QFETCH(bool, inWindow);
        QVERIFY(fixture->run(line));
        QTRY_COMPARE_WITH_TIMEOUT(shownQmlInterfaces().size(), 1, slowMachineTimeoutMs);
        MyQMLInterface* launched = shownQmlInterfaces().first();
        if (inWindow) {
            QCOMPARE(launched->view()->title(), title);
            // Only the row without explicit flags ends with "Pad.qml": the default keeps the
            // window on top, while the factory row passes 0 and does not.
            QCOMPARE(bool(launched->flags() & 1), line.endsWith("Pad.qml"));
        } else {
            QTabWidget* tabs = window->ui->tabWidgetMain;
            QCOMPARE(tabs->tabText(tabs->count() - 1), title);
            // Fetched before the tab is removed, because afterwards the index no longer leads to
            // this page.
            QWidget* page = tabs->widget(tabs->count() - 1);
            tabs->removeTab(tabs->count() - 1);
            delete page;
        }
    }

    // An OSC peer, even one allowed privileged commands, opens only the interfaces of the
    // two Interfaces folders.
    void oscLaunchesStayInsideTheInterfacesFolders_data()
    {
        // Both refused paths name files that initTestCase has written, so they are refused for
        // where they lie and not for being absent.
        QTest::addColumn<QString>("line");
        QTest::addColumn<bool>("launched");
        QTest::newRow("user interface") << "launchQmlInterface Pad.qml" << true;
        QTest::newRow("factory interface") << "launchFactoryQmlInterface Tools.qml" << true;
        QTest::newRow("dot-dot out") << "launchQmlInterface ../Scripts/fromQml.cdzs" << false;
        QTest::newRow("absolute elsewhere")
            << "launchQmlInterface " + fixture->folder.filePath("Program2/Interfaces/Near.qml") << false;
    }
    void oscLaunchesStayInsideTheInterfacesFolders()
    {
        QFETCH(QString, line);
        QFETCH(bool, launched);
        MyScriptAction action = CommandFixture::compile(line);
        ScriptVariableList variables;
        // Counts the interfaces that belong to the window, shown or not: one that was made but is
        // still loading must already count.
        const qsizetype before = window->findChildren<MyQMLInterface*>().size();
        // The command runs at once on the GUI thread: an interface is made now or never.
        QVERIFY(window->executeOscAction(variables, {"script"}, &action, true));
        // The action reports true in the refused rows too, so only the number of interfaces tells
        // whether one was opened.
        QCOMPARE(window->findChildren<MyQMLInterface*>().size(), before + (launched ? 1 : 0));
    }

    // In the shown main window, whatever the flags: a tab holds the interface beside the
    // looper view, whose window stays as it was.
    void everyLaunchWorksInTheShownWindow_data()
    {
        // The numbers 0 to 7 cover each combination of the three lowest flag bits.
        QTest::addColumn<int>("flags");
        for (int flags = 0; flags < 8; ++flags)
            QTest::addRow("flags %d", flags) << flags;
    }
    void everyLaunchWorksInTheShownWindow()
    {
        QFETCH(int, flags);
        const auto shown = showMainWindow();
        QVERIFY(QTest::qWaitForWindowExposed(window));
        // Guarded, so a looper view that was destroyed and made anew when the tab was added would
        // show up as null.
        QPointer<MyQOpenGLWidget> looper = window->looperView;
        QTabWidget* tabs = window->ui->tabWidgetMain;
        const int before = tabs->count();
        MyQMLInterface* pad = launch(userFolder + "/Pad.qml", "Pad", flags);
        QVERIFY(pad);
        QVERIFY(looper);
        const bool inTab = flags & MyQMLInterface::widgetHostedFlag;
        QCOMPARE(tabs->count(), before + (inTab ? 1 : 0));
        // The two kinds of host have different classes, and the conditional needs their common
        // base.
        QQuickWindow* shownView = inTab ? static_cast<QQuickWindow*>(pad->embeddedView()) : pad->view();
        QVERIFY(shownView);
        // A view in a tab that is not selected is not exposed, and the wait below would fail.
        if (inTab)
            tabs->setCurrentIndex(before);
        QVERIFY(QTest::qWaitForWindowExposed(shownView));
        QCOMPARE(root(pad)->width(), qreal(shownView->width()));
        // Page 1 holds the looper view, which must still come up after the launch.
        tabs->setCurrentIndex(1);
        QVERIFY(QTest::qWaitForWindowExposed(looper));
    }

    // The window answers again, the interface is gone with its tab, and the console says
    // which interface it was.
    void runawayJavaScriptIsInterrupted_data()
    {
        // Covers a loop while the root is created, in a later timer event and in a mouse handler,
        // each in a window and two of them also in a tab.
        QTest::addColumn<QString>("file");
        QTest::addColumn<int>("flags");
        QTest::addColumn<bool>("click");
        QTest::newRow("loading, in a window") << "LoopOnLoad.qml" << 0 << false;
        QTest::newRow("loading, in a tab") << "LoopOnLoad.qml" << 6 << false;
        QTest::newRow("timer, in a window") << "LoopInTimer.qml" << 0 << false;
        QTest::newRow("click, in a window") << "LoopOnClick.qml" << 0 << true;
        QTest::newRow("click, in a tab") << "LoopOnClick.qml" << 2 << true;
    }
    void runawayJavaScriptIsInterrupted()
    {
        QFETCH(QString, file);
        QFETCH(int, flags);
        QFETCH(bool, click);
        const auto shown = showMainWindow();
        QTabWidget* tabs = window->ui->tabWidgetMain;
        const int before = tabs->count();
        const qsizetype interfaces = window->findChildren<MyQMLInterface*>().size();
        const QString path = userFolder + "/" + file;
        // Calls the window directly, because a file that hangs while loading is never shown and
        // launch() would wait in vain.
        window->launchQmlInterface(path, "Runaway", flags, 1.0f);
        // The click needs a loaded interface whose window is exposed, so both are waited for
        // first. The other rows hang without any help.
        if (click) {
            QTRY_VERIFY_WITH_TIMEOUT(!shownQmlInterfaces().isEmpty(), slowMachineTimeoutMs);
            MyQMLInterface* runaway = shownQmlInterfaces().last();
            QQuickWindow* target = runaway->view() ? static_cast<QQuickWindow*>(runaway->view())
                                                   : static_cast<QQuickWindow*>(runaway->embeddedView());
            // Brings the tab just added to the front so its view can be exposed. When the
            // interface has a window of its own, this only selects the main window's last page.
            tabs->setCurrentIndex(tabs->count() - 1);
            QVERIFY(QTest::qWaitForWindowExposed(target));
            QTest::mouseClick(target, Qt::LeftButton, {}, QPoint(20, 20));
        }
        // Stops before the length of time, so the limit can change without breaking the test.
        QTRY_VERIFY_WITH_TIMEOUT(consoleText().contains("QML interface \"Runaway\" (" + path
                                                        + "): its JavaScript ran for more than"),
                                 slowMachineTimeoutMs);
        // Compared with the counts taken before the launch, so leftovers of this interface or its
        // tab cannot hide.
        QTRY_COMPARE_WITH_TIMEOUT(window->findChildren<MyQMLInterface*>().size(), interfaces, slowMachineTimeoutMs);
        QTRY_COMPARE_WITH_TIMEOUT(tabs->count(), before, slowMachineTimeoutMs);
        // A queued call runs only when the event loop gets its turn, so the flag turning true
        // shows that the GUI thread is no longer held by the script.
        bool answered = false;
        QMetaObject::invokeMethod(window, [&answered] { answered = true; }, Qt::QueuedConnection);
        QTRY_VERIFY_WITH_TIMEOUT(answered, slowMachineTimeoutMs);
    }

    // The console names the file and the line of the fault; a missing file has no line.
    void loadErrorsReachTheErrorConsole_data()
    {
        // The place is the text right after the path: ":4: " names a line, a bare ": " means there
        // is none. The line numbers follow the QML texts at the top and change with them.
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("place");
        QTest::addColumn<QString>("fault");
        QTest::newRow("syntax error") << "SyntaxError.qml" << ":4: " << "Expected token";
        QTest::newRow("missing import") << "MissingImport.qml" << ":2: " << "NoSuchModuleAnywhere";
        QTest::newRow("runtime error") << "RuntimeError.qml" << ":4: " << "ReferenceError";
        QTest::newRow("missing file") << "Missing.qml" << ": " << "No such file";
    }
    void loadErrorsReachTheErrorConsole()
    {
        QFETCH(QString, file);
        QFETCH(QString, place);
        QFETCH(QString, fault);
        const QString path = userFolder + "/" + file;
        // Not launched through launch(), which waits for an interface to be shown, and a faulty
        // file need not get that far.
        window->launchQmlInterface(path, "Faulty", 0, 1.0f);
        const QString line = "QML interface \"Faulty\": " + path + place;
        QTRY_VERIFY_WITH_TIMEOUT(consoleText().contains(line), slowMachineTimeoutMs);
        const QString text = consoleText();
        // Cuts the console from the start of the message to the end of its line, so the fault must
        // stand in the same message and not in one printed later.
        QVERIFY(text.mid(text.indexOf(line)).section('\n', 0, 0).contains(fault));
        // closeAll only deletes the shown interfaces, so those that failed to load are deleted
        // here, or they would stay children of the shared window.
        for (MyQMLInterface* made : window->findChildren<MyQMLInterface*>()) {
            if (!shownQmlInterfaces().contains(made))
                delete made;
        }
    }
};

// The moc file is included below because the class with Q_OBJECT is defined in this source file
// and not in a header.
CADENZIO_TEST_MAIN(TestQmlInterfaces)
#include "tst_qmlinterfaces.moc"
