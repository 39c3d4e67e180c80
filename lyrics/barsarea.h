#pragma once

#include <QWidget>

class QTextEdit;

// The ruler left of the sheet's first column: beside each visible line the bar it starts
// at (only where the bar changes unless showAllBars), sized to its widest number. A double
// click beside a line moves the song to that line's bar. GUI thread.
class BarsArea : public QWidget {
    Q_OBJECT

public:
    explicit BarsArea(QWidget* parent = nullptr);

    void setTextEdit(QTextEdit* editor);

    QTextEdit* textEdit = nullptr;
    bool showAllBars = false;

public Q_SLOTS:
    void onTextChanged() { update(); }
    void onScrollChanged(int) { update(); }

protected:
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
};
