/*
 * Drives the marker properties dialog through its child widgets, looked up by object name, and
 * compares what it shows and what OK writes into an EventMarker. Each test builds its own
 * MarkerFixture, sets the marker up, opens a dialog on it and reads or changes the fields. Tests
 * that apply an edit call on_buttonBox_accepted directly, except the undo test, which goes through
 * the modal editMarkerProperties. Log lines are caught by a ScopedLogReader created before the
 * step that logs. Message boxes are collected outside the fixture, so cleanup empties them after
 * each test.
 */
#include "dialogs/dialogmarkerproperties.h"
#include "model/eventmarker.h"
#include "model/modelfixture.h"
#include "preferences/colorpalette.h"

#include "messageboxes.h"
#include "testmain.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>

#include <atomic>
#include <thread>

namespace {

// A song with the chains "Bass" and "Keys" and one marker at bar 3.
struct MarkerFixture : ModelFixture {
    MarkerFixture()
    {
        bass = addChain("Bass");
        keys = addChain("Keys");
        marker = song.addMarker("Chorus", EventMarker::gotoMarker, 3.0, true);
        // The destination differs from the marker's own bar (2 against 3), so a test can tell
        // which of the two values was shown, kept or undone.
        marker->setDestinationBar(2.0);
    }
    // The dialog on the marker; it is open only as long as the test looks at it.
    std::unique_ptr<DialogMarkerProperties> dialog(bool forceActive = false)
    {
        // The dialog gets plain pointers to the marker and the chain list, so the fixture must
        // outlive it. Set the marker's fields before calling this, since the form is filled from
        // them.
        return std::make_unique<DialogMarkerProperties>(marker, &context.songChains, nullptr, forceActive);
    }

    FxChain* bass;
    FxChain* keys;
    EventMarker* marker;
};

// The lookup needs both the object name and the widget type to match, and gives null otherwise.
// Callers use the result at once, so a widget renamed in the form must be renamed here too.
template <typename Widget>
Widget* field(QWidget& dialog, const char* name)
{
    return dialog.findChild<Widget*>(name);
}

// Returns the object name of the first checked button found, which is the whole answer as long as
// the buttons exclude each other. An empty string means that none is checked, and the data rows
// use "" for that case.
QString checkedRadio(QWidget& dialog)
{
    for (QRadioButton* radio : dialog.findChildren<QRadioButton*>()) {
        if (radio->isChecked())
            return radio->objectName();
    }
    return {};
}

} // namespace

// Qt Test runs each private slot as a test; a slot ending in _data fills the table whose rows are
// fed one by one to the slot of the same name without the suffix.
class TestDialogMarkerProperties : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Qt Test calls this after every test and every data row, so a box left by one cannot turn up
    // in the next one's takeMessageBoxes.
    void cleanup() { takeMessageBoxes(); }

    void showsTheForm()
    {
        MarkerFixture fixture;
        const auto dialog = fixture.dialog();
        QCOMPARE(dialog->windowTitle(), QString("Marker properties"));
        QVERIFY(dialog->alwaysOnTop);
        QCOMPARE(field<QRadioButton>(*dialog, "radioStartJam")->text(), QString(" Jam Marker"));
        QCOMPARE(field<QLineEdit>(*dialog, "lineEditBar")->toolTip(), QString("Marker's positon in bar"));
        QCOMPARE(field<QPushButton>(*dialog, "pushButton")->maximumWidth(), 100);
        // The six types exclude each other.
        field<QRadioButton>(*dialog, "radioStop")->setChecked(true);
        // The stop button is checked first so that this call has another button to release.
        field<QRadioButton>(*dialog, "radioSection")->setChecked(true);
        QCOMPARE(checkedRadio(*dialog), QString("radioSection"));
        // Tab order from the active box to the script arguments.
        QWidget* widget = field<QWidget>(*dialog, "checkBoxActive");
        QStringList order{widget->objectName()};
        // The starting box plus 16 steps give the 17 names compared below.
        for (int i = 0; i < 16; ++i) {
            widget = widget->nextInFocusChain();
            // The focus chain also links widgets that take no focus and unnamed ones; both are
            // passed over. The chain is a ring, so the search comes back to the named starting box
            // at the latest.
            while (widget->focusPolicy() == Qt::NoFocus || !widget->objectName().size())
                widget = widget->nextInFocusChain();
            order.append(widget->objectName());
        }
        QCOMPARE(order, QStringList({"checkBoxActive", "lineEditName", "checkBoxShowName", "lineEditBar", "radioStop",
                                     "radioPause", "radioGoto", "lineEditGotoBar", "radioStartJam", "comboBoxTRackList",
                                     "checkStartInOverdub", "checkBoxLockOtherRecordTracks", "radioSection",
                                     "radioExecuteScript", "lineEditScriptFileName", "pushButton",
                                     "lineEditScriptArguments"}));
    }

    void fillsTheFieldsOfTheMarker()
    {
        MarkerFixture fixture;
        fixture.marker->markerBar = 3.1234567;
        fixture.marker->showMarkerName = true;
        fixture.marker->active = false;
        // The marker is still a goto marker, yet both script fields are expected to be filled: the
        // form shows every type's values whatever the current type, and trackName doubles as the
        // script's file name.
        fixture.marker->trackName = "intro.txt";
        fixture.marker->scriptArguments = "1 2";
        const auto dialog = fixture.dialog();
        QCOMPARE(field<QLineEdit>(*dialog, "lineEditName")->text(), QString("Chorus"));
        QCOMPARE(field<QLabel>(*dialog, "labelMarkerID")->text(), fixture.marker->id);
        // Bars appear with six significant digits and no trailing zeros: 3.1234567 reads 3.12346,
        // and the destination 2.0 reads 2.
        QCOMPARE(field<QLineEdit>(*dialog, "lineEditBar")->text(), QString("3.12346"));
        QCOMPARE(field<QLineEdit>(*dialog, "lineEditGotoBar")->text(), QString("2"));
        QCOMPARE(field<QLineEdit>(*dialog, "lineEditScriptFileName")->text(), QString("intro.txt"));
        QCOMPARE(field<QLineEdit>(*dialog, "lineEditScriptArguments")->text(), QString("1 2"));
        QVERIFY(field<QCheckBox>(*dialog, "checkBoxShowName")->isChecked());
        QVERIFY(!field<QCheckBox>(*dialog, "checkBoxActive")->isChecked());
        // A second dialog on the same inactive marker: forceActive ticks the box although
        // marker->active is false. This dialog lives only until the end of the statement.
        QVERIFY(field<QCheckBox>(*fixture.dialog(true), "checkBoxActive")->isChecked());
        QCOMPARE(checkedRadio(*dialog), QString("radioGoto"));
        QCOMPARE(dialog->focusWidget(), field<QLineEdit>(*dialog, "lineEditName"));
    }

    void checksTheButtonOfTheType_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("radio");
        // The one log line expected while the dialog is built; empty means that nothing may be
        // logged.
        QTest::addColumn<QString>("logged");
        QTest::newRow("none") << 0 << ""
                              << "";
        QTest::newRow("stop") << 2 << "radioStop"
                              << "";
        QTest::newRow("pause") << 4 << "radioPause"
                               << "";
        QTest::newRow("goto") << 8 << "radioGoto"
                              << "";
        QTest::newRow("jam") << 256 << "radioStartJam"
                             << "";
        QTest::newRow("section") << 512 << "radioSection"
                                 << "";
        // Like type 0, this one checks no button and logs nothing, whereas type 16 below checks
        // none but logs a line.
        QTest::newRow("lyrics line") << 1024 << ""
                                     << "";
        QTest::newRow("script") << 2048 << "radioExecuteScript"
                                << "";
        QTest::newRow("change tempo") << 16 << ""
                                      << "Marker type 16 [0]: Not implemented yet!!!";
    }
    void checksTheButtonOfTheType()
    {
        QFETCH(int, type);
        QFETCH(QString, radio);
        QFETCH(QString, logged);
        MarkerFixture fixture;
        fixture.marker->markerType = type;
        // Must exist before the dialog does, because the message is written while the dialog is
        // built.
        ScopedLogReader log;
        const auto dialog = fixture.dialog();
        QCOMPARE(checkedRadio(*dialog), radio);
        // An empty expectation has to become an empty list, not a list holding one empty string.
        QCOMPARE(log.take(), logged.isEmpty() ? QStringList() : QStringList(logged));
    }

    // The chains in the view's order, then "Selected track" and "First empty loop"; the
    // marker's chain, or its track name, is the current entry.
    void listsTheJamTracks_data()
    {
        QTest::addColumn<int>("boundChain"); // -1 none
        QTest::addColumn<QString>("trackName");
        QTest::addColumn<QString>("current");
        QTest::newRow("bound to Keys") << 1 << "Keys"
                                       << "Keys";
        QTest::newRow("bound to no chain") << -1 << ""
                                           << "Selected track";
        QTest::newRow("first empty loop") << -1 << "First empty loop"
                                          << "First empty loop";
        // The name matches no entry, so the choice falls back to "Selected track", just as with an
        // empty name.
        QTest::newRow("a chain that is gone") << -1 << "Drums"
                                              << "Selected track";
    }
    void listsTheJamTracks()
    {
        QFETCH(int, boundChain);
        QFETCH(QString, trackName);
        QFETCH(QString, current);
        MarkerFixture fixture;
        fixture.marker->markerType = EventMarker::jamMarker;
        // An index into songChains: the fixture adds Bass and then Keys, so 1 is Keys; a negative
        // value unbinds the marker.
        fixture.marker->jamChain = boundChain < 0 ? nullptr : fixture.context.songChains[boundChain];
        fixture.marker->trackName = trackName;
        // A value2 of 1 ticks the lock box. value3 is left alone, and the overdub box is expected
        // to stay clear.
        fixture.marker->value2 = 1.0;
        const auto dialog = fixture.dialog();
        auto* tracks = field<QComboBox>(*dialog, "comboBoxTRackList");
        QStringList entries;
        for (int i = 0; i < tracks->count(); ++i)
            entries.append(tracks->itemText(i));
        QCOMPARE(entries, QStringList({"Bass", "Keys", "Selected track", "First empty loop"}));
        QCOMPARE(tracks->currentText(), current);
        QVERIFY(field<QCheckBox>(*dialog, "checkBoxLockOtherRecordTracks")->isChecked());
        QVERIFY(!field<QCheckBox>(*dialog, "checkStartInOverdub")->isChecked());
    }

    void appliesTheNameBarAndFlags()
    {
        MarkerFixture fixture;
        // This marker at bar 2 lies before the fixture's at bar 3, so moving that one to 1.5 has
        // to swap their order.
        fixture.song.addMarker("Verse", EventMarker::sectionMarker, 2.0, true);
        const auto dialog = fixture.dialog();
        field<QLineEdit>(*dialog, "lineEditName")->setText("Verse"); // another marker's name is kept
        field<QLineEdit>(*dialog, "lineEditBar")->setText("1.5");
        field<QCheckBox>(*dialog, "checkBoxShowName")->setChecked(true);
        dialog->on_buttonBox_accepted();
        EventMarker& marker = *fixture.marker;
        QCOMPARE(marker.markerName, QString("Verse"));
        QCOMPARE(marker.markerBar, 1.5);
        // The beat follows the bar: bars count from 1 with four beats each, so bar 1.5 is (1.5 -
        // 1) * 4 = 2.
        QCOMPARE(marker.beat, 2.0);
        QVERIFY(marker.showMarkerName);
        // The song's markers are sorted again: the edited one is now the first.
        QCOMPARE(fixture.song.markers.front(), &marker);
    }

    // Each type takes its own settings; a goto turned into a section keeps its destination.
    void appliesTheSettingsOfTheType()
    {
        // One marker passes through all the blocks below, and each starts from what the last OK
        // left. Reordering them breaks checks such as value1 staying 5 or trackName staying
        // "lights.txt".
        MarkerFixture fixture;
        EventMarker& marker = *fixture.marker;
        auto dialog = fixture.dialog();
        field<QRadioButton>(*dialog, "radioGoto")->setChecked(true);
        field<QLineEdit>(*dialog, "lineEditGotoBar")->setText("5");
        dialog->on_buttonBox_accepted();
        QCOMPARE(marker.value1, 5.0);
        QCOMPARE(marker.destinationBar, 5.0);
        // Destination bar 5 starts after four full bars: (5 - 1) * 4 = 16 beats.
        QCOMPARE(marker.destinationBeat, 16.0);

        dialog = fixture.dialog();
        field<QRadioButton>(*dialog, "radioSection")->setChecked(true);
        // Typed while the section button is checked, so the 7 must be ignored and value1 stays at
        // the 5 of the goto step.
        field<QLineEdit>(*dialog, "lineEditGotoBar")->setText("7");
        dialog->on_buttonBox_accepted();
        QCOMPARE(marker.markerType, int(EventMarker::sectionMarker));
        QCOMPARE(marker.value1, 5.0);
        QCOMPARE(marker.color, colorPalette.color("Section Marker"));

        dialog = fixture.dialog();
        field<QRadioButton>(*dialog, "radioStartJam")->setChecked(true);
        field<QComboBox>(*dialog, "comboBoxTRackList")->setCurrentText("Bass");
        field<QCheckBox>(*dialog, "checkStartInOverdub")->setChecked(true);
        dialog->on_buttonBox_accepted();
        QCOMPARE(marker.markerType, int(EventMarker::jamMarker));
        QCOMPARE(marker.trackName, QString("Bass"));
        // The lock box was not ticked, which gives 0 in value2; the ticked overdub box gives 1 in
        // value3.
        QCOMPARE(marker.value2, 0.0);
        QCOMPARE(marker.value3, 1.0);

        dialog = fixture.dialog();
        field<QRadioButton>(*dialog, "radioExecuteScript")->setChecked(true);
        field<QLineEdit>(*dialog, "lineEditScriptFileName")->setText("lights.txt");
        field<QLineEdit>(*dialog, "lineEditScriptArguments")->setText("red 3");
        dialog->on_buttonBox_accepted();
        QCOMPARE(marker.markerType, int(EventMarker::scriptMarker));
        // The script's file name goes into the same member that held the jam track, replacing
        // "Bass".
        QCOMPARE(marker.trackName, QString("lights.txt"));
        QCOMPARE(marker.scriptArguments, QString("red 3"));

        dialog = fixture.dialog();
        field<QRadioButton>(*dialog, "radioPause")->setChecked(true);
        dialog->on_buttonBox_accepted();
        QCOMPARE(marker.markerType, int(EventMarker::pauseMarker));
        // A pause marker has no use for trackName, and OK leaves the script's name in it.
        QCOMPARE(marker.trackName, QString("lights.txt"));
    }

    // An inactive marker shows no type's colour and stays inactive through a goto toggle.
    void clearingActiveDeactivatesForGood()
    {
        MarkerFixture fixture;
        const auto dialog = fixture.dialog();
        field<QCheckBox>(*dialog, "checkBoxActive")->setChecked(false);
        dialog->on_buttonBox_accepted();
        EventMarker& marker = *fixture.marker;
        QVERIFY(!marker.active);
        // The flag for the state before a toggle has to be cleared along with active, since the
        // marker must still be inactive after toggleActiveState below.
        QVERIFY(!marker.activeBeforeToggle);
        QCOMPARE(marker.color, colorPalette.color("No Type Marker"));
        marker.toggleActiveState();
        QVERIFY(!marker.active);
    }

    // A bar or destination that is not a number leaves the marker's own, and says so.
    void keepsValuesThatAreNoNumbers_data()
    {
        QTest::addColumn<QString>("bar");
        QTest::addColumn<QString>("destination");
        QTest::addColumn<double>("keptBar");
        QTest::addColumn<double>("keptDestination");
        QTest::addColumn<QString>("message");
        // Each row spoils one field and gives the other a good value, which must still be applied:
        // here the bar becomes 4 while the destination keeps its 2.
        QTest::newRow("destination") << "4"
                                     << "two" << 4.0 << 2.0
                                     << "Marker \"Chorus\": the destination bar \"two\" is not a number; the "
                                        "marker keeps 2.";
        QTest::newRow("bar") << ""
                             << "6" << 3.0 << 6.0
                             << "Marker \"Chorus\": the bar \"\" is not a number; the marker keeps 3.";
        QTest::newRow("infinite") << "inf"
                                  << "6" << 3.0 << 6.0
                                  << "Marker \"Chorus\": the bar \"inf\" is not a number; the marker keeps 3.";
    }
    void keepsValuesThatAreNoNumbers()
    {
        QFETCH(QString, bar);
        QFETCH(QString, destination);
        QFETCH(double, keptBar);
        QFETCH(double, keptDestination);
        QFETCH(QString, message);
        MarkerFixture fixture;
        ScopedLogReader log;
        const auto dialog = fixture.dialog();
        field<QLineEdit>(*dialog, "lineEditBar")->setText(bar);
        field<QLineEdit>(*dialog, "lineEditGotoBar")->setText(destination);
        dialog->on_buttonBox_accepted();
        QCOMPARE(fixture.marker->markerBar, keptBar);
        QCOMPARE(fixture.marker->destinationBar, keptDestination);
        // The log and the message box carry the same text, the log with a prefix. Comparing whole
        // lists also proves that the good field reports nothing.
        QCOMPARE(log.take(), QStringList("ERROR: " + message));
        QCOMPARE(takeMessageBoxes(), QStringList(message));
    }

    // The engine reads a live marker in every block: the dialog writes it only while it
    // holds engineMutex. While another thread holds the lock, nothing of the marker changes.
    void appliesUnderTheEngineLock()
    {
        MarkerFixture fixture;
        const auto dialog = fixture.dialog();
        field<QLineEdit>(*dialog, "lineEditName")->setText("Bridge");
        std::atomic<bool> held{false};
        std::atomic<bool> changedWhileHeld{false};
        std::thread engine([&] {
            // The lock is taken before held is set, so once the GUI thread sees held, the mutex is
            // certainly taken.
            const QMutexLocker lock(&engineMutex);
            held = true;
            // Long enough for the GUI thread to reach the writes, were it not waiting.
            for (int i = 0; i < 50; ++i) {
                // Fifty naps of 2 ms hold the lock for at least 100 ms, with a look at the name
                // after each.
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
                changedWhileHeld = changedWhileHeld || fixture.marker->markerName != "Chorus";
            }
        });
        // Without this wait the dialog could get the lock first, and the thread would then find
        // "Bridge" and report a change that broke no rule.
        while (!held)
            std::this_thread::yield();
        dialog->on_buttonBox_accepted();
        // Joining first makes the flag final and ends the thread's use of the fixture and the
        // local variables.
        engine.join();
        QVERIFY(!changedWhileHeld);
        QCOMPARE(fixture.marker->markerName, QString("Bridge"));
    }

    // As the looper view edits a marker: OK marks the song modified and records the edit,
    // which undo takes back.
    void anEditIsRecordedForUndo()
    {
        MarkerFixture fixture;
        // The count is taken after the fixture's own setup, so only growth from here on is
        // measured.
        const int records = fixture.song.undoList.size();
        // Cleared so that the flag checked after the edit can only have been set by it.
        fixture.song.setModified(false);
        // editMarkerProperties blocks in the dialog's own event loop. The timer is therefore
        // queued beforehand and fires inside that loop, where the dialog is the active modal
        // widget.
        QTimer::singleShot(0, [] {
            auto* dialog = qobject_cast<DialogMarkerProperties*>(QApplication::activeModalWidget());
            QVERIFY(dialog);
            field<QLineEdit>(*dialog, "lineEditBar")->setText("5");
            field<QLineEdit>(*dialog, "lineEditGotoBar")->setText("4");
            field<QDialogButtonBox>(*dialog, "buttonBox")->button(QDialogButtonBox::Ok)->click();
        });
        QVERIFY(editMarkerProperties(fixture.marker, &fixture.context.songChains, nullptr, false));
        QCOMPARE(fixture.marker->markerBar, 5.0);
        QCOMPARE(fixture.marker->destinationBar, 4.0);
        QVERIFY(fixture.song.modified);
        // Two fields were changed, yet the edit makes a single record, so one undo brings back
        // both bar and destination.
        QCOMPARE(fixture.song.undoList.size(), records + 1);
        fixture.song.undoList.undo({});
        // Undo restores the same marker object, which the fixture's pointer still refers to.
        QCOMPARE(fixture.marker->markerBar, 3.0);
        QCOMPARE(fixture.marker->destinationBar, 2.0);

        QTimer::singleShot(0, [] { QApplication::activeModalWidget()->close(); });
        QVERIFY(!editMarkerProperties(fixture.marker, &fixture.context.songChains, nullptr, false));
        // Closing the dialog counts as a cancel and adds no record, and the undo above left its
        // own record in the list, so the count is still one above the start.
        QCOMPARE(fixture.song.undoList.size(), records + 1);
    }
};

// The test class is declared in a .cpp file, so its moc output has to be included here, after the
// class, for Q_OBJECT to link.
CADENZIO_TEST_MAIN(TestDialogMarkerProperties)
#include "tst_dialogmarkerproperties.moc"
