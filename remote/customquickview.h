#pragma once

#include <QPointer>
#include <QQuickView>

class MyQMLInterface;

// The window of a window-hosted QML interface. Closing it asks the main window whether
// MIDI-learn associations made from its controls are kept (the window stays open when the
// question is cancelled); a closed window deletes itself, and its interface goes with it.
// Made without a parent. GUI thread.
class CustomQuickView : public QQuickView {
    Q_OBJECT

public:
    explicit CustomQuickView(MyQMLInterface* owner);
    ~CustomQuickView() override;

    MyQMLInterface* owner() const;

Q_SIGNALS:
    void aboutToHide();
    void aboutToBeDestroyed();

protected:
    bool event(QEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    QPointer<MyQMLInterface> ownerInterface;
};
