// The main window's form: its widget tree, menus, actions, texts and remote-control
// addresses as built by the window's constructor, and a picture of the started window.
#include "mainwindow/customtabwidget.h"
#include "mainwindow/windowtarno2.h"
#include "mainwindow/windowtarno2form.h"

#include "testmain.h"

#include <QAbstractButton>
#include <QAction>
#include <QButtonGroup>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLayout>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QScrollArea>
#include <QSplitter>
#include <QTemporaryDir>

#include <algorithm>
#include <initializer_list>

namespace {

// The objects of a layout in order, by object name; spacers are "spacer".
QStringList layoutItemNames(const QLayout* layout)
{
    // A layout counts its items in the order they were added, spacers included, so the list
    // reproduces that order exactly. An empty layout gives an empty list.
    QStringList names;
    for (int i = 0; i < layout->count(); ++i) {
        // itemAt() only looks at the item and leaves it in the layout, which keeps ownership;
        // takeAt() would pull the live form apart.
        QLayoutItem* item = layout->itemAt(i);
        // A nested layout adds only its own name, not its contents, so it needs a row of its own
        // in layoutOrder_data. "verticalLayout_8" in the transport bar, for example, is opened up
        // by the "cpu and panic" row.
        if (item->widget())
            names.append(item->widget()->objectName());
        else if (item->layout())
            names.append(item->layout()->objectName());
        else
            names.append(QStringLiteral("spacer"));
    }
    return names;
}

// A menu's entries by object name; separators are "-".
QStringList menuEntries(const QMenu* menu)
{
    // Submenus are not followed: one counts as a single entry under the name of its QMenu, and its
    // contents are checked by a separate row, as with "menuExport" inside "menuPref".
    QStringList entries;
    for (QAction* action : menu->actions()) {
        if (action->isSeparator())
            entries.append(QStringLiteral("-"));
        else if (action->menu())
            entries.append(action->menu()->objectName());
        else
            entries.append(action->objectName());
    }
    return entries;
}

// Every text a user sees on the form, by object name.
QMap<QString, QString> shownTexts(const QMainWindow& window)
{
    // The map keeps one value per name. Objects without a name all share one key and the last one
    // inserted wins, so its size is the number of different names, not of objects. That is enough
    // to compare two snapshots of the same unchanged tree, because findChildren() then visits it
    // in the same order both times.
    QMap<QString, QString> texts;
    // The search goes through the whole tree below the window but does not include the window
    // itself, so its title is not part of the map. Tab titles are not collected either;
    // windowAndTabTexts() checks both on the started window.
    for (const QWidget* widget : window.findChildren<QWidget*>()) {
        // The tool tip comes first, then a bar and the visible text for buttons, labels and group
        // boxes. A label with tool tip T and text "0 dB" gives "T|0 dB"; a widget of another kind
        // gives its tool tip alone.
        QString text = widget->toolTip();
        if (const auto* button = qobject_cast<const QAbstractButton*>(widget))
            text += QLatin1Char('|') + button->text();
        else if (const auto* label = qobject_cast<const QLabel*>(widget))
            text += QLatin1Char('|') + label->text();
        else if (const auto* group = qobject_cast<const QGroupBox*>(widget))
            text += QLatin1Char('|') + group->title();
        texts.insert(widget->objectName(), text);
    }
    // Actions go into the same map as the widgets, so an action named like a widget would replace
    // that widget's entry. For an action the text comes first and the shortcut follows the bar.
    for (const QAction* action : window.findChildren<QAction*>())
        texts.insert(action->objectName(), action->text() + QLatin1Char('|') + action->shortcut().toString());
    return texts;
}

// How many connections an object's signal has: QObject keeps the count to itself and
// its subclasses, whose pointer to it may be used on any object.
struct SignalReceivers : QObject {
    // The signal has to be written with SIGNAL(), because receivers() expects the marker that
    // macro puts in front of the signature. A signal the object's class does not have counts as 0,
    // so callers may ask one question of different kinds of controls.
    static int of(const QObject* object, const char* signal)
    {
        // receivers() is protected, so object->receivers(signal) would not compile here. Naming it
        // through the subclass is allowed, and since QObject declares it, the result is a plain
        // pointer to a QObject member that works on objects which are not SignalReceivers. The
        // struct is never instantiated.
        int (QObject::*receiversOf)(const char*) const = &SignalReceivers::receivers;
        return (object->*receiversOf)(signal);
    }
};

// A control does something when one of its signals is connected.
bool isHandled(const QObject* control, std::initializer_list<const char*> signalNames)
{
    // One connection on one of the listed signals is enough, and the search stops there. An empty
    // list of signals gives false.
    return std::any_of(signalNames.begin(), signalNames.end(),
                       [control](const char* signal) { return SignalReceivers::of(control, signal) > 0; });
}

// The entries of the menu bar's menus and their submenus, separators left out.
QList<const QAction*> menuActions(const QWidget* menuOrBar)
{
    // Takes a QWidget because actions() belongs to that class, which lets the same function start
    // at the QMenuBar and call itself for each QMenu. A submenu's entries appear at the place of
    // the submenu, and the entry that opens it is left out, since opening is all it does.
    QList<const QAction*> entries;
    for (const QAction* action : menuOrBar->actions()) {
        if (action->menu())
            entries += menuActions(action->menu());
        else if (!action->isSeparator())
            entries.append(action);
    }
    return entries;
}

// A control disabled until other work comes says so in its tool tip.
bool waitsAndSaysSo(const QAction* action)
{
    // Both halves are needed: an enabled action never qualifies whatever its tip says, and a
    // disabled one without the words "waits for" counts as unexplained. The match is
    // case-sensitive. An action with no tool tip of its own reports one derived from its text.
    return !action->isEnabled() && action->toolTip().contains(QStringLiteral("waits for"));
}

// The same rule for widgets. It is a second overload because QAction is not a QWidget, and their
// common base QObject has neither isEnabled() nor toolTip(). A widget also reports itself as
// disabled when one of its parents is.
bool waitsAndSaysSo(const QWidget* widget)
{
    return !widget->isEnabled() && widget->toolTip().contains(QStringLiteral("waits for"));
}

} // namespace

// Qt Test calls initTestCase() first, then the other private slots in the order they are declared,
// and cleanupTestCase() last; a slot ending in _data feeds rows to the slot of the same name. The
// tests share two windows: the started one, reached through find(), and a bare one that only had
// setupUi() run on it. Nothing is rebuilt between tests, so a state one test leaves behind is seen
// by the next. The bare window is a widget held by value, so the application object must exist
// before this class is created.
class TestMainWindowForm : public QObject {
    Q_OBJECT

private:
    // Declared before the window so that it is destroyed after it: members go in reverse order,
    // and the directory is deleted from disk with this object.
    std::unique_ptr<QTemporaryDir> folder;
    // Held by pointer so that initTestCase() can build it once the folder exists and
    // cleanupTestCase() can destroy it at a chosen moment.
    std::unique_ptr<WindowTarno2> window;
    // The form alone, as setupUi leaves it, before the window's other work changes texts
    // and shortcuts (the command registry, the main volume label).
    QMainWindow formWindow;
    // Gives access to retranslateUi() on the bare window, which retranslateKeepsTexts() calls a
    // second time.
    Ui::WindowTarno2 form;

    // Searches the started window at any depth and returns the first object that has both the name
    // and the type, or null when there is none. The type matters as much as the name:
    // find<QLayout>() passes over a widget of the same name. Tests about the bare form call
    // formWindow.findChild() or findChildren() instead.
    template <typename T = QObject>
    T* find(const QString& name) const
    {
        return window->findChild<T*>(name);
    }

private Q_SLOTS:
    // Runs once before all tests. The order matters: the window is given the folder's path, so the
    // folder has to exist first, and the engine is started on the finished window.
    void initTestCase()
    {
        folder = std::make_unique<QTemporaryDir>();
        // QTemporaryDir::path() ends without a separator, so one is added here.
        window = std::make_unique<WindowTarno2>(qApp, folder->path() + "/");
        window->startEngine();
        // The second window gets the form and nothing else, which is why texts and shortcuts can
        // be compared on it with their values as first set.
        form.setupUi(&formWindow);
    }

    // Destroys the window while the application and the temporary folder still exist, instead of
    // leaving it to the destruction of the test object.
    void cleanupTestCase() { window.reset(); }

    void widgetTree_data()
    {
        // The columns must be added in the order in which the row lambda streams its values, and
        // with the names and types that QFETCH uses in widgetTree(). A mismatch only shows up when
        // the test runs.
        QTest::addColumn<QString>("objectName");
        QTest::addColumn<QString>("className");
        QTest::addColumn<QString>("parentName");
        // The object name doubles as the row's tag, so a failure names the widget at once and a
        // single one can be run alone, for example as widgetTree:undoButton.
        const auto row = [](const char* name, const char* className, const char* parent) {
            QTest::newRow(name) << QString(name) << QString(className) << QString(parent);
        };
        // The parent here is the window itself, which is found by its own object name.
        row("centralwidget", "QWidget", "WindowTarno2");
        row("mainVerticalSplitter", "QSplitter", "centralwidget");
        row("horizontalSplitter", "QSplitter", "mainVerticalSplitter");
        row("structureAndTabViewsSplitter", "QSplitter", "horizontalSplitter");
        row("mainMenuBar", "QMenuBar", "WindowTarno2");
        row("toolBar", "QToolBar", "WindowTarno2");
        row("structureGroupBox", "QGroupBox", "structureAndTabViewsSplitter");
        row("scrollAreaSongStructure", "QScrollArea", "structureGroupBox");
        // A scroll area does not hold its content directly: Qt puts a viewport named
        // "qt_scrollarea_viewport" in between. That name is shared by all scroll areas, so this
        // row proves that the content sits in some scroll area, not which one.
        row("scrollAreaWidgetContents", "QWidget", "qt_scrollarea_viewport");
        row("structureTreeWidget", "QTreeWidget", "scrollAreaWidgetContents");
        row("chordDisplayFrame", "QFrame", "structureGroupBox");
        // The class name comes from the meta-object, so a custom widget appears under its own name
        // only as long as its class has Q_OBJECT. Without it, this row and the MyVolumeSlider rows
        // would see the name of the base class.
        row("chordMagnifierOpenGLWidget", "ChordMagnifierWidget", "chordDisplayFrame");
        row("tabWidgetMain", "CustomTabWidget", "structureAndTabViewsSplitter");
        // Pages belong to the stacked widget that QTabWidget creates inside itself, so that inner
        // name is the parent and not "tabWidgetMain". Which page has which index is checked in
        // keySettings().
        row("tabChainEditor", "QWidget", "qt_tabwidget_stackedwidget");
        row("chainAeraScroll", "QScrollArea", "tabChainEditor");
        row("chainAera", "QWidget", "qt_scrollarea_viewport");
        row("chainEditorMessageLabel", "QLabel", "chainAera");
        row("tabLooper2", "QWidget", "qt_tabwidget_stackedwidget");
        row("frameButton", "QFrame", "tabLooper2");
        row("pushButtonSnapingResolution", "QPushButton", "frameButton");
        row("toggleLyricsZoom", "QPushButton", "frameButton");
        row("selectModeButton", "QPushButton", "frameButton");
        row("recordModeButton", "QPushButton", "frameButton");
        row("playModeButton", "QPushButton", "frameButton");
        row("automationModeButton", "QPushButton", "frameButton");
        row("handModeButton", "QPushButton", "frameButton");
        row("cutModeButton", "QPushButton", "frameButton");
        row("undoButton", "QPushButton", "frameButton");
        row("redoButton", "QPushButton", "frameButton");
        row("zommPlusButton", "QPushButton", "frameButton");
        row("verticalZoomToggleButton", "QPushButton", "frameButton");
        row("zoomHorizontalToggleButton", "QPushButton", "frameButton");
        row("zoomMinusButton", "QPushButton", "frameButton");
        row("verticalFrameForScript", "QFrame", "tabLooper2");
        row("scrollAreaScriptButton", "QScrollArea", "verticalFrameForScript");
        row("scriptWidget", "QWidget", "qt_scrollarea_viewport");
        row("openGLWidget", "QWidget", "tabLooper2");
        // QWindowContainer is the class Qt uses for the widget made by
        // QWidget::createWindowContainer(), which embeds a QWindow in a widget tree.
        // "openGLWidget" is only a plain QWidget around it.
        row("openGLWindowContainer", "QWindowContainer", "openGLWidget");
        row("horizontalScrollBar", "QScrollBar", "tabLooper2");
        row("verticalScrollBar", "QScrollBar", "tabLooper2");
        row("tab", "QWidget", "qt_tabwidget_stackedwidget");
        row("frame", "QFrame", "tab");
        row("groupBox", "QGroupBox", "frame");
        row("onlySongChainsOn", "QRadioButton", "groupBox");
        row("onlyPersistentChainsOn", "QRadioButton", "groupBox");
        row("bothChainsOn", "QRadioButton", "groupBox");
        row("groupBox_2", "QGroupBox", "frame");
        row("persistentChainsActiveWhenLoadingSong", "QCheckBox", "groupBox_2");
        row("persistentChainsActiveWhenSongIsEmpty", "QCheckBox", "groupBox_2");
        row("persistentInputBussesAlwaysActive", "QCheckBox", "groupBox_2");
        row("persistentOutputBussesAlwaysActive", "QCheckBox", "groupBox_2");
        row("loadPersistentChainsPushButton", "QPushButton", "frame");
        row("savePersistentChainsPushButton", "QPushButton", "frame");
        row("clearPersistentChainsPushButton", "QPushButton", "frame");
        row("chainAeraScrollPersistent", "QScrollArea", "tab");
        row("chainAeraPersistent", "QWidget", "qt_scrollarea_viewport");
        row("persistentChainEditorMessageLabel", "QLabel", "chainAeraPersistent");
        row("consoleAera", "QScrollArea", "horizontalSplitter");
        row("consoleWidgetParent", "QWidget", "qt_scrollarea_viewport");
        row("presetsCompareWidget", "QWidget", "consoleWidgetParent");
        // Presets B and C have no row here. Their place between A and D is held by the "presets"
        // row of layoutOrder_data().
        row("pushButtonPresetA", "QPushButton", "presetsCompareWidget");
        row("pushButtonPresetD", "QPushButton", "presetsCompareWidget");
        row("consoleWidget", "QWidget", "consoleWidgetParent");
        row("frameTransport", "QFrame", "horizontalSplitter");
        row("labelLostBlocks", "QLabel", "frameTransport");
        row("labelCPU", "QLabel", "frameTransport");
        row("cpuProgressBar", "QProgressBar", "frameTransport");
        row("cpuMaxProgressLabel", "QLabel", "frameTransport");
        row("midiPanicButton", "QPushButton", "frameTransport");
        row("pushButtonResetAsioDriver", "QPushButton", "frameTransport");
        row("pushButtonChords", "QPushButton", "frameTransport");
        row("pushButtonTrackBanks", "QPushButton", "frameTransport");
        row("stopScriptPushButton", "QPushButton", "frameTransport");
        row("barLcdNumber", "QLCDNumber", "frameTransport");
        row("beatLcdNumber", "QLCDNumber", "frameTransport");
        row("labelStandardTime", "QLabel", "frameTransport");
        row("rewindAllButton", "QPushButton", "frameTransport");
        row("rewindButton", "QPushButton", "frameTransport");
        row("stopButton", "QPushButton", "frameTransport");
        row("playPauseButton", "QPushButton", "frameTransport");
        row("recordButton", "QPushButton", "frameTransport");
        row("tempoLcdNumber", "QLCDNumber", "frameTransport");
        row("numeLED", "QLCDNumber", "frameTransport");
        row("denoLED", "QLCDNumber", "frameTransport");
        row("metronomeButton", "QPushButton", "frameTransport");
        row("metronomeVolumeSlider", "MyVolumeSlider", "frameTransport");
        row("metronomeAlwasyOnButton", "QPushButton", "frameTransport");
        row("metronomeMuteButton", "QPushButton", "frameTransport");
        row("label_3", "QLabel", "frameTransport");
        row("lcdMetronomePreRecord", "QLCDNumber", "frameTransport");
        row("label_2", "QLabel", "frameTransport");
        row("lcdMetronomePrePlay", "QLCDNumber", "frameTransport");
        row("mainVolumeSlider", "MyVolumeSlider", "frameTransport");
        row("labelMainVolume", "QLabel", "frameTransport");
        row("labelInformation", "QLabel", "frameTransport");
        row("labelInformation2", "QLabel", "frameTransport");
        // This plain widget is the second pane of the outer splitter; paneOrder() checks that
        // position. A splitter becomes the parent of its panes, which is why splitters appear as
        // parents in this table.
        row("layoutWidget", "QWidget", "mainVerticalSplitter");
        row("filterLabel", "QLabel", "layoutWidget");
        row("lineEditSearchFilter", "QLineEdit", "layoutWidget");
        row("checkBoxLastModifiedFirst", "QCheckBox", "layoutWidget");
        row("pushButtonSmallerFont", "QPushButton", "layoutWidget");
        row("pushButtonBiggerFont", "QPushButton", "layoutWidget");
        row("treeBrowserVSplitter", "QSplitter", "layoutWidget");
        row("pluginTreeWidget", "QTreeWidget", "treeBrowserVSplitter");
        row("chainTreeWidget", "QTreeWidget", "treeBrowserVSplitter");
        row("songTreeWidget", "QTreeWidget", "treeBrowserVSplitter");
        row("onePlayListTree", "QTreeWidget", "treeBrowserVSplitter");
        row("hidePlayListButton", "QPushButton", "treeBrowserVSplitter");
        row("playListTreeWidget", "QTreeWidget", "treeBrowserVSplitter");
    }

    void widgetTree()
    {
        QFETCH(QString, objectName);
        QFETCH(QString, className);
        QFETCH(QString, parentName);
        // Asks for all matches instead of the first, so a duplicate name fails as well as a
        // missing one. For the names in the table this also means that find() has only one object
        // to choose from.
        const auto matches = window->findChildren<QWidget*>(objectName);
        // A failed QCOMPARE returns from the test function, so first() below is never reached with
        // an empty list.
        QCOMPARE(matches.size(), 1);
        QWidget* widget = matches.first();
        // The comparison is exact: replacing a widget by a subclass with its own meta-object fails
        // here, even though qobject_cast would still accept it.
        QCOMPARE(QString(widget->metaObject()->className()), className);
        // A widget without a parent would give a null pointer to the next line.
        QVERIFY(widget->parentWidget());
        QCOMPARE(widget->parentWidget()->objectName(), parentName);
    }

    void layoutOrder_data()
    {
        // Here the tag is a free description and the layout's object name is the first value. The
        // names in the list follow the rules of layoutItemNames(), with nested layouts by name and
        // every gap as "spacer".
        QTest::addColumn<QString>("layoutName");
        QTest::addColumn<QStringList>("items");
        QTest::newRow("looper page") << "horizontalLayout_3"
                                     << QStringList{"frameButton", "verticalFrameForScript", "verticalLayout_4",
                                                    "verticalScrollBar"};
        QTest::newRow("view and its bar") << "verticalLayout_4" << QStringList{"openGLWidget", "horizontalScrollBar"};
        // The three inner layouts are kept apart by spacers. The spacers are compared too, so
        // removing one or moving it fails like a moved button.
        QTest::newRow("script column") << "verticalLayoutForScript"
                                       << QStringList{"verticalLayoutTop", "spacer", "verticalLayoutMiddle", "spacer",
                                                      "verticalLayoutBottom"};
        // Only the top level of the bar is listed. To follow the CPU meter inwards:
        // "verticalLayout_8" here, then "horizontalLayout_5" in the row "cpu and panic", then the
        // progress bar in the row "cpu meter". A button added anywhere in the bar has to be added
        // at the same place in this list.
        QTest::newRow("transport bar") << "horizontalLayout"
                                       << QStringList{"verticalLayout_8",
                                                      "pushButtonResetAsioDriver",
                                                      "pushButtonChords",
                                                      "spacer",
                                                      "pushButtonTrackBanks",
                                                      "stopScriptPushButton",
                                                      "spacer",
                                                      "verticalLayoutSongTiming",
                                                      "spacer",
                                                      "rewindAllButton",
                                                      "rewindButton",
                                                      "stopButton",
                                                      "playPauseButton",
                                                      "recordButton",
                                                      "tempoLcdNumber",
                                                      "verticalLayoutSongSignature",
                                                      "metronomeButton",
                                                      "verticalLayout",
                                                      "verticalLayout_3",
                                                      "spacer",
                                                      "mainVolumeSlider",
                                                      "labelMainVolume",
                                                      "labelInformation",
                                                      "spacer",
                                                      "labelInformation2",
                                                      "spacer"};
        QTest::newRow("cpu and panic") << "verticalLayout_8"
                                       << QStringList{"spacer", "horizontalLayout_5", "midiPanicButton", "spacer"};
        QTest::newRow("cpu meter") << "horizontalLayout_5"
                                   << QStringList{"labelLostBlocks", "labelCPU", "cpuProgressBar", "cpuMaxProgressLabel"};
        QTest::newRow("signature") << "verticalLayoutSongSignature" << QStringList{"numeLED", "denoLED"};
        QTest::newRow("metronome") << "horizontalLayout_4"
                                   << QStringList{"metronomeAlwasyOnButton", "metronomeMuteButton"};
        QTest::newRow("filter") << "filterInput"
                                << QStringList{"filterLabel", "lineEditSearchFilter", "checkBoxLastModifiedFirst",
                                               "pushButtonSmallerFont", "pushButtonBiggerFont"};
        QTest::newRow("browser panel") << "pluginBrowser" << QStringList{"filterInput", "treeBrowserVSplitter"};
        QTest::newRow("console") << "horizontalLayout_7" << QStringList{"presetsCompareWidget", "consoleWidget"};
        QTest::newRow("presets") << "verticalLayout_10"
                                 << QStringList{"pushButtonPresetA", "pushButtonPresetB", "pushButtonPresetC",
                                                "pushButtonPresetD"};
        QTest::newRow("persistent options") << "verticalLayout_2"
                                            << QStringList{"groupBox",
                                                           "spacer",
                                                           "groupBox_2",
                                                           "spacer",
                                                           "loadPersistentChainsPushButton",
                                                           "savePersistentChainsPushButton",
                                                           "clearPersistentChainsPushButton"};
        // A spacer on each side keeps the message in the middle of the chain area.
        QTest::newRow("chain editor message")
            << "horizontalLayout_2" << QStringList{"spacer", "chainEditorMessageLabel", "spacer"};
    }

    void layoutOrder()
    {
        QFETCH(QString, layoutName);
        QFETCH(QStringList, items);
        // Nested layouts are children of the layout around them, so the search by name reaches
        // them at any depth.
        const auto* layout = find<QLayout>(layoutName);
        // layoutItemNames() uses its argument without a check, so a wrong layout name has to stop
        // the row here.
        QVERIFY(layout);
        QCOMPARE(layoutItemNames(layout), items);
    }

    void paneOrder()
    {
        // Reads a splitter's panes by index, which is their order on screen from left to right or
        // top to bottom, whatever order the widgets were created in.
        const auto panes = [this](const char* name) {
            QStringList names;
            const auto* splitter = find<QSplitter>(name);
            for (int i = 0; i < splitter->count(); ++i)
                names.append(splitter->widget(i)->objectName());
            return names;
        };
        // The extra parentheses around the list are needed because the preprocessor does not treat
        // braces as grouping: without them the commas inside would split it into more macro
        // arguments.
        QCOMPARE(panes("mainVerticalSplitter"), (QStringList{"horizontalSplitter", "layoutWidget"}));
        QCOMPARE(panes("horizontalSplitter"),
                 (QStringList{"structureAndTabViewsSplitter", "consoleAera", "frameTransport"}));
        QCOMPARE(panes("structureAndTabViewsSplitter"), (QStringList{"structureGroupBox", "tabWidgetMain"}));
        QCOMPARE(panes("treeBrowserVSplitter"),
                 (QStringList{"pluginTreeWidget", "chainTreeWidget", "songTreeWidget", "onePlayListTree",
                              "hidePlayListButton", "playListTreeWidget"}));
        // The orientation tells how the panes are lined up, not how the handle runs. Despite its
        // name, "mainVerticalSplitter" places its two panes side by side, and "horizontalSplitter"
        // stacks its three from top to bottom.
        QCOMPARE(find<QSplitter>("mainVerticalSplitter")->orientation(), Qt::Horizontal);
        QCOMPARE(find<QSplitter>("horizontalSplitter")->orientation(), Qt::Vertical);
    }

    void keySettings()
    {
        auto* tabs = find<CustomTabWidget>("tabWidgetMain");
        // The window starts on the middle page, the one windowAndTabTexts() knows as "Looper".
        // This holds only as long as no earlier test switches the page of the shared window.
        QCOMPARE(tabs->currentIndex(), 1);
        QCOMPARE(tabs->widget(0)->objectName(), QString("tabChainEditor"));
        QCOMPARE(tabs->widget(2)->objectName(), QString("tab"));
        auto* transport = find<QFrame>("frameTransport");
        // An equal minimum and maximum fix the height of the transport bar, so dragging the
        // splitter cannot change it. screenshotOfTheStartedWindow() expects the same 75 in the
        // shown window.
        QCOMPARE(transport->minimumHeight(), 75);
        QCOMPARE(transport->maximumHeight(), 75);
        QCOMPARE(find<QScrollArea>("consoleAera")->minimumHeight(), 140);
        auto* group = find<QButtonGroup>("buttonGroup");
        // An exclusive group lets only one of its buttons be checked. The test proves it in
        // action: after the first button and then the last are checked, the first must have been
        // released. "bothChainsOn" stays checked in the shared window afterwards.
        QVERIFY(group->exclusive());
        QCOMPARE(group->buttons().size(), 3);
        auto* only = find<QAbstractButton>("onlySongChainsOn");
        auto* both = find<QAbstractButton>("bothChainsOn");
        only->setChecked(true);
        both->setChecked(true);
        QVERIFY(!only->isChecked());
        const auto* tools = find<QGridLayout>("gridLayout_2");
        // itemAtPosition() returns null for a cell nothing occupies. Rows 4, 15 and 20 of the tool
        // column must stay empty, so a tool added to the grid has to go into another row.
        for (int emptyRow : {4, 15, 20})
            QVERIFY(!tools->itemAtPosition(emptyRow, 0));
        QCOMPARE(find<QWidget>("undoButton")->minimumSize(), QSize(37, 32));
        QVERIFY(find<QAbstractButton>("verticalZoomToggleButton")->isCheckable());
        QCOMPARE(window->size().width() >= 1, true);
    }

    void menus_data()
    {
        // The tag and the title are what the user reads, while the first value is the object name
        // used for the search; the two can differ, as with "menuPref" for "Files". Entries follow
        // menuEntries(), with "-" for a separator.
        QTest::addColumn<QString>("menuName");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QStringList>("entries");
        QTest::newRow("Files") << "menuPref"
                               << "Files"
                               << QStringList{"actionNew",
                                              "actionOpen",
                                              "actionAdd",
                                              "menuOpenRecentProjects",
                                              "actionSave",
                                              "actionSave_as",
                                              "menuExport",
                                              "-",
                                              "actionLoad_Persistent_chains",
                                              "actionSave_Persistent_chains",
                                              "-",
                                              "actionPreferences",
                                              "-",
                                              "actionQuit"};
        // The contents of a submenu that the Files row shows only as "menuExport".
        QTest::newRow("Export") << "menuExport"
                                << "Export"
                                << QStringList{"actionExport_Song", "actionExport_all_tracks_raw_data",
                                               "actionExport_all_midi_tracks_quantized_and_humanized"};
        QTest::newRow("Transport") << "menuTransport"
                                   << "Transport"
                                   << QStringList{"actionPlay", "actionRecord", "actionStop", "actionSet_tempo",
                                                  "actionToggle_Play"};
        QTest::newRow("Tracks") << "menuTracks"
                                << "Tracks"
                                << QStringList{"actionAdd_a_new_track_chain",
                                               "actionLoad_a_chain",
                                               "actionLoad_chain_from_a_song",
                                               "-",
                                               "actionLock_all_loops",
                                               "actionUnlock_all_loops",
                                               "actionReset_all_meter_max_values",
                                               "actionClear_all_loops_data",
                                               "-",
                                               "actionLoad_Snapshot_Audio_and_Midi_data",
                                               "actionSave_Snapshot_Audio_and_Midi_data",
                                               "actionSave_Snapshot_Audio_and_Midi_data_as",
                                               "actionSave_Best_take_Snapshot"};
        QTest::newRow("Loops") << "menuLoops"
                               << "Loops and markers"
                               << QStringList{"actionRename",
                                              "actionMerge",
                                              "actionAdd_marker",
                                              "actionCopy_selected_loops_and_markers",
                                              "actionPaste_copied_loops_and_markers_at_Playhead",
                                              "actionDelete",
                                              "actionEdit_selected_marker_properties",
                                              "menuSelect",
                                              "actionLoad_Snapshot_for_selected_loops",
                                              "actionLoad_Best_Take_Snapshot_for_selected_loops",
                                              "actionSave_Best_Take_Snapshot_for_selected_loops"};
        // The submenu that the Loops row shows as "menuSelect".
        QTest::newRow("Select") << "menuSelect"
                                << "Select"
                                << QStringList{"actionSelect_all_loops_and_markers", "actionSelect_all_loops_2",
                                               "actionSelect_all_markers_2"};
        QTest::newRow("Scripts") << "menuScripts"
                                 << "Scripts"
                                 << QStringList{"actionLink_Script_to_Midi_event", "actionAdd_a_script_button",
                                                "actionReload_all_scripts_midi_triggered_and_marker_scripts",
                                                "actionManage_scripts"};
        QTest::newRow("Interfaces") << "menuInterfaces"
                                    << "Interfaces" << QStringList{"actionShow_Interface_Browser"};
        // The six entries above the first separator are the checkable ones that
        // onlySixActionsAreCheckable() lists. The entries below it are plain commands.
        QTest::newRow("View") << "menuView"
                              << "View"
                              << QStringList{"actionLyrics_and_chords",
                                             "actionPlugin_chain_and_song_browser",
                                             "actionSong_s_structure",
                                             "actionConsole",
                                             "actionPersistentl_chain_editor",
                                             "actionScript_buttons",
                                             "-",
                                             "actionShow_Lyrics_and_chords_Editor",
                                             "actionShow_Midi_Console",
                                             "actionShow_Buttons_Window",
                                             "actionShow_Error_console",
                                             "actionShow_Plugin_CPU_Usage_console",
                                             "-",
                                             "actionShow_Live_Recorder"};
        QTest::newRow("?") << "menuHelp"
                           << "?"
                           << QStringList{"actionAbout", "actionHelp", "actionShow_Tutorial",
                                          "actionCheck_for_new_version"};
    }

    void menus()
    {
        QFETCH(QString, menuName);
        QFETCH(QString, title);
        QFETCH(QStringList, entries);
        // Reads the started window, so the lists must still hold after everything the window does
        // to its menus beyond setupUi().
        const auto* menu = find<QMenu>(menuName);
        QVERIFY(menu);
        QCOMPARE(menu->title(), title);
        QCOMPARE(menuEntries(menu), entries);
    }

    void menuBarOrder()
    {
        // The action a menu places in the menu bar carries the menu's title as its text. Only the
        // top level is read, so the titles of submenus do not appear, and a new menu has to be
        // added at its place in the list.
        QStringList titles;
        for (QAction* entry : find<QMenuBar>("mainMenuBar")->actions())
            titles.append(entry->text());
        QCOMPARE(titles, (QStringList{"Files", "Transport", "Tracks", "Loops and markers", "Scripts", "Interfaces",
                                      "View", "?"}));
    }

    void actions_data()
    {
        QTest::addColumn<QString>("objectName");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("shortcut");
        QTest::addColumn<bool>("checkable");
        // A row that gives only a name and a text takes the lambda's defaults for the shortcut and
        // the check mark. To mark an action without a shortcut as checkable, the third argument
        // has to be written out, as for "actionScript_buttons".
        const auto row = [](const char* name, const char* text, const char* key = "", bool checkable = false) {
            QTest::newRow(name) << QString(name) << QString::fromUtf8(text) << QString(key) << checkable;
        };
        row("actionNew", "New...", "Ctrl+N");
        row("actionOpen", "Open...", "Ctrl+O");
        row("actionAdd", "Add...");
        row("actionSave", "Save", "Ctrl+S");
        row("actionSave_as", "Save as...", "Ctrl+Shift+S");
        row("actionExport_all_tracks_raw_data", "Export All Tracks (Raw Audio and MIDI)");
        row("actionPreferences", "Preferences...");
        row("actionQuit", "Quit");
        row("actionPlay", "Play", "Ctrl+P");
        row("actionRecord", "Record", "Ctrl+Space");
        row("actionStop", "Stop", "Q");
        // The text need not follow the object name: this action is called "actionSet_tempo" but
        // shows "Set song info". The name is what the code looks up, the text is what the user
        // reads.
        row("actionSet_tempo", "Set song info", "W");
        row("actionToggle_Play", "Toggle Play", "Space");
        row("actionReset_all_meter_max_values", "Reset all meter max values", "Ctrl+R");
        row("actionClear_all_loops_data", "Clear all loops data (locked loops will not be cleared)...");
        row("actionSave_Best_take_Snapshot", "Save \"Best take\" Snapshot (Audio and MIDI data)");
        row("actionPaste_copied_loops_and_markers_at_Playhead", "Paste copied loops and markers (at Playhead)");
        row("actionLoad_Best_Take_Snapshot_for_selected_loops", "Load \"Best Take\" Snapshot for selected loops");
        row("actionReload_all_scripts_midi_triggered_and_marker_scripts",
            "Reload all scripts (MIDI triggered, Marker and Loops Scripts)");
        row("actionShow_Interface_Browser", "Show Interface Browser...", "Ctrl+/");
        row("actionLyrics_and_chords", "Lyrics and Chords", "Ctrl+L", true);
        row("actionPlugin_chain_and_song_browser", "Plugins, Chains, Songs and Playlists browser", "Ctrl+B", true);
        row("actionSong_s_structure", "Song's structure", "Ctrl+U", true);
        row("actionConsole", "Mixing Console", "Ctrl+H", true);
        row("actionPersistentl_chain_editor", "Persistent Chain Editor", "", true);
        row("actionScript_buttons", "Script Buttons", "", true);
        row("actionShow_Error_console", "Show Error/Log console...", "Ctrl+.");
        row("actionShow_Live_Recorder", "Show Live Audio Recorder...");
        row("actionShow_Tutorial", "Show Welcome and Tutorial Dialog...");
        // This action and the next stand in none of the menus listed in menus_data(), so they are
        // found only by searching the form.
        row("actionLoad_Snapshot", "Load Snapshot...");
        row("actionSave_Snapshot", "Save Snapshot");
    }

    void actions()
    {
        QFETCH(QString, objectName);
        QFETCH(QString, text);
        QFETCH(QString, shortcut);
        QFETCH(bool, checkable);
        // Searches the bare form, because the started window may have changed texts and shortcuts
        // by now. As in widgetTree(), asking for all matches catches duplicates.
        const auto matches = formWindow.findChildren<QAction*>(objectName);
        QCOMPARE(matches.size(), 1);
        QAction* action = matches.first();
        // Each action must belong directly to the window. onlySixActionsAreCheckable() depends on
        // it, since that test looks at direct children only.
        QCOMPARE(action->parent(), &formWindow);
        QCOMPARE(action->text(), text);
        // The portable form writes a shortcut the same way on every platform and in every
        // language, so "Ctrl+N" in the table also matches where the native form would use other
        // names or symbols.
        QCOMPARE(action->shortcut().toString(QKeySequence::PortableText), shortcut);
        QCOMPARE(action->isCheckable(), checkable);
    }

    void onlySixActionsAreCheckable()
    {
        QStringList checkable;
        // Only direct children are taken, because Qt creates actions of its own further down; a
        // tool bar, for example, owns a checkable action that shows and hides it. The test on the
        // name's prefix drops other actions that are not part of the form's naming.
        for (const QAction* action : formWindow.findChildren<QAction*>(QString(), Qt::FindDirectChildrenOnly)) {
            if (action->isCheckable() && action->objectName().startsWith("action"))
                checkable.append(action->objectName());
        }
        // Children come in the order they were created, which says nothing here. Sorting makes the
        // result independent of it, so a new checkable action belongs at its alphabetical place in
        // the expected list.
        checkable.sort();
        QCOMPARE(checkable, (QStringList{"actionConsole", "actionLyrics_and_chords", "actionPersistentl_chain_editor",
                                         "actionPlugin_chain_and_song_browser", "actionScript_buttons",
                                         "actionSong_s_structure"}));
    }

    void texts_data()
    {
        // The text must match completely, while the third column needs only to occur somewhere in
        // the tool tip. Long tips can therefore be checked by one telling phrase.
        QTest::addColumn<QString>("objectName");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("toolTipPart");
        const auto row = [](const char* name, const char* text, const char* tip) {
            QTest::newRow(name) << QString(name) << QString::fromUtf8(text) << QString::fromUtf8(tip);
        };
        // In a button's text a single "&" marks the shortcut letter, so the doubled one stands for
        // a real ampersand and the user sees "L&C". text() returns the string as it was set, with
        // both characters.
        row("pushButtonChords", "L&&C", "Show Lyrics and Chords Editor");
        row("pushButtonResetAsioDriver", "Reset\nASIO", "");
        row("stopScriptPushButton", "Stop\nScripts", "Stop all \"non permanent\" scripts");
        row("pushButtonSnapingResolution", "Snap", "Right-Click to choose a specific one");
        row("toggleLyricsZoom", "F3", "<br/>even if the loops are unzoomed. <br/>");
        row("automationModeButton", "X", "draw an automation loop");
        row("redoButton", "", "Redo last undone action ");
        row("labelMainVolume", "0 dB", "Main gain value");
        row("labelStandardTime", "00:00.00", "Standard Time");
        row("metronomeAlwasyOnButton", "On", "Metronome always on");
        row("hidePlayListButton", "Hide Playlist", "");
        // The trailing space is part of the text and is compared, here as in "Chains Monitoring ".
        row("filterLabel", "Search: ", "");
        row("checkBoxLastModifiedFirst", "Last", "This setting does not affect the Plugin list.");
        row("pushButtonBiggerFont", "A", "Increase Text Font Size ");
        row("pushButtonPresetC", "C", "Preset C: Right-click to set/delete, left-click to recall. ");
        row("groupBox", "Chains Monitoring ", "");
        row("bothChainsOn", "Both Song chains and Persistent chains are On", "");
        row("persistentOutputBussesAlwaysActive", "Persistent Output/Master Busses Always Active", "");
        // text() returns the HTML source and not what is drawn, so the tags and each &nbsp; must
        // match literally.
        row("chainEditorMessageLabel",
            "<html><head/><body><p>&nbsp;&nbsp;&nbsp;Song's chains are inactive! Press Rewind, Play or Record to "
            "activate!&nbsp;&nbsp;&nbsp;</p></body></html>",
            "");
        // The dash lies outside ASCII, which is why the row lambda reads its texts with
        // fromUtf8(). The compiler must store the literal as UTF-8 for that to give the same
        // character.
        row("horizontalScrollBar", "", "Horizontal scrollbar \u2014 drag the handle");
        row("playListTreeWidget", "",
            "<span style=\" font-style:italic;\">{User Documents}</span>/Cadenzio/Playlists/*.txt");
        row("structureGroupBox", "Song's structure", "");
        row("cpuMaxProgressLabel", "CPUMax", "Right-click : Reset the value");
    }

    void texts()
    {
        QFETCH(QString, objectName);
        QFETCH(QString, text);
        QFETCH(QString, toolTipPart);
        auto* widget = formWindow.findChild<QWidget*>(objectName);
        QVERIFY(widget);
        // The text column is compared only for buttons, labels and group boxes. Rows for other
        // widgets, such as "horizontalScrollBar" and "playListTreeWidget", check the tool tip
        // alone, so a text entered there would have no effect.
        if (auto* button = qobject_cast<QAbstractButton*>(widget))
            QCOMPARE(button->text(), text);
        else if (auto* label = qobject_cast<QLabel*>(widget))
            QCOMPARE(label->text(), text);
        else if (auto* group = qobject_cast<QGroupBox*>(widget))
            QCOMPARE(group->title(), text);
        // The whole tool tip is printed on failure, since a bare "contains" would not show what
        // was found instead.
        QVERIFY2(widget->toolTip().contains(toolTipPart), qPrintable(widget->toolTip()));
    }

    void windowAndTabTexts()
    {
        // The empty song the window starts with has no file yet.
        QCOMPARE(window->windowTitle(), QString("Cadenzio : New project"));
        // The titles are read by index, which ties them to the pages that keySettings() expects:
        // page 0 is "tabChainEditor" and page 2 is "tab".
        auto* tabs = find<CustomTabWidget>("tabWidgetMain");
        QCOMPARE(tabs->tabText(0), QString("Chain editor"));
        QCOMPARE(tabs->tabText(1), QString("Looper"));
        QCOMPARE(tabs->tabText(2), QString("Persistent chain editor"));
        QCOMPARE(tabs->toolTip(), QString("Select between Chain editor view, Looper view and persistent chain editor"));
    }

    void oscAddresses_data()
    {
        QTest::addColumn<QString>("objectName");
        QTest::addColumn<QString>("address");
        // One row for each widget that has an address. When a widget gains or loses one, this
        // table and the number in exactlyThirtyOneOscAddresses() have to change together.
        const std::pair<const char*, const char*> rows[] = {
            {"frameButton", "toolFrame"},
            {"undoButton", "undo"},
            {"recordModeButton", "recordMode"},
            {"zommPlusButton", "zoomIn"},
            {"verticalZoomToggleButton", "toggleZoomVertical"},
            {"cutModeButton", "cutMode"},
            {"handModeButton", "handMode"},
            {"pushButtonSnapingResolution", "changeSnap"},
            {"playModeButton", "playMode"},
            {"redoButton", "redo"},
            {"selectModeButton", "selectMode"},
            {"toggleLyricsZoom", "binocular"},
            {"zoomMinusButton", "zoomOut"},
            {"zoomHorizontalToggleButton", "toggleZoomHorizontal"},
            {"automationModeButton", "automationMode"},
            {"scriptWidget", "scriptWidget"},
            {"midiPanicButton", "midiPanic"},
            {"pushButtonChords", "showLCEditor"},
            {"pushButtonTrackBanks", "changeBank"},
            {"stopScriptPushButton", "stopScripts"},
            {"rewindAllButton", "rewindAll"},
            {"rewindButton", "rewind"},
            {"stopButton", "stop"},
            {"playPauseButton", "play"},
            {"recordButton", "record"},
            {"metronomeButton", "showSongConfiguration"},
            {"metronomeVolumeSlider", "metronomeVolume"},
            {"metronomeAlwasyOnButton", "metronomeOn"},
            {"metronomeMuteButton", "metronomeMute"},
            {"mainVolumeSlider", "mainVolume"},
            {"hidePlayListButton", "hidePlaylist"},
        };
        for (const auto& [name, address] : rows)
            QTest::newRow(name) << QString(name) << QString(address);
    }

    void oscAddresses()
    {
        QFETCH(QString, objectName);
        QFETCH(QString, address);
        // property() returns an invalid value when the widget has no such property. That turns
        // into an empty string, which matches none of the addresses in the table, so a forgotten
        // address fails too.
        QCOMPARE(find<QWidget>(objectName)->property("oscAddress").toString(), address);
    }

    void exactlyThirtyOneOscAddresses()
    {
        int count = 0;
        // The rows of oscAddresses() prove that the 31 listed widgets have their address, and this
        // count proves that no other widget has one. isValid() asks only whether the property was
        // set, not what it contains.
        for (const QWidget* widget : window->findChildren<QWidget*>())
            count += widget->property("oscAddress").isValid() ? 1 : 0;
        QCOMPARE(count, 31);
    }

    void retranslateKeepsTexts()
    {
        // Takes the texts as setupUi() left them, lets retranslateUi() set them again and
        // compares. A text that retranslateUi() changes shows up as a difference. The bare form is
        // used because the started window has replaced some texts with its own.
        const QMap<QString, QString> before = shownTexts(formWindow);
        // Two empty maps would be equal as well, so this makes sure that the snapshot really
        // caught the form. The number counts different names of widgets and actions together.
        QVERIFY(before.size() > 150);
        form.retranslateUi(&formWindow);
        QCOMPARE(shownTexts(formWindow), before);
    }

    // Every menu entry and every named button of the window does something when used, or
    // is disabled with a tool tip that says what it waits for. (The one placeholder, "No
    // recent project", stands disabled in an empty recent-projects menu.)
    void everyControlDoesSomethingOrSaysWhatItWaitsFor()
    {
        // Collects the names instead of stopping at the first, so one run reports every control
        // that needs attention.
        QStringList idle;
        // The started window is examined, since the bare form has only what setupUi() gives it.
        for (const QAction* action : menuActions(window->menuBar())) {
            if (action->objectName() == "actionNo_recent_project")
                continue;
            // The signatures include their arguments because receivers() looks the signal up by
            // its text. An entry passes if either signal is connected; only otherwise does its
            // disabled state together with its tool tip count.
            if (!isHandled(action, {SIGNAL(triggered(bool)), SIGNAL(toggled(bool))}) && !waitsAndSaysSo(action))
                idle.append(action->objectName());
        }
        for (const QAbstractButton* button : window->findChildren<QAbstractButton*>()) {
            // Qt names inner buttons with the prefix "qt_", such as the one that opens the hidden
            // part of a tool bar. Buttons without a name are passed over too, so a new button has
            // to be named before this test can see it.
            if (button->objectName().isEmpty() || button->objectName().startsWith("qt_"))
                continue; // the inner parts of Qt's own widgets
            // A handler may be attached to any of these signals, depending on the kind of button.
            // stateChanged(int) exists for check boxes but not for push buttons, and there it
            // simply counts as 0 connections.
            if (!isHandled(button, {SIGNAL(clicked(bool)), SIGNAL(toggled(bool)), SIGNAL(pressed()), SIGNAL(released()),
                                    SIGNAL(stateChanged(int))})
                && !waitsAndSaysSo(button))
                idle.append(button->objectName());
        }
        QVERIFY2(idle.isEmpty(), qPrintable("Without a handler: " + idle.join(", ")));
    }

    // The export entry opens the export dialog now that it exists.
    void theExportEntryIsEnabled() { QVERIFY(find<QAction>("actionExport_Song")->isEnabled()); }

    // The metronome button and the Set tempo entry open the song settings.
    void theSongSettingsEntriesAreEnabled()
    {
        // An enabled button cannot pass waitsAndSaysSo(), so these checks also mean that the test
        // of all controls accepts this button and the tempo entry only with a connected signal.
        // The exact tool tip makes sure that no "waits for" remark is left in it.
        const QWidget* button = find<QWidget>("metronomeButton");
        QVERIFY(button->isEnabled());
        QCOMPARE(button->toolTip(), QString("Metronome, press to change settings"));
        QVERIFY(find<QAction>("actionSet_tempo")->isEnabled());
    }

    // The started program as a newcomer sees it, kept as a picture in the build folder.
    void screenshotOfTheStartedWindow()
    {
        window->show();
        // show() only asks for the window; the system displays it later. The wait ends as soon as
        // the window is exposed and gives false if that does not happen in time.
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        // Keeps the event loop running a little longer, so that layout and painting still queued
        // after the first exposure can finish before the picture is taken.
        QTest::qWait(200);
        const QImage shot = window->grab().toImage();
        // The file lands next to the test program under a fixed name, so each run replaces the
        // picture of the last one. save() chooses the PNG format from the suffix and returns false
        // if it cannot write.
        const QString path = QCoreApplication::applicationDirPath() + "/mainwindow-screenshot.png";
        QVERIFY(shot.save(path));
        qInfo("screenshot: %s", qUtf8Printable(path));
        // The window's size is in logical pixels and the image's in device pixels. At a ratio of
        // 2, a window of 1200 x 800 must give an image of 2400 x 1600.
        QCOMPARE(shot.size(), window->size() * shot.devicePixelRatio());
        const QRect transport = find<QWidget>("frameTransport")->geometry();
        // keySettings() checks the limits set on the frame; this checks the height it really
        // received once the window was laid out and shown.
        QVERIFY(transport.height() == 75);
        window->hide();
    }
};

// The class with Q_OBJECT is defined in a .cpp file, so the code that Qt's moc generates for it
// has to be included below, after the class definition it refers to. Without that include the test
// slots could not be found or linked.
CADENZIO_TEST_MAIN(TestMainWindowForm)
#include "tst_mainwindowform.moc"
