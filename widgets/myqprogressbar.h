#pragma once

#include <QPixmap>
#include <QProgressBar>

// A progress bar drawn as a level meter: a fixed gradient from green at the low end
// through yellow and orange to red at the high end, revealed only up to the value. The
// colours sit at fixed heights whatever the value, so a low level shows only green. The
// gradient is rendered once per size; each paint copies a band of it, since every visible
// mixer strip repaints two of these on each meter tick. GUI thread.
class MyQProgressBar : public QProgressBar {
    Q_OBJECT

public:
    explicit MyQProgressBar(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    // Renders the gradient at the bar's size into gradientPixmap; nothing for an empty bar.
    void rebuildGradient();

    QPixmap gradientPixmap; // null until first built
};
