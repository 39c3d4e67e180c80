/*
 * Relays what happens over the mixer-side plug-in list to the chain strip, which does the actual
 * work: context menus, browser drops and the pointer entering or leaving. A drop is first turned
 * into an insertion index by counting the slots above the pointer. Styling goes the other way,
 * reading the strip's chain for the frame and having its slots reread their plug-ins.
 */
#include "widgets/fxconsole.h"

#include "ui_fxconsole.h"

#include "engine/fxchain.h"
#include "widgets/chainwidget.h"
#include "widgets/pluginwidget.h"

#include <QCursor>
#include <QDragEnterEvent>
#include <QMimeData>

namespace {

const QColor selectedFrameColor(222, 222, 222);
constexpr int pluginAreaWidth = 243;

} // namespace

FxConsole::FxConsole(ChainWidget* chainWidget, QWidget* parent)
    : QWidget(parent)
    , ui(std::make_unique<Ui::FxConsole>())
    , chainWidget(chainWidget)
{
    ui->setupUi(this);
    ui->pluginArea->resize(pluginAreaWidth, ui->pluginArea->height());
    setAcceptDrops(true);
}

FxConsole::~FxConsole() = default;

QWidget* FxConsole::pluginArea() const
{
    return ui->pluginArea;
}

int FxConsole::pluginIndexAt(int y) const
{
    // Subtracting the area's own y turns a panel height into one inside the area: with the area
    // scrolled to y = -60, a height of 20 becomes 80.
    return countPluginSlotsAbove(ui->pluginArea, y - ui->pluginArea->y());
}

int FxConsole::pluginIndexAtCursor() const
{
    return pluginIndexAt(mapFromGlobal(QCursor::pos()).y());
}

void FxConsole::updateStyle()
{
    if (!chainWidget || !chainWidget->chain)
        return;
    const FxChain& chain = *chainWidget->chain;
    // chainColor is kept without the leading '#', so it is put in front before QColor parses it.
    const QColor frame = chain.selected ? selectedFrameColor : QColor(QLatin1Char('#') + chain.chainColor);
    setStyleSheet(QStringLiteral("QGroupBox{background-color: transparent; border: 2px solid %1; border-radius: 5px; "
                                 "margin-top: 0ex;}")
                      .arg(frame.name()));
    // Slots of both views are refreshed, so one call keeps the twins in step.
    for (const auto* list : {&chainWidget->pluginWidgets, &chainWidget->consolePluginWidgets}) {
        for (PluginWidget* slot : *list)
            slot->updateStateButtons();
    }
}

void FxConsole::on_scrollArea_customContextMenuRequested(const QPoint& position)
{
    if (chainWidget)
        chainWidget->on_pluginArea_customContextMenuRequested(position);
}

void FxConsole::dragEnterEvent(QDragEnterEvent* event)
{
    if (event->mimeData()->hasFormat(browserItemFormat))
        event->acceptProposedAction();
}

void FxConsole::dropEvent(QDropEvent* event)
{
    // Entering drags are accepted without looking at the strip, so its absence has to be caught
    // here; the drop is then left unaccepted.
    if (!event->mimeData()->hasFormat(browserItemFormat) || !chainWidget)
        return;
    chainWidget->dropPlugin(browserItemText(event->mimeData()), pluginIndexAt(event->position().toPoint().y()), this);
    event->acceptProposedAction();
    chainWidget->endPluginDrag();
}

void FxConsole::enterEvent(QEnterEvent* event)
{
    if (chainWidget)
        chainWidget->setPointerOver(true);
    QWidget::enterEvent(event);
}

void FxConsole::leaveEvent(QEvent* event)
{
    if (chainWidget)
        chainWidget->setPointerOver(false);
    QWidget::leaveEvent(event);
}
