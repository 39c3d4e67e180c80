/*
 * Checks how edits to one song marker are carried over to other selected markers. A dialog's check
 * boxes give a set of properties, a comparison with a copy taken before the edit gives the changed
 * ones, and the copy function writes the chosen set into the target markers. The tests build a
 * fresh song each time and look at the side effects as well as the values: unique names, bar
 * order, the engine lock, undo records and the returned section flag.
 */
#include "dialogs/dialogmanymarkersselected.h"
#include "dialogs/markerpropertycopy.h"
#include "model/eventmarker.h"
#include "model/modelfixture.h"

#include "testmain.h"

#include <QCheckBox>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

namespace {

// A song with the edited goto marker "Chorus" at bar 3 and the markers "Stop" (bar 5) and
// "Pause" (bar 7); the edit moved Chorus from bar 2 and its destination from 1.5.
struct MarkersFixture : ModelFixture {
    // The order matters: the copy in before is taken after the first destination is set and before
    // the later edits, so a comparison finds just those edits. Markers are added in rising bar
    // order, 2, 5 and 7, and the later direct write of bar 3 keeps that order.
    MarkersFixture()
    {
        chain = addChain("Keys");
        edited = song.addMarker("Chorus", EventMarker::gotoMarker, 2.0, true);
        edited->setDestinationBar(1.5);
        before = std::make_unique<EventMarker>(*edited);
        edited->markerBar = 3.0;
        edited->setDestinationBar(0.5);
        edited->scriptArguments = "a b";
        stop = song.addMarker("Stop", EventMarker::stopMarker, 5.0, true);
        pause = song.addMarker("Pause", EventMarker::pauseMarker, 7.0, true);
    }
    // Compares the live marker with its earlier state on each call, so edits a test makes after
    // construction count too.
    MarkerPropertySelection changed() const { return changedMarkerProperties(*edited, *before); }

    FxChain* chain;
    EventMarker* edited;
    // An owned copy outside the song, whereas the raw pointers beside it refer to objects reached
    // through the fixture's song.
    std::unique_ptr<EventMarker> before;
    EventMarker* stop;
    EventMarker* pause;
};

// Starts from an empty selection and sets the listed bits, so an expected value names each
// property it wants and the rest stay off.
MarkerPropertySelection only(std::initializer_list<MarkerProperty> properties)
{
    MarkerPropertySelection selection;
    for (MarkerProperty property : properties)
        selection[property] = true;
    return selection;
}

// Names come in the song's list order, not sorted here, which lets a test read the marker order
// from them.
QStringList markerNames(const Song& song)
{
    QStringList names;
    for (const EventMarker* marker : song.markers)
        names << marker->markerName;
    return names;
}

} // namespace

class TestMarkerPropertyCopy : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void theChoiceOpensWithOnlyChangedTicked()
    {
        DialogManyMarkersSelected choice;
        QVERIFY(choice.alwaysOnTop);
        QVERIFY(choice.isOnlyPropertiesChangedChecked());
        QVERIFY(!choice.isAllPropertiesChecked());
        for (int property = 0; property < markerPropertyCount; ++property)
            QVERIFY(!choice.isPropertyChecked(MarkerProperty(property)));
        // In this mode the dialog hands back the set it is given, so the caller has to work out
        // the changes first.
        const MarkerPropertySelection changed = only({markerBarProperty});
        QCOMPARE(choice.selection(changed), changed);
    }

    void theWaysExcludeEachOther()
    {
        DialogManyMarkersSelected choice;
        choice.findChild<QCheckBox*>("checkBoxDontPlayMetronome")->setChecked(true);
        choice.findChild<QCheckBox*>("checkBoxScriptArguments")->setChecked(true);
        QVERIFY(!choice.isOnlyPropertiesChangedChecked());
        // The bar passed in as changed must not leak into the result once single properties are
        // ticked. The metronome box stands for value1, since that is the field it shares.
        QCOMPARE(choice.selection(only({markerBarProperty})),
                 only({markerValue1Property, markerScriptArgumentsProperty}));
        choice.findChild<QCheckBox*>("checkBoxAllproperties")->setChecked(true);
        QVERIFY(!choice.isPropertyChecked(markerValue1Property));
        QCOMPARE(choice.selection({}), MarkerPropertySelection().set());
        choice.findChild<QCheckBox*>("checkBoxAllproperties")->setChecked(false);
        // Unticking "all" does not bring back the earlier single ticks or the changed-only mode,
        // so the result is empty even though a changed bar is passed in.
        QCOMPARE(choice.selection(only({markerBarProperty})), MarkerPropertySelection());
    }

    void theChangesAreFoundAgainstTheCopy()
    {
        MarkersFixture fixture;
        // Only bar, destination and script arguments were edited by name, yet value1 counts as
        // changed as well.
        QCOMPARE(fixture.changed(), only({markerBarProperty, markerValue1Property, markerDestinationProperty,
                                          markerScriptArgumentsProperty}));
        QCOMPARE(changedMarkerProperties(*fixture.before, *fixture.before), MarkerPropertySelection());
    }

    void theSelectedPropertiesAreCopied()
    {
        MarkersFixture fixture;
        fixture.edited->active = false;
        fixture.edited->showMarkerName = true;
        fixture.edited->jamChain = fixture.chain;
        fixture.edited->value2 = 1.0;
        fixture.edited->value3 = 1.0;
        fixture.edited->trackName = "intro.txt";
        MarkerPropertySelection all;
        all.set();
        // Name, bar and type are left out so that Stop can still be recognised by its old values
        // after everything else is overwritten.
        all[markerNameProperty] = false;
        all[markerBarProperty] = false;
        all[markerTypeProperty] = false;
        // The edited marker is among its own targets on purpose and must come through unharmed.
        // The result is false because Stop is not a section and its type is not copied.
        QVERIFY(!copyMarkerProperties(*fixture.edited, {fixture.stop, fixture.edited}, all));
        const EventMarker& stop = *fixture.stop;
        QCOMPARE(stop.markerName, QString("Stop"));
        QCOMPARE(stop.markerBar, 5.0);
        QCOMPARE(stop.markerType, int(EventMarker::stopMarker));
        QVERIFY(!stop.active && !stop.activeBeforeToggle);
        QVERIFY(stop.showMarkerName);
        QCOMPARE(stop.jamChain, fixture.chain);
        QCOMPARE(stop.value2, 1.0);
        QCOMPARE(stop.value3, 1.0);
        QCOMPARE(stop.trackName, QString("intro.txt"));
        QCOMPARE(stop.scriptArguments, QString("a b"));
        // The destination comes last and is at least bar 1.
        QCOMPARE(stop.value1, 1.0);
        // The edited marker's destination was set to 0.5, so the copy raises it to 1.0.
        QCOMPARE(stop.destinationBar, 1.0);
        // The edited marker is left as it is.
        QCOMPARE(fixture.edited->markerName, QString("Chorus"));
        QCOMPARE(fixture.pause->scriptArguments, QString());
    }

    // Two markers of one name would share the name their scripts go by: a copied name is
    // made unique.
    void aCopiedNameIsMadeUnique()
    {
        MarkersFixture fixture;
        // Targets are named in list order: Stop finds "Chorus" taken and gets one "#", then Pause
        // finds both taken and gets two.
        copyMarkerProperties(*fixture.edited, {fixture.stop, fixture.pause}, only({markerNameProperty}));
        QCOMPARE(fixture.stop->markerName, QString("Chorus#"));
        QCOMPARE(fixture.pause->markerName, QString("Chorus##"));
        QCOMPARE(fixture.edited->markerName, QString("Chorus"));
    }

    // The engine walks the song's markers in order: a copied bar leaves them sorted.
    void aCopiedBarSortsTheMarkers()
    {
        MarkersFixture fixture;
        // Written directly, this leaves the list as 9, 5, 7. The copy then moves Stop to 9, and
        // only a sort of the whole list puts Pause at 7 first.
        fixture.edited->markerBar = 9.0;
        copyMarkerProperties(*fixture.edited, {fixture.stop}, only({markerBarProperty}));
        QCOMPARE(fixture.stop->markerBar, 9.0);
        const std::vector<EventMarker*>& markers = fixture.song.markers;
        QVERIFY(std::is_sorted(markers.begin(), markers.end(), compareMarkers));
        QCOMPARE(markerNames(fixture.song).first(), QString("Pause"));
    }

    // The engine reads the markers in every block: nothing of them changes while another
    // thread holds engineMutex.
    void copiesUnderTheEngineLock()
    {
        MarkersFixture fixture;
        std::atomic<bool> held{false};
        std::atomic<bool> changedWhileHeld{false};
        std::thread engine([&] {
            const QMutexLocker lock(&engineMutex);
            held = true;
            // Holds the lock for at least 100 ms while polling, long enough for a copy that
            // ignored the lock to be noticed.
            for (int i = 0; i < 50; ++i) {
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
                changedWhileHeld = changedWhileHeld || fixture.stop->scriptArguments != QString();
            }
        });
        // Without this wait the copy could finish before the thread takes the lock, and the test
        // would prove nothing.
        while (!held)
            std::this_thread::yield();
        copyMarkerProperties(*fixture.edited, {fixture.stop}, only({markerScriptArgumentsProperty}));
        engine.join();
        QVERIFY(!changedWhileHeld);
        QCOMPARE(fixture.stop->scriptArguments, QString("a b"));
    }

    void undoTakesTheCopiedBarsBack()
    {
        MarkersFixture fixture;
        const int before = fixture.song.undoList.size();
        copyMarkerProperties(*fixture.edited, {fixture.stop, fixture.pause},
                             only({markerBarProperty, markerDestinationProperty}));
        QCOMPARE(fixture.stop->markerBar, 3.0);
        QCOMPARE(fixture.pause->markerBar, 3.0);
        // One record for each moved marker, yet the single undo below reverts both.
        QCOMPARE(fixture.song.undoList.size(), before + 2);
        fixture.song.undoList.undo({}); // one step for both
        QCOMPARE(fixture.stop->markerBar, 5.0);
        QCOMPARE(fixture.pause->markerBar, 7.0);
        // The undo must reach the destination too, not just the bar.
        QCOMPARE(fixture.stop->destinationBar, 4.0);
        // Without a moved bar there is nothing to record.
        const int records = fixture.song.undoList.size();
        copyMarkerProperties(*fixture.edited, {fixture.stop}, only({markerShowNameProperty}));
        QCOMPARE(fixture.song.undoList.size(), records);
    }

    // Sections are both the section markers and the chord sheet's section lines.
    void aWrittenSectionIsReported_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<bool>("section");
        QTest::newRow("section marker") << int(EventMarker::sectionMarker) << true;
        QTest::newRow("chord sheet section") << int(EventMarker::lyricsLineMarker) << true;
        QTest::newRow("stop marker") << int(EventMarker::stopMarker) << false;
    }

    void aWrittenSectionIsReported()
    {
        QFETCH(int, type);
        QFETCH(bool, section);
        MarkersFixture fixture;
        EventMarker* target = fixture.song.addMarker("Target", type, 11.0, true);
        QVERIFY(target);
        // Here the target's own type decides, even though only the show-name flag is written.
        QCOMPARE(copyMarkerProperties(*fixture.edited, {target}, only({markerShowNameProperty})), section);
        fixture.edited->markerType = type;
        // Now the copied type decides: Stop was no section before and becomes one in the first two
        // rows.
        QCOMPARE(copyMarkerProperties(*fixture.edited, {fixture.stop}, only({markerTypeProperty})), section);
    }
};

CADENZIO_TEST_MAIN(TestMarkerPropertyCopy)
#include "tst_markerpropertycopy.moc"
