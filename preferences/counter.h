#pragma once

#include <QObject>

// One integer that tells its changes, for a value set from a plain function (the plug-in
// scan's progress). GUI thread.
class Counter : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

    int value() const { return current; }

public Q_SLOTS:
    // Stores the value; a change is told, the same value again is not.
    void setValue(int value);

Q_SIGNALS:
    void valueChanged(int value);

private:
    int current = 0;
};

// The plug-in scan's progress, which the Preferences dialog's progress bar follows.
extern Counter scanProgressCounter;
