/*
 * Ties a command's entry to the key object or menu action that makes its key work, and moves keys
 * from one entry to another. A key changes in two steps, as giveKey does it: activeKey is set,
 * then applyKey passes it on, for neither the key object nor the action watches the field. The
 * look-ups walk the registry in order and stop at the first match, while keyPressSequence turns a
 * key press into the sequence form that entries hold.
 */
#include "commands/shortcutentry.h"

#include "commands/myqshortcut.h"
#include "files/xmlfile.h"
#include "mainwindow/windowtarno2.h"

#include <QAction>
#include <QKeyEvent>

#include <algorithm>
#include <array>

ShortcutEntry::ShortcutEntry(QString name, int32_t id)
    : name(std::move(name))
    , id(id)
    , valueOnly(true)
{
}

ShortcutEntry::ShortcutEntry(QString name, int32_t id, QAction* action, const QKeySequence& key)
    : name(std::move(name))
    , id(id)
    , activeKey(key)
    , defaultKey(key)
    , action(action)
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
    , reservedKey(!makeShortcut)
    , receiver(receiver)
    , slot(slot)
{
    // Without a key object the entry only records its key; reservedKey then makes giveKey pass
    // over it and keyOwnerIn report that it keeps the key.
    if (makeShortcut)
        makeKeyObject(value);
}

// A key object that outlives its entry (a parent deletes it later) must not run the
// command any more.
ShortcutEntry::~ShortcutEntry()
{
    if (!shortcut)
        return;
    if (receiver) {
        // The first call cuts the path from activated to myCallback, the second the path into the
        // receiver's method.
        QObject::disconnect(shortcut, nullptr, shortcut, nullptr);
        QObject::disconnect(shortcut, nullptr, receiver, nullptr);
    }
    delete shortcut;
}

void ShortcutEntry::makeKeyObject(int32_t value)
{
    QObject* parent = mainWindow ? static_cast<QObject*>(mainWindow) : receiver;
    shortcut = new MyQShortcut(activeKey, parent);
    shortcut->receiver = receiver;
    // With noShortcutValue the key press goes from activated straight to the slot. With a value
    // such as 3 it goes from activated to myCallback, then through valueChanged(3) to the slot.
    // The slot is known only as signature text, so the connections to it use the string form.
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
    // An entry that lost its key to another command is marked too, since its empty key differs
    // from the default. Going back to the default clears both font flags.
    const bool userKey = activeKey != defaultKey;
    font.setItalic(userKey);
    font.setUnderline(userKey);
    action->setFont(font);
}

void ShortcutEntry::writeXml(rapidxml::xml_node<char>* element, rapidxml::xml_document<char>& document) const
{
    writeXml(element, document, activeKey);
}

void ShortcutEntry::writeXml(rapidxml::xml_node<char>* element, rapidxml::xml_document<char>& document,
                             const QKeySequence& key) const
{
    setXmlAttribute(document, element, "shortcutId", int(id));
    setXmlAttribute(document, element, "shortcutName", name);
    // Portable text reads the same whatever the platform and language, unlike the native text the
    // look-ups compare.
    setXmlAttribute(document, element, "defaultKey", defaultKey.toString(QKeySequence::PortableText));
    setXmlAttribute(document, element, "activeKey", key.toString(QKeySequence::PortableText));
}

namespace {

// The member pointer picks the active or the default key, so both look-ups share one loop. An
// empty text matches the first entry that has no key.
ShortcutEntry* findByKeyText(const std::vector<ShortcutEntry*>& registry, const QString& text,
                             QKeySequence ShortcutEntry::*key)
{
    for (ShortcutEntry* entry : registry) {
        if ((entry->*key).toString(QKeySequence::NativeText) == text)
            return entry;
    }
    return nullptr;
}

} // namespace

KeyOwner keyOwnerIn(const std::vector<ShortcutEntry*>& registry, const QKeySequence& key, int32_t exceptId)
{
    // Entries without a key all hold the same empty sequence, so without this test the first of
    // them would pass for the owner.
    if (key.isEmpty())
        return {};
    for (const ShortcutEntry* entry : registry) {
        if (entry->id != exceptId && entry->activeKey == key)
            return {entry->name, entry->reservedKey};
    }
    return {};
}

void giveKey(const std::vector<ShortcutEntry*>& registry, ShortcutEntry& entry, const QKeySequence& key)
{
    // Taking a key away needs no search: every entry without a key would match the empty sequence.
    if (!key.isEmpty()) {
        for (ShortcutEntry* other : registry) {
            // A reserved key stays with its entry even when another command is given the same one.
            if (other != &entry && other->activeKey == key && !other->reservedKey) {
                other->activeKey = QKeySequence();
                other->applyKey();
            }
        }
    }
    // The other entries let go of the key first, so the new holder's key object does not take it
    // while theirs still have it.
    entry.activeKey = key;
    entry.applyKey();
}

ShortcutEntry* findShortcutByKeyText(const std::vector<ShortcutEntry*>& registry, const QString& text)
{
    return findByKeyText(registry, text, &ShortcutEntry::activeKey);
}

ShortcutEntry* findShortcutByDefaultKeyText(const std::vector<ShortcutEntry*>& registry, const QString& text)
{
    return findByKeyText(registry, text, &ShortcutEntry::defaultKey);
}

QKeySequence keyPressSequence(const QKeyEvent* event)
{
    const int key = event->key();
    if (key == Qt::Key_unknown || key == Qt::Key_Shift || key == Qt::Key_Control || key == Qt::Key_Meta
        || key == Qt::Key_Alt)
        return {};
    const Qt::KeyboardModifiers modifiers = event->modifiers();
    int combination = key;
    // Qt's codes for function and arrow keys lie above Key_A, so Shift+F1 keeps its Shift, while
    // Shift+1 arrives as the exclamation mark and is stored without it.
    if ((modifiers & Qt::ShiftModifier) && key >= Qt::Key_A)
        combination |= Qt::SHIFT;
    if (modifiers & Qt::ControlModifier)
        combination |= Qt::CTRL;
    if (modifiers & Qt::AltModifier)
        combination |= Qt::ALT;
    if (modifiers & Qt::MetaModifier)
        combination |= Qt::META;
    return QKeySequence(combination);
}
