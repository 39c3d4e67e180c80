/*
 * Holds one value and passes it on through valueChanged when myCallback runs.
 */
#include "commands/myqshortcut.h"

#include "commands/shortcutentry.h"

MyQShortcut::MyQShortcut(const QKeySequence& key, QObject* parent)
    : QShortcut(key, parent)
    , value(noShortcutValue)
{
    setContext(Qt::ApplicationShortcut);
}

void MyQShortcut::myCallback()
{
    Q_EMIT valueChanged(value);
}
