#include "commands/shortcutentry.h"

#include "commands/myqshortcut.h"
#include "mainwindow/windowtarno2.h"

#include <QAction>

#include <algorithm>
#include <array>

bool isGuiThreadShortcut(int32_t id)
{
    static constexpr std::array<int32_t, 13> guiThreadIds{13, 14, 15, 21, 22, 39, 52, 101, 129, 130, 131, 138, 139};
    return std::find(guiThreadIds.begin(), guiThreadIds.end(), id) != guiThreadIds.end();
}

ShortcutEntry::ShortcutEntry(QString name, int32_t id)
    : name(std::move(name))
    , id(id)
    , guiThreadOnly(isGuiThreadShortcut(id))
    , valueOnly(true)
{
}

ShortcutEntry::ShortcutEntry(QString name, int32_t id, QAction* action, const QKeySequence& key)
    : name(std::move(name))
    , id(id)
    , activeKey(key)
    , defaultKey(key)
    , action(action)
    , guiThreadOnly(isGuiThreadShortcut(id))
{
    if (action)
        action->setShortcut(key);
}

ShortcutEntry::ShortcutEntry(QString name, int32_t id, const QKeySequence& key, QObject* receiver, const char* slot,
                             int32_t value, bool makeShortcut)
    : name(std::move(name))
    , id(id)
    , activeKey(key)
    , defaultKey(key)
    , guiThreadOnly(isGuiThreadShortcut(id))
    , reservedKey(!makeShortcut)
    , receiver(receiver)
    , slot(slot)
{
    if (makeShortcut)
        makeKeyObject(value);
}

ShortcutEntry::~ShortcutEntry()
{
    delete shortcut;
}

void ShortcutEntry::makeKeyObject(int32_t value)
{
    QObject* parent = mainWindow ? static_cast<QObject*>(mainWindow) : receiver;
    shortcut = new MyQShortcut(activeKey, parent);
    shortcut->receiver = receiver;
    if (value == noShortcutValue) {
        if (receiver && slot)
            QObject::connect(shortcut, SIGNAL(activated()), receiver, slot);
        return;
    }
    shortcut->slot = slot;
    shortcut->value = value;
    QObject::connect(shortcut, &MyQShortcut::activated, shortcut, &MyQShortcut::myCallback);
    if (receiver && slot)
        QObject::connect(shortcut, SIGNAL(valueChanged(int)), receiver, slot);
}

void ShortcutEntry::applyKey()
{
    if (shortcut)
        shortcut->setKey(activeKey);
    if (!action)
        return;
    action->setShortcut(activeKey);
    QFont font = action->font();
    const bool userKey = activeKey != defaultKey;
    font.setItalic(userKey);
    font.setUnderline(userKey);
    action->setFont(font);
}
