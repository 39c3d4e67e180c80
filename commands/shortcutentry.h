#pragma once

#include <QKeySequence>
#include <QString>

class QKeyEvent;

#include <rapidxml/rapidxml.hpp>

#include <cstdint>
#include <vector>

struct CommandDeclaration;
class MyQShortcut;
class QAction;
class QObject;

// The value that makes a key object run its receiver's method without an argument.
inline constexpr int32_t noShortcutValue = -100101;

// The key sequence of a key press: the key with Control, Alt and Meta as held, and Shift
// only for keys from A up (Shift+1 is "!" already); empty for an unknown key or a
// modifier alone.
QKeySequence keyPressSequence(const QKeyEvent* event);

// One command of the main window's registry (myShortcutVector): its id and name (the
// name is also how scripts and files find it), the key in force and the key given at
// registration, and how the command runs: a menu action, a method of a receiver through
// a key object, or nothing but a controller value (a knob or a slider). Built, keyed and
// destroyed on the GUI thread.
class ShortcutEntry {
public:
    // A value-only command: no key and no key object.
    ShortcutEntry(QString name, int32_t id);
    // A menu-action command: the key becomes the action's shortcut; the action's own
    // triggered handler does the work.
    ShortcutEntry(QString name, int32_t id, QAction* action, const QKeySequence& key);
    // A method command. With makeShortcut an application-wide key object is made, a child
    // of the main window (of the receiver while there is none); with value
    // noShortcutValue its key runs slot (a SLOT() signature) at once, with another value
    // the key hands that value to slot. Without makeShortcut the key cannot be changed.
    ShortcutEntry(QString name, int32_t id, const QKeySequence& key, QObject* receiver, const char* slot, int32_t value,
                  bool makeShortcut);
    // Disconnects the key object from itself and from the receiver, then deletes it.
    ~ShortcutEntry();
    ShortcutEntry(const ShortcutEntry&) = delete;
    ShortcutEntry& operator=(const ShortcutEntry&) = delete;

    // Gives activeKey to the key object and to the action; the action's text is italic
    // and underlined while the key differs from the default.
    void applyKey();
    // Adds "shortcutId", "shortcutName", "defaultKey" and "activeKey" (portable text) to an
    // element the caller made.
    void writeXml(rapidxml::xml_node<char>* element, rapidxml::xml_document<char>& document) const;
    // The same with key written as the active key.
    void writeXml(rapidxml::xml_node<char>* element, rapidxml::xml_document<char>& document,
                  const QKeySequence& key) const;

    MyQShortcut* shortcut = nullptr; // owned; null for menu-action and value-only commands
    QString name;
    int32_t id = 0;
    QKeySequence activeKey;
    QKeySequence defaultKey;
    QAction* action = nullptr;  // not owned
    bool songSpecific = false;  // the user key and script link belong to the current song
    bool guiThreadOnly = false; // a script that runs it waits for the GUI thread to carry it out
    // The dispatcher's declaration of the command this one does the same as: it decides who
    // may run it (null: any caller).
    const CommandDeclaration* declaration = nullptr;
    bool valueOnly = false;
    bool reservedKey = false; // built without a key object; its key cannot be changed
    bool listed = true;       // shown in the preferences' shortcut table
    QObject* receiver = nullptr;
    const char* slot = nullptr; // SLOT() signature of the method the key runs

private:
    void makeKeyObject(int32_t value);
};

// The command of a registry that has a key, other than the one whose key is asked for: its
// name (empty: none) and whether it keeps its key whatever the user chooses (a key built
// without a key object cannot change).
struct KeyOwner {
    QString name;
    bool keepsKey = false;
};
// The first entry other than the one with exceptId whose active key is key. The caller
// guards the registry.
KeyOwner keyOwnerIn(const std::vector<ShortcutEntry*>& registry, const QKeySequence& key, int32_t exceptId);
// Gives the entry the key: every other entry that has it is left without a key, for two
// commands on one key would leave it dead (Qt runs neither). The caller guards the
// registry. GUI thread.
void giveKey(const std::vector<ShortcutEntry*>& registry, ShortcutEntry& entry, const QKeySequence& key);

// Registry look-ups by key text, compared whole and case-sensitively in the native text
// form: the first entry in registration order whose active (default) key reads text, or
// null. The caller guards the registry.
ShortcutEntry* findShortcutByKeyText(const std::vector<ShortcutEntry*>& registry, const QString& text);
ShortcutEntry* findShortcutByDefaultKeyText(const std::vector<ShortcutEntry*>& registry, const QString& text);
