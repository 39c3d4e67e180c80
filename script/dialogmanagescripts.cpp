/*
 * Drives a dialog with a script file tree, a message console and a table of the learned
 * assignments that are script links. The table works on a snapshot: refreshLinkTable copies the
 * list into listedAssignments, and the rows carry an index into that copy. A change goes from the
 * index to a copied assignment and then through a HeldAssignment, which acts on the main window's
 * list and tells whether it succeeded; the table is then rebuilt. Scripts are looked up by id
 * under scriptSteppingMutex when needed instead of being kept.
 */
#include "script/dialogmanagescripts.h"

#include "app/custommessagebox.h"
#include "app/filehelpers.h"
#include "app/formbuilding.h"
#include "app/midiassignment.h"
#include "app/modalloops.h"
#include "app/treehelpers.h"
#include "app/windowstacking.h"
#include "commands/dialogcaptureuserkeysequence.h"
#include "commands/scriptlinks.h"
#include "commands/shortcutentry.h"
#include "mainwindow/windowtarno2.h"
#include "midi/dialogeditmidilearn.h"
#include "midi/heldassignment.h"
#include "midi/mididevicelookups.h"
#include "model/enginelocks.h"
#include "model/learnedlists.h"
#include "platform/desktopservices.h"
#include "script/dialogscriptbutton.h"
#include "script/myscript.h"
#include "script/myscriptengine.h"

#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMutexLocker>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTableWidget>
#include <QTextBrowser>
#include <QTextStream>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

const char* const templateName = "defaultScriptHeader.cdzs";

// The template's lines as a new script starts; the user may edit the file to change every
// later new script. Line 22 holds a line feed and a blank of its own.
const char* const templateLines[] = {
    "// Script:         newScript.cdzs ",
    "// Description:    This is a very simple script that displays \"Hello word!\"",
    "//                 or a user message provided as argument 1",
    "//                 Edit defaultScriptHeader.cdzs to create your own script default header",
    "// Arguments: ",
    "//\t\t1: Message (optional)",
    "//\t",
    "// Author : Cadenzio ",
    " ",
    "// Setting default values         ",
    "variable message \"Hello word!\"      ",
    "",
    "// Getting first arg    ",
    "if $arg1    ",
    "   variable message $arg1  ",
    "endIf   ",
    "",
    "// Print Error/Log Console  ",
    "print $message  ",
    "",
    "// Print in a message Box   ",
    "printInMessageBox $message\n ",
};

// The order is tied to the column numbers written out in addLinkRow, from 0 for "Device" to 13 for
// "Interface". refreshLinkTable finds the shortcut column by its header text, which gives 9, so
// moving a header means changing the numbers there too.
const QStringList linkHeaders = {"Device", "Type", "Msg",      "Channel", "Status",  "Parameter", "Value",
                                 "Script", "Args", "Shortcut", "Edit",    "Unlearn", "Context",   "Interface"};

// name goes in as the suggestion and comes out as the typed text. The result is needed to tell a
// cancelled prompt from an empty name, as the text is empty in both cases.
bool askScriptName(QWidget* parent, QString& name)
{
    bool accepted = false;
    name = QInputDialog::getText(parent, QObject::tr("New script"), QObject::tr("Please enter a script name"),
                                 QLineEdit::Normal, name, &accepted);
    return accepted;
}

QString scriptsFolder()
{
    return dataFolderPath() + QStringLiteral("/./Scripts");
}

// Takes off one copy of the suffix at most and compares case: for ".txt", "a.txt" gives "a" while
// "a.TXT" stays as it is.
QString withoutSuffix(QString name, const QString& suffix)
{
    if (name.endsWith(suffix))
        name.chop(suffix.size());
    return name;
}

QTableWidgetItem* centredItem(const QString& text)
{
    auto* item = new QTableWidgetItem(text);
    item->setTextAlignment(Qt::AlignCenter);
    return item;
}

QPushButton* boxButton(QVBoxLayout* column, const char* objectName, const QString& text)
{
    auto* button = named<QPushButton>(objectName, text);
    column->addWidget(button);
    return button;
}

// The registry entry of a link's script, or null.
ShortcutEntry* linkEntry(const MidiAssignment& link)
{
    // The lock covers the lookup only, not the use of the returned entry. Callers use the pointer
    // right away and look the entry up again after a modal dialog has run.
    const QMutexLocker stepping(&scriptSteppingMutex);
    const MyScript* script = scriptEngine.findScript(QString::fromUtf8(link.scriptId));
    return script ? script->shortcutEntry : nullptr;
}

} // namespace

// The prompt is called through this pointer, so other code can supply the name without the input
// dialog. A replacement must return false for a cancel and leave its answer in name.
DialogManageScripts::ScriptNamePrompt DialogManageScripts::scriptNamePrompt = &askScriptName;

DialogManageScripts::DialogManageScripts(QWidget* parent)
    : MyQDialog(parent)
{
    // The form comes first because both fills write to widgets that it makes.
    buildForm();
    refreshLinkTable();
    fillScriptTree(true);
    setAlwaysOnTop(true);
}

void DialogManageScripts::buildForm()
{
    setObjectName(QStringLiteral("DialogManageScripts"));
    setWindowTitle(tr("Manage Scripts"));
    resize(1282, 642);

    auto* actions = named<QGroupBox>("groupBox_5", tr("Actions"));
    auto* actionColumn = new QVBoxLayout(actions);
    boxButton(actionColumn, "pushButtonRunScript", tr("Run Selected Script"));
    boxButton(actionColumn, "pushButtonReloadAllScripts", tr("Reload All Scripts"))
        ->setToolTip(tr("<html><head/><body><p>Reload all scripts (MIDI triggered, Marker and Loops "
                        "Scripts)</p></body></html>"));
    lineEditScriptArguments = named<QLineEdit>("lineEditScriptArguments");
    lineEditScriptArguments->setClearButtonEnabled(true);
    actionColumn->addLayout(rowOf({named<QLabel>("label", tr("Arguments:")), lineEditScriptArguments}));
    actionColumn->addStretch();
    boxButton(actionColumn, "pushButtonLinkToMidiOrKeyboardEvent", tr("Link Script to MIDI or Keyboard Event..."));
    boxButton(actionColumn, "pushButtonScriptMarker", tr("Create Script Marker..."));
    boxButton(actionColumn, "pushButtonCreateUIButton", tr("Create a UI Button..."));
    actionColumn->addStretch();
    boxButton(actionColumn, "pushButtonNewScript", tr("New Script..."));
    boxButton(actionColumn, "pushButtonEditScript", tr("Edit Selected Script..."));
    actionColumn->addStretch();

    auto* browser = named<QGroupBox>("groupBox_6", tr("Script browser"));
    auto* browserColumn = new QVBoxLayout(browser);
    lineEditFilter = named<QLineEdit>("lineEditFilter");
    lineEditFilter->setMaximumWidth(200);
    lineEditFilter->setClearButtonEnabled(true);
    auto* searchRow = new QHBoxLayout;
    searchRow->addStretch();
    searchRow->addWidget(named<QLabel>("label_2", tr("Search: ")));
    searchRow->addWidget(lineEditFilter);
    browserColumn->addLayout(searchRow);
    treeWidgetScriptBrowser = named<QTreeWidget>("treeWidgetScriptBrowser");
    browserColumn->addWidget(treeWidgetScriptBrowser);

    auto* console = named<QGroupBox>("groupBox_7", tr("Error/Log console"));
    auto* consoleColumn = new QVBoxLayout(console);
    textBrowserMessage = named<QTextBrowser>("textBrowserMessage");
    auto* consoleArea = named<QScrollArea>("scrollArea_2");
    consoleArea->setWidgetResizable(true);
    consoleArea->setWidget(textBrowserMessage);
    consoleColumn->addWidget(consoleArea);
    auto* clear = named<QPushButton>("pushButtonClearMessage", tr("Clear console"));
    clear->setMinimumWidth(125);
    consoleColumn->addLayout(rowOf({clear}));

    auto* tools = named<QGroupBox>("groupBox_4", tr("Script Developper Tools"));
    auto* toolColumns = new QHBoxLayout(tools);
    // The stretch factors share the width at about 3:3:5, so the console gets some 5 parts of 11.
    toolColumns->addWidget(actions, 3);
    toolColumns->addWidget(browser, 3);
    toolColumns->addWidget(console, 5);

    auto* links = named<QGroupBox>("groupBox_3", tr("MIDI Events and Keyboard Mapped Scripts"));
    auto* linkColumn = new QVBoxLayout(links);
    manageScriptsTableWidget = named<QTableWidget>("manageScriptsTableWidget");
    linkColumn->addWidget(manageScriptsTableWidget);
    auto* linkArea = named<QScrollArea>("scrollArea");
    linkArea->setWidgetResizable(true);
    linkArea->setMinimumHeight(275);
    linkArea->setWidget(links);

    auto* buttonBox = dialogButtonBox(this, QDialogButtonBox::Close);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(tools);
    layout->addWidget(linkArea);
    layout->addWidget(buttonBox);
    // Connects the on_... slots by object name, once the layout has made the groups children of
    // the dialog. The buttons in the table rows are made later and have no object name, so
    // addLinkRow connects them itself.
    QMetaObject::connectSlotsByName(this);
}

void DialogManageScripts::refresh()
{
    refreshLinkTable();
    fillScriptTree(true);
}

// --- The script tree ---

void DialogManageScripts::fillScriptTree(bool restoreSelection)
{
    // cleanPath drops the "./" that scriptsFolder puts in the path, so the root ends in "/Scripts"
    // and not in "/./Scripts".
    const QString root = QDir::cleanPath(scriptsFolder());
    int fileCount = 0;
    const bool newestFirst = mainWindow && mainWindow->isLastModifiedFirst();
    // restoreSelection is true for the first fill and for refresh(), and false when the filter
    // changes or a new script was made. The returned number is what the main window gets as its
    // script count; fileCount is required by the call but not used afterwards.
    const int scripts = fillFileTree(dataFolderPath(), fileCount, treeWidgetScriptBrowser, root, {tr("Scripts")},
                                     lineEditFilter->text(), restoreSelection, rememberedSelection, newestFirst, {},
                                     QStringLiteral("*.cdzs"), true);
    if (mainWindow)
        mainWindow->nbOfScripts = scripts;
}

QString DialogManageScripts::selectedScriptPath(const QTreeWidgetItem* item) const
{
    if (!item)
        return {};
    // An item with a parent gets its path from treeItemPath with the .cdzs suffix; a top-level
    // item gives its bare text. Without an item the result is empty, which running, editing and
    // adding a marker take as nothing to do.
    const QString relative = item->parent() ? treeItemPath(item, QStringLiteral(".cdzs")) : item->text(0);
    return QDir::cleanPath(QString::fromStdString(
        resolvePath((dataFolderPath() + QStringLiteral("/./Scripts/") + relative).toStdString())));
}

QString DialogManageScripts::firstSelectedPath() const
{
    const QList<QTreeWidgetItem*> selected = treeWidgetScriptBrowser->selectedItems();
    return selected.isEmpty() ? QString() : selectedScriptPath(selected.first());
}

void DialogManageScripts::runItem(const QTreeWidgetItem* item)
{
    const QString path = selectedScriptPath(item);
    if (!path.isEmpty() && mainWindow)
        mainWindow->loadScript(scriptsFolder(), QString(), path, lineEditScriptArguments->text(), true, false);
}

void DialogManageScripts::on_treeWidgetScriptBrowser_itemDoubleClicked(QTreeWidgetItem* item, int)
{
    runItem(item);
}

void DialogManageScripts::on_pushButtonRunScript_clicked()
{
    // With several items selected, each one is run with the same text from the arguments field.
    for (const QTreeWidgetItem* item : treeWidgetScriptBrowser->selectedItems())
        runItem(item);
}

void DialogManageScripts::on_pushButtonEditScript_clicked()
{
    const QString path = firstSelectedPath();
    if (!path.isEmpty())
        localFileOpener(path);
}

void DialogManageScripts::on_pushButtonScriptMarker_clicked()
{
    const QString path = firstSelectedPath();
    if (!path.isEmpty() && mainWindow)
        mainWindow->addScriptMarker(path, lineEditScriptArguments->text());
}

void DialogManageScripts::on_pushButtonCreateUIButton_clicked()
{
    // The dialog opens even when nothing is selected; it then gets an empty path.
    DialogScriptButton dialog(this, firstSelectedPath(), lineEditScriptArguments->text());
    runModal(dialog);
}

void DialogManageScripts::on_pushButtonLinkToMidiOrKeyboardEvent_clicked()
{
    if (!mainWindow)
        return;
    const QString path = firstSelectedPath();
    {
        // The MIDI input thread reads the capture record under the lock.
        const QMutexLocker locker(&engineMutex);
        MidiAssignment& capture = mainWindow->midiLearnCapture;
        capture.scriptName = path.toUtf8();
        capture.scriptArguments = lineEditScriptArguments->text().toUtf8();
        capture.useMidiEventAsArguments = true;
        // The id and the learned flag of an earlier capture are dropped, so that the link dialog
        // starts from the name and arguments set above and not from the script linked before.
        capture.scriptId.clear();
        capture.learned = false;
    }
    // The lock ends with the block above, before the dialog opens: held any longer, it would keep
    // the MIDI input thread waiting for the record while the user fills in the form.
    mainWindow->showLinkScriptDialog(MidiAssignment::generalScope, true);
    refreshLinkTable();
}

void DialogManageScripts::on_pushButtonReloadAllScripts_clicked()
{
    if (mainWindow)
        mainWindow->on_actionReload_all_scripts_midi_triggered_and_marker_scripts_triggered();
}

void DialogManageScripts::on_pushButtonClearMessage_clicked()
{
    textBrowserMessage->clear();
}

void DialogManageScripts::on_lineEditFilter_textChanged(const QString&)
{
    // The text parameter can be ignored because fillScriptTree reads the filter from the line edit
    // itself.
    fillScriptTree(false);
}

void DialogManageScripts::on_lineEditFilter_returnPressed()
{
    fillScriptTree(false);
}

void DialogManageScripts::appendConsoleMessage(const QString& text)
{
    // Messages that arrive while the dialog is hidden are dropped, not kept for the next time it
    // is shown.
    if (!isVisible())
        return;
    // The colour applies to text added after it is set, so it is chosen anew before each append;
    // otherwise lines after an error would stay red. The match respects case: "ERROR" is red,
    // "Error" is grey.
    textBrowserMessage->setTextColor(text.contains(QLatin1String("ERROR")) ? QColor(255, 0, 0) : QColor(222, 222, 222));
    textBrowserMessage->append(text);
}

// --- New scripts ---

QString DialogManageScripts::ensureDefaultScriptHeader()
{
    const QString path = QDir(dataFolderPath()).filePath(QLatin1String(templateName));
    // An existing file is never rewritten, so the user's edits to the template last. An empty
    // result means that the file could not be created.
    if (QFile::exists(path))
        return path;
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text)) {
        qWarning("Failed to create file.");
        return {};
    }
    // Declared after the file and so destroyed before it: the stream flushes its buffer, then the
    // file closes, and the caller can read the complete template on return.
    QTextStream stream(&file);
    for (const char* line : templateLines)
        stream << line << '\n';
    return path;
}

void DialogManageScripts::on_pushButtonNewScript_clicked()
{
    // Creates the folder when it is missing, since opening the new file for writing would not
    // create it.
    QDir().mkpath(scriptsFolder());
    QString path;
    // Asks until the name is free or the prompt is cancelled. Each round suggests "newScript"
    // again, not the name that was refused.
    for (;;) {
        QString name = QStringLiteral("newScript");
        suspendAlwaysOnTop();
        const bool accepted = scriptNamePrompt(this, name);
        // Comes before the cancel test, so that leaving the method by a cancel does not skip the
        // call that matches suspendAlwaysOnTop.
        restoreAlwaysOnTop();
        if (!accepted)
            return;
        // ".txt" is taken off first, then ".cdzs", and the proper suffix is added again below:
        // "demo.cdzs.txt" becomes "demo", while "demo.txt.cdzs" becomes "demo.txt" and is saved as
        // "demo.txt.cdzs".
        name = withoutSuffix(withoutSuffix(name, QStringLiteral(".txt")), QStringLiteral(".cdzs"));
        path = scriptsFolder() + QLatin1Char('/') + name + QStringLiteral(".cdzs");
        if (!QFile::exists(path))
            break;
        showModalQuestionBox(this, tr("Warning"), tr("File already exists, provide a new name"), QMessageBox::Ok,
                             QMessageBox::NoButton);
    }
    // A template that could not be created gives an empty path, and opening that fails too, so the
    // one warning below covers both cases.
    const QString templatePath = ensureDefaultScriptHeader();
    QFile templateFile(templatePath);
    if (!templateFile.open(QIODevice::ReadOnly | QIODevice::Text)) {
        showNonModalWarningBox(this, tr("Warning"), tr("Can not open ") + templatePath);
        return;
    }
    const QString text = QString::fromUtf8(templateFile.readAll());
    templateFile.close();
    QFile script(path);
    if (!script.open(QIODevice::WriteOnly | QIODevice::Text)) {
        showNonModalWarningBox(this, tr("Warning"), tr("Can not open ") + path);
        return;
    }
    // The temporary stream is destroyed at the end of this statement, which flushes the text into
    // the file before close().
    QTextStream(&script) << text;
    script.close();
    fillScriptTree(false);
    localFileOpener(QDir::cleanPath(path));
}

// --- The link table ---

void DialogManageScripts::refreshLinkTable()
{
    QTableWidget* table = manageScriptsTableWidget;
    // Sorting must be off while rows are filled: with it on, setting an item in the sorted column
    // can move the row, and the remaining cells of addLinkRow would land in another one.
    table->setSortingEnabled(false);
    // Emptying the table loses the scroll position, so it is read before that and set again once
    // the rows are back.
    const int scroll = table->verticalScrollBar()->value();
    table->setRowCount(0);
    table->setColumnCount(int(linkHeaders.size()));
    table->setHorizontalHeaderLabels(linkHeaders);
    shortcutColumn = int(linkHeaders.indexOf(QStringLiteral("Shortcut")));
    listedAssignments = mainWindow ? copyOfLearnedList(mainWindow->midiAssignments) : std::vector<MidiAssignment>();
    // n counts the whole list and not just the script links, so that it stays an index into
    // listedAssignments: with links at positions 0 and 3, the two rows carry 0 and 3.
    for (int n = 0; const MidiAssignment& assignment : listedAssignments) {
        if (isScriptLink(assignment))
            addLinkRow(n);
        ++n;
    }
    table->setSortingEnabled(true);
    table->resizeColumnsToContents();
    table->verticalScrollBar()->setValue(scroll);
}

void DialogManageScripts::addLinkRow(int n)
{
    // The index n is stored with the shortcut item and the two buttons because the user can sort
    // the table, after which a row number no longer tells which assignment it shows.
    const MidiAssignment& link = listedAssignments[size_t(n)];
    QTableWidget* table = manageScriptsTableWidget;
    const int row = table->rowCount();
    table->insertRow(row);
    if (link.msg >= 1) {
        // Channels are stored from 0 and shown from 1, so a stored 9 reads "10". The value is
        // printed with up to six significant digits. The list order must match columns 0 to 6.
        const QStringList event = {
            QString::fromStdString(midiDeviceText(link.device, link.channel + 1)),
            MidiAssignment::eventTypeName(link.mode),
            QString::number(link.msg),
            QString::number(link.channel + 1),
            QString::number(link.status),
            QString::number(link.data1),
            QString::number(double(link.value), 'g', 6),
        };
        for (int column = 0; column < int(event.size()); ++column)
            table->setItem(row, column, centredItem(event[column]));
    } else {
        for (int column = 0; column < 7; ++column)
            table->setItem(row, column, new QTableWidgetItem);
    }
    table->setItem(row, 7, centredItem(QString::fromUtf8(link.scriptName)));
    table->setItem(row, 8, centredItem(QString::fromUtf8(link.scriptArguments)));
    const ShortcutEntry* entry = linkEntry(link);
    QTableWidgetItem* shortcut = centredItem(entry ? entry->activeKey.toString(QKeySequence::PortableText) : QString());
    // cellClicked reads the index back from this item; the other items of the row do not carry it.
    shortcut->setData(Qt::UserRole, n);
    table->setItem(row, 9, shortcut);
    auto* edit = new QPushButton(tr("Edit..."), table);
    auto* unlearn = new QPushButton(tr("Unlearn..."), table);
    // Both buttons share one slot each across all rows, so the property is what tells
    // senderItemNumber which link was meant.
    for (QPushButton* button : {edit, unlearn})
        button->setProperty("myItemNumber", n);
    connect(edit, &QPushButton::clicked, this, &DialogManageScripts::scriptEditButtonClick);
    connect(unlearn, &QPushButton::clicked, this, &DialogManageScripts::scriptUnlearnButtonClick);
    table->setCellWidget(row, 10, edit);
    table->setCellWidget(row, 11, unlearn);
    table->setItem(row, 12, centredItem(QString::fromUtf8(link.scopeText())));
    // mainWindow needs no test here: without it refreshLinkTable lists no assignments, and no row
    // is added.
    const QString interfacePath =
        link.interfacePathId != 0 ? mainWindow->interfaceDisplayPath(link.scope, link.interfacePathId, false) : QString();
    auto* interfaceItem = new QTableWidgetItem(interfacePath);
    interfaceItem->setTextAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    table->setItem(row, 13, interfaceItem);
}

int DialogManageScripts::senderItemNumber() const
{
    // sender() is valid only while a slot runs in answer to a signal, so this has to be called
    // directly from the button slots. Without a button behind the call the result is -1, which
    // listedLink turns down.
    const auto* button = qobject_cast<const QPushButton*>(sender());
    return button ? button->property("myItemNumber").toInt() : -1;
}

bool DialogManageScripts::listedLink(int n, MidiAssignment& link) const
{
    if (n < 0 || size_t(n) >= listedAssignments.size())
        return false;
    // Hands out a copy, so the caller's link stays usable when a refresh replaces
    // listedAssignments while a modal dialog is open. When the result is false, link is left as it
    // was.
    link = listedAssignments[size_t(n)];
    return true;
}

void DialogManageScripts::linkChanged()
{
    // The table is rebuilt even without a main window. With one, the song is marked as modified
    // and the configuration saved as well, whether or not the link is song specific.
    refreshLinkTable();
    if (!mainWindow)
        return;
    mainWindow->songInfo.setModified(true);
    mainWindow->saveConfAfterLearn();
}

// The capture dialog reads the entry only while it is built: the entry goes with its link
// when a song load drops the link meanwhile, and is found again through the link.
void DialogManageScripts::on_manageScriptsTableWidget_cellClicked(int row, int column)
{
    const QTableWidgetItem* item = manageScriptsTableWidget->item(row, column);
    MidiAssignment shown;
    // The column test must come before the index is read: cells without UserRole data would give 0
    // from toInt(), which is the valid index of the first assignment.
    if (!item || column != shortcutColumn || !mainWindow || !listedLink(item->data(Qt::UserRole).toInt(), shown))
        return;
    const ShortcutEntry* shownEntry = linkEntry(shown);
    if (!shownEntry)
        return;
    // Made before the dialog runs, because the dialog's event loop lets the list change; the index
    // from the table could point at another assignment by the time the user accepts.
    HeldAssignment held(mainWindow->midiAssignments, shown, this);
    DialogCaptureUserKeySequence dialog(mainWindow, shownEntry);
    if (runModal(dialog) != QDialog::Accepted)
        return;
    MidiAssignment edited = held.entry();
    edited.songSpecific = dialog.isSongSpecific();
    // The assignment is written first and the shortcut entry follows only if that succeeded, so a
    // link that has gone meanwhile is not half edited. The refresh then brings the table up to
    // date.
    if (!held.write(edited)) {
        refreshLinkTable();
        return;
    }
    if (ShortcutEntry* entry = linkEntry(held.entry())) {
        entry->activeKey = QKeySequence(dialog.newKeyText(), QKeySequence::NativeText);
        entry->songSpecific = edited.songSpecific;
        entry->applyKey();
    }
    linkChanged();
}

void DialogManageScripts::scriptEditButtonClick(bool)
{
    MidiAssignment shown;
    // The sender is asked for here, at the start of the slot, before a nested event loop can
    // deliver other signals.
    if (!mainWindow || !listedLink(senderItemNumber(), shown))
        return;
    HeldAssignment held(mainWindow->midiAssignments, shown, this);
    DialogEditMidiLearn dialog(this, &held, &mainWindow->midiLearnCapture);
    suspendAlwaysOnTop();
    const int result = runModal(dialog);
    restoreAlwaysOnTop();
    if (result != QDialog::Accepted)
        return;
    // Accepting is not enough: if the edit was not applied, nothing is marked as modified or
    // saved, and the table is only read again.
    if (!dialog.applied()) {
        refreshLinkTable();
        return;
    }
    const MidiAssignment& link = held.entry();
    // Carries the result of the load out of the locked block, so that the warning box is opened
    // after the mutex is released.
    bool loaded = true;
    {
        const QMutexLocker stepping(&scriptSteppingMutex);
        MyScript* script = scriptEngine.findScript(QString::fromUtf8(link.scriptId));
        if (!script)
            return;
        // Reset, clear and reload happen under one lock, so other code that takes
        // scriptSteppingMutex does not find the script half replaced.
        script->resetRunState();
        script->clear(true);
        // Set after clear(), so that clearing cannot undo them, and before the file is loaded.
        script->arguments = QString::fromUtf8(link.scriptArguments);
        script->useMidiEventAsArguments = link.useMidiEventAsArguments;
        if (script->shortcutEntry)
            script->shortcutEntry->songSpecific = link.songSpecific;
        // value(0) and value(1) give an empty string when the list is shorter, where indexing
        // would go out of range.
        const QStringList folders = mainWindow->getScriptFolders(link.scope);
        loaded = script->loadScript(folders.value(0), folders.value(1), QString::fromUtf8(link.scriptName), true, true,
                                    {QStringLiteral("Script link")});
    }
    // A failed load does not end the method: the edited assignment is already in the list, so
    // linkChanged still has to save it and redraw the table.
    if (!loaded)
        showNonModalWarningBox(this, tr("Warning"),
                               tr("Unable to load the following script: ") + QString::fromUtf8(link.scriptName));
    linkChanged();
}

// The link's script and registry entry go with it (the window's unlearn).
void DialogManageScripts::scriptUnlearnButtonClick(bool)
{
    MidiAssignment shown;
    if (!mainWindow || !listedLink(senderItemNumber(), shown))
        return;
    // Taken before the question is asked, since the box runs an event loop in which the list can
    // change.
    HeldAssignment held(mainWindow->midiAssignments, shown, this);
    if (showModalQuestionBox(this, tr("Message"),
                             tr("Are you sure you want to delete this mapping? This can not be undone!"),
                             QMessageBox::Yes | QMessageBox::No, QMessageBox::NoButton)
        != QMessageBox::Yes)
        return;
    // The position comes from the held assignment when it is erased, not from the index stored in
    // the row, which may be out of date after the question. The song is marked as modified only if
    // the erase succeeded.
    if (held.eraseThrough([](size_t position) { mainWindow->unlearnScriptLink(int(position)); }))
        mainWindow->songInfo.setModified(true);
    // Runs in both cases, so that a link that had already gone also disappears from the table.
    refreshLinkTable();
}
