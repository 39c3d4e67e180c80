/*
 * Sends MIDI events into the dispatch and checks what comes out on two sides: commands of learned
 * assignments, collected by DispatchContext, and messages that chains play, collected in sentMidi.
 * Each test gets a new context from init; listeningChain then adds a chain whose output carries
 * the chain's name, so the receivers and their order can be read back. Most tests call the
 * dispatch directly. Those about rewrite rules, batches and virtual devices start at the input
 * callback or the sending function instead, because the behaviour they check begins there.
 */
#include "app/midiassignment.h"
#include "app/qmlinterfacekeys.h"
#include "app/callerpermission.h"
#include "engine/fxchain.h"
#include "midi/dialogmidilearn.h"
#include "midi/mididevicelists.h"
#include "midi/mididevicemappings.h"
#include "midi/mididispatch.h"
#include "midi/midiinput.h"
#include "midi/midilearnflow.h"
#include "midi/midimapper.h"
#include "midi/midioutput.h"
#include "model/enginelocks.h"
#include "model/track.h"
#include "platform/winmm/mmsystem.h"

#include "engine/enginegraphfixture.h"
#include "testmain.h"
#include "virtualmidideliveries.h"

#include <QApplication>
#include <QPushButton>
#include <QTimer>

#include <memory>
#include <string>
#include <thread>

namespace {

constexpr uint64_t keys = 0x10001; // a hardware input
constexpr uint64_t pads = 0x10002;
constexpr uint64_t loopBack = 7; // a virtual device

using Kind = FxChain::Kind;
using ChainList = EngineContext::ChainList;

// A context that keeps the learned commands handed to the controller queue, and for each
// whether its caller could run privileged commands.
class DispatchContext : public EngineTestContext {
public:
    // The permission belongs to the moment of the call, so it is read here and stored beside the
    // command; reading it later in the test would give the test's own permission.
    void queueLearnedCommand(const MidiAssignment& command) override
    {
        commands.push_back(command);
        commandsPrivileged.push_back(callerMayRunPrivileged());
        if (clearListOnCommand) { // as the GUI removing learned commands meanwhile
            const QMutexLocker locker(&engineMutex);
            // Swapping with an empty vector also frees the storage, which clear() would keep, so a
            // walk still using the old elements would touch freed memory.
            std::vector<MidiAssignment>().swap(midiAssignments);
        }
    }
    std::vector<MidiAssignment> commands;
    std::vector<bool> commandsPrivileged;
    bool clearListOnCommand = false;
};

// A context that plays its chains' MIDI outputs as the main window does, noting for each
// message the chain that sent it, the thread and the stack depth it was sent from.
class LoopBackContext : public DispatchContext {
public:
    // Notes the send before passing it on, so a message that the driver side then drops is counted
    // too. The ring test relies on this: its last send appears here but is not delivered.
    void sendMidiShortMessage(const MidiDeviceMapping& device, int status, int channel, int data1, int data2) override
    {
        // The frame address of this function stands for the stack depth. If one delivery ran
        // inside another, the addresses would move apart with every chain in the ring.
        sends.push_back({device.deviceMappedName, std::this_thread::get_id(),
                         reinterpret_cast<uintptr_t>(__builtin_frame_address(0))});
        // A bound of the test's own: a loop the program does not end fails the test
        // instead of overflowing the stack.
        if (sends.size() < 64)
            ::sendMidiShortMessage(device.outputHandle, status, channel, data1, float(data2));
    }
    struct Send {
        std::string chain;
        std::thread::id thread;
        uintptr_t stackDepth;
    };
    std::vector<Send> sends;
};

// The channel mask has one bit per channel, and its default lets all sixteen through. The names
// matter to the learn capture test, which looks for "keys" in the description of an event.
MidiDeviceMapping inputMapping(uint64_t handle, uint16_t channels = 0xFFFF)
{
    MidiDeviceMapping mapping;
    mapping.deviceName = "Keys";
    mapping.deviceMappedName = "KEYS 1";
    mapping.inputHandle = handle;
    mapping.channel = channels;
    return mapping;
}

// The mapped name is what sentMidi reports as the device, so each chain's messages can be told
// apart although all these mappings share one handle.
MidiDeviceMapping outputMapping(const std::string& name)
{
    MidiDeviceMapping mapping;
    mapping.deviceMappedName = name;
    mapping.outputHandle = 0x20001;
    return mapping;
}

// The channel is a zero-based index passed apart from the status, so status is 0x90 and not 0x92
// for channel index 2. Timestamps are in milliseconds and matter to the toggle test; the others
// leave them at 0.
void dispatch(uint64_t device, int status, int channel, int data1, float value, int64_t timestamp = 0)
{
    dispatchMidiShortMessage(device, MIM_DATA, status, channel, data1, value, timestamp, 0, true);
}

} // namespace

// The short-message dispatch: learn capture, learned assignments, routing into chains;
// SysEx and MMC.
class TestMidiDispatch : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<DispatchContext> context;

    // A chain without plug-ins listening to one mapping and playing an output named after
    // it, so what it receives shows in sentMidi.
    FxChain* listeningChain(Kind kind, const std::string& name, const MidiDeviceMapping& input,
                            std::vector<FxChain*>* list = nullptr)
    {
        auto* chain = new FxChain(context.get(), &context->catalogue);
        chain->chainType = kind;
        chain->Name = QString::fromStdString(name);
        chain->midiDevicesIn = {input};
        chain->midiDevicesOut = {outputMapping(name)};
        // The lock covers the push alone. The chain is complete by then, so code that walks the
        // list under engineMutex does not meet a half-filled one.
        QMutexLocker locker(&engineMutex);
        (list ? list : &context->songChains)->push_back(chain);
        return chain;
    }

    std::vector<std::string> receivers() const
    {
        std::vector<std::string> names;
        for (const auto& sent : context->sentMidi)
            names.push_back(sent.device);
        return names;
    }

private Q_SLOTS:
    // Runs before every test function and every data row, so commands and chains of one row cannot
    // be counted in the next. The rewrite rules live outside the context and need their own reset.
    void init()
    {
        context = std::make_unique<DispatchContext>();
        midiMapperRules().removeAll();
    }
    void cleanup()
    {
        // The context goes first, while the device records its chains may refer to still exist.
        context.reset();
        midiInputDevices.clear();
        midiOutputDevices.clear();
        midiInMappings.clear();
    }

    // Learned through the learn dialog at one value, a knob onto a knob's target (a value
    // command, a chain's volume) follows the knob at every value; a button onto a command
    // that a press triggers fires at the pressed value only.
    void aLearnedKnobFollowsTheKnob_data()
    {
        QTest::addColumn<int>("eventId");
        QTest::addColumn<int>("scope");
        QTest::addColumn<int>("modeBefore"); // what the capture record kept from the last learn
        QTest::addColumn<QList<float>>("fired");
        // Has to match the values and the order of the loop in the test function, since the list
        // of followed values is compared as a whole.
        const QList<float> played{127.0f, 0.0f, 100.0f, 64.0f};
        constexpr int recordMetronomeVolume = 46;
        constexpr int toggleRecord = 39;
        const int gate = MidiAssignment::Gate;
        const int control = MidiAssignment::Control;
        const int general = MidiAssignment::generalScope;
        QTest::newRow("value command") << recordMetronomeVolume + commandEventBase << general << gate << played;
        QTest::newRow("chain volume") << 0 << int(MidiAssignment::chainScope) << gate << played;
        QTest::newRow("triggered command") << toggleRecord + commandEventBase << general << gate << QList<float>{64.0f};
        QTest::newRow("triggered command after a knob's learn")
            << toggleRecord + commandEventBase << general << control << QList<float>{64.0f};
    }
    void aLearnedKnobFollowsTheKnob()
    {
        QFETCH(int, eventId);
        QFETCH(int, scope);
        QFETCH(int, modeBefore);
        QFETCH(QList<float>, fired);
        constexpr int controller = 7;
        FxChain* chain = listeningChain(Kind::standardChain, "Strings", inputMapping(keys));
        const bool chainTarget = scope == MidiAssignment::chainScope;
        // Both names are references: the capture record and the assignment list belong to the
        // chain for a chain target and to the context otherwise, and the dialog must write into
        // exactly these.
        MidiAssignment& capture = chainTarget ? chain->midiLearnCapture : context->midiLearnCapture;
        std::vector<MidiAssignment>& list = chainTarget ? chain->midiAssignments : context->midiAssignments;
        capture.mode = modeBefore;
        // The knob is turned to 64 while the dialog listens, then accepted.
        auto* turn = new QTimer;
        connect(turn, &QTimer::timeout, [turn, &capture] {
            // The first ticks can come before the dialog is up; they do nothing and the next tick
            // tries again.
            auto* learn = qobject_cast<DialogMidiLearn*>(QApplication::activeModalWidget());
            if (!learn)
                return;
            // The event is sent again on each tick until the capture reports it, since the dialog
            // may not be listening yet. Accepting before that would leave nothing to store.
            if (!capture.learned) {
                dispatch(keys, 0xB0, 2, controller, 64.0f);
                return;
            }
            // Deleted later and not at once, because the timer's own signal is still being
            // handled.
            turn->deleteLater();
            learn->findChild<QPushButton*>("acceptButton")->click();
        });
        turn->start(20);
        QVERIFY(learnMidiInto(nullptr, capture, list, "Knob", eventId, scope, 0));
        QCOMPARE(list.size(), size_t(1));

        // Drops whatever the events of the learning phase have queued, so that only the played
        // values count.
        context->commands.clear();
        QList<float> followed;
        for (float value : {127.0f, 0.0f, 100.0f, 64.0f}) {
            const float volumeBefore = chain->Volume;
            // Volume -1 marks "not touched". Any other value after the dispatch means that the
            // assignment has written the volume, even if it wrote the same value as before.
            chain->Volume = -1.0f;
            dispatch(keys, 0xB0, 2, controller, value);
            if (chainTarget && chain->Volume != -1.0f)
                followed.append(value);
            else if (!chainTarget && !context->commands.empty())
                followed.append(context->commands.back().value);
            // Nothing wrote the volume, so the marker is replaced by the real value before the
            // next round.
            if (chain->Volume == -1.0f)
                chain->Volume = volumeBefore;
            context->commands.clear();
        }
        QCOMPARE(followed, fired);
    }

    // Each row gives what was learned, then the event that arrives, then whether it fires. The
    // learned device is keys and the learned channel 2 in every row, set in the test function;
    // rows differ from a match in one respect at a time where they expect a refusal.
    void learnedAssignmentsMatchByMode_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<int>("learnedStatus");
        QTest::addColumn<int>("learnedData1");
        QTest::addColumn<float>("learnedValue");
        QTest::addColumn<bool>("sameDevice");
        QTest::addColumn<bool>("sameStatus");
        QTest::addColumn<uint64_t>("device");
        QTest::addColumn<int>("status");
        QTest::addColumn<int>("channel");
        QTest::addColumn<int>("data1");
        QTest::addColumn<float>("value");
        QTest::addColumn<bool>("fires");

        const uint64_t k = keys;
        QTest::newRow("control: any value")
            << 0 << 0xB0 << 20 << 0.0f << true << true << k << 0xB0 << 2 << 20 << 64.0f << true;
        QTest::newRow("control: other controller")
            << 0 << 0xB0 << 20 << 0.0f << true << true << k << 0xB0 << 2 << 21 << 64.0f << false;
        QTest::newRow("control: other channel")
            << 0 << 0xB0 << 20 << 0.0f << true << true << k << 0xB0 << 3 << 20 << 64.0f << false;
        QTest::newRow("control: other device")
            << 0 << 0xB0 << 20 << 0.0f << true << true << pads << 0xB0 << 2 << 20 << 64.0f << false;
        QTest::newRow("gate: its level") << 2 << 0xB0 << 20 << 127.0f << true << true << k << 0xB0 << 2 << 20 << 127.0f
                                         << true;
        QTest::newRow("gate: another level")
            << 2 << 0xB0 << 20 << 127.0f << true << true << k << 0xB0 << 2 << 20 << 0.0f << false;
        // Data 1 is 55 against a learned 0 and the assignment still fires; the next row sends the
        // same event in control mode, where that difference stops it.
        QTest::newRow("pitch bend: data 1 ignored")
            << 3 << 0xE0 << 0 << 0.0f << true << true << k << 0xE0 << 2 << 55 << 64.0f << true;
        QTest::newRow("control on pitch bend compares data 1")
            << 0 << 0xE0 << 0 << 0.0f << true << true << k << 0xE0 << 2 << 55 << 64.0f << false;
        // With sameStatus off, a controller event fires an assignment learned from a note; data 1
        // is not compared either, 1 against 60.
        QTest::newRow("any event: other status")
            << 4 << 0x90 << 60 << 0.0f << true << false << k << 0xB0 << 2 << 1 << 5.0f << true;
        QTest::newRow("any event: same status asked")
            << 4 << 0x90 << 60 << 0.0f << true << true << k << 0xB0 << 2 << 1 << 5.0f << false;
        // With sameDevice off, the event may come from pads although keys was learned.
        QTest::newRow("any event: any device")
            << 4 << 0x90 << 60 << 0.0f << false << true << pads << 0x90 << 2 << 61 << 5.0f << true;
        // Learned as 0x80 and sent as 0x90 with value 0: the status has to be normalised before it
        // is compared, or keyboards that end notes this way would not match.
        QTest::newRow("note-on at velocity 0 is a note-off")
            << 0 << 0x80 << 60 << 0.0f << true << true << k << 0x90 << 2 << 60 << 0.0f << true;
    }
    void learnedAssignmentsMatchByMode()
    {
        MidiAssignment assignment;
        QFETCH(int, mode);
        assignment.mode = mode;
        assignment.eventId = 1016;
        assignment.device = keys;
        QFETCH(int, learnedStatus);
        assignment.status = learnedStatus;
        assignment.channel = 2;
        QFETCH(int, learnedData1);
        assignment.data1 = learnedData1;
        QFETCH(float, learnedValue);
        assignment.value = learnedValue;
        QFETCH(bool, sameDevice);
        assignment.sameDevice = sameDevice;
        QFETCH(bool, sameStatus);
        assignment.sameStatus = sameStatus;
        context->midiAssignments = {assignment};

        QFETCH(uint64_t, device);
        QFETCH(int, status);
        QFETCH(int, channel);
        QFETCH(int, data1);
        QFETCH(float, value);
        dispatch(device, status, channel, data1, value);
        QFETCH(bool, fires);
        // At most one command per event, since the list holds a single assignment.
        QCOMPARE(context->commands.size(), size_t(fires ? 1 : 0));
        if (fires) {
            const MidiAssignment& command = context->commands[0];
            QCOMPARE(command.eventId, 1016);
            // The command carries the value, data 1 and device of the event that arrived, not
            // those that were learned.
            QCOMPARE(command.value, value);
            QCOMPARE(command.data1, data1);
            QCOMPARE(command.device, device);
            // The assignment in the list is updated as well: in the pitch bend row its data 1 goes
            // from 0 to 55.
            QCOMPARE(context->midiAssignments[0].data1, data1); // the last data 1 it saw
        }
    }

    // Every matching assignment's command runs, even when the first one's command empties
    // the list: the commands are handed over after the walk, outside the lock.
    void aCommandMayChangeTheList()
    {
        MidiAssignment assignment;
        assignment.mode = MidiAssignment::Control;
        assignment.device = keys;
        assignment.status = 0xB0;
        assignment.data1 = 20;
        std::vector<MidiAssignment> list;
        for (int k = 0; k < 40; ++k) {
            assignment.eventId = 1000 + k;
            list.push_back(assignment);
        }
        context->midiAssignments = list;
        context->clearListOnCommand = true;
        dispatch(keys, 0xB0, 0, 20, 64.0f);
        QCOMPARE(context->commands.size(), size_t(32)); // a full batch, then the list was gone
        // The collected commands keep the order of the list, ids 1000 to 1031.
        for (int k = 0; k < 32; ++k)
            QCOMPARE(context->commands[size_t(k)].eventId, 1000 + k);
        QVERIFY(context->midiAssignments.empty());
        context->commands.clear();
        // The context still empties the list on the first command, but three assignments fit into
        // one batch, so all three run.
        context->midiAssignments = {list[0], list[1], list[2]};
        dispatch(keys, 0xB0, 0, 20, 64.0f);
        QCOMPARE(context->commands.size(), size_t(3));
    }

    // An association kept for while its interface is shown acts only while an interface
    // of that id is shown in a window of its own; others act whatever is shown.
    void interfaceAssociationsActWhileTheirWindowIsShown_data()
    {
        QTest::addColumn<int>("scope");
        QTest::addColumn<int>("shownId");
        QTest::addColumn<bool>("fires");
        const int whileShown = MidiAssignment::qmlUserScope | MidiAssignment::interfaceShownScope;
        QTest::newRow("its interface shown") << whileShown << 4242 << true;
        QTest::newRow("another interface shown") << whileShown << 4243 << false;
        QTest::newRow("none shown") << whileShown << 0 << false;
        QTest::newRow("kept always, none shown") << int(MidiAssignment::qmlUserScope) << 0 << true;
    }
    void interfaceAssociationsActWhileTheirWindowIsShown()
    {
        QFETCH(int, scope);
        QFETCH(int, shownId);
        QFETCH(bool, fires);
        MidiAssignment assignment;
        assignment.mode = MidiAssignment::Control;
        assignment.device = keys;
        assignment.status = 0xB0;
        assignment.data1 = 21;
        assignment.eventId = 1013;
        assignment.scope = scope;
        assignment.interfacePathId = 4242;
        context->midiAssignments = {assignment};
        // Only the address of this variable is used; it identifies the window's owner while the
        // key is set.
        const int owner = 0;
        QVERIFY(setQmlInterfaceWindowKey(&owner, shownId));
        dispatch(keys, 0xB0, 0, 21, 64.0f);
        // The key is kept outside the context, so it is taken back here; otherwise an interface
        // would still count as shown in the next row.
        setQmlInterfaceWindowKey(&owner, 0);
        QCOMPARE(context->commands.size(), size_t(fires ? 1 : 0));
    }

    // The incoming 0 to 127 is spread over minimum to maximum, and the rows check the two ends. A
    // reversed range runs downwards, so 127 gives the maximum field, 0. With -50 to 10 the value 0
    // would give -50, which is raised to 0.
    void scaledRanges_data()
    {
        QTest::addColumn<int>("minimum");
        QTest::addColumn<int>("maximum");
        QTest::addColumn<float>("value");
        QTest::addColumn<float>("delivered");
        QTest::newRow("top of 20..100") << 20 << 100 << 127.0f << 100.0f;
        QTest::newRow("bottom of 20..100") << 20 << 100 << 0.0f << 20.0f;
        QTest::newRow("reversed range") << 100 << 0 << 127.0f << 0.0f;
        QTest::newRow("never below 0") << -50 << 10 << 0.0f << 0.0f;
    }
    void scaledRanges()
    {
        MidiAssignment assignment;
        assignment.mode = MidiAssignment::Control;
        assignment.device = keys;
        assignment.status = 0xB0;
        assignment.data1 = 7;
        assignment.minMaxChanged = true;
        QFETCH(int, minimum);
        QFETCH(int, maximum);
        assignment.minValue = minimum;
        assignment.maxValue = maximum;
        context->midiAssignments = {assignment};
        QFETCH(float, value);
        dispatch(keys, 0xB0, 0, 7, value);
        QCOMPARE(context->commands.size(), size_t(1));
        QTEST(context->commands[0].value, "delivered");
    }

    // A button that sends 127 then 0 within the debounce time flips once; after more
    // than 100 ms of silence it flips back.
    void aToggleFlipsOncePerPress()
    {
        MidiAssignment toggle;
        toggle.mode = MidiAssignment::Toggle;
        toggle.device = keys;
        toggle.status = 0xB0;
        toggle.data1 = 64;
        toggle.minValue = 10;
        toggle.maxValue = 90;
        context->midiAssignments = {toggle};
        dispatch(keys, 0xB0, 0, 64, 127.0f, 1000);
        dispatch(keys, 0xB0, 0, 64, 0.0f, 1050);
        dispatch(keys, 0xB0, 0, 64, 127.0f, 1120); // 70 ms after the release: still bouncing
        // 180 ms after the event before it, so this one counts as a new press.
        dispatch(keys, 0xB0, 0, 64, 127.0f, 1300);
        QCOMPARE(context->commands.size(), size_t(4));
        QCOMPARE(context->commands[0].value, 90.0f);
        QCOMPARE(context->commands[1].value, 90.0f);
        QCOMPARE(context->commands[2].value, 90.0f);
        QCOMPARE(context->commands[3].value, 10.0f);
        QVERIFY(!context->commands[3].toggleState);
    }

    // The learn dialog's capture: the n-th passing event is taken, on its channel only,
    // and only events whose description holds the include text count.
    void learnCaptureTakesTheNthPassingEvent()
    {
        // Without this mapping the handle has no name to show in the description, and the include
        // text could not be found for it.
        midiInMappings = {inputMapping(keys)};
        MidiAssignment& capture = context->midiLearnCapture;
        // Counts the passing events still to come: 2 takes the second one. It goes from 2 to 1 on
        // the first passing event and to captured on the next.
        capture.captureState = 2;
        capture.captureChannel = 1;
        // The mapping spells its names "Keys" and "KEYS 1", so the text is found only if upper and
        // lower case are treated alike.
        capture.includeText = QStringLiteral("keys");
        dispatch(keys, 0x90, 0, 60, 100.0f); // other channel: does not count
        dispatch(pads, 0x90, 1, 61, 100.0f); // "Received from :" lacks the text
        QCOMPARE(int32_t(capture.captureState), 2);
        // Passes both the channel and the text filter, so it counts, but the record is filled from
        // the event that ends the countdown.
        dispatch(keys, 0x90, 1, 62, 100.0f);
        QCOMPARE(int32_t(capture.captureState), 1);
        dispatch(keys, 0xB0, 1, 20, 127.0f);
        QCOMPARE(int32_t(capture.captureState), MidiAssignment::captured);
        QCOMPARE(capture.status, 0xB0);
        QCOMPARE(capture.data1, 20);
        QCOMPARE(capture.value, 127.0f);
        QCOMPARE(capture.device, keys);
        dispatch(keys, 0xB0, 1, 21, 1.0f);
        QCOMPARE(capture.data1, 20); // captured once
    }

    // Asks the routing rule directly for single cases. A pass selects kinds of chain, and the slot
    // says where in a pass a list is walked: -1 is the persistent chains' early turn, 1 their
    // later one, and the song rows use 0.
    void isChainMidiTargetTruthTable_data()
    {
        QTest::addColumn<int>("list"); // 0 song, 1 persistent, 2 metronome
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("slot");
        QTest::addColumn<int>("pass");
        QTest::addColumn<bool>("persistentActive");
        QTest::addColumn<bool>("songActive");
        QTest::addColumn<bool>("inputBussesAlways");
        QTest::addColumn<bool>("outputBussesAlways");
        QTest::addColumn<bool>("target");
        QTest::newRow("metronome list: metronome kind") << 2 << 4 << 0 << 2 << false << true << false << false << true;
        QTest::newRow("metronome list: other kind") << 2 << 0 << 0 << 2 << false << true << false << false << false;
        QTest::newRow("song track in pass 2") << 0 << 0 << 0 << 2 << false << true << false << false << true;
        QTest::newRow("song track in pass 3") << 0 << 0 << 0 << 3 << false << true << false << false << false;
        QTest::newRow("song input bus in pass 0") << 0 << 5 << 0 << 0 << false << true << false << false << true;
        QTest::newRow("song chains off") << 0 << 0 << 0 << 2 << true << false << false << false << false;
        QTest::newRow("persistent first list: input bus")
            << 1 << 5 << -1 << 0 << true << false << false << false << true;
        QTest::newRow("persistent first list: track") << 1 << 0 << -1 << 2 << true << false << false << false << false;
        // The same bus is a target in slot -1 of pass 0, as the row further up shows; taking it
        // again in slot 1 would deliver each event twice.
        QTest::newRow("persistent input bus never in slot 1 of pass 0")
            << 1 << 5 << 1 << 0 << true << false << false << false << false;
        QTest::newRow("persistent off") << 1 << 0 << 1 << 2 << false << true << false << false << false;
        // The two "always" settings override a persistent list that is switched off, each for its
        // own busses; songs still have their own switch.
        QTest::newRow("persistent input busses always") << 1 << 5 << -1 << 0 << false << true << true << false << true;
        QTest::newRow("persistent output bus always, pass 3")
            << 1 << 1 << 1 << 3 << false << true << false << true << true;
        QTest::newRow("persistent master bus always, pass 5")
            << 1 << 6 << 1 << 5 << false << true << false << true << true;
        QTest::newRow("pass 1 takes chains feeding chains")
            << 0 << 2 << 0 << 1 << false << true << false << false << true;
        QTest::newRow("pass 5 takes master busses") << 0 << 6 << 0 << 5 << false << true << false << false << true;
    }
    void isChainMidiTargetTruthTable()
    {
        QFETCH(int, list);
        QFETCH(int, kind);
        QFETCH(int, slot);
        QFETCH(int, pass);
        listeningChain(Kind::standardChain, "P", inputMapping(keys), &context->persistentChains);
        QFETCH(bool, persistentActive);
        QFETCH(bool, songActive);
        QFETCH(bool, inputBussesAlways);
        QFETCH(bool, outputBussesAlways);
        context->persistentChainsActive = persistentActive;
        context->songChainsActive = songActive;
        context->persistentInputBussesAlwaysActive = inputBussesAlways;
        context->persistentOutputBussesAlwaysActive = outputBussesAlways;
        // The question is asked with engineMutex held, which also covers the chain lists and
        // switches it looks at.
        QMutexLocker locker(&engineMutex);
        QTEST(context->isChainMidiTarget(ChainList(list), kind, slot, pass), "target");
    }

    // With song chains off and persistent chains on, only persistent chains hear MIDI,
    // an input bus first; with both on the passes decide: input busses (persistent before
    // song), then tracks (song before persistent).
    void routingFollowsThePassOrder()
    {
        listeningChain(Kind::standardChain, "song track", inputMapping(keys));
        listeningChain(Kind::inputBus, "song bus", inputMapping(keys));
        listeningChain(Kind::standardChain, "persistent track", inputMapping(keys), &context->persistentChains);
        listeningChain(Kind::inputBus, "persistent bus", inputMapping(keys), &context->persistentChains);
        context->persistentChainsActive = true;
        context->songChainsActive = false;
        dispatch(keys, 0x90, 0, 60, 100.0f);
        QCOMPARE(receivers(), std::vector<std::string>({"persistent bus", "persistent track"}));
        // Clears what the first note left, so the second list of receivers starts empty.
        context->sentMidi.clear();
        context->songChainsActive = true;
        dispatch(keys, 0x90, 0, 62, 100.0f);
        QCOMPARE(receivers(),
                 std::vector<std::string>({"persistent bus", "song bus", "song track", "persistent track"}));
    }

    // Both columns mask and changeTo are channel masks: 0x0004 is channel index 2. A changeTo of
    // 0xFFFF leaves the channel as it is, while 0x0004 turns an event on index 9 into one on index
    // 2.
    void inputMappingsFilterAndRechannel_data()
    {
        QTest::addColumn<uint64_t>("device");
        QTest::addColumn<int>("mask");
        QTest::addColumn<int>("changeTo");
        QTest::addColumn<int>("status");
        QTest::addColumn<int>("channel");
        QTest::addColumn<bool>("afterTouchOn");
        QTest::addColumn<bool>("pressureOn");
        QTest::addColumn<int>("received"); // the channel the chain got; -2 none
        QTest::newRow("channel in the mask") << keys << 0x0004 << 0xFFFF << 0x90 << 2 << true << true << 2;
        QTest::newRow("channel outside the mask") << keys << 0x0004 << 0xFFFF << 0x90 << 3 << true << true << -2;
        QTest::newRow("changed to channel 2") << keys << 0xFFFF << 0x0004 << 0x90 << 9 << true << true << 2;
        // The mask admits index 0 alone and the event comes on index 5, but a virtual device is
        // not filtered by channel.
        QTest::newRow("virtual device whatever the mask")
            << loopBack << 0x0001 << 0xFFFF << 0x90 << 5 << true << true << 5;
        QTest::newRow("other device") << pads << 0xFFFF << 0xFFFF << 0x90 << 0 << true << true << -2;
        // Each of these three rows sets the two switches to opposite values, so a switch that
        // acted on the wrong kind of aftertouch would be noticed.
        QTest::newRow("poly aftertouch refused") << keys << 0xFFFF << 0xFFFF << 0xA0 << 0 << false << true << -2;
        QTest::newRow("poly aftertouch let through") << keys << 0xFFFF << 0xFFFF << 0xA0 << 0 << true << false << 0;
        QTest::newRow("channel pressure refused") << keys << 0xFFFF << 0xFFFF << 0xD0 << 0 << true << false << -2;
    }
    void inputMappingsFilterAndRechannel()
    {
        QFETCH(uint64_t, device);
        QFETCH(int, mask);
        QFETCH(int, changeTo);
        // For an event from pads the chain is made to listen to keys, which creates the mismatch
        // of the "other device" row; otherwise it listens to the sending device.
        MidiDeviceMapping mapping = inputMapping(device == pads ? keys : device, uint16_t(mask));
        mapping.changeToChannel = uint16_t(changeTo);
        QFETCH(bool, afterTouchOn);
        QFETCH(bool, pressureOn);
        mapping.includeMidiEvents.eventNoteAfterTouch = afterTouchOn;
        mapping.includeMidiEvents.eventChannelAfterTouch = pressureOn;
        listeningChain(Kind::standardChain, "track", mapping);
        QFETCH(int, status);
        QFETCH(int, channel);
        dispatch(device, status, channel, 60, 50.0f);
        QFETCH(int, received);
        // -2 is a marker of the table for "nothing received"; the list is then checked for being
        // empty and its first element is not read.
        if (received == -2) {
            QVERIFY(context->sentMidi.empty());
        } else {
            QCOMPARE(context->sentMidi.size(), size_t(1));
            QCOMPARE(context->sentMidi[0].channel, received);
            QCOMPARE(context->sentMidi[0].status, status);
        }
    }

    // A chain hears an event once per mapping that takes it.
    void twoMappingsDeliverTwice()
    {
        FxChain* chain = listeningChain(Kind::standardChain, "track", inputMapping(keys));
        // The second mapping admits channel index 0 only and the first admits all, so both take
        // this note and neither delivery is dropped as a repeat.
        chain->midiDevicesIn.push_back(inputMapping(keys, 0x0001));
        dispatch(keys, 0x90, 0, 60, 50.0f);
        QCOMPARE(context->sentMidi.size(), size_t(2));
    }

    // Controllers below 120 and pitch bend are kept as the track's controller state; the
    // channel-mode controllers are not.
    void controllerStateOfTheTrack()
    {
        FxChain* chain = listeningChain(Kind::standardChain, "track", inputMapping(keys));
        dispatch(keys, 0xB0, 0, 7, 99.0f);
        dispatch(keys, 0xB0, 0, 121, 0.0f);
        // One entry for two events: controller 7 was stored and 121 was not. Despite its name the
        // list holds controller numbers in data1 and their values in data2.
        QCOMPARE(chain->track->heldNotes.size(), size_t(1));
        QCOMPARE(chain->track->heldNotes[0].data1, 7);
        QCOMPARE(chain->track->heldNotes[0].data2, 99);
    }

    // Nothing is dispatched while a song opens.
    void nothingWhileASongOpens()
    {
        listeningChain(Kind::standardChain, "track", inputMapping(keys));
        // Set on the context after the chain is in place, so the missing output can come only from
        // this switch.
        context->songIsLoading = true;
        dispatch(keys, 0x90, 0, 60, 50.0f);
        QVERIFY(context->sentMidi.empty());
    }

    // The rewrite rules act in the input callback: a rule moves an input's notes to a
    // virtual device on channel 9, which a chain listens to.
    void rulesRewriteBeforeTheRouting()
    {
        MidiDeviceMapping virtualInput = inputMapping(loopBack);
        listeningChain(Kind::standardChain, "track", virtualInput);
        QString error;
        // Notes 36 to 47 are moved so that 36 becomes 60, and the mask 0x0100 selects channel
        // index 8. A rule that is refused returns an empty string and explains itself in error.
        QVERIFY(
            !midiMapperRules().add(MidiMapper(keys, 0x90, 0xFFFF, 36, 47, loopBack, -1, 0x0100, 60), error).isEmpty());
        // The packed message holds status 0x90, note 0x28 = 40 and velocity 0x40 = 64, lowest byte
        // first. The helper dispatch would enter behind the rules, so the callback is used here.
        midiInCallback(keys, MIM_DATA, 0, 0x402890, 0); // note 40 on channel 1
        QCOMPARE(context->sentMidi.size(), size_t(1));
        // 40 - 36 + 60 = 64. The velocity below is also 64, but that is the value sent, passed
        // through unchanged.
        QCOMPARE(context->sentMidi[0].data1, 64);
        QCOMPARE(context->sentMidi[0].channel, 8);
        QCOMPARE(context->sentMidi[0].data2, 64);
    }

    // Chains in a ring through virtual devices, chain k listening to device k and playing
    // device k + 1, the last one the first device (one chain playing the device it listens
    // to the smallest ring): a note sent to the first device reaches each chain once, on
    // the MIDI input thread, each delivery from the same stack depth; the send that would
    // close the ring is dropped, counted and told in the log. What the note reaches on its
    // way is judged by its first sender's permission.
    void aRingOfChainsThroughVirtualDevicesEnds_data()
    {
        QTest::addColumn<int>("devices");
        QTest::addColumn<bool>("privileged");
        QTest::newRow("a chain playing the device it listens to") << 1 << true;
        QTest::newRow("two chains") << 2 << true;
        QTest::newRow("two chains, sent by a caller without privileges") << 2 << false;
        QTest::newRow("three chains, sent by a caller without privileges") << 3 << false;
    }
    void aRingOfChainsThroughVirtualDevicesEnds()
    {
        QFETCH(int, devices);
        QFETCH(bool, privileged);
        // The old context is destroyed before the new one is made, so that two never exist
        // together; the dispatch is given no context and has to find the current one by itself.
        context.reset();
        auto owned = std::make_unique<LoopBackContext>();
        // Keeps access to the recorded sends after ownership moves to the fixture; moving the
        // unique_ptr does not move the object. The name hides the device constant loopBack inside
        // this function.
        LoopBackContext& loopBack = *owned;
        context = std::move(owned);
        std::vector<uint64_t> ids;
        for (int k = 0; k < devices; ++k)
            ids.push_back(addVirtualMidiDevice("Loop " + std::to_string(k)));
        for (int k = 0; k < devices; ++k) {
            FxChain* chain = listeningChain(Kind::standardChain, "chain " + std::to_string(k), inputMapping(ids[k]));
            // The chain is already in the context's list here, so its output is changed under the
            // lock.
            const QMutexLocker locker(&engineMutex);
            // The remainder closes the ring: with three devices the outputs are 1, 2, 0, and with
            // one device the chain plays back into its own input.
            chain->midiDevicesOut[0].outputHandle = ids[size_t((k + 1) % devices)];
        }
        MidiAssignment learned; // any event of the last device
        learned.mode = MidiAssignment::AnyEvent;
        // Tied to the last device, so in the longer rings the command fires only after the note
        // has passed through other chains, which shows whether the permission has travelled along.
        learned.device = ids.back();
        learned.sameStatus = false;
        learned.channel = 0;
        learned.eventId = 1016;
        context->midiAssignments = {learned};
        // The counter covers the whole process, so the test compares the difference and not the
        // total.
        const uint64_t cutBefore = midiDriverStats().virtualEventsCut;
        {
            // The scope ends as soon as the send returns, while the deliveries run on another
            // thread. The permission therefore has to be carried with the event.
            const CallerPermissionScope permission(privileged);
            sendMidiShortMessage(ids[0], MidiStatus::noteOn, 0, 60, 100.0f);
        }
        // Waits for the input thread to finish before its records are read; without this the
        // counts below could still be growing.
        QVERIFY(virtualMidiDeliveriesEnded());
        const QMutexLocker locker(&engineMutex);
        // With two devices, the note enters device 0, chain 0 plays device 1, and chain 1 plays
        // device 0 again. That second send is noted, then dropped, so there are as many sends as
        // devices.
        QCOMPARE(int(loopBack.sends.size()), devices);
        for (int k = 0; k < devices; ++k) {
            const LoopBackContext::Send& send = loopBack.sends[size_t(k)];
            QCOMPARE(send.chain, "chain " + std::to_string(k));
            QVERIFY(send.thread != std::this_thread::get_id());
            const uintptr_t first = loopBack.sends[0].stackDepth;
            // The larger address minus the smaller avoids an unsigned wrap, whichever way the
            // stack grows.
            QVERIFY2(std::max(first, send.stackDepth) - std::min(first, send.stackDepth) < 512,
                     "each delivery starts afresh from the input thread's loop");
        }
        QCOMPARE(midiDriverStats().virtualEventsCut, cutBefore + 1);
        // Empties the log first, so that the count below covers the one report that follows.
        loopBack.logReader.take();
        loopBack.reportEngineFaults(); // the window's timer tells the drop
        QCOMPARE(loopBack.logReader.take().filter("1 MIDI events sent to virtual devices were dropped").size(), 1);
        // The last device receives the note exactly once, so its learned assignment fires once.
        QCOMPARE(loopBack.commands.size(), size_t(1));
        QCOMPARE(loopBack.commandsPrivileged, std::vector<bool>{privileged});
    }

    // The notes a device brought together reach the chain in order, taking engineMutex once
    // per batch of them on the input thread, not once each; the learned commands they fire
    // keep the permission of their sender, which changes halfway (a hold never mixes the
    // two), although the thread may run privileged commands when the batch ends.
    void aFloodTakesTheLockOncePerBatch()
    {
        listeningChain(Kind::standardChain, "track", inputMapping(keys));
        MidiAssignment learned; // note 60 on channel 1 of the keys
        learned.mode = MidiAssignment::Control;
        learned.device = keys;
        learned.status = MidiStatus::noteOn;
        learned.channel = 0;
        learned.data1 = 60;
        learned.eventId = 1016;
        context->midiAssignments = {learned};
        constexpr int notes = 1000;
        // Written by the input thread and read after the join, which orders the two accesses.
        int holds = 0;
        std::thread input([&] {
            // Counts how often this thread takes engineMutex, so it has to exist before the batch
            // begins and be read after the batch has ended.
            const LockHoldProbe probe(engineMutex);
            beginMidiInputBatch();
            for (int i = 0; i < notes; ++i) {
                // The sender is set before each message, because the callback has no argument for
                // it. The first 500 notes come from a restricted sender, the rest from one without
                // the restriction.
                setMidiSenderWord(i < notes / 2 ? restrictedMidiSender : 0);
                // Status in the lowest byte, then the note, then velocity 100; the shifts bind
                // tighter than the bitwise or, so the parts do not overlap.
                midiInCallback(keys, MIM_DATA, 0, uintptr_t(0x90 | (i % 128) << 8 | 100 << 16), 0);
            }
            // Notes still waiting are delivered here at the latest, so the hold count is taken
            // after this call.
            endMidiInputBatch();
            holds = probe.holdCount();
        });
        input.join();
        QCOMPARE(int(context->sentMidi.size()), notes);
        for (int i = 0; i < notes; ++i)
            QCOMPARE(context->sentMidi[size_t(i)].data1, i % 128);
        // At most 1000 / 64 = 15 holds are allowed; one lock per note would make 1000.
        QVERIFY2(holds >= 1 && holds <= notes / 64, qPrintable(QStringLiteral("%1 holds").arg(holds)));
        // Note 60 comes at i = 60, 188, 316 and 444 in the restricted half and at 572, 700, 828
        // and 956 in the other, which gives four commands of each kind.
        QCOMPARE(context->commandsPrivileged, (std::vector<bool>{false, false, false, false, true, true, true, true}));
    }

    // The column action is the event id of the command that must be queued. Play and pause share
    // 3, record strobe and exit share 4, so the receiver cannot tell the members of a pair apart
    // by the id.
    void mmcTransportCommands_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("action"); // -1 none
        QTest::newRow("play") << QByteArray::fromHex("F07F7F0602F7") << 3;
        QTest::newRow("pause") << QByteArray::fromHex("F07F7F0609F7") << 3;
        QTest::newRow("rewind") << QByteArray::fromHex("F07F7F0605F7") << 0;
        QTest::newRow("record strobe") << QByteArray::fromHex("F07F7F0606F7") << 4;
        QTest::newRow("record exit") << QByteArray::fromHex("F07F7F0607F7") << 4;
        QTest::newRow("record pause") << QByteArray::fromHex("F07F7F0608F7") << 2;
        QTest::newRow("stop has no action") << QByteArray::fromHex("F07F7F0601F7") << -1;
        // Differs from the play message in its device id alone; the next row differs in the
        // manufacturer byte as well. Neither may start the transport.
        QTest::newRow("another device id") << QByteArray::fromHex("F07F100602F7") << -1;
        QTest::newRow("not an MMC message") << QByteArray::fromHex("F043100602F7") << -1;
        // 31 bytes with no end mark, which the test cuts to the buffer size, as a message too long
        // for one buffer would arrive.
        QTest::newRow("longer than the buffer") << QByteArray(30, '\x7F').prepend('\xF0') << -1;
    }
    void mmcTransportCommands()
    {
        auto input = std::make_unique<MidiInputDevice>();
        // The handle has to be set before the move, since input is null afterwards.
        input->handle = keys;
        midiInputDevices.push_back(std::move(input));
        QFETCH(QByteArray, bytes);
        QByteArray buffer = bytes.left(MidiInputDevice::sysExBufferSize);
        MIDIHDR header;
        // The header only points at the bytes, so buffer must stay alive and unchanged in size
        // until the call is over.
        header.lpData = buffer.data();
        header.dwBufferLength = uint32_t(buffer.size());
        header.dwBytesRecorded = uint32_t(buffer.size());
        // True means that the buffer was looked at, not that a command came of it; the rows
        // without an action return true as well.
        QVERIFY(dispatchMidiSysEx(keys, MIM_LONGDATA, 0, reinterpret_cast<uintptr_t>(&header), 0, 0));
        QFETCH(int, action);
        QCOMPARE(context->commands.size(), size_t(action < 0 ? 0 : 1));
        if (action >= 0)
            QCOMPARE(context->commands[0].eventId, action);
    }

    // A buffer is not looked at while a song opens, nor when it came back empty.
    void sysExIgnoredWhileASongOpens()
    {
        auto input = std::make_unique<MidiInputDevice>();
        input->handle = keys;
        midiInputDevices.push_back(std::move(input));
        // This is the play message from the table above, so a refusal below cannot be due to its
        // content.
        QByteArray buffer = QByteArray::fromHex("F07F7F0602F7");
        MIDIHDR header;
        header.lpData = buffer.data();
        header.dwBufferLength = header.dwBytesRecorded = uint32_t(buffer.size());
        context->songIsLoading = true;
        QVERIFY(!dispatchMidiSysEx(keys, MIM_LONGDATA, 0, reinterpret_cast<uintptr_t>(&header), 0, 0));
        context->songIsLoading = false;
        // The length of the buffer stays as it was; the number of bytes recorded is what marks it
        // as empty. Loading has been switched off first, so each refusal has a single cause.
        header.dwBytesRecorded = 0;
        QVERIFY(!dispatchMidiSysEx(keys, MIM_LONGDATA, 0, reinterpret_cast<uintptr_t>(&header), 0, 0));
        QVERIFY(context->commands.empty());
    }
};

CADENZIO_TEST_MAIN(TestMidiDispatch)
#include "tst_mididispatch.moc"
