#pragma once

#include <QTableWidgetItem>

// A table cell that sorts by an integer key given with its text, so that a column of
// numbers sorts as numbers ("10" after "9").
class CustomTableWidgetItem : public QTableWidgetItem {
public:
    CustomTableWidgetItem(const QString& text, int sortKey);
    ~CustomTableWidgetItem() override;

    QTableWidgetItem* clone() const override;
    // By the keys when the other cell is one of these; otherwise as any cell.
    bool operator<(const QTableWidgetItem& other) const override;

    int sortKey;
};
