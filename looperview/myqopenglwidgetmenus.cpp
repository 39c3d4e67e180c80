// The looper view's context menus: of a loop, of a marker, of the marker area, of an
// empty place on a track and of a track's header. Each is built anew with its entries
// wired to their actions and run at the pointer; the loop menu also saves a loop's audio
// or MIDI to a file and lets an external editor change them.

#include "looperview/myqopenglwidget.h"

#include "app/custommessagebox.h"
#include "app/filehelpers.h"
#include "app/messagelog.h"
#include "app/modalloops.h"
#include "app/timebase.h"
#include "app/windowstacking.h"
#include "dialogs/dialogautomationcurve.h"
#include "dialogs/dialogmarkerproperties.h"
#include "dialogs/dialogshowbpm.h"
#include "dialogs/dialogtrackproperties.h"
#include "dialogs/editedobject.h"
#include "engine/asiodriverstate.h"
#include "engine/enginecontext.h"
#include "engine/fxchain.h"
#include "files/midifile.h"
#include "files/mp3io.h"
#include "files/waveio.h"
#include "mainwindow/windowtarno2.h"
#include "model/automationcurve.h"
#include "model/automationloop.h"
#include "model/enginelocks.h"
#include "model/eventmarker.h"
#include "model/loop.h"
#include "model/midievent.h"
#include "model/song.h"
#include "model/track.h"
#include "model/undoaction.h"
#include "platform/desktopservices.h"
#include "widgets/chainwidget.h"

#include <QCursor>
#include <QDialog>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QInputDialog>
#include <QMenu>
#include <QMessageBox>
#include <QMutexLocker>

#include <algorithm>

namespace {

// Through the platform's opener, which tests replace for the whole program.
bool openInDefaultProgram(const QString& path)
{
    return localFileOpener(path);
}

// Returns an empty path when the user cancels. The always-on-top state is lifted around the
// chooser so that it cannot end up behind the program's own windows, and is put back before the
// result is looked at.
QString askSaveFile(const QString& title, const QString& folder, const QString& filters, const QString& selected)
{
    suspendAlwaysOnTop();
    QString chosenFilter = selected;
    const QString path = QFileDialog::getSaveFileName(mainWindow, title, folder, filters, &chosenFilter);
    restoreAlwaysOnTop();
    return path;
}

// Cancel and closing the box both count as "not done", and the callers then leave the loop as it
// was.
bool askEditingDone(const QString& title, const QString& text)
{
    return QMessageBox::question(mainWindow, title, text, QMessageBox::Ok | QMessageBox::Cancel) == QMessageBox::Ok;
}

// "Save loop" dialogs start in the songs folder.
QString songsFolder()
{
    return inDataFolder(QStringLiteral("Songs"));
}

// What a context menu was opened on. Its entries run from the menu's own event loop, while
// MIDI, OSC, scripts and timers go on and may delete that object or park it in the undo
// history: every entry asks its menu's subject first and runs only while the object is
// still in the song. Objects are deleted on the GUI thread only, so it stays there while
// the entry runs, up to the entry's own dialogs, which find it again by its identity.
class MenuSubject : public QObject {
public:
    // Becoming a child of the menu ties its lifetime to it and also makes it discoverable from the
    // entries.
    MenuSubject(QMenu* menu, std::function<bool()> stillThere)
        : QObject(menu)
        , stillThere(std::move(stillThere))
    {
    }

    // False (and the user told) when the entry's menu, or a menu it hangs from, was
    // opened on an object that is gone.
    static bool allowsEntry(const QAction* entry)
    {
        // Entries in submenus find the subject by climbing the parents: a "Change Pitch" entry
        // starts at its submenu and goes on to the loop's menu, which holds it.
        for (const QObject* menu = entry->parent(); menu; menu = menu->parent()) {
            for (const QObject* child : menu->children()) {
                // The class carries no Q_OBJECT macro, so Qt's own cast could not recognise it.
                if (const auto* subject = dynamic_cast<const MenuSubject*>(child))
                    return subject->stillThere();
            }
        }
        // Menus built without a subject, such as those of the marker area and of an empty track
        // place, run their entries unconditionally.
        return true;
    }

private:
    // Looks the object up at the moment of the call; the answer may differ from one entry to the
    // next.
    std::function<bool()> stillThere;
};

// A menu on a loop, marker or track: its entries run only while that object is in the song.
template <typename T>
std::unique_ptr<QMenu> menuOn(const T* object)
{
    auto menu = std::make_unique<QMenu>();
    // The menu owns the new object through the parent link, so nothing here deletes it. The lambda
    // keeps an identity of the object instead of its pointer, which may dangle by the time it is
    // asked.
    new MenuSubject(menu.get(), [edited = EditedObject<T>(object)] {
        return edited.findForEdit(mainWindow, QStringLiteral("its menu was open")) != nullptr;
    });
    return menu;
}

// The base of all entries here: it puts the subject check before the action. The action belongs to
// the menu it was added to, which is what allowsEntry() climbs from, and the connection ends when
// the action is deleted.
QAction* addEntry(QMenu* menu, const QString& text, const std::function<void()>& action)
{
    QAction* entry = menu->addAction(text);
    QObject::connect(entry, &QAction::triggered, entry, [entry, action] {
        if (MenuSubject::allowsEntry(entry))
            action();
    });
    return entry;
}

// The curve of that id in the loop, or null (and the user told) when it went while the
// menu was open.
AutomationCurve* findCurveForEdit(const AutomationLoop* loop, const QString& curveId)
{
    if (AutomationCurve* curve = loop->findCurveById(curveId))
        return curve;
    const QString text = QStringLiteral("The curve was deleted while its menu was open; nothing was changed.");
    logMessage(text);
    showNonModalMessageBox(mainWindow, QStringLiteral("Nothing changed"), text);
    return nullptr;
}

// The tick shows the state at the time the menu was built. The action changes the model itself;
// the tick that Qt toggles on a click goes away with the menu.
QAction* addCheckableEntry(QMenu* menu, const QString& text, bool checked, const std::function<void()>& action)
{
    QAction* entry = addEntry(menu, text, action);
    entry->setCheckable(true);
    entry->setChecked(checked);
    return entry;
}

int engineSampleRate()
{
    return int(asioDriverState.sampleRate);
}

// The minus sign comes from the number itself and just the plus is added: 3 gives "+3 Semi Tones",
// -1 gives "-1 Semi Tone".
QString semitoneText(int semitones)
{
    return QStringLiteral("%1%2 Semi Tone%3")
        .arg(semitones > 0 ? QStringLiteral("+") : QString())
        .arg(semitones)
        .arg(std::abs(semitones) == 1 ? QString() : QStringLiteral("s"));
}

} // namespace

// The saving and external editing below go through these members instead of calling a dialog or
// the desktop directly, so a replacement takes effect everywhere in them.
MyQOpenGLWidget::FileOpener MyQOpenGLWidget::fileOpener = openInDefaultProgram;
MyQOpenGLWidget::SaveFileQuestion MyQOpenGLWidget::saveFileQuestion = askSaveFile;
MyQOpenGLWidget::YesNoQuestion MyQOpenGLWidget::editingDoneQuestion = askEditingDone;

// --- Running a menu ---

void MyQOpenGLWidget::execLoopContextMenu(Loop* loop)
{
    // The menu lives until the end of this statement: its entries and its subject are destroyed
    // after the modal run, so an entry must not keep references into the menu.
    if (std::unique_ptr<QMenu> menu = buildLoopMenu(loop))
        runModalMenu(*menu, QCursor::pos());
}

void MyQOpenGLWidget::showMarkerMenu(EventMarker* marker)
{
    if (std::unique_ptr<QMenu> menu = buildMarkerMenu(marker))
        runModalMenu(*menu, QCursor::pos());
}

// Takes both ends of the mouse gesture: new markers go where the button was pressed, pasted
// content where it was released.
void MyQOpenGLWidget::showMarkerAreaMenu(double releaseBar, double pressBar)
{
    if (std::unique_ptr<QMenu> menu = buildMarkerAreaMenu(releaseBar, pressBar))
        runModalMenu(*menu, QCursor::pos());
}

void MyQOpenGLWidget::showTrackMenu(FxChain* chain)
{
    if (std::unique_ptr<QMenu> menu = buildTrackMenu(chain))
        runModalMenu(*menu, QCursor::pos());
}

void MyQOpenGLWidget::showEmptyTrackMenu(double bar)
{
    if (std::unique_ptr<QMenu> menu = buildEmptyTrackMenu(bar))
        runModalMenu(*menu, QCursor::pos());
}

// --- The loop menu ---

std::unique_ptr<QMenu> MyQOpenGLWidget::buildLoopMenu(Loop* loop)
{
    // No menu comes back without a loop or a song, and the callers then show nothing.
    if (!loop || !song)
        return nullptr;
    auto menu = menuOn(loop);
    if (loop->isPlayLoop())
        addPlayLoopEntries(menu.get(), loop);
    else if (loop->isRecordLoop())
        addRecordLoopEntries(menu.get(), loop);
    else if (loop->isAutomationLoop() && !addAutomationLoopEntries(menu.get(), static_cast<AutomationLoop*>(loop)))
        return menu;
    addCommonLoopEntries(menu.get(), loop);
    return menu;
}

// Lists a track's record loops as link targets, with the present one ticked. The menu's subject
// vouches for the play loop alone, so the record loop chosen is looked up again by its own
// identity before linking.
void MyQOpenGLWidget::addLinkEntries(QMenu* menu, Loop* playLoop, const Track* track)
{
    const Loop* linked = song->context ? song->context->getLinkedRecordLoop(playLoop) : playLoop->recordLink;
    for (Loop* record : track->loops) {
        if (record->isRecordLoop())
            addCheckableEntry(menu, record->loopName, record == linked, [this, playLoop, edited = EditedLoop(record)] {
                if (Loop* found = edited.findForEdit(mainWindow, QStringLiteral("the menu to link to it was open")))
                    relinkPlayLoop(playLoop, found);
            });
    }
}

// Offers the record loops of the selected chain directly and those of other tracks in one submenu
// per track. The ticks on the submenus lead to the present link.
void MyQOpenGLWidget::addPlayLoopEntries(QMenu* menu, Loop* loop)
{
    const Loop* linked = song->context ? song->context->getLinkedRecordLoop(loop) : loop->recordLink;
    QMenu* linkTo = menu->addMenu(QStringLiteral("Link to"));
    linkTo->menuAction()->setCheckable(true);
    // The tick stands on this submenu when the link stays within the loop's track, and on the next
    // one when it leads to another; an unlinked loop has neither.
    linkTo->menuAction()->setChecked(linked && linked->track == loop->track);
    if (selectedChain && selectedChain->track)
        addLinkEntries(linkTo, loop, selectedChain->track);
    if (loop->track && chains) {
        QMenu* fromOther = menu->addMenu(QStringLiteral("Link to (from other track)"));
        fromOther->menuAction()->setCheckable(true);
        fromOther->menuAction()->setChecked(linked && linked->track != loop->track);
        for (FxChain* chain : *chains) {
            Track* track = chain->track;
            // The loop's own track and tracks without a record loop are left out, so no submenu
            // opens empty.
            if (!track || track == loop->track
                || std::none_of(track->loops.begin(), track->loops.end(),
                                [](const Loop* l) { return l->isRecordLoop(); }))
                continue;
            QMenu* trackMenu = fromOther->addMenu(chain->Name);
            trackMenu->menuAction()->setCheckable(true);
            trackMenu->menuAction()->setChecked(linked && linked->track == track);
            addLinkEntries(trackMenu, loop, track);
        }
    }
    addEntry(menu, QStringLiteral("Use Alternative Name for Play Loop..."),
             [this, loop] { renameLoop(loop, nullptr); });
}

// Locking, muting, saving and external editing exist for record loops alone; the entries shared
// with other kinds follow from addCommonLoopEntries().
void MyQOpenGLWidget::addRecordLoopEntries(QMenu* menu, Loop* loop)
{
    addEntry(menu, QStringLiteral("Rename Loop..."), [this, loop] { renameLoop(loop, nullptr); });
    QMenu* mute = menu->addMenu(QStringLiteral("Mute loop..."));
    // The two mute modes exclude each other: turning one on clears the other, while turning one
    // off leaves both off.
    addCheckableEntry(mute, QStringLiteral("Mute loop while recording and playing"), loop->muteWhileRecording, [loop] {
        loop->muteWhileRecording = !loop->muteWhileRecording;
        if (loop->muteWhileRecording)
            loop->muteWhileRecordingButNotPlaying = false;
        loop->noteChange();
    });
    addCheckableEntry(mute, QStringLiteral("Mute loop while recording"), loop->muteWhileRecordingButNotPlaying, [loop] {
        loop->muteWhileRecordingButNotPlaying = !loop->muteWhileRecordingButNotPlaying;
        if (loop->muteWhileRecordingButNotPlaying)
            loop->muteWhileRecording = false;
        loop->noteChange();
    });
    // Either a lock bit or the Done bit in the cycle state makes the loop count as locked here, so
    // the menu offers to unlock it; the lock submenu appears when neither is set.
    if (loop->LockedState != 0 || (loop->cycleState & Loop::Done) != 0) {
        addEntry(menu, QStringLiteral("Unlock loop"), [loop] {
            const QMutexLocker engine(&engineMutex);
            loop->setLockedState(0, {.refresh = true, .alsoSaved = true});
            // Both states are set together. Left different, they would count as a pending change,
            // and jamCaption() would announce one over the loop.
            loop->cycleState = loop->nextCycleState = Loop::Idle;
            loop->noteChange();
        });
    } else {
        QMenu* lock = menu->addMenu(QStringLiteral("Lock loop"));
        // Shared by the three entries below, so that the lock state changes with the engine held
        // off in each of them.
        const auto lockWith = [loop](int bits) {
            const QMutexLocker engine(&engineMutex);
            loop->setLockedState(bits, {.refresh = true, .alsoSaved = true});
        };
        addEntry(lock, QStringLiteral("Lock loop (audio and MIDI)"), [=] { lockWith(Loop::fullyLocked); });
        // Adds one bit to those already there, read when the entry runs and not when the menu was
        // built. Audio locking a loop whose MIDI has been locked meanwhile therefore keeps both.
        addEntry(lock, QStringLiteral("Lock audio loop"), [=] { lockWith(loop->LockedState | Loop::audioLocked); });
        addEntry(lock, QStringLiteral("Lock MIDI loop"), [=] { lockWith(loop->LockedState | Loop::midiLocked); });
    }
    QMenu* save = menu->addMenu(QStringLiteral("Save..."));
    addEntry(save, QStringLiteral("Save audio to file..."), [this, loop] { saveLoopAudio(loop); });
    addEntry(save, QStringLiteral("Save MIDI to file..."), [this, loop] { saveLoopMidi(loop); });
    QMenu* edit = menu->addMenu(QStringLiteral("Edit with external editor..."));
    addEntry(edit, QStringLiteral("Edit audio data..."), [this, loop] { editLoopAudioExternally(loop); });
    // The flag tells whether polyphonic aftertouch is left out of the exported file, as the entry
    // below asks for.
    addEntry(edit, QStringLiteral("Edit MIDI data..."), [this, loop] { editLoopMidiExternally(loop, false); });
    addEntry(edit, QStringLiteral("Edit MIDI data (no Polyphonic Aftertouch)..."),
             [this, loop] { editLoopMidiExternally(loop, true); });
}

// Returns whether the common loop entries should follow. There are three menus: for the loop under
// edit, for a curve under the pointer, and for the loop as a whole; just the last returns true.
bool MyQOpenGLWidget::addAutomationLoopEntries(QMenu* menu, AutomationLoop* loop)
{
    addEntry(menu, QStringLiteral("Rename Loop..."), [this, loop] { renameLoop(loop, nullptr); });
    if (isLoopBeingEdited(loop)) {
        // Ticked because direct editing is on; choosing it leaves that mode.
        addCheckableEntry(menu, QStringLiteral("Edit Automation Directly (Esc)"), true,
                          [this] { tryExitAutomationMode(); });
        addEntry(menu, QStringLiteral("Automation Settings..."),
                 [this, loop] { openAutomationEditor(loop, getEditingCurve(loop)); });
        addEntry(menu, QStringLiteral("Align Points to Snap"), [this, loop] { alignAutomationPointsToSnap(loop); });
        float x = 0.0f;
        float y = 0.0f;
        // A negative index means that no point is close enough to the pointer, and then there is
        // nothing for the entry to edit.
        if (nearestAutomationPoint(loop, pointer, x, y) >= 0)
            addEntry(menu, QStringLiteral("Edit Point..."), [this, loop] { editAutomationPoint(loop); });
        return false;
    }
    if (hoveredCurve && hoveredCurve->owner == loop) {
        // The curve by its id: it may go while the menu is open, its loop staying.
        const QString curveId = hoveredCurve->curveId;
        addEntry(menu, QStringLiteral("Automation Settings..."), [this, loop, curveId] {
            if (AutomationCurve* curve = findCurveForEdit(loop, curveId))
                openAutomationEditor(loop, curve);
        });
        // Runs while the menu is being built, not on a click: opening the menu on this curve
        // already ends the direct editing of another loop.
        tryExitAutomationMode();
        addCheckableEntry(menu, QStringLiteral("Edit Automation Directly"), false, [this, loop, curveId] {
            if (!findCurveForEdit(loop, curveId))
                return;
            // These two ids are what the drawing code compares to show the editing pen, the
            // handles and the hint, so they are set as a pair.
            editingLoopID = loop->loopID;
            editingCurveID = curveId;
        });
        addEntry(menu, QStringLiteral("Delete Curve..."), [this, loop, curveId] {
            const AutomationCurve* curve = findCurveForEdit(loop, curveId);
            if (!curve)
                return;
            // Pushed before the removal, while the loop still has the curve that undo has to bring
            // back.
            song->undoList.pushLoopAction(UndoAction::curveChange, loop, QString(), 0.0);
            // The drawing code reads hoveredCurve and its owner, so it must not go on pointing at
            // a curve that is about to be removed.
            if (hoveredCurve == curve)
                hoveredCurve = nullptr;
            loop->removeCurve(curve->name());
        });
        return false;
    }
    // The mode is left first, then the editor opens with a null curve, as no existing one is
    // meant.
    addEntry(menu, QStringLiteral("Add Automation..."), [this, loop] {
        tryExitAutomationMode();
        openAutomationEditor(loop, nullptr);
    });
    if (loop->active) {
        addEntry(menu, QStringLiteral("Disable loop"), [loop] {
            // One hold of the mutex covers both calls, so the engine does not run between the
            // loop's switching off and its baselines being applied.
            const QMutexLocker engine(&engineMutex);
            loop->setActive(false);
            loop->applyBaselines();
        });
    } else {
        addEntry(menu, QStringLiteral("Enable loop"), [loop] {
            const QMutexLocker engine(&engineMutex);
            loop->setActive(true);
        });
    }
    return true;
}

// The editor lives for one modal run, without a parent.
void MyQOpenGLWidget::openAutomationEditor(AutomationLoop* loop, AutomationCurve* curve)
{
    DialogAutomationCurve dialog(loop, curve, nullptr);
    runModal(dialog);
}

// The entries that do not depend on a single loop kind. Each checks what it needs, such as audio,
// a script file or the kind of loop, while the menu is built.
void MyQOpenGLWidget::addCommonLoopEntries(QMenu* menu, Loop* loop)
{
    if (!loop->isAutomationLoop())
        addEntry(menu, QStringLiteral("Add Goto Marker"), [this, loop] { addOrRemoveGotoMarkerToLoop(loop); });
    if (loop->isRecordLoop())
        addEntry(menu, QStringLiteral("Add Jam Marker at the beginning"),
                 [this, loop] { addOrRemoveOverdubJamMakerToLoop(loop); });
    if (loop->hasAudio) {
        addEntry(menu, QStringLiteral("Compute BPM from audio data..."), [loop] {
            const float bpm = loop->detectBpm(100.0f);
            // A result of 1 or less is treated as no estimate, and the user gets a notice instead
            // of the dialog.
            if (bpm <= 1.0f) {
                messageNotice(
                    QStringLiteral("BPM Information"),
                    QStringLiteral("Impossible to compute BPM. Maybe loop has no audio data or is too short!"));
                return;
            }
            DialogShowBPM dialog(mainWindow, loop);
            dialog.setBpm(bpm);
            runModal(dialog);
        });
        QMenu* pitch = menu->addMenu(QStringLiteral("Change Pitch"));
        addEntry(pitch, QStringLiteral("Set Custom Value..."), [this, loop] {
            // The number dialog runs its own event loop, during which the loop may be deleted, so
            // its identity is taken now and looked up again after the answer.
            const EditedLoop edited(loop);
            suspendAlwaysOnTop();
            bool accepted = false;
            const double value = QInputDialog::getDouble(mainWindow, QStringLiteral("Custom Semitone Value"),
                                                         QStringLiteral("Enter a semitone value:"), 0.0, -12.0, 12.0, 4,
                                                         &accepted, Qt::WindowFlags(), 1.0);
            restoreAlwaysOnTop();
            // A shift of zero would change nothing, so it stops here and leaves no undo step.
            if (!accepted || value == 0.0)
                return;
            if (Loop* found = edited.findForEdit(mainWindow, QStringLiteral("its pitch shift was asked for")))
                shiftPitch(found, float(value));
        });
        // Twelve entries up and twelve down, the highest first; zero is left out because it would
        // do nothing.
        for (int semitones = 12; semitones >= -12; --semitones) {
            if (semitones != 0)
                addEntry(pitch, semitoneText(semitones), [=, this] { shiftPitch(loop, float(semitones)); });
        }
    }
    addEntry(menu, QStringLiteral("Delete loop"), [this, loop] { deleteLoopFromMenu(loop); });
    if (loop->isRecordLoop())
        addEntry(menu, QStringLiteral("Clear loop MIDI and audio data..."), [this, loop] {
            // The selection is changed before the mutex is taken, so the engine waits for no more
            // than the clearing itself.
            clearSelection();
            selectOnlyLoop(loop);
            const QMutexLocker engine(&engineMutex);
            loop->clearData({});
        });
    QMenu* select = menu->addMenu(QStringLiteral("Select..."));
    if (!loop->isAutomationLoop())
        addEntry(select, QStringLiteral("Select linked loops"), [this, loop] {
            // The next call takes no loop, so the menu's loop is passed to it through hoveredLoop;
            // the pointer may be elsewhere by now. "Properties..." below does the same.
            hoveredLoop = loop;
            selectLinkedLoops();
        });
    addEntry(select, QStringLiteral("Select loops on this track (right)"),
             [this, loop] { selectTrackLoopsBeside(loop, true); });
    addEntry(select, QStringLiteral("Select loops ont this track (left)"),
             [this, loop] { selectTrackLoopsBeside(loop, false); });
    if (loop->isPlayLoop())
        addEntry(menu, QStringLiteral("Set Delay: start of loop at Playhead"),
                 [this, loop] { startPlayLoopAtPlayhead(loop); });
    // Shown when at least one of the two script files is set; with neither there is nothing to
    // load again.
    if (!loop->enterLoopScriptFilename.isEmpty() || !loop->leaveLoopScriptFilename.isEmpty())
        addEntry(menu, QStringLiteral("Reload script"), [loop] { loop->registerLoopScripts(); });
    addEntry(menu, QStringLiteral("Properties..."), [this, loop] {
        hoveredLoop = loop;
        editLoopProperties();
    });
}

// Links a play loop to another record loop and gives it that loop's name.
void MyQOpenGLWidget::relinkPlayLoop(Loop* playLoop, Loop* record)
{
    // The old link and name are read before they are overwritten: the name goes into the undo
    // step, the link is needed for the last call.
    Loop* old = playLoop->recordLink;
    const QString oldName = playLoop->loopName;
    playLoop->setRecordLink(record);
    playLoop->setName(record->loopName);
    song->undoList.pushLoopAction(UndoAction::relinkPlayLoop, playLoop, oldName, 0.0);
    // The change affects two record loops, the one that gained the play loop and the one that lost
    // it, so both get the call. A loop that had no link has just the first.
    record->makeBestTake(true);
    if (old)
        old->makeBestTake(true);
}

// On a selected loop the shift applies to the whole selection, otherwise to that loop alone. Each
// undo step is pushed before the shift, while the loop still has its earlier audio.
void MyQOpenGLWidget::shiftPitch(Loop* loop, float semitones)
{
    if (!loop->selected) {
        song->undoList.pushLoopAction(UndoAction::audioChange, loop, QString(), 0.0);
        loop->pitchShift(semitones);
        return;
    }
    // One stamp for the whole selection: one undo step reverts them together.
    const double stamp = clockNowMsPrecise();
    for (Loop* selected : selectedLoops) {
        song->undoList.pushLoopAction(UndoAction::audioChange, selected, QString(), stamp);
        selected->pitchShift(semitones);
    }
}

// A loop without a track is left alone, as the track is what carries out the removal and its undo
// step.
void MyQOpenGLWidget::deleteLoopFromMenu(Loop* loop)
{
    if (!loop->track)
        return;
    // Taken out of the selection first, so that selectedLoops does not keep a pointer to a loop
    // that is no longer in its track.
    if (loop->selected)
        toggleSelectLoop(loop);
    loop->track->removeLoopWithUndo(loop, true);
}

// Replaces the selection with loops of the selected chain's track on one side of the given loop's
// start. The comparison includes equality: with loops starting at bars 0, 4 and 8, asking from the
// one at 4 selects 4 and 8 to the right, or 0 and 4 to the left.
void MyQOpenGLWidget::selectTrackLoopsBeside(Loop* loop, bool atRight)
{
    clearLoopSelection();
    clearMarkerSelection();
    if (selectedChain && selectedChain->track) {
        for (Loop* other : selectedChain->track->loops) {
            if (atRight ? other->loopStart >= loop->loopStart : other->loopStart <= loop->loopStart)
                addToSelection(other);
        }
    }
    // Called once after the whole selection is built, not for each loop added.
    updateStructureSelection();
}

// --- Audio and MIDI of a loop in files ---

bool MyQOpenGLWidget::writeLoopAudio(Loop* loop, const QString& path)
{
    // Held for the whole write, because the writer works on the loop's own buffers and not on a
    // copy.
    const QMutexLocker buffers(&loopBufferMutex);
    WaveIO writer(loop->bufs);
    // The file name's extension picks the format: "take.MP3" becomes an MP3 file, while other
    // endings, or none, give a 32-bit float wave file.
    if (QFileInfo(path).suffix().compare(QStringLiteral("mp3"), Qt::CaseInsensitive) == 0)
        return writeMp3File(writer, path.toStdString(), engineSampleRate(), 192);
    return writer.saveWave32BitFloat(path.toStdString(), engineSampleRate(), 32);
}

// Copies the events while the engine is held off and writes the copies after releasing it, so the
// engine does not wait for the disk.
bool MyQOpenGLWidget::writeLoopMidi(Loop* loop, const QString& path, bool withoutPolyphonicAftertouch)
{
    std::vector<MidiEvent*> events;
    {
        const QMutexLocker engine(&engineMutex);
        for (const MidiEvent* event : loop->midiEvents) {
            // The mask strips the channel from the status byte: 0xA3 and 0xA0 are both polyphonic
            // aftertouch, on different channels, and both are dropped.
            if (!withoutPolyphonicAftertouch || (event->status & 0xF0) != 0xA0)
                events.push_back(new MidiEvent(*event));
        }
    }
    double offset = 0.0;
    const bool written = MidiFile(events).write(path.toStdString(), loop->loopStart, offset, song->tempo,
                                                song->numerator, song->denominator, false);
    // The copies belong to this function and are freed whether or not the file was written.
    deleteEventList(events);
    return written;
}

// The loop is found again after the file chooser, which runs an event loop of its own.
void MyQOpenGLWidget::saveLoopAudio(Loop* loop)
{
    // The menu offers this entry for a loop without audio too; it then ends here before a file is
    // asked for.
    if (!loop->hasAudio)
        return;
    const EditedLoop edited(loop);
    const QString path =
        saveFileQuestion(QStringLiteral("Save loop"), songsFolder(),
                         QStringLiteral("Audio Files (*.wav *.mp3);;Wav Files (*.wav);;Mp3 Files (*.mp3)"),
                         QStringLiteral("Wav Files (*.wav)"));
    // An empty path means that the chooser was cancelled.
    if (path.isEmpty())
        return;
    if (Loop* found = edited.findForEdit(mainWindow, QStringLiteral("a file to save it to was chosen")))
        writeLoopAudio(found, path);
}

void MyQOpenGLWidget::saveLoopMidi(Loop* loop)
{
    // As with audio, a loop without MIDI events ends here without a question.
    if (loop->midiEvents.empty())
        return;
    const EditedLoop edited(loop);
    const QString path = saveFileQuestion(QStringLiteral("Save loop"), songsFolder(),
                                          QStringLiteral("MIDI Files (*.mid)"), QStringLiteral("MIDI Files (*.mid)"));
    if (path.isEmpty())
        return;
    if (Loop* found = edited.findForEdit(mainWindow, QStringLiteral("a file to save it to was chosen")))
        writeLoopMidi(found, path, false);
}

// The loop is found again after the question, which waits for the editor with an event
// loop of its own.
void MyQOpenGLWidget::editLoopAudioExternally(Loop* asked)
{
    const QString path = QDir::tempPath() + QStringLiteral("/tempAudioFile.wav");
    // The order matters: the program is opened after the file was written in full, and a failure
    // of either step ends the edit with the loop unchanged.
    if (!writeLoopAudio(asked, path) || !fileOpener(path))
        return;
    const EditedLoop editedLoop(asked);
    if (!editingDoneQuestion(
            QStringLiteral("Editing audio data"),
            QStringLiteral("The default editor for wav file has been launched. The edited file must be "
                           "saved to ")
                + path + QStringLiteral(" Press OK when the editing is completed.")))
        return;
    Loop* loop = editedLoop.findForEdit(mainWindow, QStringLiteral("its audio was edited outside"));
    if (!loop)
        return;
    // Read aside; the loop's audio changes only when the whole file was read.
    AudioBuffer edited;
    // The buffer gets the loop's own sample count, so after the swap the loop has as much audio
    // memory as before.
    if (!allocateStereoBuffer(edited, loop->bufs.numSamples))
        return;
    if (WaveIO(edited).loadWave(path.toStdString()).ok()) {
        // The engine mutex is taken before the buffer mutex, as in the MIDI edit below. Keep this
        // order wherever both are needed, as opposite orders could block each other.
        const QMutexLocker engine(&engineMutex);
        const QMutexLocker buffers(&loopBufferMutex);
        // Exchanges the buffers without copying samples, so the locks are held briefly. Afterwards
        // edited holds the loop's old audio.
        std::swap(edited, loop->bufs);
        // Every peak the waveform showed belongs to the samples just replaced.
        loop->invalidatePeaks(0, loop->totalBufferSize);
        loop->updateHasAudio(true);
    }
    // Frees the old audio after a successful read, or the unused buffer after a failed one.
    freeStereoBuffer(edited);
}

// Follows the audio edit step by step: export, open, wait, find the loop again, read aside,
// replace. With aftertouch left out, those events are missing from the file and are not merged
// back afterwards.
void MyQOpenGLWidget::editLoopMidiExternally(Loop* asked, bool withoutPolyphonicAftertouch)
{
    const QString path = QDir::tempPath() + QStringLiteral("/tempMidiFile.mid");
    if (!writeLoopMidi(asked, path, withoutPolyphonicAftertouch) || !fileOpener(path))
        return;
    const EditedLoop editedLoop(asked);
    if (!editingDoneQuestion(
            QStringLiteral("Editing MIDI data"),
            QStringLiteral("The default editor for MIDI file has been launched. The edited file must be "
                           "saved to ")
                + path + QStringLiteral(" Press OK when the editing is completed.")))
        return;
    Loop* loop = editedLoop.findForEdit(mainWindow, QStringLiteral("its MIDI was edited outside"));
    if (!loop)
        return;
    // Read into a list of its own: a file that cannot be read leaves the loop's MIDI as
    // it was, and the replacement can be undone.
    std::vector<MidiEvent*> edited;
    if (!MidiFile(edited)
             .read(path.toStdString(), loop->loopStart, song->numerator, song->denominator, 0.0, song->tempo)
             .ok()) {
        // A failed read may have produced some events already; they have not reached the loop, so
        // they are freed here.
        deleteEventList(edited);
        return;
    }
    // Pushed once the file is known to be readable and before the old events are cleared, so a
    // failed edit leaves no undo step.
    song->undoList.pushLoopAction(UndoAction::audioChange, loop, QString(), 0.0);
    {
        const QMutexLocker engine(&engineMutex);
        const QMutexLocker buffers(&loopBufferMutex);
        loop->clearMidi({.force = true});
        // The pointers pass to the loop, which is why the edited list is not deleted on this path.
        loop->midiEvents.insert(loop->midiEvents.end(), edited.begin(), edited.end());
        // Notes are paired after all events are in the list, since a note's start and end are
        // separate events, and quantizing follows on the paired notes.
        loop->pairMidiNotes();
        for (MidiEvent* event : loop->midiEvents)
            loop->quantizeEvent(event, false);
    }
    // The new notes may span another range than the old ones. This runs after both mutexes have
    // been released.
    if (loop->track)
        loop->track->resetNoteRange();
}

// --- The marker menus ---

void MyQOpenGLWidget::addMarkerFromArea(const QString& name, int type, double bar)
{
    clearMarkerSelection();
    EventMarker* added = song->addMarker(name, type, bar, true);
    if (!added)
        return;
    // With Shift as the sole modifier the marker is added without its dialog and stays active;
    // Shift with another key still opens the dialog.
    if (inputModifiers == Qt::ShiftModifier) {
        song->undoList.pushMarkerAction(UndoAction::addMarker, added, 0.0);
        return;
    }
    // Inactive while its dialog is open, so that the play head passing it does nothing;
    // a new marker's history is its addition alone. A marker deleted while the dialog is
    // open (the dialog tells so) has nothing left to record or take back.
    {
        const QMutexLocker lock(&engineMutex); // the block reads the flag
        added->toggleActiveState();
    }
    const EditedMarker edited(added);
    DialogMarkerProperties dialog(added, chains, mainWindow, true);
    const bool accepted = runModal(dialog) == QDialog::Accepted;
    // The quiet lookup is enough here, because the dialog has already told the user about a
    // deleted marker.
    EventMarker* marker = edited.findQuietly();
    if (!marker)
        return;
    // The addition is recorded once the dialog is accepted. A cancelled marker is taken out again
    // and leaves no undo step.
    if (accepted)
        song->undoList.pushMarkerAction(UndoAction::addMarker, marker, 0.0);
    else
        song->removeMarker(marker, true);
}

// Belongs to a place and not to an object, so the menu has no subject to check. Its entries carry
// the bars by value, as they were when it opened.
std::unique_ptr<QMenu> MyQOpenGLWidget::buildMarkerAreaMenu(double releaseBar, double pressBar)
{
    if (!song)
        return nullptr;
    auto menu = std::make_unique<QMenu>();
    const std::pair<const char*, int> markers[] = {
        {"Stop", EventMarker::stopMarker},       {"Pause", EventMarker::pauseMarker},
        {"Goto", EventMarker::gotoMarker},       {"Jam", EventMarker::jamMarker},
        {"Section", EventMarker::sectionMarker}, {"Script", EventMarker::scriptMarker}};
    for (const auto& [name, type] : markers) {
        const QString markerName = QString::fromLatin1(name);
        addEntry(menu.get(), QStringLiteral("Add %1 Marker").arg(markerName),
                 [=, this] { addMarkerFromArea(markerName, type, pressBar); });
    }
    QMenu* behavior = menu->addMenu(QStringLiteral("Marker Region Behavior"));
    QMenu* allSongs = behavior->addMenu(QStringLiteral("For All Songs"));
    // The main window's value takes precedence when there is one; the settings serve a view that
    // runs without it.
    const int configured = mainWindow ? mainWindow->markerRegionBehavior : settings.markerRegionBehavior;
    // Writes both places so that they agree, and saves the configuration at once. The choice for a
    // single song below goes into the song and marks it modified instead.
    const auto configure = [this](int value) {
        settings.markerRegionBehavior = value;
        if (mainWindow) {
            mainWindow->markerRegionBehavior = value;
            mainWindow->saveAllConfFiles();
        }
    };
    addCheckableEntry(allSongs, QStringLiteral("Expand Marker Region on Hover"), configured == 1,
                      [=] { configure(1); });
    addCheckableEntry(allSongs, QStringLiteral("Always Expand Marker Region"), configured == 2, [=] { configure(2); });
    QMenu* thisSong = behavior->addMenu(QStringLiteral("For Current Song"));
    const auto setForSong = [this](int value) {
        song->markerRegionBehavior = value;
        song->setModified(true);
    };
    const int current = song->markerRegionBehavior;
    // At 0 the song follows the setting for all songs; 1 and 2 have the same meaning as there.
    addCheckableEntry(thisSong, QStringLiteral("Use Default Marker Settings"), current == 0, [=] { setForSong(0); });
    addCheckableEntry(thisSong, QStringLiteral("Expand Marker Region on Hover"), current == 1, [=] { setForSong(1); });
    addCheckableEntry(thisSong, QStringLiteral("Always Expand Marker Region"), current == 2, [=] { setForSong(2); });
    if (clipboardHasContent()) {
        addEntry(menu.get(), QStringLiteral("Paste Loops and Markers Here"),
                 [=, this] { pasteLoopsAndMarkers(float(releaseBar)); });
        // The negative bar stands for the play head, in contrast to the entry above, which passes
        // a real position.
        addEntry(menu.get(), QStringLiteral("Paste Loops and Markers at Playhead position"),
                 [this] { pasteLoopsAndMarkers(-1.0f); });
    }
    return menu;
}

// Selects from the marker to its destination, or to the next section or lyrics line. With sections
// at bars 0, 8 and 16, the one at 8 selects up to 16 and the one at 16 passes an end of 0.
void MyQOpenGLWidget::selectLoopsFromMarker(EventMarker* marker, bool toDestination)
{
    double end = marker->destinationBar;
    if (!toDestination) {
        // To the next section, or 0 when this is the last one.
        end = 0.0;
        // Stopping at the first later marker finds the nearest one because the list is kept sorted
        // by bar.
        for (const EventMarker* other : song->markers) {
            if ((other->markerType == EventMarker::sectionMarker || other->markerType == EventMarker::lyricsLineMarker)
                && other->markerBar > marker->markerBar) {
                end = other->markerBar;
                break;
            }
        }
    }
    if (mainWindow)
        mainWindow->selectLoopsAndMarkersBetween(float(marker->markerBar), float(end), false);
}

// Lyrics lines have a short menu of their own; the other types share the common entries, with
// extra ones for sections, gotos and scripts.
std::unique_ptr<QMenu> MyQOpenGLWidget::buildMarkerMenu(EventMarker* marker)
{
    if (!marker || !song)
        return nullptr;
    auto menu = menuOn(marker);
    if (marker->markerType == EventMarker::lyricsLineMarker) {
        if (selectedMarkers.size() < 2)
            addEntry(menu.get(), QStringLiteral("Select loops in section"),
                     [this, marker] { selectLoopsFromMarker(marker, false); });
        // value2 is the position that a reset returns to, so the entry appears once the marker has
        // been moved away from it. It acts on the whole marker selection, not just on this marker.
        if (marker->markerBar != marker->value2)
            addEntry(menu.get(), QStringLiteral("Reset position"), [this] { resetSelectedMarkerPositions(); });
        return menu;
    }
    addCheckableEntry(menu.get(), QStringLiteral("Active"), marker->active, [this, marker] {
        // The block finds markers by halving the sorted list: the flag and the mark that
        // the list needs sorting change in one hold, and the list is sorted aside after it.
        {
            const QMutexLocker lock(&engineMutex);
            marker->active = !marker->active;
            marker->setColorMarker();
            song->markersReordered();
        }
        song->sortMarkersAside();
    });
    addEntry(menu.get(), QStringLiteral("Copy Marker"), [this, marker] {
        // The copy works on the selection, so the selection is first reduced to this marker. Both
        // the marker's flag and the list are set, as they have to agree.
        clearSelection();
        marker->selected = true;
        selectedMarkers.push_back(marker);
        copyLoopsAndMarkers(false);
    });
    addEntry(menu.get(), QStringLiteral("Delete Marker"), [this, marker] {
        // The undo step is pushed while the marker is still in the song.
        song->undoList.pushMarkerAction(UndoAction::deleteMarker, marker, 0.0);
        song->removeMarker(marker, true);
    });
    if (marker->markerType == EventMarker::sectionMarker)
        addEntry(menu.get(), QStringLiteral("Select loops in section"),
                 [this, marker] { selectLoopsFromMarker(marker, false); });
    if (marker->markerType == EventMarker::gotoMarker)
        addEntry(menu.get(), QStringLiteral("Select loops under GoTo range"),
                 [this, marker] { selectLoopsFromMarker(marker, true); });
    if (marker->markerType == EventMarker::scriptMarker)
        addEntry(menu.get(), QStringLiteral("Reload script"), [marker] { marker->attachScript(); });
    // The two function marker types have no properties entry.
    if (marker->markerType != EventMarker::functionMarker && marker->markerType != EventMarker::temporaryFunctionMarker)
        addEntry(menu.get(), QStringLiteral("Properties..."),
                 [this, marker] { editMarkerProperties(marker, chains, mainWindow, false, &selectedMarkers); });
    return menu;
}

// Moves each selected marker back to the bar in its value2, with one undo step per marker.
void MyQOpenGLWidget::resetSelectedMarkerPositions()
{
    for (EventMarker* marker : selectedMarkers) {
        // The current bar and destination are saved and the undo step pushed before markerBar
        // changes; the ticks are updated after it, so that they follow the new bar.
        marker->saveBarAndDestination();
        song->undoList.pushMarkerAction(UndoAction::modifyMarker, marker, 0.0);
        marker->markerBar = marker->value2;
        marker->updateTicks();
        marker->selected = true;
    }
    // Changing bars in place can break the order of the marker list, so it is put right once,
    // after the last marker has moved.
    song->insertMarkerSorted(nullptr, true);
}

// --- The track menus ---

std::unique_ptr<QMenu> MyQOpenGLWidget::buildEmptyTrackMenu(double bar)
{
    auto menu = std::make_unique<QMenu>();
    const float at = float(bar);
    const std::pair<const char*, std::pair<bool, bool>> kinds[] = {
        {"loops and markers", {true, true}}, {"loops", {true, false}}, {"markers", {false, true}}};
    for (const auto& [text, what] : kinds) {
        const QString name = QStringLiteral("Select all ") + QString::fromLatin1(text);
        // The pair is unpacked into plain locals so that the lambdas below copy the two flags; the
        // entries run after this loop has ended.
        const bool loops = what.first;
        const bool markers = what.second;
        addEntry(menu.get(), name, [=, this] { selectAll(loops, markers); });
        addEntry(menu.get(), name + QStringLiteral(" (at right)"), [=, this] { selectAllAtRight(loops, markers, at); });
        addEntry(menu.get(), name + QStringLiteral(" (at left)"), [=, this] { selectAllAtLeft(loops, markers, at); });
    }
    // The bar is the one the menu was opened at, while the track index is asked for when the entry
    // runs.
    addEntry(menu.get(), QStringLiteral("Insert loop from file..."),
             [=, this] { insertLoopFromFile(trackIndexAtPointer(), at); });
    return menu;
}

// The menu's subject is the chain's track, so a chain without a track has no menu.
std::unique_ptr<QMenu> MyQOpenGLWidget::buildTrackMenu(FxChain* chain)
{
    if (!chain || !chain->track)
        return nullptr;
    Track* track = chain->track;
    auto menu = menuOn(track);
    // May be null, for instance when the chain has no widget, so the entries that use it test it
    // when they run.
    ChainWidget* strip = chain->chainWidget;
    addEntry(menu.get(), QStringLiteral("Change track name and color..."), [strip] {
        if (strip)
            strip->showNameAndColorDialog();
    });
    addEntry(menu.get(), QStringLiteral("Select Inputs and Outputs..."), [strip] {
        if (strip)
            strip->on_selectAudioButton_clicked();
    });
    // Takes a function from a loop's present lock bits to its new ones, so one loop serves all
    // four entries. A MIDI-locked loop keeps that bit under "Lock all audio loops", while
    // unlocking returns 0 for all.
    const auto lockAll = [track](const std::function<int(int)>& bits) {
        for (Loop* loop : track->loops) {
            if (!loop->isRecordLoop())
                continue;
            // Taken anew for each record loop, so the engine can run between two loops of a long
            // track.
            const QMutexLocker engine(&engineMutex);
            loop->setLockedState(bits(loop->LockedState), {.refresh = true, .alsoSaved = true});
        }
    };
    addEntry(menu.get(), QStringLiteral("Lock all loops (audio and MIDI)"),
             [=] { lockAll([](int) { return int(Loop::fullyLocked); }); });
    addEntry(menu.get(), QStringLiteral("Lock all audio loops"),
             [=] { lockAll([](int bits) { return bits | Loop::audioLocked; }); });
    addEntry(menu.get(), QStringLiteral("Lock all MIDI loops"),
             [=] { lockAll([](int bits) { return bits | Loop::midiLocked; }); });
    addEntry(menu.get(), QStringLiteral("Unlock all loops"), [=] { lockAll([](int) { return 0; }); });
    // The rows are laid out again afterwards, since the copy brings another one.
    addEntry(menu.get(), QStringLiteral("Duplicate track"), [this, chain] {
        if (mainWindow)
            mainWindow->duplicateTrack(chain);
        relayoutTracks();
    });
    addEntry(menu.get(), QStringLiteral("Select all loops in this track"), [this, track] {
        clearSelection();
        for (Loop* loop : track->loops)
            addToSelection(loop);
        updateStructureSelection();
    });
    // The flag passed to exportTrack() separates the two exports: false for the raw data, true for
    // the quantized and humanized MIDI.
    addEntry(menu.get(), QStringLiteral("Export audio and MIDI track (raw data)"), [track] {
        if (mainWindow)
            mainWindow->exportTrack(track, false);
    });
    addEntry(menu.get(), QStringLiteral("Export MIDI track (quantized and humanized)"), [track] {
        if (mainWindow)
            mainWindow->exportTrack(track, true);
    });
    if (mainWindow && mainWindow->trackSharingIsEnabled) {
        // A chain counts as a shared track when both flags are set, and can then be unshared;
        // otherwise the entry offers to share it.
        if (chain->isShared && chain->sharedAsTrack)
            addEntry(menu.get(), QStringLiteral("Unshare this track"), [strip] {
                if (strip)
                    strip->unshare();
            });
        else
            addEntry(menu.get(), QStringLiteral("Share this track..."), [strip] {
                if (strip)
                    strip->saveAsSharedDialog(false, true, true);
            });
    }
    addEntry(menu.get(), QStringLiteral("Properties..."), [track] { showTrackPropertiesDialog(track); });
    addEntry(menu.get(), QStringLiteral("Delete track..."), [strip] {
        // Takes the chain from its widget at the time of the click and needs the main window,
        // which does the closing; without either the entry does nothing.
        if (strip && strip->chain && mainWindow)
            mainWindow->closeChainWindow(strip->chain, true, false);
    });
    return menu;
}
