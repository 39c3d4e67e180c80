#include "app/midiassignment.h"
#include "commands/controllerevent.h"
#include "commands/scriptlinks.h"
#include "engine/fxchain.h"
#include "engine/pluginfx.h"
#include "files/xmlfile.h"
#include "mainwindow/windowtarno2.h"
#include "midi/dialogmidiassign.h"
#include "midi/dialogmidiunlearn.h"
#include "midi/mididevicelists.h"
#include "model/enginelocks.h"
#include "model/learnedlists.h"
#include "script/dialogmanagescripts.h"

#include "commands/commandfixture.h"
#include "engine/pluginfixtures.h"
#include "formfields.h"
#include "midimapping.h"
#include "testmain.h"

#include <QDeadlineTimer>
#include <QMutexLocker>
#include <QTableWidget>

#include <algorithm>
#include <atomic>
#include <functional>
#include <thread>
#include <vector>

namespace {

constexpr int listLength = 100;
// Each place copies this many times while the entries are written, so that a copy made
// outside the lock would meet a write more than once.
constexpr int copiesPerPlace = 20;
constexpr int scriptLinkEventId = firstScriptLinkId + commandEventBase;

// An entry every place lists: a script link of a MIDI event (the manage-scripts table shows
// those), of every scope, whose mapped device is "Keys".
MidiAssignment learnedEntry()
{
    MidiAssignment entry;
    entry.eventId = scriptLinkEventId;
    entry.scope = MidiAssignment::generalScope | MidiAssignment::chainScope | MidiAssignment::pluginScope;
    entry.msg = 963;
    entry.status = 0xB0;
    entry.mode = MidiAssignment::Toggle;
    entry.mappedName = "Keys";
    entry.name = "Learned";
    return entry;
}

// Writes the entries of one list as the MIDI input thread does, under engineMutex: each
// sweep gives every entry the sweep's number as its data 1 and its last trigger time, in
// one hold. A copy taken whole under the lock shows one sweep, all entries alike. It
// writes only while the list keeps the storage it had at the start, so a list a place
// replaced by its copy keeps what the copy saw.
class MidiThreadStandIn {
public:
    explicit MidiThreadStandIn(std::vector<MidiAssignment>& written)
        : list(written)
    {
        const QMutexLocker locker(&engineMutex);
        storage = list.data();
    }
    ~MidiThreadStandIn()
    {
        stop = true;
        thread.join();
    }
    // Until the thread has swept the list a few times (it may start late).
    bool waitForSweeps() const
    {
        const int64_t start = sweeps;
        const QDeadlineTimer deadline(10000);
        while (sweeps < start + 3 && !deadline.hasExpired())
            std::this_thread::yield();
        return sweeps >= start + 3;
    }

private:
    void run()
    {
        for (int64_t sweep = 1; !stop; ++sweep) {
            {
                const QMutexLocker locker(&engineMutex);
                if (list.data() == storage) {
                    for (MidiAssignment& entry : list) {
                        entry.data1 = int32_t(sweep % 128);
                        entry.lastTriggerTime = sweep;
                    }
                }
            }
            ++sweeps;
            std::this_thread::yield();
        }
    }

    std::vector<MidiAssignment>& list;
    const MidiAssignment* storage = nullptr;
    std::atomic<bool> stop{false};
    std::atomic<int64_t> sweeps{0};
    std::thread thread{[this] { run(); }};
};

// A window on the Null driver with the track "Keys" and the plug-in "Test Gain" in its chain.
struct Scene {
    Scene()
    {
        WindowTarno2* window = fixture.window.get();
        if (!window)
            return;
        addRecord(window->pluginCatalogue, "Test Gain", true, testBundle("CadenzioGain"), {}, {"Fx"});
        keys = window->addChain(QStringLiteral("Keys"));
        if (keys)
            gain = addPluginAside(*keys, QStringLiteral("Test Gain"));
    }
    WindowTarno2& window() const { return *fixture.window; }

    CommandFixture fixture;
    FxChain* keys = nullptr;
    PluginFx* gain = nullptr;
};

enum class Owner { window, chain, plugin };

std::vector<MidiAssignment>& listOf(Scene& scene, Owner owner)
{
    switch (owner) {
    case Owner::chain:
        return scene.keys->midiAssignments;
    case Owner::plugin:
        return scene.gain->midiAssignments;
    case Owner::window:
        break;
    }
    return scene.window().midiAssignments;
}

// The data 1 of the entries, read under the lock.
QList<int> dataOnesOf(const std::vector<MidiAssignment>& list)
{
    QList<int> dataOnes;
    const QMutexLocker locker(&engineMutex);
    for (const MidiAssignment& entry : list)
        dataOnes << entry.data1;
    return dataOnes;
}

// The "MidiLearnNote" of the "MidiAssigned" children of an element.
QList<int> dataOnesOf(const XmlNode* element)
{
    QList<int> dataOnes;
    for (const XmlNode* child = element ? element->first_node("MidiAssigned") : nullptr; child;
         child = child->next_sibling("MidiAssigned"))
        dataOnes << xmlAttributeText(child->first_attribute("MidiLearnNote")).toInt();
    return dataOnes;
}

QList<int> columnOf(const QTableWidget* table, int column)
{
    QList<int> values;
    for (int row = 0; row < table->rowCount(); ++row)
        values << (table->item(row, column) ? table->item(row, column)->text().toInt() : -1);
    return values;
}

// One place of the program that copies a learned list: it copies the owner's list and
// answers the data 1 of the entries its copy holds (or of the list it left, when its copy
// became the list).
struct Place {
    const char* name;
    Owner owner;
    std::function<QList<int>(Scene&)> copy;
};

const std::vector<Place>& places()
{
    static const std::vector<Place> all = {
        {"the window's links written to the configuration", Owner::window,
         [](Scene& scene) {
             XmlDocument document;
             XmlNode* root = appendCadenzioRoot(document, "Preferences");
             scene.window().writeScriptLinksAndUserShortcuts(root, document, false);
             return dataOnesOf(root);
         }},
        {"the program's links kept while the song's are read", Owner::window,
         [](Scene& scene) {
             scene.window().readScriptLinks(nullptr, true);
             return dataOnesOf(scene.window().midiAssignments);
         }},
        {"a script link unlearned", Owner::window,
         [](Scene& scene) {
             scene.window().unlearnScriptLink(0);
             return dataOnesOf(scene.window().midiAssignments);
         }},
        {"the links of a closed QML interface settled", Owner::window,
         [](Scene& scene) {
             scene.window().applyInterfaceLinkChoice(QStringLiteral("no such instance"), 0, 0, false);
             return dataOnesOf(scene.window().midiAssignments);
         }},
        {"the links of an input mapping renamed", Owner::window,
         [](Scene& scene) {
             scene.window().renameMidiMapping(midiInMappings, midiInMappings.front(), "Main Keys");
             return dataOnesOf(scene.window().midiAssignments);
         }},
        {"the manage-scripts table", Owner::window,
         [](Scene& scene) {
             DialogManageScripts dialog(&scene.window());
             return columnOf(field<QTableWidget>(dialog, "manageScriptsTableWidget"), 5);
         }},
        {"the unlearn dialog's table", Owner::window,
         [](Scene& scene) {
             MidiAssignment capture;
             DialogMidiUnlearn dialog(&scene.window(), &scene.window().midiAssignments, scriptLinkEventId, 0,
                                      MidiAssignment::generalScope, &capture, false);
             return columnOf(field<QTableWidget>(dialog, "midiAssignedTableWidget"), 8);
         }},
        {"a chain written", Owner::chain,
         [](Scene& scene) {
             XmlDocument document;
             return dataOnesOf(scene.keys->writeXml(document, {}));
         }},
        {"a track duplicated", Owner::chain,
         [](Scene& scene) {
             FxChain* copy = scene.window().duplicateTrack(scene.keys);
             return copy ? dataOnesOf(copy->midiAssignments) : QList<int>();
         }},
        {"a plug-in written", Owner::plugin,
         [](Scene& scene) {
             XmlDocument document;
             return dataOnesOf(scene.gain->writeXml(document));
         }},
        {"the plug-in's MIDI assign dialog", Owner::plugin,
         [](Scene& scene) {
             DialogMidiAssign dialog(&scene.window(), scene.gain);
             return dataOnesOf(dialog.workingAssignments);
         }},
        {"the plug-in's MIDI assign dialog shown again", Owner::plugin,
         [](Scene& scene) {
             DialogMidiAssign dialog(&scene.window(), scene.gain);
             dialog.rereadAssignments();
             return dataOnesOf(dialog.workingAssignments);
         }},
    };
    return all;
}

} // namespace

// Every copy of a learned list the GUI side makes is taken whole, in one hold of
// engineMutex, while the MIDI thread writes the entries: a copy made outside the lock
// mixes entries of different sweeps. (ThreadSanitizer sees the race itself.)
class TestLearnedListCopies : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void cleanup()
    {
        midiInMappings.clear();
    }

    void theCopyIsWhole_data()
    {
        QTest::addColumn<int>("place");
        for (int n = 0; n < int(places().size()); ++n)
            QTest::newRow(places()[size_t(n)].name) << n;
    }
    void theCopyIsWhole()
    {
        QFETCH(int, place);
        const Place& copying = places()[size_t(place)];
        Scene scene;
        QVERIFY(scene.keys && scene.gain);
        std::vector<MidiAssignment>& list = listOf(scene, copying.owner);
        for (int copy = 0; copy < copiesPerPlace; ++copy) {
            midiInMappings = {mapping("USB Keys", "Keys")};
            {
                std::vector<MidiAssignment> filled(listLength, learnedEntry());
                const QMutexLocker locker(&engineMutex);
                list.swap(filled);
            }
            MidiThreadStandIn midiThread(list);
            QVERIFY(midiThread.waitForSweeps());
            const QList<int> dataOnes = copying.copy(scene);
            QVERIFY2(dataOnes.size() >= listLength - 1, qPrintable(QString::number(dataOnes.size())));
            QVERIFY2(std::all_of(dataOnes.begin(), dataOnes.end(), [&](int one) { return one == dataOnes.front(); }),
                     qPrintable(QStringLiteral("copy %1 mixes sweeps: %2").arg(copy).arg([&] {
                         QStringList texts;
                         for (int one : dataOnes)
                             texts << QString::number(one);
                         return texts.join(' ');
                     }())));
        }
    }

    // Taking an entry out hands it back and leaves the others in their order.
    void anEntryIsTakenOut()
    {
        std::vector<MidiAssignment> list(3, learnedEntry());
        for (int n = 0; n < 3; ++n)
            list[size_t(n)].data1 = 10 + n;
        const MidiAssignment taken = takeFromLearnedList(list, 1);
        QCOMPARE(taken.data1, 11);
        QCOMPARE(dataOnesOf(list), QList<int>({10, 12}));
        QCOMPARE(dataOnesOf(copyOfLearnedList(list)), QList<int>({10, 12}));
    }
};

CADENZIO_TEST_MAIN(TestLearnedListCopies)
#include "tst_learnedlistcopies.moc"
