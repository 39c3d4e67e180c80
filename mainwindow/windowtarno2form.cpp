// The main window's widget tree, built outside in. Texts come afterwards from
// retranslateUi (windowtarno2formtexts.cpp), actions and menus from
// windowtarno2formmenus.cpp.
#include "mainwindow/windowtarno2form.h"

#include "app/myvolumeslider.h"
#include "mainwindow/chordmagnifierwidget.h"
#include "mainwindow/customtabwidget.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QFontMetrics>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLCDNumber>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMetaObject>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSplitter>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <initializer_list>

namespace {

// Qt's own largest widget size, which is also the default maximum: used in one direction of a
// QSize, it leaves that direction without a limit while the other is held.
constexpr int unbounded = QWIDGETSIZE_MAX;

// Names an object and hands back the same pointer with its own type, so that creating, naming and
// storing fit in one expression. The names matter at run time: connectSlotsByName finds the
// senders by them, and the transport frame's style sheet selects by one.
template <typename Object>
Object* named(Object* object, const char* objectName)
{
    object->setObjectName(QLatin1String(objectName));
    return object;
}

// Equal values in both sizes fix that direction: heights of 75 and 75 pin the transport frame,
// while its width from 0 to unbounded stays free.
void setLimits(QWidget* widget, QSize minimum, QSize maximum)
{
    widget->setMinimumSize(minimum);
    widget->setMaximumSize(maximum);
}

// Replaces the whole policy, stretches included. A second call on the same widget must therefore
// repeat the stretches it wants to keep, since those left out go back to 0.
void setPolicy(QWidget* widget, QSizePolicy::Policy horizontal, QSizePolicy::Policy vertical, int horizontalStretch = 0,
               int verticalStretch = 0)
{
    QSizePolicy policy(horizontal, vertical);
    policy.setHorizontalStretch(horizontalStretch);
    policy.setVerticalStretch(verticalStretch);
    widget->setSizePolicy(policy);
}

// Starts from the widget's present font, so the family is kept, but the weight is set on each
// call: leaving out bold makes a bold font normal again. Call it before fixSizeForTexts or
// fixWidthForText, which measure with the font they find.
void setPointSize(QWidget* widget, int points, bool bold = false)
{
    QFont font = widget->font();
    font.setPointSize(points);
    font.setBold(bold);
    widget->setFont(font);
}

// A side of 0 leaves the button's default icon size; a positive side asks for a square of that
// many pixels.
void setIcon(QAbstractButton* button, const char* path, int side = 0)
{
    button->setIcon(QIcon(QLatin1String(path)));
    if (side > 0)
        button->setIconSize(QSize(side, side));
}

// The width and height are the size the spacer asks for, and the policies say whether it may
// shrink or grow from there. It has no parent: the layout that receives it through addItem owns it
// from then on.
QSpacerItem* spacer(int width, int height, QSizePolicy::Policy horizontal, QSizePolicy::Policy vertical)
{
    return new QSpacerItem(width, height, horizontal, vertical);
}

// Takes up spare width. One before a widget pushes it to the right, and one on each side keeps it
// in the middle.
QSpacerItem* expandingWidthSpacer(int width = 40, int height = 20)
{
    return spacer(width, height, QSizePolicy::Expanding, QSizePolicy::Minimum);
}

// The vertical counterpart: put first in a column it pushes the rest down, put last it holds the
// rest at the top, and between groups it spreads them apart.
QSpacerItem* expandingHeightSpacer()
{
    return spacer(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding);
}

// The spacing comes first and the second number serves all four margins: the call with 2 and 5
// puts 2 pixels between the items and 5 around them.
void setMargins(QLayout* layout, int spacing, int margins)
{
    layout->setSpacing(spacing);
    layout->setContentsMargins(margins, margins, margins, margins);
}

// A rack's scroll area: the strips are placed by the rack layout, the area scrolls them.
QScrollArea* rackScrollArea(QWidget* parent, const char* objectName)
{
    auto* area = named(new QScrollArea(parent), objectName);
    // With tracking on, mouse moves are reported even while no button is held.
    area->setMouseTracking(true);
    area->setFocusPolicy(Qt::StrongFocus);
    area->setAcceptDrops(true);
    area->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    area->setSizeAdjustPolicy(QAbstractScrollArea::AdjustIgnored);
    // The area resizes its content widget to fill the viewport, so the geometry that the pages
    // give such a widget is a starting size and does not last.
    area->setWidgetResizable(true);
    return area;
}

// The message over an inactive rack.
QLabel* rackMessageLabel(QWidget* parent, const char* objectName)
{
    auto* label = named(new QLabel(parent), objectName);
    label->setMaximumHeight(45);
    setPointSize(label, 16);
    label->setStyleSheet(QStringLiteral("background-color: rgba(60, 60, 60, 255);"));
    label->setFrameShape(QFrame::Box);
    return label;
}

// The transport frame's colour where its time displays sit (its gradient is flat from 13 to
// 62 px down). A display filled with it is opaque: its frequent repaints (the clock changes
// every refresh while the song plays) repaint it alone, not the frame and splitters under it.
void fillBehindTimeDisplay(QWidget* display)
{
    // The fill needs both steps: the palette gives the colour and autoFillBackground makes the
    // widget paint it. The grey must equal the rgba(82, 82, 82, 255) stop in the frame's style
    // sheet in setupTransport, or the displays show up as boxes; change the two together.
    QPalette palette = display->palette();
    palette.setColor(QPalette::Window, QColor(82, 82, 82));
    display->setPalette(palette);
    display->setAutoFillBackground(true);
}

// A label whose text changes many times a second (the clock while the song plays) at the
// size its widest text needs, fixed: a label of another size asks the whole window to lay
// itself out again at every change of its text.
void fixSizeForTexts(QLabel* label, std::initializer_list<QString> widest)
{
    // The label itself is the measure: each text is set in turn, the largest width and height of
    // the size hints are kept, and the first text is put back. Hints of 60 x 14 and 58 x 16 give
    // 60 x 16. The result is cut to the label's maximum size, so the maximum and the font must be
    // set before the call.
    const QString shown = label->text();
    QSize size;
    for (const QString& text : widest) {
        label->setText(text);
        size = size.expandedTo(label->sizeHint());
    }
    label->setText(shown);
    label->setFixedSize(size.boundedTo(label->maximumSize()));
}

// A label that changes while the musician plays is as wide as the widest text it shows
// in bold (a warning's style), whatever it shows: a longer text is cut, the controls beside
// it stay where they are.
void fixWidthForText(QLabel* label, const QString& widest)
{
    // The bold font is a copy used for measuring, so the label keeps its own weight. The width is
    // the text's advance plus both contents margins, twice the label's margin and 2 spare pixels:
    // a text of 50 in a label without margins gives 52. A font set after the call would no longer
    // match the width.
    QFont bold = label->font();
    bold.setBold(true);
    const int margins = label->contentsMargins().left() + label->contentsMargins().right() + 2 * label->margin();
    label->setFixedWidth(QFontMetrics(bold).horizontalAdvance(widest) + margins + 2);
}

// With digits left at 0 the display keeps the five digits that a QLCDNumber has by default. The
// size is a maximum only, so a layout may make the display smaller.
QLCDNumber* flatLcd(QWidget* parent, const char* objectName, QSize maximum, int digits = 0)
{
    auto* lcd = named(new QLCDNumber(parent), objectName);
    lcd->setMaximumSize(maximum);
    lcd->setLineWidth(0);
    if (digits > 0)
        lcd->setDigitCount(digits);
    lcd->setSegmentStyle(QLCDNumber::Flat);
    return lcd;
}

// A transport button of the kind "35 x 40 to 40 x 40, 36-pixel icon".
QPushButton* transportButton(QWidget* parent, const char* objectName, const char* icon,
                             QSizePolicy::Policy horizontal = QSizePolicy::Preferred,
                             QSizePolicy::Policy vertical = QSizePolicy::Fixed)
{
    auto* button = named(new QPushButton(parent), objectName);
    // The horizontal stretch of 1 applies to each button of this kind, whatever policies the
    // caller passes, so they share spare width alike until the maximum of 40 stops them.
    setPolicy(button, horizontal, vertical, 1);
    setLimits(button, QSize(35, 40), QSize(40, 40));
    setIcon(button, icon, 36);
    return button;
}

// The header item is made without a parent and belongs to the tree once setHeaderItem has taken
// it. Without headerOne the tree keeps the header that Qt gives it.
QTreeWidget* browserTree(QWidget* parent, const char* objectName, bool headerOne)
{
    auto* tree = named(new QTreeWidget(parent), objectName);
    if (headerOne) {
        auto* header = new QTreeWidgetItem;
        header->setText(0, QStringLiteral("1"));
        tree->setHeaderItem(header);
    }
    return tree;
}

} // namespace

namespace Ui {

// Builds the whole window in an order that the steps depend on. The splitters come first because
// the panes are created as their children, and each setup function stores its widgets in members
// that later steps use. Panes are added in call order, which fixes their place on the screen.
// Texts are set once the widgets and menus exist, and slots are connected last.
void WindowTarno2::setupUi(QMainWindow* window)
{
    // A name given by the caller is kept; the default fills in for an empty one.
    if (window->objectName().isEmpty())
        window->setObjectName(QStringLiteral("WindowTarno2"));
    window->resize(1341, 728);
    window->setContextMenuPolicy(Qt::CustomContextMenu);
    window->setAutoFillBackground(true);
    createActions(window);
    // Made before the tabs because setupPersistentOptions, reached through setupTabs, adds its
    // radio buttons to this group.
    buttonGroup = named(new QButtonGroup(window), "buttonGroup");
    setupSplitters(window);
    setupStructurePane();
    setupTabs();
    setupConsole();
    setupTransport();
    setupBrowserPanel();
    window->setCentralWidget(centralwidget);
    setupMenus(window);
    retranslateUi(window);
    // Index 1 is the looper page, the second one added by setupTabs. The call comes before the
    // slots are connected by name, so it runs none of them.
    tabWidgetMain->setCurrentIndex(1);
    // Connects the window's slots named on_object_signal to the child objects bearing those names.
    // It must stay last: an object created or named after it would get no such connection, and
    // values set before it, such as the main volume's, reach none of these slots.
    QMetaObject::connectSlotsByName(window);
}

// Nests three splitters: the outer one puts the work area beside the browser panel, the next
// stacks the upper views, the mixer and the transport, and the innermost puts the structure pane
// beside the tabs. This step creates the splitters; the later setup functions add the panes.
void WindowTarno2::setupSplitters(QMainWindow* window)
{
    centralwidget = named(new QWidget(window), "centralwidget");
    centralwidget->setAutoFillBackground(true);
    gridLayout_3 = named(new QGridLayout(centralwidget), "gridLayout_3");
    mainVerticalSplitter = named(new QSplitter(centralwidget), "mainVerticalSplitter");
    mainVerticalSplitter->setFrameShape(QFrame::NoFrame);
    mainVerticalSplitter->setFrameShadow(QFrame::Plain);
    mainVerticalSplitter->setLineWidth(1);
    mainVerticalSplitter->setMidLineWidth(0);
    // The orientation tells how the panes lie, not how the handle runs: this splitter sets its
    // panes side by side with an upright handle, in spite of the Qt::Horizontal.
    mainVerticalSplitter->setOrientation(Qt::Horizontal);
    horizontalSplitter = named(new QSplitter(mainVerticalSplitter), "horizontalSplitter");
    horizontalSplitter->setFrameShadow(QFrame::Plain);
    horizontalSplitter->setLineWidth(1);
    horizontalSplitter->setMidLineWidth(1);
    // Stacks its panes from top to bottom, so the handles the user drags are horizontal bars, 5
    // pixels thick.
    horizontalSplitter->setOrientation(Qt::Vertical);
    horizontalSplitter->setOpaqueResize(true);
    horizontalSplitter->setHandleWidth(5);
    // Dragging a handle far enough may fold a pane away altogether, even one with a minimum height
    // such as the mixer.
    horizontalSplitter->setChildrenCollapsible(true);
    mainVerticalSplitter->addWidget(horizontalSplitter);
    structureAndTabViewsSplitter = named(new QSplitter(horizontalSplitter), "structureAndTabViewsSplitter");
    setPolicy(structureAndTabViewsSplitter, QSizePolicy::Preferred, QSizePolicy::Preferred);
    structureAndTabViewsSplitter->setOrientation(Qt::Horizontal);
    horizontalSplitter->addWidget(structureAndTabViewsSplitter);
    gridLayout_3->addWidget(mainVerticalSplitter, 0, 0);
}

// The pane holds two parts, one above the other: the structure tree inside a scroll area, and a
// frame with the chord magnifier below it.
void WindowTarno2::setupStructurePane()
{
    structureGroupBox = named(new QGroupBox(structureAndTabViewsSplitter), "structureGroupBox");
    verticalLayout_7 = named(new QVBoxLayout(structureGroupBox), "verticalLayout_7");
    scrollAreaSongStructure = named(new QScrollArea(structureGroupBox), "scrollAreaSongStructure");
    setPolicy(scrollAreaSongStructure, QSizePolicy::Preferred, QSizePolicy::Preferred);
    scrollAreaSongStructure->setWidgetResizable(true);
    // Created without a parent, as the scroll area takes the widget over in setWidget. Its layout
    // and the tree are put in before that, so the area receives a complete content widget.
    scrollAreaWidgetContents = named(new QWidget, "scrollAreaWidgetContents");
    scrollAreaWidgetContents->setGeometry(0, 0, 274, 210);
    gridLayout_10 = named(new QGridLayout(scrollAreaWidgetContents), "gridLayout_10");
    structureTreeWidget = browserTree(scrollAreaWidgetContents, "structureTreeWidget", true);
    structureTreeWidget->setMinimumWidth(175);
    structureTreeWidget->setContextMenuPolicy(Qt::CustomContextMenu);
    gridLayout_10->addWidget(structureTreeWidget, 0, 0);
    scrollAreaSongStructure->setWidget(scrollAreaWidgetContents);
    verticalLayout_7->addWidget(scrollAreaSongStructure);

    chordDisplayFrame = named(new QFrame(structureGroupBox), "chordDisplayFrame");
    chordDisplayFrame->setFrameShape(QFrame::StyledPanel);
    chordDisplayFrame->setFrameShadow(QFrame::Raised);
    gridLayout_11 = named(new QGridLayout(chordDisplayFrame), "gridLayout_11");
    chordMagnifierOpenGLWidget = named(new ChordMagnifierWidget(chordDisplayFrame), "chordMagnifierOpenGLWidget");
    gridLayout_11->addWidget(chordMagnifierOpenGLWidget, 0, 0);
    verticalLayout_7->addWidget(chordDisplayFrame);
    structureAndTabViewsSplitter->addWidget(structureGroupBox);
}

// The order of the three page calls sets the tab indexes: chain editor 0, looper 1, persistent
// chains 2. setupUi and the drop handling both rely on those numbers, so a new page belongs at the
// end unless they are changed too.
void WindowTarno2::setupTabs()
{
    tabWidgetMain = named(new CustomTabWidget(structureAndTabViewsSplitter), "tabWidgetMain");
    tabWidgetMain->setEnabled(true);
    // The structure pane beside it has no stretch, so with a stretch of 1 the tabs take the extra
    // width when the window grows.
    setPolicy(tabWidgetMain, QSizePolicy::Preferred, QSizePolicy::Preferred, 1, 1);
    tabWidgetMain->setFocusPolicy(Qt::NoFocus);
    tabWidgetMain->setStyleSheet(QString());
    setupChainEditorPage();
    setupLooperPage();
    setupPersistentPage();
    structureAndTabViewsSplitter->addWidget(tabWidgetMain);
}

// Builds the song rack's page from the inside out: a message label in a row, the row in the
// content widget's grid, that widget in the scroll area and the area in the page.
void WindowTarno2::setupChainEditorPage()
{
    tabChainEditor = named(new QWidget, "tabChainEditor");
    gridLayout = named(new QGridLayout(tabChainEditor), "gridLayout");
    chainAeraScroll = rackScrollArea(tabChainEditor, "chainAeraScroll");
    chainAera = named(new QWidget, "chainAera");
    chainAera->setGeometry(0, 0, 786, 385);
    setPolicy(chainAera, QSizePolicy::MinimumExpanding, QSizePolicy::Preferred);
    // Both the scroll area and the widget inside it accept drops; dropBrowserPlugin later tests
    // the position against the scroll area.
    chainAera->setAcceptDrops(true);
    gridLayout_8 = named(new QGridLayout(chainAera), "gridLayout_8");
    verticalLayout_5 = named(new QVBoxLayout, "verticalLayout_5");
    horizontalLayout_2 = named(new QHBoxLayout, "horizontalLayout_2");
    // This spacer and its twin after the label take equal shares of the spare width, which centres
    // the message whatever its length.
    horizontalLayout_2->addItem(expandingWidthSpacer());
    chainEditorMessageLabel = rackMessageLabel(chainAera, "chainEditorMessageLabel");
    horizontalLayout_2->addWidget(chainEditorMessageLabel);
    horizontalLayout_2->addItem(expandingWidthSpacer());
    verticalLayout_5->addLayout(horizontalLayout_2);
    gridLayout_8->addLayout(verticalLayout_5, 0, 0);
    chainAeraScroll->setWidget(chainAera);
    gridLayout->addWidget(chainAeraScroll, 0, 0);
    tabWidgetMain->addTab(tabChainEditor, QString());
}

// Lays out the page from left to right: tool buttons, script buttons, the view with its horizontal
// scroll bar beneath, and the vertical scroll bar. The page widget has to exist before the two
// column functions run, as they use it as the parent of their frames.
void WindowTarno2::setupLooperPage()
{
    tabLooper2 = named(new QWidget, "tabLooper2");
    horizontalLayout_3 = named(new QHBoxLayout(tabLooper2), "horizontalLayout_3");
    setMargins(horizontalLayout_3, 2, 5);
    setupToolColumn();
    horizontalLayout_3->addWidget(frameButton);
    setupScriptColumn();
    horizontalLayout_3->addWidget(verticalFrameForScript);

    verticalLayout_4 = named(new QVBoxLayout, "verticalLayout_4");
    verticalLayout_4->setSpacing(2);
    // The looper view's window container goes in here when the window builds the view.
    openGLWidget = named(new QWidget(tabLooper2), "openGLWidget");
    // This plain widget also carries the input settings for the area. dropBrowserPlugin takes its
    // rectangle as the drop zone of the looper tab, so it must cover the view.
    openGLWidget->setFocusPolicy(Qt::StrongFocus);
    openGLWidget->setContextMenuPolicy(Qt::CustomContextMenu);
    openGLWidget->setAcceptDrops(true);
    verticalLayout_4->addWidget(openGLWidget);
    horizontalScrollBar = named(new QScrollBar(tabLooper2), "horizontalScrollBar");
    horizontalScrollBar->setOrientation(Qt::Horizontal);
    horizontalScrollBar->setMaximumHeight(11);
    verticalLayout_4->addWidget(horizontalScrollBar);
    horizontalLayout_3->addLayout(verticalLayout_4);

    verticalScrollBar = named(new QScrollBar(tabLooper2), "verticalScrollBar");
    verticalScrollBar->setOrientation(Qt::Vertical);
    verticalScrollBar->setMaximumWidth(11);
    horizontalLayout_3->addWidget(verticalScrollBar);
    tabWidgetMain->addTab(tabLooper2, QString());
}

// Fills a one-column grid with buttons whose row numbers are written out by hand. Rows 4, 15 and
// 20 hold nothing and take no height, so a button can be put there without renumbering the others.
void WindowTarno2::setupToolColumn()
{
    frameButton = named(new QFrame(tabLooper2), "frameButton");
    frameButton->setFrameShape(QFrame::StyledPanel);
    frameButton->setFrameShadow(QFrame::Raised);
    setLimits(frameButton, QSize(40, 0), QSize(45, unbounded));
    gridLayout_2 = named(new QGridLayout(frameButton), "gridLayout_2");
    gridLayout_2->setHorizontalSpacing(4);
    gridLayout_2->setVerticalSpacing(0);
    gridLayout_2->setContentsMargins(0, 0, 0, 0);

    // Makes a tool button 37 wide and 23 to 37 high, with a vertical stretch of 1 so that the
    // buttons share the column's height. The defaults mean "leave it": 0 points keeps the font, a
    // null icon sets none, and an icon side of 0 keeps the default icon size.
    const auto button = [this](const char* objectName, int row, int points = 0, const char* icon = nullptr,
                               int iconSide = 0) {
        auto* pushButton = named(new QPushButton(frameButton), objectName);
        setPolicy(pushButton, QSizePolicy::Fixed, QSizePolicy::Preferred, 0, 1);
        setLimits(pushButton, QSize(37, 23), QSize(37, 37));
        if (points > 0)
            setPointSize(pushButton, points);
        if (icon)
            setIcon(pushButton, icon, iconSide);
        gridLayout_2->addWidget(pushButton, row, 0);
        return pushButton;
    };
    // A gap asks for no height of its own, so in a low window it vanishes first, and in a high one
    // it grows and separates the groups of buttons.
    const auto gap = [this](int row, QSizePolicy::Policy vertical) {
        gridLayout_2->addItem(spacer(20, 0, QSizePolicy::Minimum, vertical), row, 0);
    };

    gap(0, QSizePolicy::Expanding);
    pushButtonSnapingResolution = button("pushButtonSnapingResolution", 1, 7);
    // Repeats the vertical stretch of 1 given by the helper, because setPolicy would otherwise put
    // it back to 0. The lower minimum on the next line lets this button shrink to 16 instead of
    // 23; it must follow the helper call, which sets the 23.
    setPolicy(pushButtonSnapingResolution, QSizePolicy::Minimum, QSizePolicy::Preferred, 0, 1);
    pushButtonSnapingResolution->setMinimumSize(37, 16);
    pushButtonSnapingResolution->setContextMenuPolicy(Qt::CustomContextMenu);
    toggleLyricsZoom = button("toggleLyricsZoom", 2, 7, ":/Graphics/binocular.png", 16);
    toggleLyricsZoom->setMinimumSize(37, 20);
    // Checkable, so the button stays down after a click and can show whether the zoom is on.
    toggleLyricsZoom->setCheckable(true);
    gap(3, QSizePolicy::MinimumExpanding);
    selectModeButton = button("selectModeButton", 5, 7, ":/Graphics/Cursors/WhiteArrow.png");
    recordModeButton = button("recordModeButton", 6, 7, ":/Graphics/Cursors/OrangeArrow.png");
    playModeButton = button("playModeButton", 7, 7, ":/Graphics/Cursors/GreenArrow.png");
    automationModeButton = button("automationModeButton", 8, 7, ":/Graphics/Cursors/BlackArrow.png");
    handModeButton = button("handModeButton", 9, 7, ":/Graphics/Cursors/OpenHand.png");
    cutModeButton = button("cutModeButton", 10, 7, ":/Graphics/Cursors/Exacto.png");
    gap(11, QSizePolicy::MinimumExpanding);
    undoButton = button("undoButton", 12, 0, ":/Graphics/undo.png", 32);
    // Raises the minimum from the helper's 23 to 32, so that the 32-pixel icon is not squeezed
    // when the window is low.
    undoButton->setMinimumSize(37, 32);
    redoButton = button("redoButton", 13, 0, ":/Graphics/redo.png", 32);
    redoButton->setMinimumSize(37, 32);
    gap(14, QSizePolicy::MinimumExpanding);
    zommPlusButton = button("zommPlusButton", 16, 0, ":/Graphics/Cursors/ZoomPlus.png");
    verticalZoomToggleButton = button("verticalZoomToggleButton", 17, 7, ":/Graphics/Cursors/ZoomToggle.png");
    verticalZoomToggleButton->setCheckable(true);
    zoomHorizontalToggleButton =
        button("zoomHorizontalToggleButton", 18, 7, ":/Graphics/Cursors/ZoomToggleHorizontal.png");
    zoomMinusButton = button("zoomMinusButton", 19, 0, ":/Graphics/Cursors/ZoomMinus.png");
    gap(21, QSizePolicy::MinimumExpanding);
}

// Builds the column for script buttons: a frame, a scroll area in it, and a content widget with
// three button groups. The frame may be 20 to 71 pixels wide, and the area scrolls in height
// alone.
void WindowTarno2::setupScriptColumn()
{
    verticalFrameForScript = named(new QFrame(tabLooper2), "verticalFrameForScript");
    verticalFrameForScript->setFrameShape(QFrame::StyledPanel);
    verticalFrameForScript->setFrameShadow(QFrame::Raised);
    setPolicy(verticalFrameForScript, QSizePolicy::MinimumExpanding, QSizePolicy::Preferred);
    setLimits(verticalFrameForScript, QSize(20, 0), QSize(71, unbounded));
    verticalFrameForScript->setContextMenuPolicy(Qt::CustomContextMenu);
    gridLayout_12 = named(new QGridLayout(verticalFrameForScript), "gridLayout_12");
    setMargins(gridLayout_12, 0, 0);
    scrollAreaScriptButton = named(new QScrollArea(verticalFrameForScript), "scrollAreaScriptButton");
    setPolicy(scrollAreaScriptButton, QSizePolicy::MinimumExpanding, QSizePolicy::Expanding);
    // With no horizontal bar, buttons wider than the column are cut instead of scrolled to; the
    // content widget is resized with the area.
    scrollAreaScriptButton->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scrollAreaScriptButton->setWidgetResizable(true);
    scriptWidget = named(new QWidget, "scriptWidget");
    scriptWidget->setGeometry(0, 0, 67, 408);
    setPolicy(scriptWidget, QSizePolicy::MinimumExpanding, QSizePolicy::Preferred);
    gridLayout_13 = named(new QGridLayout(scriptWidget), "gridLayout_13");
    setMargins(gridLayout_13, 0, 0);
    // The user's script buttons go into the top, middle and bottom layouts.
    verticalLayoutForScript = named(new QVBoxLayout, "verticalLayoutForScript");
    verticalLayoutForScript->setSizeConstraint(QLayout::SetMinimumSize);
    verticalLayoutTop = named(new QVBoxLayout, "verticalLayoutTop");
    verticalLayoutForScript->addLayout(verticalLayoutTop);
    // This spacer and the one after the middle group share the free height: 300 free pixels give
    // about 150 each, so the top buttons stay at the top, the bottom ones at the bottom and the
    // middle ones between them. The three layouts start empty.
    verticalLayoutForScript->addItem(expandingHeightSpacer());
    verticalLayoutMiddle = named(new QVBoxLayout, "verticalLayoutMiddle");
    verticalLayoutForScript->addLayout(verticalLayoutMiddle);
    verticalLayoutForScript->addItem(expandingHeightSpacer());
    verticalLayoutBottom = named(new QVBoxLayout, "verticalLayoutBottom");
    verticalLayoutForScript->addLayout(verticalLayoutBottom);
    gridLayout_13->addLayout(verticalLayoutForScript, 0, 0);
    scrollAreaScriptButton->setWidget(scriptWidget);
    gridLayout_12->addWidget(scrollAreaScriptButton, 0, 0);
}

// Puts the options frame in column 0 and the persistent rack in column 2 of the page's grid;
// column 1 stays empty. The rack part is built like the one of the chain editor page.
void WindowTarno2::setupPersistentPage()
{
    tab = named(new QWidget, "tab");
    gridLayout_4 = named(new QGridLayout(tab), "gridLayout_4");
    frame = named(new QFrame(tab), "frame");
    frame->setFrameShape(QFrame::StyledPanel);
    frame->setFrameShadow(QFrame::Raised);
    gridLayout_5 = named(new QGridLayout(frame), "gridLayout_5");
    // The options are created as children of the frame and end in its grid, so both must exist
    // before this call.
    setupPersistentOptions();
    gridLayout_4->addWidget(frame, 0, 0);

    chainAeraScrollPersistent = rackScrollArea(tab, "chainAeraScrollPersistent");
    chainAeraPersistent = named(new QWidget, "chainAeraPersistent");
    chainAeraPersistent->setGeometry(0, 0, 440, 385);
    setPolicy(chainAeraPersistent, QSizePolicy::MinimumExpanding, QSizePolicy::Expanding);
    chainAeraPersistent->setAcceptDrops(true);
    gridLayout_9 = named(new QGridLayout(chainAeraPersistent), "gridLayout_9");
    // Row 0 is the one row in use here. Its stretch would outweigh rows added later without one,
    // which would then get no more than the height they need.
    gridLayout_9->setRowStretch(0, 20);
    verticalLayout_6 = named(new QVBoxLayout, "verticalLayout_6");
    horizontalLayout_10 = named(new QHBoxLayout, "horizontalLayout_10");
    horizontalLayout_10->addItem(expandingWidthSpacer());
    persistentChainEditorMessageLabel = rackMessageLabel(chainAeraPersistent, "persistentChainEditorMessageLabel");
    horizontalLayout_10->addWidget(persistentChainEditorMessageLabel);
    horizontalLayout_10->addItem(expandingWidthSpacer());
    verticalLayout_6->addLayout(horizontalLayout_10);
    gridLayout_9->addLayout(verticalLayout_6, 0, 0);
    chainAeraScrollPersistent->setWidget(chainAeraPersistent);
    gridLayout_4->addWidget(chainAeraScrollPersistent, 0, 2);
    tabWidgetMain->addTab(tab, QString());
}

// Fills one column with the choice of active racks, the check boxes and the three buttons for
// loading, saving and clearing, then hands the column to the frame's grid.
void WindowTarno2::setupPersistentOptions()
{
    verticalLayout_2 = named(new QVBoxLayout, "verticalLayout_2");
    groupBox = named(new QGroupBox(frame), "groupBox");
    gridLayout_7 = named(new QGridLayout(groupBox), "gridLayout_7");
    int row = 0;
    // Each pair holds the address of a member pointer and an object name, so the assignment
    // through it in the loop sets the member itself. A pair holding the pointer's value would
    // leave the member unset. The list order is also the order of the rows.
    for (auto [radio, objectName] :
         {std::pair{&onlySongChainsOn, "onlySongChainsOn"},
          std::pair{&onlyPersistentChainsOn, "onlyPersistentChainsOn"}, std::pair{&bothChainsOn, "bothChainsOn"}}) {
        *radio = named(new QRadioButton(groupBox), objectName);
        // A button group is exclusive by default, so checking one of the three radio buttons
        // unchecks the one before.
        buttonGroup->addButton(*radio);
        gridLayout_7->addWidget(*radio, row++, 0);
    }
    verticalLayout_2->addWidget(groupBox);
    verticalLayout_2->addItem(spacer(20, 20, QSizePolicy::Minimum, QSizePolicy::Maximum));

    groupBox_2 = named(new QGroupBox(frame), "groupBox_2");
    gridLayout_6 = named(new QGridLayout(groupBox_2), "gridLayout_6");
    // Check boxes are made outside the button group, so each can be on or off whatever the others
    // are.
    const auto option = [this](const char* objectName, int optionRow) {
        auto* box = named(new QCheckBox(groupBox_2), objectName);
        gridLayout_6->addWidget(box, optionRow, 0);
        return box;
    };
    persistentChainsActiveWhenLoadingSong = option("persistentChainsActiveWhenLoadingSong", 0);
    persistentChainsActiveWhenSongIsEmpty = option("persistentChainsActiveWhenSongIsEmpty", 1);
    // Takes row 2 to set the song options apart from the bus options, which is why the rows given
    // to the helper go from 1 to 3.
    gridLayout_6->addItem(spacer(20, 15, QSizePolicy::Minimum, QSizePolicy::Minimum), 2, 0);
    persistentInputBussesAlwaysActive = option("persistentInputBussesAlwaysActive", 3);
    persistentOutputBussesAlwaysActive = option("persistentOutputBussesAlwaysActive", 4);
    verticalLayout_2->addWidget(groupBox_2);
    // Absorbs the spare height, which keeps the two group boxes at the top and the three buttons
    // at the bottom of the frame.
    verticalLayout_2->addItem(expandingHeightSpacer());

    for (auto [button, objectName] : {std::pair{&loadPersistentChainsPushButton, "loadPersistentChainsPushButton"},
                                      std::pair{&savePersistentChainsPushButton, "savePersistentChainsPushButton"},
                                      std::pair{&clearPersistentChainsPushButton, "clearPersistentChainsPushButton"}}) {
        *button = named(new QPushButton(frame), objectName);
        verticalLayout_2->addWidget(*button);
    }
    gridLayout_5->addLayout(verticalLayout_2, 0, 0);
}

// Builds the mixer pane: a scroll area whose content has the four preset buttons on the left and
// the widget for the strips on the right. It is added to the stacked splitter after the upper
// views, so it lies below them.
void WindowTarno2::setupConsole()
{
    consoleAera = named(new QScrollArea(horizontalSplitter), "consoleAera");
    consoleAera->setEnabled(true);
    consoleAera->setMinimumHeight(140);
    consoleAera->setMouseTracking(true);
    consoleAera->setContextMenuPolicy(Qt::CustomContextMenu);
    consoleAera->setAcceptDrops(true);
    consoleAera->setFrameShape(QFrame::StyledPanel);
    consoleAera->setFrameShadow(QFrame::Sunken);
    consoleAera->setLineWidth(1);
    // The content is resized to the height of the pane and has no vertical bar, so a long row of
    // strips scrolls sideways only.
    consoleAera->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    consoleAera->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    consoleAera->setSizeAdjustPolicy(QAbstractScrollArea::AdjustIgnored);
    consoleAera->setWidgetResizable(true);
    consoleWidgetParent = named(new QWidget, "consoleWidgetParent");
    consoleWidgetParent->setGeometry(0, 0, 1052, 138);
    setPolicy(consoleWidgetParent, QSizePolicy::Expanding, QSizePolicy::Expanding);
    horizontalLayout_7 = named(new QHBoxLayout(consoleWidgetParent), "horizontalLayout_7");
    setMargins(horizontalLayout_7, 0, 0);

    presetsCompareWidget = named(new QWidget(consoleWidgetParent), "presetsCompareWidget");
    setPolicy(presetsCompareWidget, QSizePolicy::Minimum, QSizePolicy::Preferred);
    verticalLayout_10 = named(new QVBoxLayout(presetsCompareWidget), "verticalLayout_10");
    verticalLayout_10->setSpacing(0);
    // The one margin, 3 pixels on the right, separates the preset buttons from the first strip.
    verticalLayout_10->setContentsMargins(0, 0, 3, 0);
    for (auto [button, objectName] :
         {std::pair{&pushButtonPresetA, "pushButtonPresetA"}, std::pair{&pushButtonPresetB, "pushButtonPresetB"},
          std::pair{&pushButtonPresetC, "pushButtonPresetC"}, std::pair{&pushButtonPresetD, "pushButtonPresetD"}}) {
        *button = named(new QPushButton(presetsCompareWidget), objectName);
        // Expanding in height lets the four buttons divide the pane's whole height among them,
        // while the maximum width of 60 keeps the column narrow.
        setPolicy(*button, QSizePolicy::Minimum, QSizePolicy::Expanding);
        (*button)->setMaximumWidth(60);
        (*button)->setFlat(true);
        (*button)->setContextMenuPolicy(Qt::CustomContextMenu);
        verticalLayout_10->addWidget(*button);
    }
    // The stretch of 2 stands against 100 for the strips' widget, so nearly all spare width goes
    // to the strips: of 102 spare pixels about 2 would come here.
    horizontalLayout_7->addWidget(presetsCompareWidget, 2);

    // The mixer strips are children of this widget, placed by the rack layout.
    consoleWidget = named(new QWidget(consoleWidgetParent), "consoleWidget");
    horizontalLayout_13 = named(new QHBoxLayout(consoleWidget), "horizontalLayout_13");
    setMargins(horizontalLayout_13, 2, 3);
    horizontalLayout_7->addWidget(consoleWidget, 100);
    consoleAera->setWidget(consoleWidgetParent);
    horizontalSplitter->addWidget(consoleAera);
}

// Creates the frame and its row first, then lets the five functions append to the row; their call
// order is the order of the controls from left to right. The height is fixed at 75, on which the
// gradient's flat part depends.
void WindowTarno2::setupTransport()
{
    frameTransport = named(new QFrame(horizontalSplitter), "frameTransport");
    frameTransport->setFrameShape(QFrame::StyledPanel);
    frameTransport->setFrameShadow(QFrame::Raised);
    setLimits(frameTransport, QSize(0, 75), QSize(unbounded, 75));
    // The selector names the object, so the gradient colours this frame and not the labels and
    // buttons in it; another object name would lose it. It runs from the bottom to the middle,
    // 37.5 pixels of 75: the stop at 0.348 lies about 13 pixels up, thus 62 down, and from there
    // on the grey is flat. The reflection repeats this from the top, where the grey starts at 13.
    frameTransport->setStyleSheet(
        QStringLiteral("QFrame#frameTransport {\n"
                       "background-color: qlineargradient(spread:reflect, x1:0.5, y1:1, x2:0.5, y2:0.5, stop:0 "
                       "rgba(0, 0, 0, 255), stop:0.348259 rgba(82, 82, 82, 255));\n"
                       "}\n\n"));
    _2 = named(new QHBoxLayout(frameTransport), "_2");
    horizontalLayout = named(new QHBoxLayout, "horizontalLayout");
    horizontalLayout->setSpacing(4);
    setupTransportMeters();
    setupTransportTiming();
    setupTransportButtons();
    setupMetronome();
    setupTransportLabels();
    _2->addLayout(horizontalLayout);
    horizontalSplitter->addWidget(frameTransport);
}

// Items 1 to 8: the CPU meter and MIDI panic, the driver reset, lyrics, bank and script
// buttons, then the bar, beat and clock displays.
void WindowTarno2::setupTransportMeters()
{
    verticalLayout_8 = named(new QVBoxLayout, "verticalLayout_8");
    verticalLayout_8->setSpacing(4);
    // Pushes the meters and the panic button down; the fixed spacer of 10 at the end of this
    // column keeps them off the bottom edge.
    verticalLayout_8->addItem(expandingHeightSpacer());
    horizontalLayout_5 = named(new QHBoxLayout, "horizontalLayout_5");
    horizontalLayout_5->setSpacing(2);
    // Read from a distance while a song plays: bold and larger than the meters, in a slot as
    // wide as its widest text, so that nothing beside it moves when it changes.
    labelLostBlocks = named(new QLabel(frameTransport), "labelLostBlocks");
    // The font comes before fixWidthForText, which measures "9999 lost" with it. The height is
    // fixed as well, so neither direction changes with the text.
    setPointSize(labelLostBlocks, 9, true);
    labelLostBlocks->setTextFormat(Qt::PlainText);
    labelLostBlocks->setAlignment(Qt::AlignCenter);
    labelLostBlocks->setFixedHeight(15);
    fixWidthForText(labelLostBlocks, QStringLiteral("9999 lost"));
    horizontalLayout_5->addWidget(labelLostBlocks);
    labelCPU = named(new QLabel(frameTransport), "labelCPU");
    setPointSize(labelCPU, 6);
    labelCPU->setTextFormat(Qt::PlainText);
    labelCPU->setMaximumHeight(15);
    labelCPU->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    fixWidthForText(labelCPU, QStringLiteral("CPU"));
    horizontalLayout_5->addWidget(labelCPU);
    cpuProgressBar = named(new QProgressBar(frameTransport), "cpuProgressBar");
    setPolicy(cpuProgressBar, QSizePolicy::Fixed, QSizePolicy::Fixed);
    cpuProgressBar->setMaximumSize(30, 8);
    cpuProgressBar->setValue(0);
    // The bar is at most 8 pixels high, too low for a text; the figure stands in the label beside
    // it.
    cpuProgressBar->setTextVisible(false);
    horizontalLayout_5->addWidget(cpuProgressBar);
    cpuMaxProgressLabel = named(new QLabel(frameTransport), "cpuMaxProgressLabel");
    setPointSize(cpuMaxProgressLabel, 6);
    // Reserves the room for a four-digit percentage from the start, so the buttons to the right do
    // not shift when the value gains digits.
    fixWidthForText(cpuMaxProgressLabel, QStringLiteral("9999 %"));
    cpuMaxProgressLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    cpuMaxProgressLabel->setContextMenuPolicy(Qt::CustomContextMenu);
    horizontalLayout_5->addWidget(cpuMaxProgressLabel);
    verticalLayout_8->addLayout(horizontalLayout_5);
    midiPanicButton = named(new QPushButton(frameTransport), "midiPanicButton");
    setPolicy(midiPanicButton, QSizePolicy::Minimum, QSizePolicy::Fixed);
    // Height 18 is both minimum and maximum, while the width may grow from 45 to 300 with the
    // column.
    setLimits(midiPanicButton, QSize(45, 18), QSize(300, 18));
    setPointSize(midiPanicButton, 8);
    midiPanicButton->setContextMenuPolicy(Qt::CustomContextMenu);
    verticalLayout_8->addWidget(midiPanicButton);
    verticalLayout_8->addItem(spacer(20, 10, QSizePolicy::Minimum, QSizePolicy::Fixed));
    horizontalLayout->addLayout(verticalLayout_8);

    pushButtonResetAsioDriver = named(new QPushButton(frameTransport), "pushButtonResetAsioDriver");
    setLimits(pushButtonResetAsioDriver, QSize(30, 40), QSize(40, unbounded));
    setPointSize(pushButtonResetAsioDriver, 8);
    horizontalLayout->addWidget(pushButtonResetAsioDriver);
    pushButtonChords = named(new QPushButton(frameTransport), "pushButtonChords");
    setPolicy(pushButtonChords, QSizePolicy::Preferred, QSizePolicy::Fixed, 1);
    setLimits(pushButtonChords, QSize(30, 40), QSize(40, unbounded));
    setPointSize(pushButtonChords, 8, true);
    horizontalLayout->addWidget(pushButtonChords);
    horizontalLayout->addItem(spacer(5, 20, QSizePolicy::Fixed, QSizePolicy::Minimum));
    pushButtonTrackBanks = named(new QPushButton(frameTransport), "pushButtonTrackBanks");
    setPolicy(pushButtonTrackBanks, QSizePolicy::Preferred, QSizePolicy::Fixed, 1);
    setLimits(pushButtonTrackBanks, QSize(30, 40), QSize(40, 40));
    setPointSize(pushButtonTrackBanks, 14, true);
    pushButtonTrackBanks->setContextMenuPolicy(Qt::CustomContextMenu);
    horizontalLayout->addWidget(pushButtonTrackBanks);
    stopScriptPushButton = named(new QPushButton(frameTransport), "stopScriptPushButton");
    setPolicy(stopScriptPushButton, QSizePolicy::Preferred, QSizePolicy::Fixed, 1);
    setLimits(stopScriptPushButton, QSize(30, 40), QSize(40, 40));
    setPointSize(stopScriptPushButton, 8);
    stopScriptPushButton->setContextMenuPolicy(Qt::CustomContextMenu);
    stopScriptPushButton->setCheckable(false);
    horizontalLayout->addWidget(stopScriptPushButton);
    // Asks for 40 pixels but may give them up, so this gap shrinks before the buttons beside it
    // are squeezed. The gap of 5 further up is fixed.
    horizontalLayout->addItem(spacer(40, 20, QSizePolicy::Preferred, QSizePolicy::Minimum));
}

// Stacks the bar and beat displays over the clock and aligns both rows to the right by a spacer at
// the start of each.
void WindowTarno2::setupTransportTiming()
{
    verticalLayoutSongTiming = named(new QVBoxLayout, "verticalLayoutSongTiming");
    verticalLayoutSongTiming->setSpacing(0);
    verticalLayoutSongTiming->addItem(expandingHeightSpacer());
    horizontalLayout_12 = named(new QHBoxLayout, "horizontalLayout_12");
    horizontalLayout_12->setSpacing(0);
    horizontalLayout_12->addItem(expandingWidthSpacer());
    // No digit count is given, so the bar display has the default of five; the beat display next
    // to it is limited to two.
    barLcdNumber = flatLcd(frameTransport, "barLcdNumber", QSize(60, 30));
    barLcdNumber->display(1);
    fillBehindTimeDisplay(barLcdNumber);
    horizontalLayout_12->addWidget(barLcdNumber);
    beatLcdNumber = flatLcd(frameTransport, "beatLcdNumber", QSize(20, 20), 2);
    beatLcdNumber->display(1);
    fillBehindTimeDisplay(beatLcdNumber);
    horizontalLayout_12->addWidget(beatLcdNumber);
    verticalLayoutSongTiming->addLayout(horizontalLayout_12);
    horizontalLayout_11 = named(new QHBoxLayout, "horizontalLayout_11");
    horizontalLayout_11->setSpacing(0);
    horizontalLayout_11->addItem(expandingWidthSpacer(20, 20));
    labelStandardTime = named(new QLabel(frameTransport), "labelStandardTime");
    setPolicy(labelStandardTime, QSizePolicy::Minimum, QSizePolicy::Preferred);
    labelStandardTime->setMaximumWidth(200);
    setPointSize(labelStandardTime, 10);
    labelStandardTime->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // The fill lets the changing clock repaint without the frame beneath it; the fixed size set
    // next keeps those changes from starting a new layout. Both are needed for a cheap refresh.
    fillBehindTimeDisplay(labelStandardTime);
    // Two forms are measured because a point and a colon can differ in width. Alignment, font and
    // the maximum width of 200 are set above, as the measured size depends on the last two.
    fixSizeForTexts(labelStandardTime, {QStringLiteral("00:00.00"), QStringLiteral("00:00:00")});
    horizontalLayout_11->addWidget(labelStandardTime);
    verticalLayoutSongTiming->addLayout(horizontalLayout_11);
    verticalLayoutSongTiming->addItem(spacer(20, 5, QSizePolicy::Minimum, QSizePolicy::Fixed));
    horizontalLayout->addLayout(verticalLayoutSongTiming);
    horizontalLayout->addItem(spacer(10, 20, QSizePolicy::Fixed, QSizePolicy::Minimum));
}

// Items 10 to 16: rewind all, rewind, stop, play/pause, record, tempo and signature.
void WindowTarno2::setupTransportButtons()
{
    rewindAllButton = transportButton(frameTransport, "rewindAllButton", ":/Graphics/rewindAll.png");
    rewindButton = transportButton(frameTransport, "rewindButton", ":/Graphics/rewind.png");
    // Stop gives way less in width and more in height than its neighbours: Minimum does not let it
    // go below its size hint, and Preferred in height lets it vary within 40 to 40 only, so it
    // looks the same height.
    stopButton = transportButton(frameTransport, "stopButton", ":/Graphics/stop.png", QSizePolicy::Minimum,
                                 QSizePolicy::Preferred);
    playPauseButton = transportButton(frameTransport, "playPauseButton", ":/Graphics/pause.png");
    recordButton = transportButton(frameTransport, "recordButton", ":/Graphics/recordOn.png");
    // The list order is the order on the screen. The settings shared by the five buttons are made
    // here, so a button added to the row needs a place in this list to get them.
    for (QPushButton* button : {rewindAllButton, rewindButton, stopButton, playPauseButton, recordButton}) {
        // The others take the keyboard focus by Tab and not by a click, so clicking one leaves the
        // focus where it was. Stop keeps the focus policy a push button has by default.
        if (button != stopButton)
            button->setFocusPolicy(Qt::TabFocus);
        button->setContextMenuPolicy(Qt::CustomContextMenu);
        button->setCheckable(true);
        button->setFlat(false);
        horizontalLayout->addWidget(button);
    }

    tempoLcdNumber = named(new QLCDNumber(frameTransport), "tempoLcdNumber");
    tempoLcdNumber->setMaximumHeight(30);
    tempoLcdNumber->setStyleSheet(QString());
    tempoLcdNumber->setLineWidth(0);
    tempoLcdNumber->setSmallDecimalPoint(false);
    // With smallDecimalPoint off, the point takes a digit's place of its own, so the five places
    // hold just three digits, the point and one decimal, as in 120.1.
    tempoLcdNumber->setDigitCount(5);
    tempoLcdNumber->setMode(QLCDNumber::Dec);
    tempoLcdNumber->setSegmentStyle(QLCDNumber::Flat);
    tempoLcdNumber->display(120.1);
    horizontalLayout->addWidget(tempoLcdNumber);

    verticalLayoutSongSignature = named(new QVBoxLayout, "verticalLayoutSongSignature");
    verticalLayoutSongSignature->setSpacing(2);
    verticalLayoutSongSignature->setContentsMargins(0, 10, 0, 8);
    numeLED = flatLcd(frameTransport, "numeLED", QSize(30, 15), 1);
    // A starting value until the song's signature is shown: 4 here and 4 below, read as 4/4.
    numeLED->display(4);
    verticalLayoutSongSignature->addWidget(numeLED);
    denoLED = flatLcd(frameTransport, "denoLED", QSize(30, 15), 1);
    denoLED->display(4);
    verticalLayoutSongSignature->addWidget(denoLED);
    horizontalLayout->addLayout(verticalLayoutSongSignature);
}

// Items 17 to 19: the metronome button, its volume, always-on and mute buttons, and the
// pre-record and pre-play bar counts.
void WindowTarno2::setupMetronome()
{
    // Created like the transport buttons but outside their loop, so it gets neither their
    // checkable state nor their focus policy and context menu here.
    metronomeButton = transportButton(frameTransport, "metronomeButton", ":/Graphics/metronome.png",
                                      QSizePolicy::Minimum, QSizePolicy::Preferred);
    horizontalLayout->addWidget(metronomeButton);

    verticalLayout = named(new QVBoxLayout, "verticalLayout");
    verticalLayout->setSpacing(2);
    verticalLayout->setContentsMargins(0, 8, 0, 5);
    metronomeVolumeSlider = named(new MyVolumeSlider(frameTransport), "metronomeVolumeSlider");
    metronomeVolumeSlider->setOrientation(Qt::Horizontal);
    metronomeVolumeSlider->setFixedSize(55, 16);
    // Positions run up to 1000 in single steps of 1, the same scale as the main volume slider.
    metronomeVolumeSlider->setMaximum(1000);
    metronomeVolumeSlider->setSingleStep(1);
    metronomeVolumeSlider->setContextMenuPolicy(Qt::CustomContextMenu);
    verticalLayout->addWidget(metronomeVolumeSlider);
    horizontalLayout_4 = named(new QHBoxLayout, "horizontalLayout_4");
    horizontalLayout_4->setSpacing(1);
    // The addresses of the members are listed again, so the loop can fill both. The spelling of
    // the first name must agree with any slot that is to be connected by name.
    for (auto [button, objectName] : {std::pair{&metronomeAlwasyOnButton, "metronomeAlwasyOnButton"},
                                      std::pair{&metronomeMuteButton, "metronomeMuteButton"}}) {
        *button = named(new QPushButton(frameTransport), objectName);
        (*button)->setFixedSize(25, 16);
        setPointSize(*button, 7);
        (*button)->setCheckable(true);
        (*button)->setContextMenuPolicy(Qt::CustomContextMenu);
        horizontalLayout_4->addWidget(*button);
    }
    verticalLayout->addLayout(horizontalLayout_4);
    horizontalLayout->addLayout(verticalLayout);

    verticalLayout_3 = named(new QVBoxLayout, "verticalLayout_3");
    verticalLayout_3->setSpacing(2);
    verticalLayout_3->setContentsMargins(0, 10, 0, 8);
    // The row, label and display are taken as references to member pointers, so one call sets
    // three members. The label is at most 15 x 15 and the display has two digits, thus a count up
    // to 99.
    const auto barCount = [this](QHBoxLayout*& row, const char* rowName, QLabel*& label, const char* labelName,
                                 QLCDNumber*& lcd, const char* lcdName) {
        row = named(new QHBoxLayout, rowName);
        row->setSpacing(0);
        label = named(new QLabel(frameTransport), labelName);
        label->setMaximumSize(15, 15);
        row->addWidget(label);
        lcd = flatLcd(frameTransport, lcdName, QSize(20, 15), 2);
        row->addWidget(lcd);
        verticalLayout_3->addLayout(row);
    };
    // The pre-record count is added first and so stands above the pre-play count.
    barCount(horizontalLayout_8, "horizontalLayout_8", label_3, "label_3", lcdMetronomePreRecord,
             "lcdMetronomePreRecord");
    barCount(horizontalLayout_6, "horizontalLayout_6", label_2, "label_2", lcdMetronomePrePlay, "lcdMetronomePrePlay");
    horizontalLayout->addLayout(verticalLayout_3);
    horizontalLayout->addItem(spacer(20, 20, QSizePolicy::Fixed, QSizePolicy::Minimum));
}

// Items 21 to 26: the main volume with its label, the status and hover labels.
void WindowTarno2::setupTransportLabels()
{
    // The slider shares spare width with the controls around it by a stretch of 1, but stays
    // between 25 and 100 pixels wide.
    mainVolumeSlider = named(new MyVolumeSlider(frameTransport), "mainVolumeSlider");
    mainVolumeSlider->setOrientation(Qt::Horizontal);
    setPolicy(mainVolumeSlider, QSizePolicy::Expanding, QSizePolicy::Fixed, 1);
    setLimits(mainVolumeSlider, QSize(25, 0), QSize(100, unbounded));
    mainVolumeSlider->setMaximum(1000);
    mainVolumeSlider->setSingleStep(1);
    // A tenth of the slider's maximum of 1000. It is set before setupUi connects the slots by
    // name, so none of those slots runs for it.
    mainVolumeSlider->setValue(100);
    mainVolumeSlider->setContextMenuPolicy(Qt::CustomContextMenu);
    horizontalLayout->addWidget(mainVolumeSlider);
    labelMainVolume = named(new QLabel(frameTransport), "labelMainVolume");
    // A fixed width with the text aligned to the right keeps the message label from moving while
    // the volume figure changes its length.
    labelMainVolume->setFixedWidth(40);
    labelMainVolume->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    horizontalLayout->addWidget(labelMainVolume);
    labelInformation = named(new QLabel(frameTransport), "labelInformation");
    // Its width comes from the room left, never from the message, which would push the
    // controls before it aside.
    setPolicy(labelInformation, QSizePolicy::Ignored, QSizePolicy::Preferred, 1, 1);
    // Even without spare room the label keeps 25 x 32 pixels; at 400 wide it stops growing and
    // leaves the rest to others.
    setLimits(labelInformation, QSize(25, 32), QSize(400, unbounded));
    labelInformation->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // A message longer than the room left wraps instead of losing its first letters.
    labelInformation->setWordWrap(true);
    horizontalLayout->addWidget(labelInformation);
    horizontalLayout->addItem(spacer(3, 20, QSizePolicy::Fixed, QSizePolicy::Minimum));
    labelInformation2 = named(new QLabel(frameTransport), "labelInformation2");
    setPolicy(labelInformation2, QSizePolicy::Fixed, QSizePolicy::Preferred);
    // Minimum and maximum width are both 35, so a longer text is cut and does not move the row.
    setLimits(labelInformation2, QSize(35, 19), QSize(35, unbounded));
    labelInformation2->setAlignment(Qt::AlignCenter);
    horizontalLayout->addWidget(labelInformation2);
    horizontalLayout->addItem(spacer(2, 20, QSizePolicy::Fixed, QSizePolicy::Minimum));
}

// Builds the right-hand pane: a row with the filter field and the font buttons above a vertical
// splitter that holds the browsers.
void WindowTarno2::setupBrowserPanel()
{
    layoutWidget = named(new QWidget(mainVerticalSplitter), "layoutWidget");
    pluginBrowser = named(new QVBoxLayout(layoutWidget), "pluginBrowser");
    pluginBrowser->setContentsMargins(0, 0, 0, 0);
    filterInput = named(new QHBoxLayout, "filterInput");
    filterLabel = named(new QLabel(layoutWidget), "filterLabel");
    filterInput->addWidget(filterLabel);
    lineEditSearchFilter = named(new QLineEdit(layoutWidget), "lineEditSearchFilter");
    lineEditSearchFilter->setFocusPolicy(Qt::StrongFocus);
    lineEditSearchFilter->setClearButtonEnabled(true);
    filterInput->addWidget(lineEditSearchFilter);
    checkBoxLastModifiedFirst = named(new QCheckBox(layoutWidget), "checkBoxLastModifiedFirst");
    setPointSize(checkBoxLastModifiedFirst, 9);
    filterInput->addWidget(checkBoxLastModifiedFirst);
    pushButtonSmallerFont = named(new QPushButton(layoutWidget), "pushButtonSmallerFont");
    pushButtonSmallerFont->setFixedSize(20, 20);
    setPointSize(pushButtonSmallerFont, 7);
    pushButtonSmallerFont->setContextMenuPolicy(Qt::CustomContextMenu);
    filterInput->addWidget(pushButtonSmallerFont);
    pushButtonBiggerFont = named(new QPushButton(layoutWidget), "pushButtonBiggerFont");
    setLimits(pushButtonBiggerFont, QSize(30, 30), QSize(30, unbounded));
    setPointSize(pushButtonBiggerFont, 11);
    pushButtonBiggerFont->setContextMenuPolicy(Qt::CustomContextMenu);
    filterInput->addWidget(pushButtonBiggerFont);
    pluginBrowser->addLayout(filterInput);

    treeBrowserVSplitter = named(new QSplitter(layoutWidget), "treeBrowserVSplitter");
    treeBrowserVSplitter->setOrientation(Qt::Vertical);
    // Each tree is created as a child of the splitter; the loop below settles the order of the
    // panes.
    pluginTreeWidget = browserTree(treeBrowserVSplitter, "pluginTreeWidget", true);
    chainTreeWidget = browserTree(treeBrowserVSplitter, "chainTreeWidget", true);
    songTreeWidget = browserTree(treeBrowserVSplitter, "songTreeWidget", false);
    // Several songs can be selected at once. The chain tree keeps its default selection of one
    // item, which suits the drop code that asks for exactly one.
    songTreeWidget->setSelectionMode(QAbstractItemView::ExtendedSelection);
    songTreeWidget->setContextMenuPolicy(Qt::CustomContextMenu);
    onePlayListTree = browserTree(treeBrowserVSplitter, "onePlayListTree", false);
    onePlayListTree->setContextMenuPolicy(Qt::CustomContextMenu);
    hidePlayListButton = named(new QPushButton(treeBrowserVSplitter), "hidePlayListButton");
    // The button is a pane of the splitter like the trees, and the fixed height keeps it at 30
    // while the handles around it are dragged.
    hidePlayListButton->setFixedHeight(30);
    playListTreeWidget = browserTree(treeBrowserVSplitter, "playListTreeWidget", false);
    playListTreeWidget->setContextMenuPolicy(Qt::CustomContextMenu);
    // The casts give the braced list a single element type, without which the loop would not
    // compile. Adding a widget that is already in the splitter moves it to the end, so the list
    // order is the final order from top to bottom.
    for (QWidget* pane : {static_cast<QWidget*>(pluginTreeWidget), static_cast<QWidget*>(chainTreeWidget),
                          static_cast<QWidget*>(songTreeWidget), static_cast<QWidget*>(onePlayListTree),
                          static_cast<QWidget*>(hidePlayListButton), static_cast<QWidget*>(playListTreeWidget)})
        treeBrowserVSplitter->addWidget(pane);
    pluginBrowser->addWidget(treeBrowserVSplitter);
    // Added after the stacked splitter that setupSplitters put in first, so the browser panel
    // stands to its right.
    mainVerticalSplitter->addWidget(layoutWidget);
}

} // namespace Ui
