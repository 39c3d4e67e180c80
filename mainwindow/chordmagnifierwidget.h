#pragma once

#include <QWidget>
#include <QString>

// The song structure panel's chord magnifier: one text, white on black, centred, large
// enough to read from a distance. GUI thread.
class ChordMagnifierWidget : public QWidget {
    Q_OBJECT

public:
    using QWidget::QWidget;

    void setText(const QString& text);
    QString text() const { return shownText; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QString shownText;
};
