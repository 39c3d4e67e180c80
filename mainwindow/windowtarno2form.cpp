#include "mainwindow/windowtarno2form.h"

#include "mainwindow/customtabwidget.h"

#include <QAction>
#include <QCheckBox>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMetaObject>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QSplitter>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <tuple>

namespace {

template <typename Widget>
Widget* named(Widget* widget, const char* objectName)
{
    widget->setObjectName(QLatin1String(objectName));
    return widget;
}

QPushButton* addButton(QLayout* layout, const char* objectName, const QString& text)
{
    auto* button = named(new QPushButton(text), objectName);
    layout->addWidget(button);
    return button;
}

QAction* addAction(QMainWindow* window, QMenu* menu, const char* objectName, const QString& text,
                   bool checkable = false)
{
    auto* action = named(new QAction(text, window), objectName);
    action->setCheckable(checkable);
    menu->addAction(action);
    return action;
}

QScrollArea* namedScrollArea(const char* objectName)
{
    auto* area = named(new QScrollArea, objectName);
    area->setWidgetResizable(true);
    return area;
}

} // namespace

namespace Ui {

void WindowTarno2::setupUi(QMainWindow* window)
{
    if (window->objectName().isEmpty())
        window->setObjectName(QStringLiteral("WindowTarno2"));
    window->resize(1341, 728);
    window->setWindowTitle(QStringLiteral("Cadenzio"));
    setupSplitters(window);
    setupStructurePane();
    setupTabs();
    setupTransport();
    setupBrowserPanel();
    setupMenus(window);
    QMetaObject::connectSlotsByName(window);
}

void WindowTarno2::setupSplitters(QMainWindow* window)
{
    centralwidget = named(new QWidget(window), "centralwidget");
    auto* grid = named(new QGridLayout(centralwidget), "gridLayout_3");
    mainVerticalSplitter = named(new QSplitter(Qt::Horizontal), "mainVerticalSplitter");
    grid->addWidget(mainVerticalSplitter, 0, 0);
    horizontalSplitter = named(new QSplitter(Qt::Vertical), "horizontalSplitter");
    mainVerticalSplitter->addWidget(horizontalSplitter);
    structureAndTabViewsSplitter = named(new QSplitter(Qt::Horizontal), "structureAndTabViewsSplitter");
    horizontalSplitter->addWidget(structureAndTabViewsSplitter);
    window->setCentralWidget(centralwidget);
}

void WindowTarno2::setupStructurePane()
{
    structureGroupBox = named(new QGroupBox(QStringLiteral("Song's structure")), "structureGroupBox");
    auto* layout = named(new QVBoxLayout(structureGroupBox), "verticalLayout_7");
    structureTreeWidget = named(new QTreeWidget, "structureTreeWidget");
    structureTreeWidget->setMinimumWidth(175);
    layout->addWidget(structureTreeWidget);
    chordDisplayFrame = named(new QFrame, "chordDisplayFrame");
    layout->addWidget(chordDisplayFrame);
    structureAndTabViewsSplitter->addWidget(structureGroupBox);
}

void WindowTarno2::setupTabs()
{
    tabWidgetMain = named(new CustomTabWidget, "tabWidgetMain");
    chainAera = namedScrollArea("chainAera");
    chainEditorMessageLabel = named(new QLabel, "chainEditorMessageLabel");
    chainAera->setWidget(chainEditorMessageLabel);
    tabWidgetMain->addTab(chainAera, QStringLiteral("Chain editor"));

    auto* looperPage = named(new QWidget, "looperTab");
    auto* looperLayout = new QHBoxLayout(looperPage);
    verticalFrameForScript = named(new QFrame, "verticalFrameForScript");
    auto* scriptColumn = new QVBoxLayout(verticalFrameForScript);
    stopScriptPushButton = addButton(scriptColumn, "stopScriptPushButton", QStringLiteral("Stop scripts"));
    looperLayout->addWidget(verticalFrameForScript);
    openGLWidget = named(new QWidget, "openGLWidget");
    looperLayout->addWidget(openGLWidget, 1);
    auto* viewTools = new QVBoxLayout;
    verticalZoomToggleButton = addButton(viewTools, "verticalZoomToggleButton", QStringLiteral("Zoom"));
    toggleLyricsZoom = addButton(viewTools, "toggleLyricsZoom", QStringLiteral("Lyrics"));
    looperLayout->addLayout(viewTools);
    tabWidgetMain->addTab(looperPage, QStringLiteral("Looper"));

    persistentChainAera = namedScrollArea("persistentChainAera");
    tabWidgetMain->addTab(persistentChainAera, QStringLiteral("Persistent chains"));
    structureAndTabViewsSplitter->addWidget(tabWidgetMain);

    consoleAera = namedScrollArea("consoleAera");
    horizontalSplitter->addWidget(consoleAera);
}

void WindowTarno2::setupTransport()
{
    frameTransport = named(new QFrame, "frameTransport");
    auto* row = new QHBoxLayout(frameTransport);
    rewindAllButton = addButton(row, "rewindAllButton", QStringLiteral("|<<"));
    rewindButton = addButton(row, "rewindButton", QStringLiteral("<<"));
    stopButton = addButton(row, "stopButton", QStringLiteral("Stop"));
    playPauseButton = addButton(row, "playPauseButton", QStringLiteral("Play"));
    recordButton = addButton(row, "recordButton", QStringLiteral("Record"));
    recordButton->setCheckable(true);
    midiPanicButton = addButton(row, "midiPanicButton", QStringLiteral("Panic"));
    labelMainVolume = named(new QLabel, "labelMainVolume");
    row->addWidget(labelMainVolume);
    cpuProgressBar = named(new QProgressBar, "cpuProgressBar");
    cpuProgressBar->setRange(0, 100);
    row->addWidget(cpuProgressBar);
    cpuMaxProgressLabel = named(new QLabel, "cpuMaxProgressLabel");
    row->addWidget(cpuMaxProgressLabel);
    for (auto [button, objectName, text] : {std::tuple{&pushButtonPresetA, "pushButtonPresetA", "A"},
                                            std::tuple{&pushButtonPresetB, "pushButtonPresetB", "B"},
                                            std::tuple{&pushButtonPresetC, "pushButtonPresetC", "C"},
                                            std::tuple{&pushButtonPresetD, "pushButtonPresetD", "D"}})
        *button = addButton(row, objectName, QLatin1String(text));
    labelInformation = named(new QLabel, "labelInformation");
    row->addWidget(labelInformation, 1);
    pushButtonResetAsioDriver = addButton(row, "pushButtonResetAsioDriver", QStringLiteral("Reset\nASIO"));
    pushButtonResetAsioDriver->setMinimumSize(30, 40);
    pushButtonResetAsioDriver->setMaximumWidth(40);
    QFont font = pushButtonResetAsioDriver->font();
    font.setPointSize(8);
    pushButtonResetAsioDriver->setFont(font);
    horizontalSplitter->addWidget(frameTransport);
}

void WindowTarno2::setupBrowserPanel()
{
    layoutWidget = named(new QWidget, "layoutWidget");
    auto* column = new QVBoxLayout(layoutWidget);
    treeBrowserVSplitter = named(new QSplitter(Qt::Vertical), "treeBrowserVSplitter");
    chainTreeWidget = named(new QTreeWidget, "chainTreeWidget");
    songTreeWidget = named(new QTreeWidget, "songTreeWidget");
    playListTreeWidget = named(new QTreeWidget, "playListTreeWidget");
    for (QTreeWidget* tree : {chainTreeWidget, songTreeWidget, playListTreeWidget})
        treeBrowserVSplitter->addWidget(tree);
    column->addWidget(treeBrowserVSplitter, 1);
    hidePlayListButton = addButton(column, "hidePlayListButton", QStringLiteral("Hide playlist"));
    checkBoxLastModifiedFirst =
        named(new QCheckBox(QStringLiteral("Last modified first")), "checkBoxLastModifiedFirst");
    column->addWidget(checkBoxLastModifiedFirst);
    mainVerticalSplitter->addWidget(layoutWidget);
}

void WindowTarno2::setupMenus(QMainWindow* window)
{
    mainMenuBar = named(new QMenuBar(window), "mainMenuBar");
    window->setMenuBar(mainMenuBar);
    menuFile = named(mainMenuBar->addMenu(QStringLiteral("File")), "menuFile");
    actionNew = addAction(window, menuFile, "actionNew", QStringLiteral("New"));
    actionOpen = addAction(window, menuFile, "actionOpen", QStringLiteral("Open..."));
    actionAdd = addAction(window, menuFile, "actionAdd", QStringLiteral("Add..."));
    menuOpenRecentProjects = named(menuFile->addMenu(QStringLiteral("Open recent project")), "menuOpenRecentProjects");
    actionSave = addAction(window, menuFile, "actionSave", QStringLiteral("Save"));
    actionSave_as = addAction(window, menuFile, "actionSave_as", QStringLiteral("Save as..."));
    actionSave_Snapshot_Audio_and_Midi_data = addAction(window, menuFile, "actionSave_Snapshot_Audio_and_Midi_data",
                                                        QStringLiteral("Save snapshot (audio and MIDI data)"));
    actionSave_Persistent_chains =
        addAction(window, menuFile, "actionSave_Persistent_chains", QStringLiteral("Save Persistent chains..."));
    actionPreferences = addAction(window, menuFile, "actionPreferences", QStringLiteral("Preferences..."));

    menuEdit = named(mainMenuBar->addMenu(QStringLiteral("Edit")), "menuEdit");
    actionCopy_selected_loops_and_markers = addAction(window, menuEdit, "actionCopy_selected_loops_and_markers",
                                                      QStringLiteral("Copy selected loops and markers"));
    actionPaste_copied_loops_and_markers_at_Playhead =
        addAction(window, menuEdit, "actionPaste_copied_loops_and_markers_at_Playhead",
                  QStringLiteral("Paste copied loops and markers at playhead"));
    actionDelete = addAction(window, menuEdit, "actionDelete", QStringLiteral("Delete"));
    actionEdit_selected_marker_properties = addAction(window, menuEdit, "actionEdit_selected_marker_properties",
                                                      QStringLiteral("Edit selected marker properties..."));
    actionLock_all_loops = addAction(window, menuEdit, "actionLock_all_loops", QStringLiteral("Lock all loops"));
    actionUnlock_all_loops = addAction(window, menuEdit, "actionUnlock_all_loops", QStringLiteral("Unlock all loops"));

    menuSong = named(mainMenuBar->addMenu(QStringLiteral("Song")), "menuSong");
    actionPlay = addAction(window, menuSong, "actionPlay", QStringLiteral("Play"));
    actionStop = addAction(window, menuSong, "actionStop", QStringLiteral("Stop"));
    actionRecord = addAction(window, menuSong, "actionRecord", QStringLiteral("Record"));
    actionToggle_Play = addAction(window, menuSong, "actionToggle_Play", QStringLiteral("Toggle play"));
    actionSet_tempo = addAction(window, menuSong, "actionSet_tempo", QStringLiteral("Song settings..."));
    actionReset_all_meter_max_values =
        addAction(window, menuSong, "actionReset_all_meter_max_values", QStringLiteral("Reset all meters"));

    menuView = named(mainMenuBar->addMenu(QStringLiteral("View")), "menuView");
    actionPlugin_chain_and_song_browser = addAction(window, menuView, "actionPlugin_chain_and_song_browser",
                                                    QStringLiteral("Plug-in, chain and song browser"), true);
    actionConsole = addAction(window, menuView, "actionConsole", QStringLiteral("Mixer console"), true);
    actionSong_s_structure =
        addAction(window, menuView, "actionSong_s_structure", QStringLiteral("Song's structure"), true);
    actionLyrics_and_chords =
        addAction(window, menuView, "actionLyrics_and_chords", QStringLiteral("Lyrics and chords"), true);
    actionScript_buttons = addAction(window, menuView, "actionScript_buttons", QStringLiteral("Script buttons"), true);
    actionPersistentl_chain_editor =
        addAction(window, menuView, "actionPersistentl_chain_editor", QStringLiteral("Persistent chain editor"), true);
    actionShow_Error_console =
        addAction(window, menuView, "actionShow_Error_console", QStringLiteral("Show Error/Log console..."));
    actionShow_Interface_Browser =
        addAction(window, menuView, "actionShow_Interface_Browser", QStringLiteral("Show interfaces browser..."));
}

} // namespace Ui
