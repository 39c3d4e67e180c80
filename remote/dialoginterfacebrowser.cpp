/*
 * Builds the browser's form in code and ties its trees, preview and buttons together through the
 * current selection. Selecting or clicking an item runs showPreview, which stores the relative
 * path and the file's URL and loads the file into one reused preview interface; the launch, copy,
 * edit and script button slots then work from these two values. Slots are connected by object
 * name, so the names given while building must match the on_..._... methods. Filling a tree also
 * decides which of the copy and edit buttons is enabled.
 */
#include "remote/dialoginterfacebrowser.h"

#include "app/formbuilding.h"
#include "app/qtmessagehandler.h"
#include "app/treehelpers.h"
#include "app/windowstacking.h"
#include "mainwindow/windowtarno2.h"
#include "platform/desktopservices.h"
#include "preferences/colorpalette.h"
#include "remote/interfacecopy.h"
#include "remote/myqmlinterface.h"

#include <QCheckBox>
#include <QFileDialog>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QQmlContext>
#include <QQuickWidget>
#include <QTabWidget>
#include <QTextEdit>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <tuple>

namespace {

const QString qmlMarker = QStringLiteral(".qml");
constexpr int smallestConsoleFont = 8;
constexpr int largestConsoleFont = 48;
constexpr int treeFontPoints = 10;

// Without a main window the folders are default-constructed, so the dialog can still be built.
InterfaceFolders currentFolders()
{
    return mainWindow ? mainWindow->interfaceFolders() : InterfaceFolders{};
}

QString quoted(const QString& text)
{
    return QLatin1Char('"') + text + QLatin1Char('"');
}

QPushButton* fontButton(const char* objectName, int points)
{
    auto* button = named<QPushButton>(objectName, QStringLiteral("A"));
    QFont font = button->font();
    font.setPointSize(points);
    button->setFont(font);
    return button;
}

} // namespace

// For the user interface "Pads/Drums.qml" the command is launchQmlInterface, the argument is the
// path in quotes, the label is "Drums" and the row is 1. A name without a slash is kept whole,
// since lastIndexOf gives -1 and the cut then starts at 0.
InterfaceScriptButton interfaceScriptButton(const QString& selectedName, bool factory)
{
    InterfaceScriptButton button;
    button.command = factory ? QStringLiteral("launchFactoryQmlInterface") : QStringLiteral("launchQmlInterface");
    button.arguments = quoted(selectedName);
    button.label = selectedName.mid(selectedName.lastIndexOf(QLatin1Char('/')) + 1);
    if (button.label.endsWith(qmlMarker))
        button.label.chop(qmlMarker.size());
    button.row = factory ? 0 : 1;
    button.description = QStringLiteral("Launch the following QML Interface: ") + quoted(selectedName);
    const QColor color = colorPalette.color(factory ? QStringLiteral("Factory Interface Script Button (at creation)")
                                                    : QStringLiteral("Interface Script Button (at creation)"));
    // name() gives "#ff8000"; the button wants "ff8000".
    button.color = color.name().mid(1);
    return button;
}

DialogInterfaceBrowser::DialogInterfaceBrowser(QWidget* parent)
    : MyQDialog(parent)
{
    // The form comes first, as every line after it uses its widgets.
    buildForm();
    setAlwaysOnTop(true);
    setQmlLogView(textEditQmlConsole);
    checkBoxAlwaysInTop->setChecked(true);
    quickWidget->setClearColor(colorPalette.color(QStringLiteral("Looper View Background")));
    // Set before any interface is loaded, so QML in the preview can find this dialog under the
    // name from its first binding on.
    quickWidget->rootContext()->setContextProperty(QStringLiteral("cadenzio"), this);
    // Finds the senders by object name among the dialog's descendants, so the form has to be
    // complete by now. What happened while building triggered no slot, which is why the first fill
    // follows explicitly.
    QMetaObject::connectSlotsByName(this);
    refreshCurrentTree(true);
}

DialogInterfaceBrowser::~DialogInterfaceBrowser()
{
    // The console is a child widget and is deleted after this body, so the log must let go of it
    // first.
    setQmlLogView(nullptr);
}

void DialogInterfaceBrowser::buildForm()
{
    // The tutorials find the window by this name.
    setObjectName(QStringLiteral("DialogInterfaceBrowser"));
    setWindowTitle(QStringLiteral("Interfaces Browser"));
    resize(837, 559);
    auto* group = new QGroupBox(QStringLiteral("Interfaces"));
    auto* columns = new QHBoxLayout(group);
    columns->addWidget(buildLeftColumn(), 1);
    columns->addWidget(buildRightColumn(), 2);
    auto* buttons = dialogButtonBox(this, QDialogButtonBox::Close);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(group);
    layout->addWidget(buttons);
}

QWidget* DialogInterfaceBrowser::buildLeftColumn()
{
    pushButtonLaunchInterface =
        named<QPushButton>("pushButtonLaunchInterface", QStringLiteral("Launch Selected In Dialog Window"));
    pushButtonLaunchInterface->setToolTip(
        QStringLiteral("Opens the interface in a separate window. With \"Always In Top\" checked the window stays on "
                       "top of other windows;\nthis can be changed later by right-clicking the window's title bar "
                       "(or with Alt+T)."));
    checkBoxAlwaysInTop = named<QCheckBox>("checkBoxAlwaysInTop", QStringLiteral("Always In Top"));
    pushButtonLaunchInterfaceInTab =
        named<QPushButton>("pushButtonLaunchInterfaceInTab", QStringLiteral("Launch Selected in New Tab"));
    pushButtonLaunchInterfaceInTab->setToolTip(QStringLiteral(
        "Opens the interface in a new tab of the main window. With \"Adapt To Tab Size\" it fills the tab, "
        "otherwise it keeps its own proportions."));
    checkBoxFitScreen = named<QCheckBox>("checkBoxFitScreen", QStringLiteral("Adapt To Tab Size"));
    pushButtonLinkToScriptButton = named<QPushButton>("pushButtonLinkToScriptButton",
                                                      QStringLiteral("Create a Script Button to launch the Interface"));
    pushButtonLinkToScriptButton->setToolTip(
        QStringLiteral("Creates a script button in the looper view's tab that launches the interface."));
    auto* label = named<QLabel>("label", QStringLiteral("Search: "));
    lineEditFilter = named<QLineEdit>("lineEditFilter");
    lineEditFilter->setClearButtonEnabled(true);
    tabWidget = named<QTabWidget>("tabWidget");
    treeWidgetFactory = named<QTreeWidget>("treeWidgetFactory");
    treeWidget = named<QTreeWidget>("treeWidget");
    // The order fixes the tab indexes: the factory page becomes 0 and the user page 1, which
    // factoryTabShown, setCurrentTab and the stored tab index rely on.
    for (auto [tree, pageName, title] : {std::tuple{treeWidgetFactory, "factory", "Factory Interfaces"},
                                         std::tuple{treeWidget, "custom", "My Interfaces"}}) {
        auto* page = named<QWidget>(pageName);
        auto* pageLayout = new QVBoxLayout(page);
        pageLayout->setContentsMargins(0, 0, 0, 0);
        pageLayout->addWidget(tree);
        tabWidget->addTab(page, QLatin1String(title));
    }
    // The user's own interfaces show first. The slots are not connected yet, so this does not
    // overwrite the tab index the main window holds.
    tabWidget->setCurrentIndex(1);
    pushButtonCopySelected = named<QPushButton>("pushButtonCopySelected", QStringLiteral("Copy Selected..."));
    pushButtonEditSelected = named<QPushButton>("pushButtonEditSelected", QStringLiteral("Edit Selected..."));

    // Has no parent until buildForm puts it into the dialog's layout.
    auto* column = new QWidget;
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    for (QWidget* widget :
         std::initializer_list<QWidget*>{pushButtonLaunchInterface, checkBoxAlwaysInTop, pushButtonLaunchInterfaceInTab,
                                         checkBoxFitScreen, pushButtonLinkToScriptButton})
        layout->addWidget(widget);
    auto* search = new QHBoxLayout;
    search->addWidget(label);
    search->addWidget(lineEditFilter);
    layout->addLayout(search);
    layout->addWidget(tabWidget, 1);
    layout->addWidget(pushButtonCopySelected);
    layout->addWidget(pushButtonEditSelected);
    return column;
}

QWidget* DialogInterfaceBrowser::buildRightColumn()
{
    auto* previewArea = named<QWidget>("widget");
    previewArea->setStyleSheet(QStringLiteral("background-color: black;"));
    // Lets a plain widget paint the background its style sheet gives.
    previewArea->setAttribute(Qt::WA_StyledBackground);
    quickWidget = named<QQuickWidget>("quickWidget");
    auto* previewLayout = new QVBoxLayout(previewArea);
    // With an alignment the preview keeps its own size in the middle of the black area and is not
    // stretched over it.
    previewLayout->addWidget(quickWidget, 0, Qt::AlignCenter);
    textEditQmlConsole = named<QTextEdit>("textEditQmlConsole");
    textEditQmlConsole->setReadOnly(true);
    auto* consoleButtons = rowOf({named<QPushButton>("pushButtonClearQmlConsole", QStringLiteral("Clear QML Console")),
                                  fontButton("pushButtonSmallerFont", 6), fontButton("pushButtonLargerFont", 10)});
    auto* column = new QWidget;
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(previewArea, 5);
    layout->addWidget(textEditQmlConsole, 2);
    layout->addLayout(consoleButtons);
    return column;
}

// Null until an interface has been selected for the first time.
MyQMLInterface* DialogInterfaceBrowser::preview() const
{
    return previewInterface;
}

// --- Trees ---

void DialogInterfaceBrowser::setCurrentTab(int index)
{
    tabWidget->setCurrentIndex(index);
}

QTreeWidget* DialogInterfaceBrowser::currentTree() const
{
    return factoryTabShown() ? treeWidgetFactory : treeWidget;
}

bool DialogInterfaceBrowser::factoryTabShown() const
{
    return tabWidget->currentIndex() == 0;
}

// Any tree other than the factory one is taken as the user's.
QString DialogInterfaceBrowser::treeFolder(const QTreeWidget* tree) const
{
    return QDir::cleanPath(interfacesFolderPath(currentFolders(), tree == treeWidgetFactory));
}

void DialogInterfaceBrowser::fillInterfaceTree(QTreeWidget* tree, bool restoreSelection)
{
    // showPreview uses the same folder object and sets it again itself, because the tree filled
    // here need not be the one shown.
    rootFolder.setPath(treeFolder(tree));
    const bool newestFirst = mainWindow && mainWindow->isLastModifiedFirst();
    // The main window's tree font size is borrowed: it holds this dialog's 10 points while the
    // tree is filled and gets its old value back right after, so an early return must not be put
    // in between.
    const float treeFont = mainWindow ? mainWindow->treeWidgetItemFontSize : 0.0f;
    if (mainWindow)
        mainWindow->treeWidgetItemFontSize = treeFontPoints;
    int shown = 0;
    const int found =
        fillFileTree(rootFolder.path(), shown, tree, rootFolder.path(), {QStringLiteral("Interfaces")},
                     lineEditFilter->text(), restoreSelection, rememberedSelection, newestFirst,
                     {QStringLiteral("CdzWidgets"), QStringLiteral("Scripts")}, QStringLiteral("*.qml"), true);
    if (mainWindow)
        mainWindow->treeWidgetItemFontSize = treeFont;
    tree->expandAll();
    // The main window's count covers the user's interfaces; filling the factory tree leaves it
    // alone.
    const bool factory = tree == treeWidgetFactory;
    if (!factory && mainWindow)
        mainWindow->nbOfInterfaces = found;
    // Factory interfaces are copied, never edited in place.
    pushButtonEditSelected->setEnabled(!factory);
    pushButtonCopySelected->setEnabled(factory);
}

void DialogInterfaceBrowser::refreshCurrentTree(bool restoreSelection)
{
    fillInterfaceTree(currentTree(), restoreSelection);
}

void DialogInterfaceBrowser::on_lineEditFilter_textChanged(const QString& text)
{
    // Every keystroke refills the tree shown. The other tree picks up the filter when its tab is
    // opened, since that refills it too.
    Q_UNUSED(text);
    refreshCurrentTree(true);
}

void DialogInterfaceBrowser::on_lineEditFilter_returnPressed()
{
    refreshCurrentTree(true);
}

void DialogInterfaceBrowser::on_tabWidget_currentChanged(int index)
{
    // Remembered in the main window, which outlives a single showing of the dialog's tab. The
    // refill below also brings the copy and edit buttons in line with the new tab.
    if (mainWindow)
        mainWindow->interfaceBrowserTabIndex = index;
    refreshCurrentTree(true);
}

// --- Preview ---

void DialogInterfaceBrowser::showPreview()
{
    // An empty selection leaves the earlier choice and its preview in place.
    const QList<QTreeWidgetItem*> items = currentTree()->selectedItems();
    if (items.isEmpty())
        return;
    // An item that yields no path, unlike the case above, does clear the choice: the preview stays
    // visible, but launching, copying and editing do nothing until a file is selected.
    selected = treeItemPath(items.first(), qmlMarker);
    if (selected.isEmpty())
        return;
    // Cleared before loading, so the messages that follow belong to the new interface.
    textEditQmlConsole->clear();
    rootFolder.setPath(treeFolder(currentTree()));
    selectedFile = QUrl::fromLocalFile(rootFolder.filePath(selected));
    // Its controls run no commands: nothing is connected to its requests.
    if (!previewInterface)
        previewInterface = new MyQMLInterface(this, quickWidget, MyQMLInterface::widgetHostedFlag, QString(), 1.0f);
    // Without this a file edited since its last preview could be shown from the engine's cached
    // components.
    previewInterface->clearComponentCache();
    previewInterface->loadQmlFile(selectedFile.toLocalFile());
}

void DialogInterfaceBrowser::on_treeWidget_itemSelectionChanged()
{
    showPreview();
}

void DialogInterfaceBrowser::on_treeWidgetFactory_itemSelectionChanged()
{
    showPreview();
}

void DialogInterfaceBrowser::on_treeWidgetFactory_itemClicked(QTreeWidgetItem* item, int column)
{
    // A click on the item already selected changes no selection, so this is what loads it again,
    // for example after an edit. A click on another item brings both signals, and showPreview then
    // runs twice.
    Q_UNUSED(item);
    Q_UNUSED(column);
    showPreview();
}

void DialogInterfaceBrowser::on_treeWidget_itemClicked(QTreeWidgetItem* item, int column)
{
    Q_UNUSED(item);
    Q_UNUSED(column);
    showPreview();
}

// --- Launching ---

void DialogInterfaceBrowser::launch(uint32_t flags)
{
    // showPreview sets the URL whenever it stores a path, so a path that is not empty guarantees a
    // matching file URL.
    if (selected.isEmpty() || !mainWindow)
        return;
    mainWindow->launchQmlInterface(selectedFile.toLocalFile(), selected, int(flags), 1.0f);
}

void DialogInterfaceBrowser::on_pushButtonLaunchInterface_clicked()
{
    // Without the hosted flag the interface gets a window of its own; 0 means one that does not
    // stay on top.
    launch(checkBoxAlwaysInTop->isChecked() ? uint32_t(MyQMLInterface::alwaysOnTopFlag) : 0);
}

void DialogInterfaceBrowser::on_pushButtonLaunchInterfaceInTab_clicked()
{
    // The hosted flag asks for a tab. The fill flag is added on top of it and has no part in a
    // window launch.
    launch(MyQMLInterface::widgetHostedFlag
           | (checkBoxFitScreen->isChecked() ? uint32_t(MyQMLInterface::fillHostFlag) : 0));
}

void DialogInterfaceBrowser::on_treeWidget_itemDoubleClicked(QTreeWidgetItem* item, int column)
{
    Q_UNUSED(item);
    Q_UNUSED(column);
    // Goes through the button's slot, so a double click also follows the "Always In Top" box.
    on_pushButtonLaunchInterface_clicked();
}

void DialogInterfaceBrowser::on_treeWidgetFactory_itemDoubleClicked(QTreeWidgetItem* item, int column)
{
    Q_UNUSED(item);
    Q_UNUSED(column);
    on_pushButtonLaunchInterface_clicked();
}

void DialogInterfaceBrowser::on_pushButtonLinkToScriptButton_clicked()
{
    if (selected.isEmpty()) {
        qInfo("interfaceName is empty!");
        return;
    }
    if (mainWindow)
        mainWindow->addInterfaceScriptButton(interfaceScriptButton(selected, factoryTabShown()));
}

// --- Copying and editing ---

void DialogInterfaceBrowser::on_pushButtonCopySelected_clicked()
{
    if (selected.isEmpty())
        return;
    const QString source = selectedFile.toLocalFile();
    const QString userFolder = interfacesFolderPath(currentFolders(), false);
    // Made before the question, so the save dialog has an existing folder to open in.
    QDir().mkpath(userFolder);
    // The file name alone is proposed: "Demo/Pads.qml" is offered as "Pads.qml" directly in the
    // user's folder.
    const QString destination = askCopyDestination(userFolder + QLatin1Char('/') + QFileInfo(source).fileName());
    if (destination.isEmpty())
        return;
    // Checked after the question, since the file may go away while the dialog is open.
    if (!QFileInfo::exists(source)) {
        qDebug("File does not exist: %s", qUtf8Printable(source));
        return;
    }
    copyQmlWithDependencies(currentFolders(), source, destination);
    // Refills the tree shown. On the factory tab the copy becomes visible when the user tab is
    // opened, as that refills its tree.
    refreshCurrentTree(true);
}

QString DialogInterfaceBrowser::askCopyDestination(const QString& proposed)
{
    if (copyDestinationChooser)
        return copyDestinationChooser(proposed);
    // A dialog kept on top could cover the file dialog, so this is lifted for as long as the
    // question is open. Cancelling returns an empty text and still passes the restoring line.
    suspendAlwaysOnTop();
    const QString chosen = QFileDialog::getSaveFileName(this, QStringLiteral("Save QML File"), proposed,
                                                        QStringLiteral("QML Files (*.qml)"));
    restoreAlwaysOnTop();
    return chosen;
}

void DialogInterfaceBrowser::on_pushButtonEditSelected_clicked()
{
    // The button is disabled for factory interfaces, but the slot is public, so the tab is checked
    // here as well.
    if (!selected.isEmpty() && !factoryTabShown())
        textFileOpener(selectedFile.toLocalFile());
}

// --- Console ---

void DialogInterfaceBrowser::appendToQmlConsole(const QString& text)
{
    textEditQmlConsole->append(text);
}

void DialogInterfaceBrowser::on_pushButtonClearQmlConsole_clicked()
{
    textEditQmlConsole->clear();
}

void DialogInterfaceBrowser::on_pushButtonSmallerFont_clicked()
{
    QFont font = textEditQmlConsole->font();
    // Stops at 8 points; the larger button stops at 48 in the same way, one point for each click.
    if (font.pointSize() > smallestConsoleFont) {
        font.setPointSize(font.pointSize() - 1);
        textEditQmlConsole->setFont(font);
    }
}

void DialogInterfaceBrowser::on_pushButtonLargerFont_clicked()
{
    QFont font = textEditQmlConsole->font();
    if (font.pointSize() < largestConsoleFont) {
        font.setPointSize(font.pointSize() + 1);
        textEditQmlConsole->setFont(font);
    }
}

// --- Events ---

// Enter in the search field refills the tree (the line edit's own signal); it neither
// closes the dialog nor launches anything.
void DialogInterfaceBrowser::keyPressEvent(QKeyEvent* event)
{
    // Both the main Enter key and the one on the number pad count.
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    if (enter && focusWidget() == lineEditFilter) {
        // Accepting ends the key's way here; passed on, it would reach QDialog's handling, which
        // presses the default button.
        event->accept();
        return;
    }
    MyQDialog::keyPressEvent(event);
}

// The preview is fitted to the new size by loading it again.
void DialogInterfaceBrowser::resizeEvent(QResizeEvent* event)
{
    // Nothing to refit before the first selection. The console is cleared because each reload can
    // repeat the same messages, and resizing by dragging brings many of these events.
    if (previewInterface) {
        textEditQmlConsole->clear();
        previewInterface->reloadQmlFile();
    }
    MyQDialog::resizeEvent(event);
}
