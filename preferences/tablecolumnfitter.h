#pragma once

#include <QObject>

class QTableWidget;

// Keeps every column of a table inside its viewport: a header wraps at its blanks, so a
// column needs only its widest header word or its widest cell; when even that is too
// wide, the columns holding plain text (no widget in any cell) give up width to the
// others, down to their widest header word, and their texts are elided. Refitted when
// the table is resized and when fit() is called after a refill. Owned by the table. GUI
// thread.
class TableColumnFitter : public QObject {
    Q_OBJECT

public:
    explicit TableColumnFitter(QTableWidget* table);

    void fit();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QTableWidget* table;
};

// Fits the table's columns as above, giving the table its fitter at the first call.
void fitTableColumns(QTableWidget* table);
