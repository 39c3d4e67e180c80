// The Font Sizes tab: the eight text sizes of the main window and which of them the
// bigger and smaller font buttons change. Edits go into the main window at once.
#include "preferences/dialogpreferences.h"

#include "mainwindow/windowtarno2.h"
#include "preferences/dialogpreferencesform.h"

#include <QTableWidget>

#include <array>

namespace {

// The two pointers to members name fields of WindowTarno2 without an object, so the list can be
// constant; fillFontSizeTable binds them to the window with ->*.
struct FontSizeRow {
    const char* label;
    float WindowTarno2::*size;
    bool WindowTarno2::*changeEnabled;
};

// The labels are only marked for translation here; addFontSizeRow translates them with tr. The
// array size goes with the list: entries left out would hold null pointers.
const std::array<FontSizeRow, 8> fontSizeRows{{
    {QT_TRANSLATE_NOOP("DialogPreferences", "Chain Info Font Size"), &WindowTarno2::chainInfoFontSize,
     &WindowTarno2::chainInfoFontSizeChangeEnabled},
    {QT_TRANSLATE_NOOP("DialogPreferences", "Chain Name Font Size"), &WindowTarno2::chainNameFontSize,
     &WindowTarno2::chainNameFontSizeChangeEnabled},
    {QT_TRANSLATE_NOOP("DialogPreferences", "Chain Position Font Size"), &WindowTarno2::chainPositionFontSize,
     &WindowTarno2::chainPositionFontSizeChangeEnabled},
    {QT_TRANSLATE_NOOP("DialogPreferences", "Loop Message Font Size"), &WindowTarno2::loopMessageFontSize,
     &WindowTarno2::loopMessageFontSizeChangeEnabled},
    {QT_TRANSLATE_NOOP("DialogPreferences", "Loop Name Font Size"), &WindowTarno2::loopNameFontSize,
     &WindowTarno2::loopNameFontSizeChangeEnabled},
    {QT_TRANSLATE_NOOP("DialogPreferences", "Marker Name Font Size"), &WindowTarno2::markerNameFontSize,
     &WindowTarno2::markerNameFontSizeChangeEnabled},
    {QT_TRANSLATE_NOOP("DialogPreferences", "Tree Widget Font Size"), &WindowTarno2::treeWidgetItemFontSize,
     &WindowTarno2::treeWidgetItemFontSizeChangeEnabled},
    {QT_TRANSLATE_NOOP("DialogPreferences", "Song File Name Font Size"), &WindowTarno2::songFilenameFontSize,
     &WindowTarno2::songFileNameFontSizeChangeEnabled},
}};

// A typed size must lie within these, both included.
constexpr double smallestTypedSize = 4.0;
constexpr double largestTypedSize = 36.0;

enum FontColumn { labelColumn, sizeColumn, buttonsColumn };

QVariant addressOf(void* value)
{
    return QVariant::fromValue(quintptr(value));
}

// Value must be the type whose address was stored, float in the size column and bool in the
// buttons column; nothing checks it.
template <typename Value>
Value* valueOf(const QTableWidgetItem* item)
{
    return reinterpret_cast<Value*>(item->data(Qt::UserRole).value<quintptr>());
}

} // namespace

// Rebuilds the table from the main window's fields. With ready false, an edit still reaches its
// field, but the window's views are not refreshed until the flag is set.
void DialogPreferences::fillFontSizeTable(bool ready)
{
    fontTableReady = ready;
    QTableWidget* table = ui->tableWidgetFontSize;
    // Setting a cell tells it changed: its whole-point text must not cut the fraction off
    // the size it shows.
    const QSignalBlocker quiet(table);
    table->setSortingEnabled(false);
    table->setRowCount(0);
    table->setColumnCount(3);
    table->setHorizontalHeaderLabels({tr("Text Items"), tr("Font Size"), tr("Font Size Buttons")});
    // addFontSizeRow increments before it inserts, so the eight rows get the numbers 0 to 7.
    int row = -1;
    if (mainWindow) {
        for (const FontSizeRow& entry : fontSizeRows)
            addFontSizeRow(row, entry.label, &(mainWindow->*entry.size), &(mainWindow->*entry.changeEnabled));
    }
    // The table is filled repeatedly but connected once; a second connection would run
    // onItemChanged twice for one edit.
    if (!fontTableConnected) {
        connect(table, &QTableWidget::itemChanged, this, &DialogPreferences::onItemChanged);
        fontTableConnected = true;
    }
    table->resizeColumnsToContents();
    table->resizeRowsToContents();
    table->setSortingEnabled(true);
}

// The cells keep the addresses of the window's fields, so the window must still exist whenever a
// cell is edited.
void DialogPreferences::addFontSizeRow(int& row, const char* label, float* size, bool* changeEnabled)
{
    QTableWidget* table = ui->tableWidgetFontSize;
    table->insertRow(++row);
    auto* name = new QTableWidgetItem(tr(label));
    name->setFlags(name->flags() & ~Qt::ItemIsEditable);
    name->setTextAlignment(Qt::AlignVCenter);
    // The cell shows and edits whole points.
    auto* sizeCell = new QTableWidgetItem(QString::number(*size));
    // Replaces the text with an int: 10.5 shows as 10, and the column sorts by number, 9 before
    // 10, where text would put 10 first.
    sizeCell->setData(Qt::DisplayRole, int(*size));
    sizeCell->setFlags(sizeCell->flags() | Qt::ItemIsEditable);
    sizeCell->setTextAlignment(Qt::AlignCenter);
    sizeCell->setData(Qt::UserRole, addressOf(size));
    auto* buttons = new QTableWidgetItem(tr("Adjustable with Font Size Buttons"));
    buttons->setTextAlignment(Qt::AlignCenter);
    buttons->setCheckState(*changeEnabled ? Qt::Checked : Qt::Unchecked);
    buttons->setData(Qt::UserRole, addressOf(changeEnabled));
    table->setItem(row, labelColumn, name);
    table->setItem(row, sizeColumn, sizeCell);
    table->setItem(row, buttonsColumn, buttons);
}

// Runs for changes made by code as well, unless the table's signals are blocked. Name cells carry
// no address and leave at the first test. A tick writes only its flag, while a size edit goes on
// to refresh the window's views.
void DialogPreferences::onItemChanged(QTableWidgetItem* item)
{
    if (!item->data(Qt::UserRole).isValid())
        return;
    if (item->column() == buttonsColumn) {
        *valueOf<bool>(item) = item->checkState() == Qt::Checked;
        return;
    }
    if (item->column() != sizeColumn)
        return;
    float* size = valueOf<float>(item);
    bool read = false;
    const double typed = item->text().trimmed().toDouble(&read);
    if (read && typed >= smallestTypedSize && typed <= largestTypedSize)
        *size = float(typed);
    else
        item->setText(QString::number(*size, 'g', 6)); // comes back here and is taken
    // Comes after the size is stored, so that the refreshed views can use it.
    if (mainWindow && fontTableReady) {
        mainWindow->refreshLooperView();
        mainWindow->refillBrowsers();
        mainWindow->updateSongStructureView(true);
    }
}

// After a change made elsewhere the table shows the window's values again.
void DialogPreferences::refillFontSizeTable()
{
    fillFontSizeTable(false);
    fontTableReady = true;
}

// Forwards to the slot of the window's own button, so that both buttons act alike.
void DialogPreferences::on_pushButtonDecreaseFont_clicked()
{
    if (mainWindow)
        mainWindow->on_pushButtonSmallerFont_clicked();
}

void DialogPreferences::on_pushButtonIncreaseFont_clicked()
{
    if (mainWindow)
        mainWindow->on_pushButtonBiggerFont_clicked();
}

// The call changes flags in the window, not check marks in the table, so a refill has to follow.
// Without a window the table ends up empty.
void DialogPreferences::on_pushButtonEnableAllFontSizeChange_clicked()
{
    if (mainWindow)
        mainWindow->enableAllFontSizeChanges();
    refillFontSizeTable();
}

void DialogPreferences::on_pushButtonDisableAllFontSizeChange_clicked()
{
    if (mainWindow)
        mainWindow->disableAllFontSizeChanges();
    refillFontSizeTable();
}

void DialogPreferences::on_pushButtonInverseAllFontSizeChangeChoices_clicked()
{
    if (mainWindow)
        mainWindow->invertAllFontSizeChanges();
    refillFontSizeTable();
}

// The table is filled again once the window's handler returns, so that fields it has changed are
// shown.
void DialogPreferences::on_tableWidgetFontSize_customContextMenuRequested(const QPoint& pos)
{
    if (!mainWindow)
        return;
    mainWindow->on_pushButtonSmallerFont_customContextMenuRequested(pos);
    refillFontSizeTable();
}
