/*
 * Checks the song settings dialog from both ends: what the song holds must appear in the fields,
 * and what is typed, ticked or clicked must reach the song, or be refused with a message. Most
 * tests prepare the song, open the dialog, edit fields by object name, press Apply or OK and then
 * compare the song. Others go round the buttons: controller events, context menus and table clicks
 * act on the window or a device directly. A new main window on a null driver is built before each
 * test row and torn down after it. Song and device state shared with the engine is written under
 * engineMutex.
 */
#include "app/channelselectiongrid.h"
#include "app/midiassignment.h"
#include "app/myvolumeslider.h"
#include "commands/controllerevent.h"
#include "dialogs/songinfodialog.h"
#include "engine/asiodriverstate.h"
#include "engine/audioportmapping.h"
#include "engine/fxchain.h"
#include "mainwindow/windowtarno2.h"
#include "mainwindow/windowtarno2form.h"
#include "midi/dialogmidilearn.h"
#include "midi/midiclockout.h"
#include "midi/mididevicelists.h"
#include "model/enginelocks.h"
#include "model/loop.h"
#include "model/song.h"
#include "model/track.h"

#include "../mainwindow/nulldriverwindow.h"
#include "../mainwindow/songsession.h"
#include "formfields.h"
#include "messageboxes.h"
#include "testmain.h"
#include "whenshown.h"

#include <QCheckBox>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMutexLocker>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTimer>

#include <functional>
#include <memory>
#include <thread>

namespace {

// A main window that counts the snapshots it is asked for instead of writing them.
class SnapshotCountingWindow : public WindowTarno2 {
public:
    using WindowTarno2::WindowTarno2;
    // No block may call this class's functions once it goes.
    ~SnapshotCountingWindow() override { stopEngine(); }
    void saveSnapshot(const SnapshotRequest& request) override
    {
        ++snapshots;
        lastRequest = request;
    }
    // Starts at 0 with each window, so a count covers one test row, including whatever its opening
    // of the dialog caused.
    int snapshots = 0;
    SnapshotRequest lastRequest;
};

// The learn dialog is opened from inside a context menu, so no test holds a pointer to it; it is
// looked up by type among the top-level windows. The result is null while none exists.
QWidget* learnDialog()
{
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (qobject_cast<DialogMidiLearn*>(widget))
            return widget;
    }
    return nullptr;
}

} // namespace

// Qt Test runs init and cleanup around each data row, not just around each function, so a row sees
// nothing of the song, loops or chains of the row before it.
class TestSongInfoDialog : public QObject {
    Q_OBJECT

private:
    // Declared before the window, which is built on its path: members are destroyed in reverse
    // order, so the folder outlasts the window here just as it does in cleanup.
    std::unique_ptr<QTemporaryDir> folder;
    std::unique_ptr<SnapshotCountingWindow> window;
    // Points into the window's song chains and is not deleted here; it is valid from the end of
    // init until cleanup resets the window.
    FxChain* drums = nullptr;

    Song& song() { return window->songInfo; }
    // Opens the dialog by way of the menu action, which fills the fields from the song again at
    // each opening. Set the song up before the call and type after it, or the typed text is
    // overwritten.
    SongInfoDialog* dialog()
    {
        window->on_actionSet_tempo_triggered();
        return window->songInfoDialog;
    }
    // Dereferences the dialog pointer, so dialog() must have been called first.
    template <typename Widget>
    Widget* control(const char* name)
    {
        return field<Widget>(*window->songInfoDialog, name);
    }
    // The button's slots have run when click() returns, which is why the tests compare the song on
    // the very next line without waiting.
    void click(QDialogButtonBox::StandardButton which)
    {
        control<QDialogButtonBox>("buttonBox")->button(which)->click();
    }
    // Gives the drums track a record loop that counts as recorded although nothing was: the
    // hasAudio flag alone is what the guards on tempo and numerator need. The unique id lets one
    // test add several loops of the same name.
    Loop* addAudioLoop()
    {
        Loop* loop = drums->track->addLoop("Take", QString::fromStdString(makeUniqueId()), 1.0, 2.0, Loop::recordLoop,
                                           {.sort = true, .lockEngine = true});
        loop->hasAudio = true;
        return loop;
    }
    // Sets just the flag, without starting playback. The lock is needed because the engine has
    // been started by then and shares the song.
    void setRunning(bool running)
    {
        const QMutexLocker locker(&engineMutex);
        song().running = running;
    }
    // Lists the port names in grid order. theOutputGrids relies on that order, since a name's
    // index here is also the object name of its check box.
    QStringList gridNames(const char* container)
    {
        QList<ChannelSelectionEntry> entries;
        readChannelSelectionGrid(control<QWidget>(container), entries, false, false);
        QStringList names;
        for (const ChannelSelectionEntry& entry : entries)
            names << entry.name;
        return names;
    }

private Q_SLOTS:
    // The order matters: the port file has to lie in the folder before the window is built on that
    // path, and the chain needs a window to belong to.
    void init()
    {
        folder = std::make_unique<QTemporaryDir>();
        QVERIFY(makeNullDriverPortFile(folder->path()));
        window = std::make_unique<SnapshotCountingWindow>(qApp, folder->path());
        window->startEngine();
        drums = addSongChain(*window, "Drums", window->songChains);
    }

    // Takes away message boxes a test left behind, so the next row compares only its own. The
    // running flag is cleared while there still is a song to clear it in.
    void cleanup()
    {
        takeMessageBoxes();
        setRunning(false);
        window.reset();
        folder.reset();
    }

    // The 140 is typed but not applied. The second opening must return the same dialog object and
    // drop that text in favour of the song's 120.
    void theDialogIsMadeOnceAndFilledAtEachOpening()
    {
        song().setTempo(97.5);
        SongInfoDialog* first = dialog();
        QVERIFY(first);
        QCOMPARE(first->windowTitle(), QString("Song configuration"));
        QVERIFY(first->isVisible());
        QCOMPARE(control<QLineEdit>("tempoValue")->text(), QString("97.5"));
        control<QLineEdit>("tempoValue")->setText("140");
        song().setTempo(120.0);
        QCOMPARE(dialog(), first);
        QCOMPARE(control<QLineEdit>("tempoValue")->text(), QString("120"));
    }

    void theSettingsEntriesAreEnabled()
    {
        QVERIFY(window->ui->actionSet_tempo->isEnabled());
        QVERIFY(window->ui->metronomeButton->isEnabled());
        // Opens the dialog without the helper, so the pointer is tested before use: a button that
        // did nothing would leave it null.
        window->ui->metronomeButton->click();
        QVERIFY(window->songInfoDialog && window->songInfoDialog->isVisible());
    }

    void theTempoIsClamped_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<double>("stored");
        QTest::addColumn<QStringList>("told");
        QTest::newRow("above") << "2000" << 1015.0
                               << QStringList{"The tempo 2000 lies outside 1 to 1015 beats per minute: the song "
                                              "takes 1015."};
        QTest::newRow("below") << "0" << 1.0
                               << QStringList{"The tempo 0 lies outside 1 to 1015 beats per minute: the song "
                                              "takes 1."};
        // 120.0004 differs from the song's 120 by 0.0004, less than a thousandth, so it is no new
        // tempo and 120 stays stored. QCOMPARE on doubles tolerates about one part in 10^12, so a
        // stored 120.0004 would fail.
        QTest::newRow("within a thousandth") << "120.0004" << 120.0 << QStringList();
        QTest::newRow("a new tempo") << "97.5" << 97.5 << QStringList();
    }

    // A tempo beyond the range is taken as its bound, and the user is told so.
    void theTempoIsClamped()
    {
        QFETCH(QString, typed);
        QFETCH(double, stored);
        QFETCH(QStringList, told);
        song().setTempo(120.0);
        dialog();
        // Drops whatever opening the dialog may have shown, so that the comparison below sees only
        // the messages of Apply.
        takeMessageBoxes();
        control<QLineEdit>("tempoValue")->setText(typed);
        click(QDialogButtonBox::Apply);
        QCOMPARE(song().tempo, stored);
        QCOMPARE(takeMessageBoxes(), told);
    }

    // A slip of the keyboard is refused whole: no loop is stretched to 1 BPM.
    void aTempoThatIsNoNumberChangesNothing()
    {
        song().setTempo(120.0);
        dialog();
        control<QLineEdit>("tempoValue")->setText("abc");
        // A valid count beside the bad tempo shows that the refusal covers all the settings: the 3
        // must not be stored, and OK must leave the dialog open.
        control<QLineEdit>("nbTicksBeforeRecording")->setText("3");
        click(QDialogButtonBox::Ok);
        QCOMPARE(song().tempo, 120.0);
        QCOMPARE(song().nbMetronomeTickBeforeStartRecording, 0);
        QVERIFY(window->songInfoDialog->isVisible());
        QCOMPARE(takeMessageBoxes(), QStringList({"The tempo must be a number of beats per minute."}));
    }

    // Only a tempo change of a song whose record loops lack a rendering at the present
    // tempo saves a snapshot, one per application, quietly.
    void oneSnapshotPerTempoChange()
    {
        song().setTempo(120.0);
        // With two loops a snapshot taken per loop would show as 2 below, where one per
        // application is expected.
        addAudioLoop();
        addAudioLoop();
        dialog();
        control<QLineEdit>("tempoValue")->setText("120.0004");
        click(QDialogButtonBox::Apply);
        QCOMPARE(window->snapshots, 0);
        control<QLineEdit>("tempoValue")->setText("100");
        click(QDialogButtonBox::Apply);
        QCOMPARE(window->snapshots, 1);
        QVERIFY(!window->lastRequest.best && !window->lastRequest.askForName && window->lastRequest.dontShowMessage);
        QCOMPARE(song().tempo, 100.0);
    }

    // While the song runs, recorded audio is never retimed: nothing of the settings is
    // stored, and the dialog says why.
    void aRunningSongWithAudioRefusesRetiming()
    {
        song().setTempo(120.0);
        addAudioLoop();
        dialog();
        // Set after the opening, so the dialog has to look at the running state when Apply is
        // pressed, not when it was filled.
        setRunning(true);
        control<QLineEdit>("tempoValue")->setText("100");
        control<QLineEdit>("nbTicksBeforeRecording")->setText("3");
        click(QDialogButtonBox::Apply);
        QCOMPARE(song().tempo, 120.0);
        QCOMPARE(song().nbMetronomeTickBeforeStartRecording, 0);
        QCOMPARE(window->snapshots, 0);
        QCOMPARE(takeMessageBoxes(),
                 QStringList({"These parameters (Tempo and Numerator) can not be changed while song is playing or "
                              "recording!"}));
        // The denominator is not guarded.
        control<QLineEdit>("tempoValue")->setText("120");
        control<QRadioButton>("den8")->setChecked(true);
        click(QDialogButtonBox::Apply);
        QCOMPARE(song().denominator, 8);
        QVERIFY(visibleMessageBoxes().isEmpty());
    }

    void aNumeratorChangeOverAudioAsks_data()
    {
        QTest::addColumn<QMessageBox::StandardButton>("answer");
        QTest::addColumn<int>("numerator");
        QTest::newRow("yes") << QMessageBox::Yes << 3;
        // 4 is the numerator the song already has: answering No leaves it as it was.
        QTest::newRow("no") << QMessageBox::No << 4;
    }

    void aNumeratorChangeOverAudioAsks()
    {
        QFETCH(QMessageBox::StandardButton, answer);
        QFETCH(int, numerator);
        addAudioLoop();
        dialog();
        control<QRadioButton>("num3")->setChecked(true);
        // The question is modal and is asked inside the click, so the answer has to be lined up
        // before Apply is pressed.
        ModalBoxAnswers boxes({answer});
        click(QDialogButtonBox::Apply);
        QCOMPARE(boxes.asked, QStringList({"Changing numerator may result in bad timing for actual audio loop "
                                           "recordings. Do you want to proceed?"}));
        QCOMPARE(song().numerator, numerator);
    }

    // A numerator without a button of its own is shown, and kept by OK.
    void anUncommonNumeratorIsKept()
    {
        song().setNumerator(8);
        dialog();
        QVERIFY(control<QRadioButton>("numOther")->isChecked());
        QCOMPARE(control<QSpinBox>("numOtherValue")->value(), 8);
        click(QDialogButtonBox::Ok);
        QCOMPARE(song().numerator, 8);
        QVERIFY(!window->songInfoDialog->isVisible());
        song().setNumerator(4);
        dialog();
        QVERIFY(control<QRadioButton>("num4")->isChecked());
        // Only the spin box is touched while the button for 4 is checked, and Apply must still
        // store 11. There is no audio loop here, so no question comes up.
        control<QSpinBox>("numOtherValue")->setValue(11);
        click(QDialogButtonBox::Apply);
        QCOMPARE(song().numerator, 11);
    }

    // 100 is stored as 64 and 5000 as 1200, the upper bounds of the two counts. Text that is no
    // number gives 0 here and, unlike a bad tempo, does not refuse the rest. Apply does not fill
    // the fields again, so the first still reads 100 beside the stored 64.
    void theCountsAreClampedAndTheFieldsKeepWhatWasTyped()
    {
        dialog();
        control<QLineEdit>("nbTicksBeforeRecording")->setText("100");
        control<QLineEdit>("nbTicksAfterPlaying")->setText("5000");
        control<QLineEdit>("nbTicksBeforePlaying")->setText("x");
        click(QDialogButtonBox::Apply);
        QCOMPARE(song().nbMetronomeTickBeforeStartRecording, 64);
        QCOMPARE(song().nbMetronomeTickAfterStartPlaying, 1200);
        QCOMPARE(song().nbMetronomeTickBeforeStartPlaying, 0);
        QCOMPARE(control<QLineEdit>("nbTicksBeforeRecording")->text(), QString("100"));
    }

    void anAfterCountOtherThanZeroUnticksAlwaysOn_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("ticked");
        QTest::newRow("0") << "0" << true;
        // The text is compared, not its value: "00" is zero as a number and still unticks the box,
        // as does an empty field.
        QTest::newRow("00") << "00" << false;
        QTest::newRow("1") << "1" << false;
        QTest::newRow("empty") << "" << false;
    }

    void anAfterCountOtherThanZeroUnticksAlwaysOn()
    {
        QFETCH(QString, text);
        QFETCH(bool, ticked);
        song().recordMetronomeAlwaysOn = true;
        // A count of 7 together with the tick checks that filling the dialog does not itself
        // untick the box; only a later edit may.
        song().nbMetronomeTickAfterStartRecording = 7;
        dialog();
        QVERIFY(control<QCheckBox>("checkBoxRecordMetronomeAlwaysOn")->isChecked());
        control<QLineEdit>("nbTicksAfterRecording")->setText(text);
        QCOMPARE(control<QCheckBox>("checkBoxRecordMetronomeAlwaysOn")->isChecked(), ticked);
    }

    void thePreRecordTimeComesFromTheList_data()
    {
        QTest::addColumn<double>("stored");
        QTest::addColumn<QString>("shown");
        QTest::newRow("0") << 0.0 << "0";
        QTest::newRow("1/16") << 0.0625 << "1/16";
        // 0.126 lies 0.001 from 1/8 and is shown as that. 0.1 is 0.025 away from 1/8 and 0.0375
        // from 1/16, which matches neither, so the list stays on its previous item.
        QTest::newRow("near 1/8") << 0.126 << "1/8";
        QTest::newRow("0.1 keeps the item shown before") << 0.1 << "1/4";
    }

    void thePreRecordTimeComesFromTheList()
    {
        QFETCH(double, stored);
        QFETCH(QString, shown);
        dialog();
        // Sets the item that the 0.1 row expects to keep. The refill below calls fillFromSong
        // directly, on the dialog that is already open.
        control<QComboBox>("preRecordBarForMidi")->setCurrentText("1/4");
        song().setMidiPreRecordBars(stored);
        window->songInfoDialog->fillFromSong();
        QCOMPARE(control<QComboBox>("preRecordBarForMidi")->currentText(), shown);
        click(QDialogButtonBox::Apply);
        const QStringList parts = shown.split('/');
        // The stored value is that of the item shown, not the one the song had: "1/8" gives 0.125
        // in place of 0.126, "1/4" gives 0.25 in place of 0.1, and "0", having no slash, gives 0.
        QCOMPARE(song().midiPreRecordBar, parts.size() < 2 ? 0.0 : parts[0].toDouble() / parts[1].toDouble());
    }

    // The merged gain is the slider's after OK: rebuilding the metronome chains does not
    // reset it behind the slider's back.
    void theMergedGainSurvivesOk()
    {
        SongInfoDialog* settings = dialog();
        settings->setMergedAudioVolume(0.5f, true);
        click(QDialogButtonBox::Ok);
        QCOMPARE(song().metronomeMergedAudioVolume, 0.5f);
        // OK hides the dialog without destroying it, so its slider can still be read.
        QCOMPARE(control<MyVolumeSlider>("mergedAudioVolumeHorizontalSlider")->gain(), 0.5f);
    }

    // A controller's volume command may arrive on the MIDI thread: the song changes there,
    // the dialog's sliders only on the GUI thread.
    void controllerVolumesReachTheSlidersOnTheGuiThread()
    {
        dialog();
        auto* merged = control<MyVolumeSlider>("mergedAudioVolumeHorizontalSlider");
        auto* play = control<MyVolumeSlider>("metronomePlayAudioVolumeHorizontalSlider");
        const float mergedBefore = merged->gain();
        const float playBefore = play->gain();
        std::thread midi([this] {
            // The ids of the merged and the play volume commands, the same ones the learn test
            // below expects from these two sliders.
            for (int32_t id : {1108, 1047}) {
                ControllerEvent event;
                event.id = id;
                event.value = 64.0f;
                window->queueControllerEvent(event);
            }
        });
        // Joining handles no events on the GUI thread. The song must have changed by now, while
        // the sliders must still show their old gains because the update posted to them has not
        // been delivered.
        midi.join();
        QVERIFY(song().metronomeMergedAudioVolume != mergedBefore);
        QVERIFY(song().metronomePlayVolume != playBefore);
        QCOMPARE(merged->gain(), mergedBefore);
        QCOMPARE(play->gain(), playBefore);
        // QTRY_COMPARE runs the event loop while it waits, and that is what lets the slider
        // updates arrive.
        QTRY_COMPARE(merged->gain(), song().metronomeMergedAudioVolume);
        QTRY_COMPARE(play->gain(), song().metronomePlayVolume);
        QCOMPARE(window->metronomePlayChain->Volume, song().metronomePlayVolume);
    }

    // "Set metronome volume" moves both metronomes; the record and play commands one each.
    void theMetronomeVolumeCommands_data()
    {
        QTest::addColumn<int>("command");
        QTest::addColumn<bool>("recordMoves");
        QTest::addColumn<bool>("playMoves");
        QTest::newRow("45 both") << 45 << true << true;
        QTest::newRow("46 record") << 46 << true << false;
        QTest::newRow("47 play") << 47 << false << true;
    }
    void theMetronomeVolumeCommands()
    {
        QFETCH(int, command);
        QFETCH(bool, recordMoves);
        QFETCH(bool, playMoves);
        dialog();
        // Both volumes start at 0, so a metronome the command should leave alone is recognised by
        // still being exactly 0.
        window->setMetronomeRecordVolume(0.0f, true);
        window->setMetronomePlayVolume(0.0f, true);
        ControllerEvent event;
        // The event id is the command number plus 1000, so "45 both" is sent as 1045. The value
        // 127 is the top of the controller's range and must give the slider's maximum gain.
        event.id = 1000 + command;
        event.value = 127.0f;
        window->queueControllerEvent(event);
        const float full = MyVolumeSlider::maxGain();
        QCOMPARE(song().metronomeRecordVolume, recordMoves ? full : 0.0f);
        QCOMPARE(song().metronomePlayVolume, playMoves ? full : 0.0f);
        QCOMPARE(window->metronomeRecordChain->Volume, song().metronomeRecordVolume);
        QCOMPARE(window->metronomePlayChain->Volume, song().metronomePlayVolume);
        QTRY_COMPARE(control<MyVolumeSlider>("metronomeRecordAudioVolumeHorizontalSlider")->gain(),
                     song().metronomeRecordVolume);
        QTRY_COMPARE(control<MyVolumeSlider>("metronomePlayAudioVolumeHorizontalSlider")->gain(),
                     song().metronomePlayVolume);
    }

    // What is learned from the dialog's controls belongs to the song's settings.
    void theControlsLearnWithTheSongSettingsScope_data()
    {
        QTest::addColumn<QString>("control");
        QTest::addColumn<int>("eventId");
        QTest::newRow("record metronome") << "metronomeRecordAudioVolumeHorizontalSlider" << 1046;
        QTest::newRow("play metronome") << "metronomePlayAudioVolumeHorizontalSlider" << 1047;
        QTest::newRow("merged metronome") << "mergedAudioVolumeHorizontalSlider" << 1108;
        QTest::newRow("tap tempo") << "pushButtonTapTempo" << 1049;
    }
    void theControlsLearnWithTheSongSettingsScope()
    {
        QFETCH(QString, control);
        QFETCH(int, eventId);
        dialog();
        // Both callbacks are set up before the event is sent, because menu and learn dialog are
        // worked through inside sendEvent. This one is registered first although its dialog
        // appears second: it is opened by the menu entry the other callback picks.
        whenShown(this, learnDialog, [this](QWidget* learn) {
            {
                // As the MIDI thread marks a captured event.
                const QMutexLocker locker(&engineMutex);
                window->midiLearnCapture.learned = true;
            }
            learn->findChild<QPushButton*>(QStringLiteral("acceptButton"))->click();
        });
        whenShown(
            this, [] { return QApplication::activePopupWidget(); },
            [](QWidget* popup) {
                auto* menu = static_cast<QMenu*>(popup);
                for (QAction* action : menu->actions()) {
                    if (action->text() == QLatin1String("MIDI learn..."))
                        menu->setActiveAction(action);
                }
                // Return triggers the entry made active in the loop above.
                QTest::keyClick(menu, Qt::Key_Return);
            });
        QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(2, 2));
        // The fetched column hides the member template of the same name, hence this->. The
        // temporary Latin-1 bytes live until the end of the whole statement, long enough for the
        // lookup.
        QApplication::sendEvent(this->control<QWidget>(control.toLatin1().constData()), &event);
        QCOMPARE(window->midiAssignments.size(), size_t(1));
        QCOMPARE(window->midiAssignments.front().eventId, eventId);
        QCOMPARE(window->midiAssignments.front().scope, int32_t(MidiAssignment::songSettingsScope));
    }

    // Ports beyond the driver's channels may take the merge (highlighted) but never carry
    // the metronome; of three ticked outputs the first two in grid order are used.
    void theOutputGrids()
    {
        AsioDeviceManager& devices = window->asioDeviceManager;
        const int channels = asioDriverState.outputChannels;
        QVERIFY(channels >= 1);
        // Driver channels count from 0, so with 2 outputs this port sits on channel 5, which the
        // driver does not have. The ports are added before the opening so that the grids are
        // filled with them.
        devices.addPort(new AudioPortMapping(devices.currentDriverName, channels + 3, "Far", AudioPortMapping::output),
                        true);
        // Three names on one and the same channel: the selection goes by port, so the test needs
        // no driver with three outputs.
        for (const char* name : {"Near A", "Near B", "Near C"})
            devices.addPort(new AudioPortMapping(devices.currentDriverName, 0, name, AudioPortMapping::output), true);
        dialog();
        QVERIFY(!gridNames("audioOutScrollAera").contains("Far"));
        QVERIFY(gridNames("mergedAudioOutScrollAera").contains("Far"));
        // A check box's object name is its grid position written as a number. A missing "Far"
        // would give index -1, find no box and fail the null check below.
        auto* far = window->songInfoDialog->findChild<QWidget*>("mergedAudioOutScrollAera")
                        ->findChild<QCheckBox*>(QString::number(gridNames("mergedAudioOutScrollAera").indexOf("Far")));
        QVERIFY(far && far->styleSheet().startsWith("QCheckBox { color:"));
        QList<QCheckBox*> boxes = control<QWidget>("audioOutScrollAera")->findChildren<QCheckBox*>();
        QVERIFY(boxes.size() >= 3);
        // Clears the ticks the song's present outputs gave, leaving exactly the three set below.
        for (QCheckBox* box : boxes)
            box->setChecked(false);
        for (int i = 0; i < 3; ++i)
            boxes[i]->setChecked(true);
        far->setChecked(true);
        click(QDialogButtonBox::Apply);
        // The third tick is dropped, and the first two keep their order as left and right entries
        // of the array.
        QCOMPARE(song().metronomeOutputCount, 2);
        QCOMPARE(song().metronomeOutputNames[0], boxes[0]->text());
        QCOMPARE(song().metronomeOutputNames[1], boxes[1]->text());
        QCOMPARE(song().metronomeMergedOutput.size(), size_t(1));
        QCOMPARE(song().metronomeMergedOutput[0]->mappedName, QString("Far"));
    }

    // A click on a flag cell toggles the device's flag at once; the clock's "any output"
    // follows the first column.
    void theClockTableTogglesTheFlags()
    {
        auto* device = new MidiOutputDevice;
        device->deviceName = "Test Clock Out";
        {
            const QMutexLocker locker(&engineMutex);
            // The device list is not part of the window and outlives it, so the entry is taken out
            // again at the end of the test; device may be used only until then.
            midiOutputDevices.emplace_back(device);
        }
        dialog();
        auto* table = control<QTableWidget>("midiClockTableWidget");
        // The device was appended last, so its row is the last one.
        const int row = table->rowCount() - 1;
        QCOMPARE(table->item(row, 0)->text(), QString("Test Clock Out"));
        QCOMPARE(table->item(row, 1)->text(), QString("Active"));
        QCOMPARE(table->item(row, 1)->checkState(), Qt::Unchecked);
        // Emitting the signal stands in for a mouse click on the cell. No Apply follows: the flag
        // has to change in the slot itself.
        Q_EMIT table->cellClicked(row, 1);
        QVERIFY(device->sendMidiClock);
        QVERIFY(midiClockOut.anyClockOutput());
        QCOMPARE(table->item(row, 1)->checkState(), Qt::Checked);
        Q_EMIT table->cellClicked(row, 4);
        QVERIFY(device->sendEvenIfSongIsStopped);
        // Column 0 holds the name, so a click there must leave the clock flag on; the next click
        // on column 1 turns it off.
        Q_EMIT table->cellClicked(row, 0);
        QVERIFY(device->sendMidiClock);
        Q_EMIT table->cellClicked(row, 1);
        QVERIFY(!device->sendMidiClock);
        {
            const QMutexLocker locker(&engineMutex);
            midiOutputDevices.pop_back();
        }
        // The list was shortened behind the clock's back, so its "any output" flag is worked out
        // again from what remains.
        midiClockOut.updateClockOutputFlag();
    }

    // In a QDialog, Return in a line edit normally presses the default button. Here neither may
    // happen: an Apply would store 100, and an OK would also close the dialog.
    void returnPressesNoButton()
    {
        song().setTempo(120.0);
        dialog()->show();
        control<QLineEdit>("tempoValue")->setText("100");
        QTest::keyClick(control<QLineEdit>("tempoValue"), Qt::Key_Return);
        QCOMPARE(song().tempo, 120.0);
        QVERIFY(window->songInfoDialog->isVisible());
    }

    void tappingShowsTheTappedTempo()
    {
        dialog();
        // Sets the tap result directly instead of timing real taps. The label follows with one
        // decimal, and the button copies that rounded text, so the field gets 93.2 and not 93.24.
        window->tappedTempo = 93.24;
        QTRY_COMPARE(control<QLabel>("labelTempoFromTap")->text(), QString("93.2"));
        control<QPushButton>("pushButtonUseTapTempo")->click();
        QCOMPARE(control<QLineEdit>("tempoValue")->text(), QString("93.2"));
    }
};

// The test class has Q_OBJECT in a source file rather than a header, so its moc code has to be
// included below, after the class is complete.
CADENZIO_TEST_MAIN(TestSongInfoDialog)
#include "tst_songinfodialog.moc"
