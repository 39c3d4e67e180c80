#pragma once

#include <QStyledItemDelegate>

#include <functional>

class AutomationCurve;

// The cell editor of the automation curve editor's points table: a dB-capable spin box
// that edits a point's bar position (column 0) or its plain value (other columns) and
// stores the point's 0..1 coordinate in the cell's user data.
class AutomationPointDelegate : public QStyledItemDelegate {
    Q_OBJECT

public:
    explicit AutomationPointDelegate(QObject* parent = nullptr);

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;

    // Finds the curve whose points the table shows, at each use: the curve and its loop
    // may go while a cell is being edited. Without it, or when it finds none, the cells
    // edit plain numbers.
    std::function<const AutomationCurve*()> findCurve;
};

// Draws tree items in the configured tree-item font size.
class GlobalFontDelegate : public QStyledItemDelegate {
    Q_OBJECT

public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    QStyleOptionViewItem sizedOption(const QStyleOptionViewItem& option, const QModelIndex& index) const;
};
