/*
 * Moves an automation point between its table cell and a spin box. The view calls createEditor for
 * a box with the curve's limits, setEditorData to turn the stored 0..1 coordinate into bars or a
 * plain value, and setModelData to turn the edited number back and store both forms. Each step
 * asks findCurve again and has its own way on without a curve. The font delegate is independent of
 * this and adjusts one style option for both drawing and measuring.
 */
#include "dialogs/automationpointdelegate.h"

#include "app/mydbspinbox.h"
#include "mainwindow/windowtarno2.h"
#include "model/automationcurve.h"
#include "model/automationloop.h"

#include <QAbstractItemView>
#include <QTableView>
#include <QTreeView>

#include <algorithm>

AutomationPointDelegate::AutomationPointDelegate(QObject* parent)
    : QStyledItemDelegate(parent)
{
}

// The rows stay where they are while a cell is edited: the editor's validation sorts them
// again afterwards.
QWidget* AutomationPointDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem&,
                                               const QModelIndex& index) const
{
    // A view normally makes its viewport the editor's parent, so the table or tree itself is found
    // by climbing, and the nearest one is taken.
    for (QWidget* ancestor = parent; ancestor; ancestor = ancestor->parentWidget()) {
        if (auto* table = qobject_cast<QTableView*>(ancestor)) {
            table->setSortingEnabled(false);
            break;
        }
        if (auto* tree = qobject_cast<QTreeView*>(ancestor)) {
            tree->setSortingEnabled(false);
            break;
        }
    }
    auto* editor = new MyDbSpinBox(parent);
    editor->setDecimals(5);
    const AutomationCurve* curve = findCurve ? findCurve() : nullptr;
    if (!curve)
        return editor;
    if (index.column() == 0) {
        const AutomationLoop* loop = curve->owner;
        if (loop)
            editor->setRange(loop->loopStart, loop->loopEnd);
        editor->setSuffix(QStringLiteral(" Bars"));
    } else {
        // A curve may run downwards, and setRange needs the smaller number first: plain values of
        // 6 at 0 and -60 at 1 give the range -60 to 6.
        const double bottom = curve->toPlainValue(0.0);
        const double top = curve->toPlainValue(1.0);
        editor->setRange(std::min(bottom, top), std::max(bottom, top));
    }
    return editor;
}

void AutomationPointDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const
{
    auto* box = static_cast<MyDbSpinBox*>(editor);
    const AutomationCurve* curve = findCurve ? findCurve() : nullptr;
    if (!curve) {
        box->setValue(0.0);
        return;
    }
    const double stored = index.data(Qt::UserRole).toDouble();
    box->setValue(index.column() == 0 ? curve->toBarPosition(stored) : curve->toPlainValue(stored));
}

// The shown number and the stored coordinate change together, and one change signal
// tells the dialog.
void AutomationPointDelegate::setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const
{
    auto* box = static_cast<MyDbSpinBox*>(editor);
    // Text still being typed is evaluated first, so that value matches what the box shows.
    box->interpretText();
    const double value = box->value();
    const bool blocked = model->blockSignals(true);
    model->setData(index, value, Qt::EditRole);
    model->setData(index, value, Qt::DisplayRole);
    // Without a curve the number cannot be converted, and the old coordinate stays in the user
    // data.
    if (const AutomationCurve* curve = findCurve ? findCurve() : nullptr)
        model->setData(index, index.column() == 0 ? curve->toRelativePosition(value) : curve->toNormalizedValue(value),
                       Qt::UserRole);
    model->blockSignals(blocked);
    Q_EMIT model->dataChanged(index, index);
}

QStyleOptionViewItem GlobalFontDelegate::sizedOption(const QStyleOptionViewItem& option,
                                                     const QModelIndex& index) const
{
    QStyleOptionViewItem sized(option);
    initStyleOption(&sized, index);
    // The size is cut to whole points and kept at 1 or more, as Qt rejects zero: 11.8 becomes 11
    // and 0.4 becomes 1.
    if (mainWindow)
        sized.font.setPointSize(std::max(1, int(mainWindow->treeWidgetItemFontSize)));
    return sized;
}

void GlobalFontDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    QStyledItemDelegate::paint(painter, sizedOption(option, index), index);
}

QSize GlobalFontDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    return QStyledItemDelegate::sizeHint(sizedOption(option, index), index);
}
