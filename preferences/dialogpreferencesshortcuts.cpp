// The Shortcuts tab: every listed command of the registry with its key and MIDI link, in
// a standard table and a table of the current song's own commands. Keys, learnt links
// and the per-track commands change in the main window at once; the Track Banks fields
// decide how many per-track commands exist.
#include "preferences/dialogpreferences.h"

#include "app/custommessagebox.h"
#include "app/desktophelpers.h"
#include "app/messagelog.h"
#include "app/midiassignment.h"
#include "app/modalloops.h"
#include "commands/controllerevent.h"
#include "commands/dialogcaptureuserkeysequence.h"
#include "commands/shortcutentry.h"
#include "mainwindow/windowtarno2.h"
#include "midi/midilearnflow.h"
#include "preferences/colorpalette.h"
#include "preferences/dialogpreferencesform.h"
#include "preferences/widgetstyles.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScrollBar>
#include <QTableWidget>

#include <algorithm>
#include <limits>

namespace {

// The order here is the order of the header labels in fillShortcutTable; shortcutColumnCount stays
// last because its value is the number of columns.
enum ShortcutColumn {
    idColumn,
    actionColumn,
    keyColumn,
    learnColumn,
    unlearnColumn,
    contextColumn,
    interfaceColumn,
    shortcutColumnCount
};

constexpr int widestActionColumn = 300;
// The table rows and the Edit button look a link up with this same scope value, so the button
// finds the link its row shows.
constexpr int32_t anyScope = 255;

QString portable(const QKeySequence& key)
{
    // Portable text is the same on every platform; the key dialog's answer is read as native text
    // instead, so the two forms must not be mixed.
    return key.toString(QKeySequence::PortableText);
}

QTableWidgetItem* fixedCell(const QVariant& value, Qt::Alignment alignment)
{
    // The value goes in as a QVariant, so a command id stays a number and sorts as one: 9 comes
    // before 10, which text would reverse.
    auto* cell = new QTableWidgetItem;
    cell->setData(Qt::DisplayRole, value);
    cell->setFlags(cell->flags() & ~Qt::ItemIsEditable);
    cell->setTextAlignment(alignment);
    return cell;
}

// The command's MIDI link with its Context and Interface texts.
struct ShortcutLink {
    // Null means the command has no link, and both texts are then empty.
    MidiAssignment* link = nullptr;
    QString context;
    QString interface;
};

ShortcutLink linkOf(const ShortcutEntry& entry)
{
    ShortcutLink found;
    // mainWindow is used unchecked: fillShortcutTable returns before its row loop when there is no
    // window, and the rows are built from that loop alone.
    if (!mainWindow->findScriptLinkForShortcut(entry.id, 0, found.link, anyScope) || !found.link)
        return {};
    found.context = QString::fromUtf8(found.link->scopeText());
    // A path id of 0 stands for no interface and leaves the text empty.
    if (found.link->interfacePathId != 0)
        found.interface = mainWindow->interfaceDisplayPath(found.link->scope, found.link->interfacePathId, false);
    return found;
}

// An empty filter passes everything; "unl" passes every command with a link.
bool passesFilter(const ShortcutEntry& entry, const ShortcutLink& link, const QString& filter)
{
    if (filter.isEmpty())
        return true;
    // The id is matched as text too, so the filter "12" passes the commands 12, 112 and 120.
    QStringList texts{entry.name, QString::number(entry.id), portable(entry.activeKey), portable(entry.defaultKey)};
    // The word is not translated, so the filter finds linked commands by it in every interface
    // language.
    if (link.link)
        texts << QStringLiteral("Unlearn") << link.context << link.interface;
    return std::any_of(texts.begin(), texts.end(),
                       [&](const QString& text) { return text.contains(filter, Qt::CaseInsensitive); });
}

} // namespace

// Rebuilds one of the two tables from the registry: an entry gets a row when it is listed, belongs
// to this table and passes the filter. Cells, buttons and row order from the previous fill are all
// discarded.
void DialogPreferences::fillShortcutTable(bool songSpecific)
{
    QTableWidget* table = songSpecific ? ui->shortcutTableWidgetSongSpecific : ui->shortcutTableWidget;
    // Read before the table is emptied, since losing the rows resets the scroll range; it is put
    // back once the new rows exist.
    const int scrolled = table->verticalScrollBar()->value();
    // This removes the header texts along with the cells, so the labels are set again on each
    // fill.
    table->clear();
    const QString filter = ui->lineEditFilterForShortcuts->text().toLower();
    // With sorting on, setting a cell in the sorted column could move the row at once, and the
    // remaining cells would land in another command's row.
    table->setSortingEnabled(false);
    table->setRowCount(0);
    table->setColumnCount(shortcutColumnCount);
    table->setHorizontalHeaderLabels({tr("Id"), tr("Action"), tr("Shortcut"), tr("MIDI learn..."),
                                      tr("Unlearn/Edit..."), tr("Context"), tr("Interface")});
    updateTrackBankFields(true);
    if (!mainWindow)
        return;
    for (const ShortcutEntry* entry : mainWindow->myShortcutVector) {
        if (!entry->listed || entry->songSpecific != songSpecific)
            continue;
        if (passesFilter(*entry, linkOf(*entry), filter))
            addShortcutRow(table, *entry, songSpecific);
    }
    table->resizeColumnsToContents();
    table->resizeRowsToContents();
    // Switching sorting on also sorts at once by the header's current column, so a row's number no
    // longer tells its place in the registry.
    table->setSortingEnabled(true);
    // Long action names are cut to the limit after the automatic sizing, which would otherwise
    // override it.
    if (table->columnWidth(actionColumn) > widestActionColumn)
        table->setColumnWidth(actionColumn, widestActionColumn);
    table->verticalScrollBar()->setValue(scrolled);
    if (songSpecific)
        fitSongShortcutTableHeight(table);
}

// The song's keys are few or none: their table takes the height of its rows (one row's
// at least, a few at most), and the standard table the rest of the page.
void DialogPreferences::fitSongShortcutTableHeight(QTableWidget* table)
{
    constexpr int mostRowsShown = 5;
    const int rowHeight = table->verticalHeader()->defaultSectionSize();
    // No rows count as 1 and 12 rows as 5; beyond that the table scrolls.
    const int rows = std::clamp(table->rowCount(), 1, mostRowsShown);
    int height = 2 * table->frameWidth() + table->horizontalHeader()->sizeHint().height();
    // An empty table has no row to measure, so its single blank row takes the default height.
    for (int row = 0; row < rows; ++row)
        height += row < table->rowCount() ? table->rowHeight(row) : rowHeight;
    // A visible horizontal scroll bar takes its height from the rows, so it is added to keep the
    // last one uncovered.
    if (table->horizontalScrollBar()->isVisible())
        height += table->horizontalScrollBar()->sizeHint().height();
    table->setFixedHeight(height);
}

void DialogPreferences::addShortcutRow(QTableWidget* table, const ShortcutEntry& entry, bool songSpecific)
{
    const ShortcutLink link = linkOf(entry);
    const int row = table->rowCount();
    table->insertRow(row);
    table->setItem(row, idColumn, fixedCell(entry.id, Qt::AlignCenter));
    table->setItem(row, actionColumn, fixedCell(entry.name, Qt::AlignCenter));
    QTableWidgetItem* key = fixedCell(portable(entry.activeKey), Qt::AlignCenter);
    // The highlight marks a key that differs from the command's default.
    if (entry.activeKey != entry.defaultKey)
        key->setForeground(colorPalette.color(highlightedTextAndWidgetsColorId));
    table->setItem(row, keyColumn, key);

    auto* learn = new QPushButton(tr("Learn..."));
    // The flash style on Learn shows that the command already has a link.
    if (link.link)
        setFlashButtonStyle(learn);
    else
        clearStyleSheet(learn);
    // The connection carries no row number, because sorting can move the row; commandIdUnder works
    // out the command from the button's position when it is clicked.
    connect(learn, &QPushButton::clicked, this,
            songSpecific ? &DialogPreferences::midiLearnButtonClickSongSpecific
                         : &DialogPreferences::midiLearnButtonClickStandard);
    table->setCellWidget(row, learnColumn, learn);
    // Without a link the row ends here, and its Edit, Context and Interface cells stay empty.
    if (!link.link)
        return;
    auto* unlearn = new QPushButton(tr("Edit..."));
    setFlashButtonStyle(unlearn);
    connect(unlearn, &QPushButton::clicked, this,
            songSpecific ? &DialogPreferences::shortcutUnlearnButtonClickSongSpecific
                         : &DialogPreferences::shortcutUnlearnButtonClickStandard);
    table->setCellWidget(row, unlearnColumn, unlearn);
    table->setItem(row, contextColumn, fixedCell(link.context, Qt::AlignCenter));
    if (link.link->interfacePathId != 0)
        table->setItem(row, interfaceColumn, fixedCell(link.interface, Qt::AlignLeft | Qt::AlignVCenter));
}

// Both tables are filled even after a single change, since a key edit can change the song-specific
// flag and so move a command from one table to the other.
void DialogPreferences::refillShortcutTables()
{
    fillShortcutTable(false);
    fillShortcutTable(true);
}

// --- Keys ---

void DialogPreferences::on_shortcutTableWidget_cellClicked(int row, int column)
{
    handleShortcutCellClick(row, column, false);
}

void DialogPreferences::on_shortcutTableWidgetSongSpecific_cellClicked(int row, int column)
{
    handleShortcutCellClick(row, column, true);
}

// A key another command uses is named by the key dialog and taken from it only when the
// user agrees.
void DialogPreferences::handleShortcutCellClick(int row, int column, bool songSpecific)
{
    QTableWidget* table = songSpecific ? ui->shortcutTableWidgetSongSpecific : ui->shortcutTableWidget;
    const QTableWidgetItem* id = table->item(row, idColumn);
    // The command is looked up by the id shown in the row; filtering and sorting make the row
    // number useless as an index into the registry.
    ShortcutEntry* entry = id && mainWindow ? mainWindow->findShortcutById(id->data(Qt::DisplayRole).toInt()) : nullptr;
    if (!entry || column != keyColumn)
        return;
    if (entry->valueOnly) {
        showNonModalMessageBox(this, tr("MIDI shortcut"), tr("This shortcut is for MIDI events only (knob or slider)"));
        return;
    }
    // The entry is found again after the key dialog: a script link's entry goes with its
    // link when a song loads or the link is unlearnt meanwhile.
    const int32_t commandId = entry->id;
    // The lambda keeps the id and not the entry, which may be gone while the dialog is open;
    // without a main window it reports an empty owner.
    DialogCaptureUserKeySequence dialog(mainWindow, entry, [commandId](const QKeySequence& key) {
        return mainWindow ? mainWindow->keyOwner(key, commandId) : KeyOwner{};
    });
    if (runModal(dialog) != QDialog::Accepted)
        return;
    entry = mainWindow->findShortcutById(commandId);
    if (!entry) {
        const QString text = tr("The shortcut was deleted while its key was asked for; nothing was changed.");
        logMessage(text);
        showNonModalMessageBox(this, tr("Nothing changed"), text);
        refillShortcutTables();
        return;
    }
    // The tables are filled again from the registry, the new key with them (the row
    // clicked may hold another command by now).
    entry->songSpecific = dialog.isSongSpecific();
    mainWindow->giveKeyTo(*entry, QKeySequence(dialog.newKeyText(), QKeySequence::NativeText));
    refillShortcutTables();
}

// --- MIDI links ---

void DialogPreferences::midiLearnButtonClickStandard(bool checked)
{
    // sender() is set only while a signal is being delivered; called directly, the slot finds no
    // button and does nothing.
    if (auto* button = qobject_cast<QPushButton*>(sender()))
        midiLearnButtonClick(button, checked, false);
}

void DialogPreferences::midiLearnButtonClickSongSpecific(bool checked)
{
    if (auto* button = qobject_cast<QPushButton*>(sender()))
        midiLearnButtonClick(button, checked, true);
}

void DialogPreferences::shortcutUnlearnButtonClickStandard(bool checked)
{
    if (auto* button = qobject_cast<QPushButton*>(sender()))
        shortcutUnlearnButtonClick(button, checked, false);
}

void DialogPreferences::shortcutUnlearnButtonClickSongSpecific(bool checked)
{
    if (auto* button = qobject_cast<QPushButton*>(sender()))
        shortcutUnlearnButtonClick(button, checked, true);
}

// Finds the command of a button's row by where the button lies on screen, and returns -1 when no
// row or id cell is there. Callers treat a negative id as nothing to do.
int32_t DialogPreferences::commandIdUnder(QPushButton* button, bool songSpecific) const
{
    QTableWidget* table = songSpecific ? ui->shortcutTableWidgetSongSpecific : ui->shortcutTableWidget;
    // indexAt expects viewport coordinates, so the button's top left corner goes through global
    // coordinates into the viewport's.
    const QPoint corner = table->viewport()->mapFromGlobal(button->mapToGlobal(QPoint(0, 0)));
    const int row = table->indexAt(corner).row();
    const QTableWidgetItem* id = row >= 0 ? table->item(row, idColumn) : nullptr;
    return id ? id->data(Qt::DisplayRole).toInt() : -1;
}

// The learnt link joins the window's list under engineMutex (the MIDI thread walks it)
// with the general scope; the command's own song-specific flag stays as it is.
void DialogPreferences::midiLearnButtonClick(QPushButton* button, bool, bool songSpecific)
{
    const int32_t id = commandIdUnder(button, songSpecific);
    const ShortcutEntry* entry = id >= 0 && mainWindow ? mainWindow->findShortcutById(id) : nullptr;
    if (!entry)
        return;
    MidiAssignment& capture = mainWindow->midiLearnCapture;
    // The capture object is shared by both tables and the Edit button, so the flag is set anew
    // before each learning.
    capture.songSpecific = songSpecific;
    // The link refers to the command as id plus commandEventBase, the same sum the Edit button
    // uses. The tables are refilled only when learning reports success.
    if (learnMidiInto(mainWindow, capture, mainWindow->midiAssignments, entry->name.toUtf8(), id + commandEventBase,
                      MidiAssignment::generalScope, std::numeric_limits<uint32_t>::max()))
        refillShortcutTables();
}

void DialogPreferences::shortcutUnlearnButtonClick(QPushButton* button, bool, bool songSpecific)
{
    const int32_t id = commandIdUnder(button, songSpecific);
    MidiAssignment* link = nullptr;
    if (id < 0 || !mainWindow || !mainWindow->findScriptLinkForShortcut(id, 0, link, anyScope) || !link)
        return;
    // The scope comes from the link just found, so the editor opens on that link's own scope and
    // not on the wildcard used for the search.
    editLearnedIn(mainWindow, mainWindow->midiAssignments, id + commandEventBase, link->scope,
                  mainWindow->midiLearnCapture);
    refillShortcutTables();
}

void DialogPreferences::on_shortcutTableWidget_customContextMenuRequested(const QPoint&)
{
    QMenu menu(this);
    menu.addAction(tr("Copy selected items"));
    // The menu has a single action, so any non-null result means copy.
    if (runModalMenu(menu, QCursor::pos()))
        copyTableSelectionToClipboard(ui->shortcutTableWidget);
}

void DialogPreferences::on_shortcutTableWidgetSongSpecific_customContextMenuRequested(const QPoint&)
{
    QMenu menu(this);
    menu.addAction(tr("Copy selected items"));
    if (runModalMenu(menu, QCursor::pos()))
        copyTableSelectionToClipboard(ui->shortcutTableWidgetSongSpecific);
}

// --- The filter ---

// Return filters the list: the button box is off meanwhile, so Return does not press OK.
void DialogPreferences::on_lineEditFilterForShortcuts_returnPressed()
{
    ui->buttonBox->setEnabled(false);
    refillShortcutTables();
}

// Other edits wait for Return or "Update list".
void DialogPreferences::on_lineEditFilterForShortcuts_textChanged(const QString& text)
{
    // Clearing the field takes the same path as Return, so the full list is back at once and the
    // button box is switched off here too.
    if (text.isEmpty())
        on_lineEditFilterForShortcuts_returnPressed();
}

void DialogPreferences::on_pushButtonUpdateShortcutList_clicked()
{
    refillShortcutTables();
}

// --- Track banks ---

void DialogPreferences::on_pushButtonCreateShortcuts_clicked()
{
    if (!mainWindow)
        return;
    const int tracksPerBank = tracksPerBankField();
    // Zero means the field holds no usable number: the window's count is put back, the total
    // recomputed, and no shortcuts are created.
    if (tracksPerBank == 0) {
        ui->lineEditNbOfTracksPerBank->setText(QString::number(mainWindow->nbOfTrackInBank));
        updateTrackBankFields(false);
        return;
    }
    // The count is stored first because createTrackShortcuts takes no argument, and the refill
    // then writes the window's values back into the fields.
    mainWindow->nbOfTrackInBank = tracksPerBank;
    mainWindow->createTrackShortcuts();
    refillShortcutTables();
}

// With fromWindow the fields take the window's values; without it they keep what the user entered,
// except that an unusable track count is replaced. Either way the total is worked out afresh: 4
// banks of 8 tracks show 32.
void DialogPreferences::updateTrackBankFields(bool fromWindow)
{
    if (!mainWindow)
        return;
    if (fromWindow) {
        // Setting the text in code would otherwise emit the combo box's change signals as if the
        // user had chosen a value.
        const QSignalBlocker quiet(ui->comboBoxNbOfTrackBanks);
        ui->comboBoxNbOfTrackBanks->setCurrentText(QString::number(mainWindow->maxNbOfTrackBanks));
        ui->lineEditNbOfTracksPerBank->setText(QString::number(mainWindow->nbOfTrackInBank));
    } else if (tracksPerBankField() == 0) {
        ui->lineEditNbOfTracksPerBank->setText(QString::number(mainWindow->nbOfTrackInBank));
    }
    const int banks = ui->comboBoxNbOfTrackBanks->currentText().toInt();
    ui->labelNbTotalTracks->setText(QString::number(banks * tracksPerBankField()));
}

// Returns the typed count, or 0 when it is not a whole number from 1 to tracksPerBankLimit: " 8 "
// gives 8, while an empty field, "8x" and "0" give 0.
int DialogPreferences::tracksPerBankField() const
{
    bool read = false;
    const int tracksPerBank = ui->lineEditNbOfTracksPerBank->text().trimmed().toInt(&read);
    return read && tracksPerBank >= 1 && tracksPerBank <= tracksPerBankLimit ? tracksPerBank : 0;
}
