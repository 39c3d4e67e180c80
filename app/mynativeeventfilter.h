#pragma once

#include <QObject>

// The keys of window stacking, as an event filter on a dialog, its children or a window:
// Alt+T toggles the window between staying on top and normal, Alt+O opens its opacity
// dialog. Only the press acts (every auto-repeated press again); the release of those
// keys is swallowed. Other keys pass. GUI thread.
class MyNativeEventFilter : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

    bool eventFilter(QObject* watched, QEvent* event) override;
};
