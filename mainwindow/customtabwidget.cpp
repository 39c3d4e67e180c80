#include "mainwindow/customtabwidget.h"

#include <QPainter>
#include <QTabBar>

CustomTabWidget::CustomTabWidget(QWidget* parent)
    : QTabWidget(parent)
{
    setContextMenuPolicy(Qt::CustomContextMenu);
}

CustomTabWidget::~CustomTabWidget() = default;

// The baseline sits a quarter of the tab height below the middle of the first tab, and
// the text is centred on the whole window rather than on this widget.
void CustomTabWidget::paintEvent(QPaintEvent* event)
{
    QTabWidget::paintEvent(event);
    if (title.isEmpty() || count() == 0)
        return;
    QPainter painter(this);
    QFont font = painter.font();
    font.setWeight(QFont::Bold);
    font.setPointSizeF(titlePointSize);
    painter.setFont(font);
    painter.setPen(palette().color(QPalette::WindowText));
    const QRect firstTab = tabBar()->tabRect(0);
    const int baseline = tabBar()->mapTo(this, firstTab.center()).y() + firstTab.height() / 4;
    const QWidget* top = window();
    const int advance = painter.fontMetrics().horizontalAdvance(title);
    const int x = (top->width() - advance) / 2 + top->mapToGlobal(QPoint()).x() - mapToGlobal(QPoint()).x();
    painter.drawText(QPoint(x, baseline), title);
}
