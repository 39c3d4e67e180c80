// The Colors tab: the editable colours of the palette with their swatches, restoring one
// or all to their defaults, the filter, and palette files. Every change goes into the
// palette and the main window at once.
#include "preferences/dialogpreferences.h"

#include "app/custommessagebox.h"
#include "app/modalloops.h"
#include "app/windowstacking.h"
#include "mainwindow/windowtarno2.h"
#include "preferences/colorpalette.h"
#include "preferences/dialogpreferencesform.h"

#include <QColorDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>

namespace {

enum ColorColumn { nameColumn, codeColumn, swatchColumn, restoreColumn, commentColumn };

// Names the dynamic property that ties a row's buttons to their colour. The row number would not
// do, because filtering and sorting change it.
const char* const nameProperty = "myName";

QTableWidgetItem* readOnlyCell(const QString& text, Qt::Alignment alignment)
{
    auto* cell = new QTableWidgetItem(text);
    cell->setFlags(cell->flags() & ~Qt::ItemIsEditable);
    cell->setTextAlignment(alignment);
    return cell;
}

// Alpha counts as well, while QColor::name() gives only #rrggbb. A colour that differs from its
// default in alpha alone is therefore marked as changed although its code looks the same.
bool differsFromDefault(const ColorInfo& info)
{
    return info.color.rgba() != info.defaultColor.rgba(); // compared as RGBA: a chosen colour may be held in another colour model
}

} // namespace

// Rebuilds the table from the palette, keeping the entries whose name, code or comment contains
// the filter text in either case. With "80" typed, #ff8000 stays in the list through its code.
void DialogPreferences::fillColorTable()
{
    const QString filter = ui->lineEditFilterForColors->text().toLower();
    QTableWidget* table = ui->colorTableWidget;
    // With sorting on, a row could move as soon as one of its cells is set, and the next cells
    // from addColorRow would land in another row.
    table->setSortingEnabled(false);
    table->setRowCount(0);
    table->setColumnCount(5);
    table->setHorizontalHeaderLabels({tr("Used for"), tr("Color Code"), tr("Color"), tr("Restore"), tr("Comments")});
    for (const ColorInfo* info : colorPalette.entries()) {
        const bool shown = filter.isEmpty() || info->name.contains(filter, Qt::CaseInsensitive)
                           || info->color.name().contains(filter, Qt::CaseInsensitive)
                           || info->comment.contains(filter, Qt::CaseInsensitive);
        if (!shown)
            continue;
        // Entries the filter drops take no row, so the next row number comes from the table and
        // not from the position in the palette.
        const int row = table->rowCount();
        table->insertRow(row);
        addColorRow(row, *info);
    }
    table->resizeColumnsToContents();
    table->resizeRowsToContents();
    table->setSortingEnabled(true);
}

void DialogPreferences::addColorRow(int row, const ColorInfo& info)
{
    QTableWidget* table = ui->colorTableWidget;
    table->setItem(row, nameColumn, readOnlyCell(info.name, Qt::AlignVCenter));
    QTableWidgetItem* code = readOnlyCell(info.color.name(), Qt::AlignCenter);
    if (differsFromDefault(info))
        code->setForeground(colorPalette.color(highlightedTextAndWidgetsColorId));
    table->setItem(row, codeColumn, code);
    // The blanks give the swatch its width; its colour comes from the style sheet.
    auto* swatch = new QPushButton(QString(23, QLatin1Char(' ')));
    swatch->setFlat(true);
    swatch->setStyleSheet(QStringLiteral("background-color: %1; border: none;").arg(info.color.name()));
    swatch->setProperty(nameProperty, info.name);
    connect(swatch, &QPushButton::clicked, this, &DialogPreferences::colorChangeButtonClick);
    table->setCellWidget(row, swatchColumn, swatch);
    // A colour at its default gets no button and the cell stays empty, so the refill after a
    // restore also takes the button away.
    if (differsFromDefault(info)) {
        auto* restore = new QPushButton(tr("Restore Color"));
        restore->setProperty(nameProperty, info.name);
        connect(restore, &QPushButton::clicked, this, &DialogPreferences::colorRestoreButtonClick);
        table->setCellWidget(row, restoreColumn, restore);
    }
    table->setItem(row, commentColumn, readOnlyCell(info.comment, Qt::AlignVCenter));
}

// Works only while a slot runs in answer to a button's signal, because sender() is null otherwise.
// Gives null when the sender is no push button, has no name property or names no palette entry.
// The result points to the palette's own entry, so writing through it changes the colour.
ColorInfo* DialogPreferences::colorOfSender()
{
    const auto* button = qobject_cast<const QPushButton*>(sender());
    if (!button)
        return nullptr;
    const QVariant name = button->property(nameProperty);
    if (!name.isValid())
        return nullptr;
    for (ColorInfo* info : colorPalette.entries()) {
        if (info->name == name.toString())
            return info;
    }
    return nullptr;
}

// Callers change the palette first, then call this to bring the table and the main window into
// line with it.
void DialogPreferences::showPaletteChange()
{
    fillColorTable();
    if (mainWindow)
        mainWindow->updateColorsFromPalette();
}

void DialogPreferences::colorChangeButtonClick(bool)
{
    const ColorInfo* info = colorOfSender();
    if (!info)
        return;
    // Kept as a copy so that nothing after the modal dialog relies on the entry pointer.
    const QString name = info->name;
    suspendAlwaysOnTop();
    QColorDialog chooser(info->color);
    const bool accepted = runModal(chooser) == QDialog::Accepted;
    // Comes before the answer is checked, so that cancelling ends the suspension too.
    restoreAlwaysOnTop();
    if (!accepted)
        return;
    colorPalette.setColor(-1, name, chooser.selectedColor());
    showPaletteChange();
}

void DialogPreferences::colorRestoreButtonClick(bool)
{
    ColorInfo* info = colorOfSender();
    if (!info)
        return;
    info->color = info->defaultColor;
    showPaletteChange();
}

// Return filters the list: the button box is off meanwhile, so Return does not press OK.
void DialogPreferences::on_lineEditFilterForColors_returnPressed()
{
    ui->buttonBox->setEnabled(false);
    fillColorTable();
}

// While text is typed the list waits for Return; only emptying the field refills it at once, by
// the same path as Return.
void DialogPreferences::on_lineEditFilterForColors_textChanged(const QString& text)
{
    if (text.isEmpty())
        on_lineEditFilterForColors_returnPressed();
}

void DialogPreferences::on_pushButtonUpdateColorsList_clicked()
{
    fillColorTable();
}

void DialogPreferences::on_pushButtonRestoreDefaultColors_clicked()
{
    CustomMessageBox question(
        tr("Message"), tr("Are you sure you want to reset all colors to default? This can not be undone!"), this);
    question.setIcon(QMessageBox::Question);
    question.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
    question.setWindowFlag(Qt::WindowStaysOnTopHint);
    if (runModal(question) != QMessageBox::Yes)
        return;
    colorPalette.restoreDefaults();
    showPaletteChange();
}

void DialogPreferences::on_pushButtonSaveColors_clicked()
{
    selectPaletteFile(true);
}

void DialogPreferences::on_pushButtonLoadColors_clicked()
{
    selectPaletteFile(false);
}

void DialogPreferences::selectPaletteFile(bool saving)
{
    if (!mainWindow)
        return;
    const QString folder = QDir(mainWindow->dataFolder).filePath(QStringLiteral("ColorPalettes"));
    // Made before the file dialog opens, so that it has a folder to start in on first use; an
    // existing folder is left as it is.
    QDir().mkpath(folder);
    suspendAlwaysOnTop();
    const QString filter = tr("Palette Files (*.xml)");
    const QString path = saving ? QFileDialog::getSaveFileName(this, tr("Save color palette"), folder, filter)
                                : QFileDialog::getOpenFileName(this, tr("Open color palette"), folder, filter);
    restoreAlwaysOnTop();
    if (path.isEmpty())
        return;
    // Saving changes no colour, so it leaves without a refresh.
    if (saving) {
        colorPalette.write(path);
        return;
    }
    colorPalette.read(path);
    showPaletteChange();
}

// The last saved palette again, in the palette and in the main window.
void DialogPreferences::revertColors()
{
    // The defaults go in first so that no unsaved edit is still there when the file is read.
    // Without a main window there is no folder to read from, and the defaults stay.
    colorPalette.restoreDefaults();
    if (mainWindow)
        colorPalette.read(QDir(mainWindow->confFolder).filePath(QStringLiteral("MyColorPalette.xml")));
    showPaletteChange();
}
