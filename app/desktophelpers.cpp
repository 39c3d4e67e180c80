/*
 * A set of independent helpers that share no state: table text for the clipboard, bulk changes to
 * widgets, a display order menu, file manager and drag support, and a text colour choice. The menu
 * and the drag hold the caller until the user is done, while the file manager reports back through
 * a callback.
 */
#include "app/desktophelpers.h"

#include "app/filehelpers.h"
#include "app/modalloops.h"
#include "dialogs/mycheckbox.h"
#include "platform/desktopservices.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QCursor>
#include <QDesktopServices>
#include <QDrag>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QLayout>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QTableWidget>
#include <QUrl>

namespace {

constexpr int dragIconSize = 48;
constexpr int lightBackgroundDistance = 66000; // squared distance from white

QString checkMark(bool checked)
{
    return checked ? QStringLiteral("X;") : QStringLiteral(";");
}

// A widget placed in the cell wins over the item's own text. An unchecked box named Bass gives
// ";Bass". The item must not be null, which the caller checks.
QString cellText(const QTableWidget* table, const QTableWidgetItem* item, int row, int column)
{
    QWidget* widget = table->cellWidget(row, column);
    if (const auto* button = qobject_cast<QPushButton*>(widget))
        return button->text();
    if (const auto* combo = qobject_cast<QComboBox*>(widget))
        return combo->currentText();
    if (const auto* box = qobject_cast<MyCheckBox*>(widget))
        return checkMark(box->isChecked()) + box->text();
    const QString mark = item->data(Qt::UserRole).toBool() ? checkMark(item->checkState() == Qt::Checked) : QString();
    return mark + item->text();
}

void openFolder(const QString& folder)
{
    QDesktopServices::openUrl(QUrl::fromLocalFile(folder));
}

} // namespace

void copyTableSelectionToClipboard(QTableWidget* table)
{
    QString text;
    for (int row = 0; row < table->rowCount(); ++row) {
        bool copied = false;
        for (int column = 0; column < table->columnCount(); ++column) {
            // Selection is read from the item, so a cell that holds only a widget and no item is
            // passed over.
            const QTableWidgetItem* item = table->item(row, column);
            if (!item || !item->isSelected())
                continue;
            text += cellText(table, item, row, column) + QStringLiteral("; ");
            copied = true;
        }
        if (copied)
            text += QLatin1Char('\n');
    }
    // Two selected cells a and b in one row give "a; b; " and a line end. With nothing selected
    // the clipboard receives an empty text.
    QApplication::clipboard()->setText(text);
}

void setLayoutWidgetsVisible(QLayout* layout, bool visible)
{
    if (!layout)
        return;
    // Spacers are neither widget nor layout and are skipped.
    for (int i = 0; i < layout->count(); ++i) {
        QLayoutItem* item = layout->itemAt(i);
        if (QWidget* widget = item->widget())
            widget->setVisible(visible);
        else if (QLayout* inner = item->layout())
            setLayoutWidgetsVisible(inner, visible);
    }
}

void installEventFilterOnChildWidgets(QObject* object)
{
    // Covers the widgets that exist now; ones added later need another call. Repeating the call is
    // harmless, since Qt keeps a filter object only once per widget.
    for (QWidget* widget : object->findChildren<QWidget*>())
        widget->installEventFilter(object);
}

bool askDisplayOrder(bool& alphabetical)
{
    QMenu menu;
    QAction* physical = menu.addAction(QStringLiteral("Display in physical order"));
    QAction* alphabetic = menu.addAction(QStringLiteral("Display in alphabetical order"));
    QAction* current = alphabetical ? alphabetic : physical;
    current->setEnabled(false);
    const QAction* chosen = runModalMenu(menu, QCursor::pos());
    if (!chosen || chosen == current)
        return false;
    alphabetical = !alphabetical;
    return true;
}

void showFileInExplorer(const QString& path)
{
    if (path.isEmpty()) {
        qWarning("Error: Audio filename is empty.");
        return;
    }
    const QFileInfo file(inDataFolder(path));
    // Derived from the path alone, so it is available for a missing file too.
    const QString folder = file.absolutePath();
    if (!file.exists()) {
        qWarning("File not found (path may be incorrect): %s", qUtf8Printable(path));
        openFolder(folder);
        return;
    }
    // The folder is captured by value, so the callback does not depend on this function's locals.
    showItemInFileManager(file.absoluteFilePath(), qApp, [folder](bool shown, const QString& error) {
        if (shown)
            return;
        qWarning("The file manager could not show the file: %s", qUtf8Printable(error));
        openFolder(folder);
    });
}

bool startFileDrag(QObject* source, const QString& path)
{
    if (path.isEmpty())
        return false;
    auto* drag = new QDrag(source);
    auto* data = new QMimeData;
    data->setUrls({QUrl::fromLocalFile(path)});
    // The drag takes ownership of the data, and Qt deletes the drag object itself when it is over.
    drag->setMimeData(data);
    drag->setPixmap(QFileIconProvider().icon(QFileInfo(path)).pixmap(dragIconSize, dragIconSize));
    drag->setHotSpot(QPoint(dragIconSize / 2, dragIconSize / 2));
    // Blocks until the drop or a cancel. The resulting action is ignored, so a cancelled drag also
    // returns true.
    drag->exec(Qt::CopyAction | Qt::MoveAction);
    return true;
}

// Compares squared distances, which needs no root. Grey 107 gives 3 * 148 * 148 = 65712, below the
// limit, hence dark text; grey 106 gives 66603, hence white. Yellow (255, 255, 0) gives 65025 and
// gets dark text.
QColor contrastingTextColor(const QColor& background)
{
    const int red = 255 - background.red();
    const int green = 255 - background.green();
    const int blue = 255 - background.blue();
    return red * red + green * green + blue * blue < lightBackgroundDistance ? QColor(25, 25, 25) : QColor(Qt::white);
}
