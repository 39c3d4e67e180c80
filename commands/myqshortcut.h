#pragma once

#include <QShortcut>

#include <cstdint>

// The key object of one command of the registry: an application-wide QShortcut that
// either runs its receiver's method directly (value noShortcutValue) or hands its value
// to the method (a track index, a section index, a script link's id). GUI thread.
class MyQShortcut : public QShortcut {
    Q_OBJECT

public:
    MyQShortcut(const QKeySequence& key, QObject* parent);

    int32_t value;               // the argument handed on by myCallback; noShortcutValue when made
    const char* slot = nullptr;  // the receiver's method taking the value; null for a fixed command
    QObject* receiver = nullptr; // the object whose method the key runs

Q_SIGNALS:
    void valueChanged(int value);

public Q_SLOTS:
    // Emits valueChanged with value.
    void myCallback();
};
