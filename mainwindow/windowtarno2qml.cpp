// The QML control surfaces as the main window serves them: launching an interface in a
// window or a tab, the folders and names of interfaces, the watched variables pushed into
// them, the context menus of their controls and files, and the question asked when an
// interface window with fresh MIDI-learn associations closes. GUI thread.
#include "mainwindow/windowtarno2.h"

#include "app/messagelog.h"
#include "app/midiassignment.h"
#include "app/modalloops.h"
#include "app/windowstacking.h"
#include "commands/controllerevent.h"
#include "commands/scriptlinks.h"
#include "commands/scriptwidgetsfile.h"
#include "commands/shortcutentry.h"
#include "mainwindow/customtabwidget.h"
#include "mainwindow/windowtarno2form.h"
#include "midi/dialogmidilearn.h"
#include "midi/dialogmidilearninterfacetype.h"
#include "midi/dialogmidiunlearn.h"
#include "midi/midilearnflow.h"
#include "model/learnedlists.h"
#include "remote/dialoginterfacebrowser.h"
#include "remote/interfacefolders.h"
#include "remote/myqmlinterface.h"
#include "script/dialogmanagescripts.h"
#include "script/myscriptengine.h"
#include "script/scriptfiles.h"
#include "script/scriptvariables.h"

#include <QApplication>
#include <QCursor>
#include <QMenu>

#include <algorithm>
#include <limits>

namespace {

// Connects QML interfaces with the rest of the main window. launchQmlInterface builds one in a tab
// or a window of its own and wires its signals to the slots below. Variable values then go out to
// it by name, while its controls ask for context menus with a type, an action and parameters that
// name a shortcut or a script to bind to MIDI. Learning goes through the shared midiLearnCapture,
// which carries the interface's id and instance key; associations still bearing that key make the
// closing window ask about them. Menu choices are recognised by their text, so these constants
// serve both to build and to compare.
const char midiLearnEntry[] = "MIDI learn...";
const char unlearnEntry[] = "Unlearn/Edit...";
const char editQmlEntry[] = "Edit QML file...";
const char reloadQmlEntry[] = "Relaod QML file";
// Shown as menu entries in place of edit and reload; choosing one does nothing.
const char* const factoryEditRefusal[] = {"Editing factory interfaces is disabled to prevent data loss.",
                                          "Please create a copy using the 'Copy Selected...' button",
                                          "in the Interface Browser."};

// Works on its own copy, so the caller's text stays as it was. Names are compared in this form,
// which makes "sub\go.js" and "sub/go.js" equal.
QString withSlashes(QString text)
{
    return text.replace(QLatin1Char('\\'), QLatin1Char('/'));
}

// Relies on sender(), so it gives an interface only inside a slot that a handler's signal has
// called, and null otherwise.
MyQMLInterface* interfaceOfHandler(QObject* sender)
{
    auto* handler = qobject_cast<QmlContextMenuHandler*>(sender);
    return handler ? handler->qmlInterface() : nullptr;
}

} // namespace

// --- Folders and names ---

InterfaceFolders WindowTarno2::interfaceFolders() const
{
    return {factoryFolder, dataFolder};
}

// path goes both ways: its old value takes part in the look-up and the result replaces it.
void WindowTarno2::getInterfaceBaseFolder(int contextFlags, QString& path) const
{
    path = interfaceBaseFolder(interfaceFolders(), contextFlags, path);
}

void WindowTarno2::getInterfaceFolder(int contextFlags, QString& path) const
{
    path = interfaceFolder(interfaceFolders(), contextFlags, path);
}

QString WindowTarno2::interfaceDisplayPath(int contextFlags, int32_t interfaceId, bool wantFullPath) const
{
    // Passed in empty, so that the folder follows from the context flags and not from an earlier
    // path.
    QString folder;
    getInterfaceFolder(contextFlags, folder);
    return findInterfaceFileById(interfaceFolders(), contextFlags & factoryInterfaceContext, folder, interfaceId,
                                 wantFullPath);
}

// --- Launching ---

void WindowTarno2::launchQmlInterface(const QString& path, const QString& title, int mode, float factor)
{
    MyQMLInterface* qmlInterface = nullptr;
    QString name = title;
    if (mode & MyQMLInterface::widgetHostedFlag) {
        // For a tab this title counts as none, and the path is shown instead; a window gets the
        // title unchanged.
        if (name == QLatin1String("_Interface_"))
            name = path;
        auto* page = new QWidget;
        qmlInterface = MyQMLInterface::embedInPage(this, page, uint32_t(mode), name, factor);
        // An interface that closes itself (its JavaScript ran too long) takes its tab along.
        connect(qmlInterface, &QObject::destroyed, page, &QObject::deleteLater);
        ui->tabWidgetMain->addTab(page, name);
    } else {
        qmlInterface = new MyQMLInterface(this, nullptr, uint32_t(mode), name, factor);
    }
    // The connections below follow the load, so a signal emitted within this call does not reach
    // this window's slots.
    qmlInterface->loadQmlFile(path);
    connect(qmlInterface, &MyQMLInterface::cdzExecute, this, &WindowTarno2::onQmlCdzExecuteReceived);
    connect(&qmlInterface->menuHandler(), &QmlContextMenuHandler::contextMenuShown, this,
            &WindowTarno2::onQmlContextMenuShown);
    connect(&qmlInterface->menuHandler(), &QmlContextMenuHandler::contextMenuQmlFileShown, this,
            &WindowTarno2::onQmlContextMenuQmlFileShown);
}

void WindowTarno2::on_actionShow_Interface_Browser_triggered()
{
    // The stored tab is set when the dialog is built, so showing an existing one again leaves its
    // current tab alone.
    if (!interfaceBrowser) {
        interfaceBrowser = new DialogInterfaceBrowser(this);
        interfaceBrowser->setCurrentTab(interfaceBrowserTabIndex);
    }
    interfaceBrowser->show();
    // show() does not bring forward a dialog that is already open behind other windows, hence this
    // call and the next.
    interfaceBrowser->raise();
    interfaceBrowser->activateWindow();
}

// A launcher of the interface, placed in the script-button panel as a command button.
void WindowTarno2::addInterfaceScriptButton(const InterfaceScriptButton& button)
{
    ScriptButtonRecord record;
    record.filename = button.command;
    record.arguments = button.arguments;
    record.buttonLabel = button.label;
    record.position = button.row;
    record.description = button.description;
    record.buttonColor = button.color;
    // The panel opens only if the button was added.
    if (addUIScriptButton(record, false, true))
        showScriptButtonPanel(true);
}

// --- Watched variables ---

void WindowTarno2::pushWatchedVariablesToQml()
{
    // Nothing is compared with the last value here: each call pushes all names the interface
    // watches.
    for (MyQMLInterface* shown : shownQmlInterfaces()) {
        for (const QString& name : shown->watchedNames())
            pushVariableToQmlInterface(shown, name);
    }
}

// A built-in variable first, then a global script variable of that name; a name that is
// neither leaves the interface's value as it is. Scripts own the global variables while a
// pass steps them: the value is then pushed at a later tick.
void WindowTarno2::pushVariableToQmlInterface(MyQMLInterface* qmlInterface, const QString& name)
{
    bool found = false;
    const QString builtIn = variableStore.getValue(name.toUtf8(), &found);
    // The flag decides and not the text, so a built-in variable with an empty value is pushed too.
    if (found) {
        qmlInterface->setPropertyFromText(name, builtIn);
        return;
    }
    // tryLock instead of lock, so that the GUI never stands still behind a long script pass.
    if (!scriptSteppingMutex.tryLock())
        return;
    QString value;
    for (const MyAlias& variable : globalVariables) {
        // The first entry with the name wins.
        if (variable.hasKey(name)) {
            value = variable.replacement;
            found = true;
            break;
        }
    }
    // The value has been copied out, so the mutex is free again before the interface is changed,
    // and scripts do not wait for the QML that reacts to it.
    scriptSteppingMutex.unlock();
    if (found)
        qmlInterface->setPropertyFromText(name, value);
}

// --- Closing an interface window ---

bool WindowTarno2::confirmCloseOfInterfaceWithMidiLinks(const QString& instanceId, int32_t interfaceId)
{
    // True lets the window close. When the question is cancelled the keys stay in place, so the
    // next attempt asks again; once the choice is applied the keys are gone and closing asks
    // nothing.
    const QByteArray instance = instanceId.toUtf8();
    const bool anyLink = std::any_of(midiAssignments.begin(), midiAssignments.end(),
                                     [&](const MidiAssignment& a) { return a.pendingInterfaceKey == instance; });
    if (!anyLink)
        return true;
    DialogMidiLearnInterfaceType question(this);
    if (runModal(question) != QDialog::Accepted)
        return false;
    applyInterfaceLinkChoice(instanceId, interfaceId, question.choice(), question.isSongSpecific());
    return true;
}

// The new list is made aside and swapped in under engineMutex, as the MIDI and audio
// threads walk it.
void WindowTarno2::applyInterfaceLinkChoice(const QString& instanceId, int32_t interfaceId, int choice,
                                            bool songSpecific)
{
    const QByteArray instance = instanceId.toUtf8();
    std::vector<MidiAssignment> kept;
    std::vector<MidiAssignment> deleted;
    // Walks a copy, so that entries can be moved out of it while the list in use stays whole until
    // the swap.
    for (MidiAssignment& assignment : copyOfLearnedList(midiAssignments)) {
        if (assignment.pendingInterfaceKey != instance) {
            kept.push_back(std::move(assignment));
            continue;
        }
        // An empty key marks the association as settled, which is what
        // confirmCloseOfInterfaceWithMidiLinks looks at.
        assignment.pendingInterfaceKey.clear();
        assignment.songSpecific = songSpecific;
        // Choice 1 removes the associations, 2 keeps them and adds interfaceShownScope, and any
        // other value keeps them with their scope unchanged. If two of three associations bear the
        // key, choice 1 leaves one in kept and puts two in deleted.
        if (choice == 1) {
            deleted.push_back(std::move(assignment));
            continue;
        }
        assignment.interfacePathId = interfaceId;
        if (choice == 2)
            assignment.scope |= MidiAssignment::interfaceShownScope;
        kept.push_back(std::move(assignment));
    }
    // Swapped in before the links are dropped, so that a script link is out of the list in use by
    // the time dropScriptLink handles it.
    replaceMidiAssignments(std::move(kept));
    for (const MidiAssignment& link : deleted) {
        if (isScriptLink(link))
            dropScriptLink(link);
    }
    // An open scripts dialog would otherwise go on showing the links as they were.
    if (manageScriptsDialog)
        manageScriptsDialog->refreshLinkTable();
}

// --- Context menus of QML controls ---

ShortcutEntry* WindowTarno2::shortcutNamedByQml(const QString& action, const QString& parameters) const
{
    // The action decides which key text is searched, the default one or the current one, or
    // whether the parameters are an id. An unknown action gives null, as a failed search does, so
    // callers must test the result.
    if (action == QLatin1String("shortcut"))
        return findShortcutByDefaultKeyText(myShortcutVector, parameters);
    // The leading colons pick the free function and pass over any member of that name.
    if (action == QLatin1String("userShortcut"))
        return ::findShortcutByKeyText(myShortcutVector, parameters);
    // toInt gives 0 for text that is no number, so such parameters look for the id 0.
    if (action == QLatin1String("shortcutByID"))
        return findShortcutById(parameters.toInt());
    return nullptr;
}

bool WindowTarno2::qmlControlHasBinding(const QString& type, const QString& action, const QString& parameters,
                                        int contextFlags, int32_t interfaceKey) const
{
    if (type == QLatin1String("shortcut")) {
        const ShortcutEntry* entry = shortcutNamedByQml(action, parameters);
        // The event must be the entry's id shifted by commandEventBase, the same sum that
        // learnQmlShortcut stores. One shared scope bit is enough, and an interface key of 0
        // accepts an association of any interface.
        return entry && std::any_of(midiAssignments.begin(), midiAssignments.end(), [&](const MidiAssignment& a) {
                   return a.eventId == entry->id + commandEventBase && (a.scope & contextFlags)
                          && (interfaceKey == 0 || a.interfacePathId == interfaceKey);
               });
    }
    if (type != QLatin1String("loadScript"))
        return false;
    const QStringList folders = getScriptFolders(contextFlags);
    // Names are compared by the file they resolve to, so different spellings of one script match.
    // value() gives an empty string where the list has fewer than two folders.
    const auto resolved = [&](const QString& name) {
        return scriptFileKey(findScriptFile(folders.value(0), folders.value(1), withSlashes(name)).path);
    };
    const QString wanted = resolved(action);
    // Unlike for shortcuts, a key of 0 is no wildcard here: it matches only links whose interface
    // id is 0. The parameters must arrive with slashes already turned, as onQmlContextMenuShown
    // does.
    return std::any_of(midiAssignments.begin(), midiAssignments.end(), [&](const MidiAssignment& a) {
        return isScriptLink(a) && (a.scope & (factoryInterfaceContext | userInterfaceContext))
               && a.interfacePathId == interfaceKey && resolved(QString::fromUtf8(a.scriptName)) == wanted
               && withSlashes(QString::fromUtf8(a.scriptArguments)) == parameters;
    });
}

void WindowTarno2::onQmlContextMenuShown(QPointF pos, QString type, QString& action, QString& parameters)
{
    Q_UNUSED(pos);
    MyQMLInterface* qmlInterface = interfaceOfHandler(sender());
    const QString slashedAction = withSlashes(action);
    const QString slashedParameters = withSlashes(parameters);
    // Without an interface, 0xFF accepts a scope with any of its low eight bits set.
    const int context = qmlInterface ? qmlInterface->contextFlags() : 0xFF;
    const int32_t key = qmlInterface ? qmlInterface->interfaceId() : 0;
    QMenu menu;
    menu.addAction(QLatin1String(midiLearnEntry));
    // A control that names its command by id only offers learning.
    if (type != QLatin1String("shortcutByID")
        && qmlControlHasBinding(type, slashedAction, slashedParameters, context, key))
        menu.addAction(QLatin1String(unlearnEntry));
    const QAction* chosen = runModalMenu(menu, QCursor::pos());
    if (chosen && chosen->text() == QLatin1String(midiLearnEntry))
        learnForQmlControl(qmlInterface, type, action, slashedAction, slashedParameters, context);
    else if (chosen && chosen->text() == QLatin1String(unlearnEntry))
        editLearnedForQmlControl(type, slashedAction, slashedParameters, context, key);
    // Runs after a dismissed menu too, as the menu and the dialogs may have taken the front from
    // the interface.
    if (qmlInterface)
        qmlInterface->bringToFront();
}

void WindowTarno2::learnForQmlControl(MyQMLInterface* qmlInterface, const QString& type, const QString& rawAction,
                                      const QString& action, const QString& parameters, int contextFlags)
{
    // The capture is shared and may hold an earlier result. Were learned left true, cancelling the
    // dialog would look like a new event.
    midiLearnCapture.learned = false;
    midiLearnCapture.scriptName.clear();
    midiLearnCapture.scriptArguments.clear();
    midiLearnCapture.scriptId.clear();
    const bool shortcut = type == QLatin1String("shortcut") || type == QLatin1String("shortcutByID");
    // An unknown type leaves before the interface is noted in the capture, so there is nothing to
    // take back.
    if (!shortcut && type != QLatin1String("loadScript"))
        return;
    // The association made carries the interface, so that closing its window can ask
    // what becomes of it.
    midiLearnCapture.interfacePathId = qmlInterface ? qmlInterface->interfaceId() : 0;
    midiLearnCapture.pendingInterfaceKey = qmlInterface ? qmlInterface->instanceId().toUtf8() : QByteArray();
    if (shortcut) {
        learnQmlShortcut(type, action, parameters, contextFlags);
    } else {
        // The name is kept as the QML wrote it; qmlControlHasBinding turns its slashes when it
        // compares.
        midiLearnCapture.scriptName = rawAction.toUtf8();
        midiLearnCapture.scriptArguments = parameters.toUtf8();
        midiLearnCapture.useMidiEventAsArguments = true;
        learnScriptLinkForQml(contextFlags | MidiAssignment::generalScope);
    }
    // Taken back whether or not anything was learned, so that a later learn from elsewhere is not
    // tied to this interface.
    midiLearnCapture.interfacePathId = 0;
    midiLearnCapture.pendingInterfaceKey.clear();
}

bool WindowTarno2::learnQmlShortcut(const QString& type, const QString& action, const QString& parameters,
                                    int contextFlags)
{
    // The action alone steers the search; the type is used just for the message below.
    const ShortcutEntry* entry = shortcutNamedByQml(action, parameters);
    if (!entry) {
        qInfo("No shortcut found! [%s] [%s] [%s]", qUtf8Printable(type), qUtf8Printable(action),
              qUtf8Printable(parameters));
        return false;
    }
    return learnMidiInto(this, midiLearnCapture, midiAssignments, entry->name.toUtf8(), entry->id + commandEventBase,
                         contextFlags | MidiAssignment::generalScope, std::numeric_limits<uint32_t>::max());
}

// The MIDI learn dialog alone; a learned event makes the link, which MyConf.xml keeps.
void WindowTarno2::learnScriptLinkForQml(int contextFlags)
{
    // Set before the dialog opens, since the dialog works on this capture. A script "go.js" gives
    // "Execute go.js".
    midiLearnCapture.name = QByteArrayLiteral("Execute ") + midiLearnCapture.scriptName;
    {
        // The inner block destroys the dialog before the link is made and saved.
        DialogMidiLearn dialog(this, &midiLearnCapture);
        runModal(dialog);
    }
    if (!midiLearnCapture.learned)
        return;
    // The empty key sequence means that the link gets a MIDI event and no key.
    linkScriptToMidiOrKeyboard(midiLearnCapture, contextFlags,
                               QStringLiteral("Execute ") + QString::fromUtf8(midiLearnCapture.scriptName),
                               QKeySequence());
    saveConfAfterLearn();
}

void WindowTarno2::editLearnedForQmlControl(const QString& type, const QString& action, const QString& parameters,
                                            int contextFlags, int32_t interfaceKey)
{
    const int scope = contextFlags | MidiAssignment::generalScope;
    // The unlearn entry appears only for a bound control, so a shortcut arrives here with an entry
    // that was found. No entry therefore means a script link, described by action and parameters
    // in place of an event id.
    const ShortcutEntry* entry = type == QLatin1String("shortcut") ? shortcutNamedByQml(action, parameters) : nullptr;
    const bool scriptLink = !entry;
    DialogMidiUnlearn dialog(this, &midiAssignments, entry ? entry->id + commandEventBase : 0, interfaceKey, scope,
                             &midiLearnCapture, scriptLink, scriptLink ? action : QString(),
                             scriptLink ? parameters : QString());
    suspendAlwaysOnTop();
    runModal(dialog);
    restoreAlwaysOnTop();
    // Saves after the dialog however it was closed; for a script link nothing is saved at this
    // point.
    if (entry)
        saveConfAfterLearn();
}

// --- The QML file's menu ---

void WindowTarno2::onQmlContextMenuQmlFileShown(QPointF pos)
{
    Q_UNUSED(pos);
    MyQMLInterface* qmlInterface = interfaceOfHandler(sender());
    if (!qmlInterface)
        return;
    QMenu menu;
    // Asks for the keys held at this moment, where keyboardModifiers() would give the state of the
    // last event received.
    const Qt::KeyboardModifiers held = QApplication::queryKeyboardModifiers();
    // Both keys together lift the refusal for factory interfaces; one of them is not enough.
    const bool override = (held & Qt::ControlModifier) && (held & Qt::ShiftModifier);
    if (qmlInterface->isFactoryInterface() && !override) {
        for (const char* line : factoryEditRefusal)
            menu.addAction(QLatin1String(line));
        runModalMenu(menu, QCursor::pos());
        return;
    }
    menu.addAction(QLatin1String(editQmlEntry));
    menu.addAction(QLatin1String(reloadQmlEntry));
    const QAction* chosen = runModalMenu(menu, QCursor::pos());
    if (!chosen)
        return;
    // Opening the file happens at once, but reloading is queued: this slot runs inside a signal
    // from the interface's own handler, and the QML should not be replaced until that call has
    // returned.
    if (chosen->text() == QLatin1String(editQmlEntry))
        qmlInterface->openQmlFileExternally();
    else if (chosen->text() == QLatin1String(reloadQmlEntry))
        QMetaObject::invokeMethod(qmlInterface, &MyQMLInterface::reloadQmlFile, Qt::QueuedConnection);
}
