/*
 * Computes two widths for each column, the least its header can wrap to and the one its contents
 * want, then takes the excess over the viewport's width away from the plain text columns. The
 * fitter watches the viewport and runs fit() at every resize; fitTableColumns finds or makes the
 * table's one fitter and runs the same pass after the contents have changed.
 */
#include "preferences/tablecolumnfitter.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QEvent>
#include <QFontMetrics>
#include <QHeaderView>
#include <QTableWidget>

#include <algorithm>
#include <numeric>
#include <vector>

namespace {

// The room a header section takes besides its text (margins, the sort indicator).
constexpr int headerPadding = 14;

// Splits at blanks alone, so "Left-Right" counts as one word. An empty text gives 0.
int widestWord(const QFontMetrics& metrics, const QString& text)
{
    int widest = 0;
    for (const QString& word : text.split(QLatin1Char(' '), Qt::SkipEmptyParts))
        widest = std::max(widest, metrics.horizontalAdvance(word));
    return widest;
}

// The widest cell of the column: its text with the cell's margins (and check box), or
// its widget's own width.
int widestCell(const QTableWidget& table, int column)
{
    constexpr int cellPadding = 10;
    constexpr int checkBoxRoom = 24;
    int widest = 0;
    for (int row = 0; row < table.rowCount(); ++row) {
        if (const QWidget* widget = table.cellWidget(row, column)) {
            // A button needs its text, not the width a style gives buttons in a row.
            const auto* button = qobject_cast<const QAbstractButton*>(widget);
            // Widgets other than buttons report their minimum size hint. That width is -1 for a
            // widget without a hint, which the maximum with 0 below absorbs.
            const int needed = button ? QFontMetrics(button->font()).horizontalAdvance(button->text()) + cellPadding
                                            + (qobject_cast<const QCheckBox*>(button) ? checkBoxRoom : 0)
                                      : widget->minimumSizeHint().width();
            widest = std::max(widest, needed);
        } else if (const QTableWidgetItem* item = table.item(row, column)) {
            const bool checkable = item->flags() & Qt::ItemIsUserCheckable;
            widest = std::max(widest, QFontMetrics(item->font()).horizontalAdvance(item->text()) + cellPadding
                                          + (checkable ? checkBoxRoom : 0));
        }
    }
    return widest;
}

// A single widget anywhere in the column exempts it from shrinking, since a widget would be cut
// off where a text is elided.
bool holdsWidgets(const QTableWidget& table, int column)
{
    for (int row = 0; row < table.rowCount(); ++row) {
        if (table.cellWidget(row, column))
            return true;
    }
    return false;
}

} // namespace

TableColumnFitter::TableColumnFitter(QTableWidget* table)
    : QObject(table)
    , table(table)
{
    QHeaderView* header = table->horizontalHeader();
    // Word wrap is a text flag and not an alignment flag, so the combination has to go through an
    // integer.
    header->setDefaultAlignment(Qt::Alignment::fromInt(Qt::AlignCenter | Qt::TextWordWrap));
    header->setSectionResizeMode(QHeaderView::Interactive);
    table->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The viewport is watched and not the table, because its width is what fit() measures; it also
    // changes when the vertical scroll bar comes or goes.
    table->viewport()->installEventFilter(this);
}

void TableColumnFitter::fit()
{
    const int columns = table->columnCount();
    if (columns == 0)
        return;
    QHeaderView* header = table->horizontalHeader();
    const QFontMetrics metrics(header->font());
    std::vector<int> least(size_t(columns), 0);
    std::vector<int> wanted(size_t(columns), 0);
    for (int column = 0; column < columns; ++column) {
        const QTableWidgetItem* item = table->horizontalHeaderItem(column);
        const QString text = item ? item->text() : QString();
        least[size_t(column)] = widestWord(metrics, text) + headerPadding;
        wanted[size_t(column)] = std::max(least[size_t(column)], widestCell(*table, column));
    }
    const int room = table->viewport()->width();
    int excess = std::accumulate(wanted.begin(), wanted.end(), 0) - room;
    // The plain text columns give up width, the widest first, never below their header.
    while (excess > 0) {
        int widest = -1;
        for (int column = 0; column < columns; ++column) {
            const size_t c = size_t(column);
            if (wanted[c] > least[c] && !holdsWidgets(*table, column)
                && (widest < 0 || wanted[c] > wanted[size_t(widest)]))
                widest = column;
        }
        if (widest < 0)
            break;
        const size_t c = size_t(widest);
        // Half the excess at a time spreads the loss over columns of similar width. With widths
        // 300 and 250, a least width of 50 and an excess of 100, the first column gives 50, then
        // 25, and the second gives 12, 6, 3, 2, 1 and 1: both end at 225. At least one pixel goes
        // in each round, so the loop ends.
        const int given = std::min({excess, wanted[c] - least[c], std::max(1, excess / 2)});
        wanted[c] -= given;
        excess -= given;
    }
    bool wraps = false;
    for (int column = 0; column < columns; ++column) {
        header->resizeSection(column, wanted[size_t(column)]);
        const QTableWidgetItem* item = table->horizontalHeaderItem(column);
        wraps = wraps || (item && metrics.horizontalAdvance(item->text()) + headerPadding > wanted[size_t(column)]);
    }
    // Room for two header lines as soon as one header wraps: a line spacing of 16 gives 40. The 0
    // takes an earlier minimum back once the headers fit on one line.
    header->setMinimumHeight(wraps ? 2 * metrics.lineSpacing() + 8 : 0);
}

bool TableColumnFitter::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Resize)
        fit();
    return QObject::eventFilter(watched, event);
}

void fitTableColumns(QTableWidget* table)
{
    // The constructor makes the table the fitter's parent, so a later call finds it here and no
    // second event filter is installed.
    auto* fitter = table->findChild<TableColumnFitter*>(QString(), Qt::FindDirectChildrenOnly);
    if (!fitter)
        fitter = new TableColumnFitter(table);
    fitter->fit();
}
