// The Shortcuts tab of the Preferences: the two tables of the command registry, the
// filter, key changes that move a command between the tables, the MIDI-link columns,
// value-only commands, and the Track Banks fields.
#include "app/midiassignment.h"
#include "commands/controllerevent.h"
#include "commands/dialogcaptureuserkeysequence.h"
#include "commands/shortcutentry.h"
#include "preferences/colorpalette.h"

#include "messageboxes.h"
#include "testfiles.h"
#include "preferencespages.h"
#include "testmain.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

namespace {

// The values count up from 0 in the order of the table's columns, so the order here must stay that
// of the page. The table has a seventh column, which these tests do not read.
enum Column { idColumn, actionColumn, keyColumn, learnColumn, unlearnColumn, contextColumn };

// "Select track n": the per-track command of the second block (ids from 7143 + n).
constexpr int32_t selectTrack1 = 7144;
constexpr int32_t volumeTrack1 = 9192; // value-only: a knob or slider sets it
constexpr int32_t nextTrackBank = 42;

// Builds a MIDI link to a command as the window stores it: the event id is the command's id plus
// commandEventBase. Subtracting the base gives the command's id back, as the script link test
// does.
MidiAssignment linkFor(int32_t commandId, bool songSpecific)
{
    MidiAssignment link;
    link.eventId = commandId + commandEventBase;
    link.scope = MidiAssignment::generalScope;
    link.songSpecific = songSpecific;
    link.mappedName = "Keys";
    return link;
}

} // namespace

// Each test gets a fresh window with the Shortcuts tab open. It acts through the page's widgets,
// answers the modal dialogs by callbacks set up beforehand, and then compares the window's
// registry of commands with the two tables. Rows are found by command id, because filtering and
// key changes move them.
class TestPreferencesShortcuts : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<PreferencesFixture> fixture;

    WindowTarno2* window() { return fixture->window.get(); }
    QTableWidget* standard() { return fixture->in<QTableWidget>("shortcutTableWidget"); }
    QTableWidget* songTable() { return fixture->in<QTableWidget>("shortcutTableWidgetSongSpecific"); }
    QLineEdit* filter() { return fixture->in<QLineEdit>("lineEditFilterForShortcuts"); }
    // The id is compared as the text of the first column. The result is -1 when the table does not
    // list the command, which many tests use to check that it is absent.
    int rowOf(QTableWidget* table, int32_t id) { return rowShowing(table, idColumn, QString::number(id)); }
    void filterBy(const QString& text)
    {
        // The text is set in one go and applied by the Return key that follows.
        filter()->setText(text);
        QTest::keyClick(filter(), Qt::Key_Return);
    }

private Q_SLOTS:
    void init()
    {
        // The order matters: the per-track commands are made after the tab has been opened, so the
        // tables show them only once the update button has refilled them.
        fixture = std::make_unique<PreferencesFixture>();
        QVERIFY(fixture->open(DialogPreferences::shortcutsTab));
        window()->createTrackShortcuts(); // as a song load makes them
        fixture->in<QPushButton>("pushButtonUpdateShortcutList")->click();
        // Tests use the entry found for this id without checking it for null. If it is absent,
        // init() fails here and the test function is not run.
        QVERIFY(window()->findShortcutById(selectTrack1));
    }
    void cleanup()
    {
        // The fixture goes first, so message boxes recorded while it closes are dropped too and
        // the next test starts with an empty list.
        fixture.reset();
        takeMessageBoxes();
    }

    void theTablesListTheRegistry()
    {
        QCOMPARE(standard()->columnCount(), 7);
        const int row = rowOf(standard(), selectTrack1);
        QVERIFY(row >= 0);
        QCOMPARE(standard()->item(row, actionColumn)->text(), QString("Select track 1"));
        QCOMPARE(standard()->item(row, keyColumn)->text(), QString("Ctrl+1"));
        QCOMPARE(qobject_cast<QPushButton*>(standard()->cellWidget(row, learnColumn))->text(), QString("Learn..."));
        // Without a MIDI link there is no button in this column; it appears once the command is
        // linked.
        QVERIFY(!standard()->cellWidget(row, unlearnColumn));
        QCOMPARE(rowOf(songTable(), selectTrack1), -1);
        // With 8 tracks in a bank, the ids 7144 to 7151 are listed and 7152, for track 9, is not.
        QCOMPARE(rowOf(standard(), selectTrack1 + window()->nbOfTrackInBank), -1); // beyond the bank: unlisted
        // Long command names must not widen the column beyond 300 pixels.
        QVERIFY(standard()->columnWidth(actionColumn) <= 300);
    }

    // At the dialog's own size, without song keys, the standard table gets the page's
    // height: many rows show, and the empty song table takes no more than a row.
    void theStandardTableGetsTheHeight()
    {
        // The heights below are only meaningful while the song table is empty and the dialog has
        // kept its opening size, so both are checked first.
        QCOMPARE(songTable()->rowCount(), 0);
        QCOMPARE(fixture->dialog()->size(), QSize(802, 538));
        // The layout has its final sizes only when the window is exposed and pending events are
        // handled; measured earlier, the heights could be those of an unfinished layout.
        QVERIFY(QTest::qWaitForWindowExposed(fixture->dialog()));
        QApplication::processEvents();
        // The limits are multiples of the row height, which keeps them valid when the font differs
        // from one machine to another.
        const int rowHeight = standard()->rowHeight(0);
        QVERIFY2(standard()->viewport()->height() >= 8 * rowHeight,
                 qPrintable(QString("%1 for rows of %2").arg(standard()->viewport()->height()).arg(rowHeight)));
        QVERIFY2(songTable()->viewport()->height() <= 2 * rowHeight,
                 qPrintable(QString::number(songTable()->viewport()->height())));
    }

    void theFilterMatchesIdsNamesAndKeys_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int32_t>("listed");
        // All three texts lead to the same command through different columns: its id 7144, its
        // name "Select track 1" and its key "Ctrl+1". Upper and lower case do not matter for the
        // name or the key.
        QTest::newRow("an id") << "7144" << selectTrack1;
        QTest::newRow("a name, any case") << "SELECT TRACK 1" << selectTrack1;
        QTest::newRow("a key") << "ctrl+1" << selectTrack1;
    }
    void theFilterMatchesIdsNamesAndKeys()
    {
        QFETCH(QString, text);
        QFETCH(int32_t, listed);
        filterBy(text);
        QVERIFY(!fixture->in<QDialogButtonBox>("buttonBox")->isEnabled()); // Return filters, not OK
        QVERIFY(rowOf(standard(), listed) >= 0);
        // The other command's absence shows that the filter really removed rows; finding the first
        // one alone would also succeed in an unfiltered table.
        QCOMPARE(rowOf(standard(), nextTrackBank), -1);
        filter()->clear(); // an emptied filter lists everything again at once
        QVERIFY(rowOf(standard(), nextTrackBank) >= 0);
    }

    // Typing "unl" lists exactly the commands with a MIDI link, in both tables.
    void unlListsTheLinkedCommands()
    {
        // The links are put into the window directly, without an update of the page; applying the
        // filter afterwards fills the tables with them.
        window()->midiAssignments = {linkFor(nextTrackBank, false)};
        filterBy("unl");
        QStringList expected{QString::number(nextTrackBank)}; // and the commands named so ("Unload...")
        // "unl" still works as ordinary search text, so commands with it in their names appear
        // beside the linked one. Only listed commands that are not song-specific are collected,
        // because the standard table is the one compared.
        for (const ShortcutEntry* entry : window()->myShortcutVector) {
            if (entry->listed && !entry->songSpecific && entry->name.contains("unl", Qt::CaseInsensitive))
                expected << QString::number(entry->id);
        }
        QStringList shown = columnOf(standard(), idColumn);
        // Both lists hold ids as text and are sorted as text, which is enough for a comparison
        // that ignores the row order.
        std::sort(expected.begin(), expected.end());
        std::sort(shown.begin(), shown.end());
        QCOMPARE(shown, expected);
        const int row = rowOf(standard(), nextTrackBank);
        // A linked command has an "Edit..." button here, its scope in the context column and a
        // style sheet on its learn button.
        QCOMPARE(qobject_cast<QPushButton*>(standard()->cellWidget(row, unlearnColumn))->text(), QString("Edit..."));
        QCOMPARE(standard()->item(row, contextColumn)->text(), QString("General"));
        QVERIFY(!qobject_cast<QPushButton*>(standard()->cellWidget(row, learnColumn))->styleSheet().isEmpty());
        QCOMPARE(songTable()->rowCount(), 0);
    }

    // Accepting the key dialog with its song-specific box ticked moves the command to the
    // song's table, its new key in the highlight colour.
    void aKeyChangeMovesTheCommandBetweenTheTables()
    {
        // The callback is set up before the cell is clicked: the click opens a modal dialog and
        // returns only when that has closed. The same order is kept wherever a test opens a
        // dialog.
        whenModalShows<DialogCaptureUserKeySequence>([](DialogCaptureUserKeySequence* dialog) {
            QTest::keyClick(dialog, Qt::Key_K, Qt::ControlModifier | Qt::AltModifier);
            dialog->findChild<QCheckBox*>("checkBoxSongSpecific")->setChecked(true);
            dialog->findChild<QDialogButtonBox*>("buttonBox")->button(QDialogButtonBox::Ok)->click();
        });
        // Emitting the signal runs the page's handler directly, without a mouse position or a need
        // for the row to be scrolled into view.
        emit standard()->cellClicked(rowOf(standard(), selectTrack1), keyColumn);
        const ShortcutEntry* entry = window()->findShortcutById(selectTrack1);
        QCOMPARE(entry->activeKey, QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_K));
        QVERIFY(entry->songSpecific);
        // The command must be in one table only: gone from the standard one, present in the
        // song's.
        QCOMPARE(rowOf(standard(), selectTrack1), -1);
        const int row = rowOf(songTable(), selectTrack1);
        QVERIFY(row >= 0);
        QCOMPARE(songTable()->item(row, keyColumn)->text(), QString("Ctrl+Alt+K"));
        QCOMPARE(songTable()->item(row, keyColumn)->foreground().color(),
                 colorPalette.color(highlightedTextAndWidgetsColorId));
    }

    // A key another command has is named as soon as it is pressed; OK asks, and Yes gives
    // the key to this command, leaving the other without one: never two commands on one
    // key, where neither would run.
    void aUsedKeyIsTakenOnlyWhenTheUserAgrees_data()
    {
        QTest::addColumn<bool>("agreed");
        QTest::newRow("given") << true;
        QTest::newRow("kept, another key chosen") << false;
    }
    void aUsedKeyIsTakenOnlyWhenTheUserAgrees()
    {
        QFETCH(bool, agreed);
        constexpr int32_t undoId = 24;
        constexpr int32_t playheadToEndId = 41;
        const QKeySequence ctrlZ(Qt::CTRL | Qt::Key_Z);
        // The test rests on Undo having Ctrl+Z at the start; without that there would be no
        // conflict to ask about.
        QCOMPARE(window()->findShortcutById(undoId)->activeKey, ctrlZ);
        // The texts are gathered while the dialogs are open and compared after they have closed,
        // so a mismatch cannot leave the test with a modal window still open.
        QString shownOwner;
        QStringList questions;
        whenModalShows<DialogCaptureUserKeySequence>([&](DialogCaptureUserKeySequence* dialog) {
            QTest::keyClick(dialog, Qt::Key_Z, Qt::ControlModifier);
            shownOwner = dialog->findChild<QLabel*>("labelKeyInUse")->text();
            // This second callback has to be in place before OK is clicked below, since that click
            // opens the question and waits for its answer. The dialog is captured by value because
            // it is a parameter of the outer callback.
            whenModalShows<QMessageBox>([&, dialog](QMessageBox* question) {
                questions.append(question->text());
                question->button(agreed ? QMessageBox::Yes : QMessageBox::No)->click();
                if (agreed)
                    return;
                // Still asking for a key: a free one goes through at once.
                QTimer::singleShot(0, dialog, [dialog] {
                    QTest::keyClick(dialog, Qt::Key_F9, Qt::ControlModifier | Qt::AltModifier);
                    dialog->findChild<QDialogButtonBox*>("buttonBox")->button(QDialogButtonBox::Ok)->click();
                });
            });
            dialog->findChild<QDialogButtonBox*>("buttonBox")->button(QDialogButtonBox::Ok)->click();
        });
        emit standard()->cellClicked(rowOf(standard(), playheadToEndId), keyColumn);
        QCOMPARE(shownOwner, ctrlZ.toString(QKeySequence::NativeText)
                                 + " is the key of \"Undo action(s)\": OK gives it to this command instead.");
        QCOMPARE(questions, QStringList{ctrlZ.toString(QKeySequence::NativeText)
                                        + " is the key of \"Undo action(s)\".\nGive it to \"Set Playhead to end of "
                                          "song\" and leave \"Undo action(s)\" without a key?"});
        // With Yes, command 41 gets Ctrl+Z and Undo is left without a key. With No, 41 gets
        // Ctrl+Alt+F9 and Undo keeps Ctrl+Z. In both cases Ctrl+Z has a single owner.
        const QKeySequence chosen = agreed ? ctrlZ : QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_F9);
        QCOMPARE(window()->findShortcutById(playheadToEndId)->activeKey, chosen);
        QCOMPARE(window()->findShortcutById(undoId)->activeKey, agreed ? QKeySequence() : ctrlZ);
        QCOMPARE(window()->keyOwner(ctrlZ, -1).name, agreed ? "Set Playhead to end of song" : "Undo action(s)");
    }

    void aCancelledKeyDialogChangesNothing()
    {
        whenModalShows<DialogCaptureUserKeySequence>([](DialogCaptureUserKeySequence* dialog) {
            QTest::keyClick(dialog, Qt::Key_K, Qt::ControlModifier);
            // Both the key and the box are changed before Cancel, so the test shows that neither
            // reaches the entry.
            dialog->findChild<QCheckBox*>("checkBoxSongSpecific")->setChecked(true);
            dialog->findChild<QDialogButtonBox*>("buttonBox")->button(QDialogButtonBox::Cancel)->click();
        });
        emit standard()->cellClicked(rowOf(standard(), selectTrack1), keyColumn);
        const ShortcutEntry* entry = window()->findShortcutById(selectTrack1);
        QCOMPARE(entry->activeKey, entry->defaultKey);
        QVERIFY(!entry->songSpecific);
        const int row = rowOf(standard(), selectTrack1);
        // The highlight colour is for changed keys, so a cancelled change must not show it.
        QVERIFY(standard()->item(row, keyColumn)->foreground().color()
                != colorPalette.color(highlightedTextAndWidgetsColorId));
    }

    // A script link's entry goes with its link (unlearnt by a script line or a song
    // loaded) while its key is asked for: OK changes nothing and says so.
    void aShortcutDeletedUnderTheKeyDialogChangesNothing()
    {
        writeFile(window()->dataFolder + "/Scripts/one.cdzs", "print one\n");
        MidiAssignment record;
        record.scriptName = "one.cdzs";
        window()->linkScriptToMidiOrKeyboard(record, MidiAssignment::generalScope, "Execute one.cdzs",
                                             QKeySequence("Ctrl+F7"));
        QCOMPARE(window()->midiAssignments.size(), size_t(1));
        // The link's command id is not a fixed number but is worked out from its event id, the
        // reverse of linkFor().
        const int32_t linkId = window()->midiAssignments.front().eventId - commandEventBase;
        fixture->in<QPushButton>("pushButtonUpdateShortcutList")->click();
        const int row = rowOf(standard(), linkId);
        QVERIFY(row >= 0);
        bool unlearntMeanwhile = false;
        whenModalShows<DialogCaptureUserKeySequence>([&](DialogCaptureUserKeySequence* dialog) {
            // The only link, at index 0, is removed while the key dialog is open. The handler
            // therefore has to look the entry up again by id once the dialog has closed; a pointer
            // kept from before would refer to an entry the registry no longer has.
            window()->unlearnScriptLink(0);
            unlearntMeanwhile = !window()->findShortcutById(linkId);
            QTest::keyClick(dialog, Qt::Key_K, Qt::ControlModifier | Qt::AltModifier);
            dialog->findChild<QDialogButtonBox*>("buttonBox")->button(QDialogButtonBox::Ok)->click();
        });
        emit standard()->cellClicked(row, keyColumn);
        // This confirms that the entry really went while the dialog was open, without which the
        // message below would prove nothing.
        QVERIFY(unlearntMeanwhile);
        QCOMPARE(takeMessageBoxes(),
                 QStringList{"The shortcut was deleted while its key was asked for; nothing was changed."});
        QCOMPARE(rowOf(standard(), linkId), -1);
    }

    void aValueOnlyCommandTakesNoKey()
    {
        // No dialog callback is set up here, because the click is expected to be answered by a
        // message box and not by a request for a key.
        emit standard()->cellClicked(rowOf(standard(), volumeTrack1), keyColumn);
        QCOMPARE(takeMessageBoxes(), QStringList{"This shortcut is for MIDI events only (knob or slider)"});
        QVERIFY(window()->findShortcutById(volumeTrack1)->activeKey.isEmpty());
    }

    // --- Track banks ---

    void tracksPerBankOutside1To128AreRefused_data()
    {
        QTest::addColumn<QString>("typed");
        // The three inputs fall below the range, above it and outside numbers altogether; all must
        // end in the same state.
        QTest::newRow("0") << "0";
        QTest::newRow("200") << "200";
        QTest::newRow("no number") << "many";
    }
    void tracksPerBankOutside1To128AreRefused()
    {
        QFETCH(QString, typed);
        fixture->in<QComboBox>("comboBoxNbOfTrackBanks")->setCurrentText("4");
        fixture->in<QLineEdit>("lineEditNbOfTracksPerBank")->setText(typed);
        fixture->in<QPushButton>("pushButtonCreateShortcuts")->click();
        // A refused entry puts the field back to 8 tracks per bank, so the total for 4 banks is 4
        // x 8 = 32. Track 9, id 7152, stays unlisted.
        QCOMPARE(fixture->in<QLineEdit>("lineEditNbOfTracksPerBank")->text(), QString("8"));
        QCOMPARE(fixture->in<QLabel>("labelNbTotalTracks")->text(), QString("32"));
        QCOMPARE(window()->nbOfTrackInBank, 8);
        QCOMPARE(rowOf(standard(), selectTrack1 + 8), -1);
    }

    void moreTracksPerBankListMorePerTrackCommands()
    {
        fixture->in<QLineEdit>("lineEditNbOfTracksPerBank")->setText("12");
        fixture->in<QPushButton>("pushButtonCreateShortcuts")->click();
        QCOMPARE(window()->nbOfTrackInBank, 12);
        // With 12 tracks per bank the last listed id is 7144 + 11 = 7155, for track 12; 7156 would
        // be track 13. Checking both sides of the limit catches a count that is off by one.
        QVERIFY(rowOf(standard(), selectTrack1 + 11) >= 0);
        QCOMPARE(rowOf(standard(), selectTrack1 + 12), -1);
    }

    // A refill shows the window's settings again, dropping unapplied edits of the fields.
    void aRefillShowsTheWindowsBankCount()
    {
        // The window's value is set behind the page's back, while the combo box gets a different
        // one that is never applied.
        window()->maxNbOfTrackBanks = 3;
        fixture->in<QComboBox>("comboBoxNbOfTrackBanks")->setCurrentText("6");
        // The total follows the combo box at once, before anything is applied: 6 banks of 8 tracks
        // are 48. After the refill it is 3 x 8 = 24 again.
        QCOMPARE(fixture->in<QLabel>("labelNbTotalTracks")->text(), QString("48"));
        filterBy(QString());
        fixture->in<QPushButton>("pushButtonUpdateShortcutList")->click();
        QCOMPARE(fixture->in<QComboBox>("comboBoxNbOfTrackBanks")->currentText(), QString("3"));
        QCOMPARE(fixture->in<QLabel>("labelNbTotalTracks")->text(), QString("24"));
    }
};

CADENZIO_TEST_MAIN(TestPreferencesShortcuts)
#include "tst_preferencesshortcuts.moc"
