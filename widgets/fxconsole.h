#pragma once

#include <QWidget>

#include <memory>

class ChainWidget;
namespace Ui {
class FxConsole;
}

// The list of a chain's plug-ins beside its mixer strip: the mixer-side twins of the
// chain strip's plug-in slots, in a scroll area. The mixer strip places, sizes, shows and
// hides it; the chain strip creates, moves and deletes the slots in pluginArea(). Plug-ins
// dragged from the browser are inserted at the slot under the pointer. Without a chain
// strip every handler does nothing. GUI thread.
class FxConsole : public QWidget {
    Q_OBJECT

public:
    FxConsole(ChainWidget* chainWidget, QWidget* parent);
    ~FxConsole() override;

    // The widget the mixer-side plug-in slots live in.
    QWidget* pluginArea() const;
    // The insertion index under the mouse cursor: the slots whose middle is above it.
    int pluginIndexAtCursor() const;
    // The insertion index for a height in the panel's coordinates; the list's scroll
    // offset is taken into account.
    int pluginIndexAt(int y) const;
    // The frame in the chain's colour (light grey while its track is selected) and the
    // slots' buttons from their plug-ins.
    void updateStyle();

public Q_SLOTS:
    void on_scrollArea_customContextMenuRequested(const QPoint& position);

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

public:
    std::unique_ptr<Ui::FxConsole> ui;
    ChainWidget* chainWidget = nullptr; // may be null
};
