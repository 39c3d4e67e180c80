#include "mainwindow/customtabwidget.h"

#include <QPainter>
#include <QTabBar>

namespace {

constexpr int captionGap = 20; // pixels between the last tab and the caption

} // namespace

CustomTabWidget::CustomTabWidget(QWidget* parent)
    : QTabWidget(parent)
{
    setContextMenuPolicy(Qt::CustomContextMenu);
}

CustomTabWidget::~CustomTabWidget() = default;

void CustomTabWidget::paintEvent(QPaintEvent* event)
{
    QTabWidget::paintEvent(event);
    if (title.isEmpty())
        return;
    QPainter painter(this);
    QFont font = painter.font();
    font.setBold(true);
    painter.setFont(font);
    const QRect bar = tabBar()->geometry();
    const QRect caption(bar.right() + captionGap, bar.top(), width() - bar.right() - captionGap, bar.height());
    painter.drawText(caption, Qt::AlignLeft | Qt::AlignVCenter, title);
}
