/*
 * Drives the looper view's commands on a small song held in memory and checks what they leave
 * behind: loops, markers, selection, jam states, undo steps and status texts. A test function
 * builds a fresh CommandFixture, sets the play head, the typed text or a loop's state directly,
 * calls a view method or triggers a menu entry, and compares the song afterwards. Functions ending
 * in _data supply the rows that the function of the same name reads by column name. The view's
 * questions, notices and file dialogs go through static hooks, which initTestCase points at the
 * small functions of the unnamed namespace; these answer from file-level variables and record what
 * was asked. init puts most of those variables back before each row, so a test sets its answers
 * before it calls the command.
 */
#include "looperview/myqopenglwidget.h"

#include "dialogs/dialogautomationcurve.h"
#include "files/waveio.h"
#include "model/eventmarker.h"
#include "model/modelfixture.h"
#include "model/undoaction.h"

#include "testmain.h"
#include "watchdog.h"

#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QMetaObject>
#include <QSet>
#include <QTemporaryDir>
#include <QTimer>

#include <array>
#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

namespace {

// A looper view (never shown) on a fixture song at 120 BPM in 4/4. Track "Drums" holds
// record loops "A" (bars 3..5) and "B" (bars 7..8) and is the selected track; "Bass" is a
// second track without loops.
struct CommandFixture {
    // Declared first on purpose: the initialisers below call into it, and members are destroyed in
    // reverse order, so the song outlives the view that points at it.
    ModelFixture model;
    std::unique_ptr<MyQOpenGLWidget> view = std::make_unique<MyQOpenGLWidget>(nullptr, 1);
    // The view writes both the typed number and its short messages here, so the tests read this
    // label instead of a window.
    QLabel label;
    FxChain* drums = model.addChain("Drums");
    FxChain* bass = model.addChain("Bass");
    // The ramp makes samples predictable: at index 1000 the first channel holds 1000 and the
    // second -1000. The audio tests compare against these values after an edit, a paste or an
    // undo.
    Loop* a = ModelFixture::addRampLoop(drums->track, "A", 3.0, 5.0);
    Loop* b = ModelFixture::addRampLoop(drums->track, "B", 7.0, 8.0);

    // Wires the view by hand to the song, the list of chains and the label. Drums is selected here
    // because commands without an explicit target, such as adding a loop, work on the selected
    // track.
    CommandFixture()
    {
        view->song = &model.song;
        view->chains = &model.context.songChains;
        view->typedTextLabel = &label;
        view->setSelectedChain(drums, false);
    }

    // The play head (and the start) at the bar.
    void playheadAt(double bar) { model.song.tick = model.song.startTick = (bar - 1.0) * 4.0; }
    // Counts by the marker's type alone, whatever its name or bar. Zero tells a toggle's removal,
    // and exactly one tells that an older temporary marker did not stay behind.
    int markersOfType(int type) const
    {
        return int(std::count_if(model.song.markers.begin(), model.song.markers.end(),
                                 [type](const EventMarker* marker) { return marker->markerType == type; }));
    }
    // Takes the first match in the order of the song's marker list and gives null when there is
    // none, which the callers either verify or use to skip the marker checks of a row.
    EventMarker* firstMarkerOfType(int type) const
    {
        for (EventMarker* marker : model.song.markers) {
            if (marker->markerType == type)
                return marker;
        }
        return nullptr;
    }
};

// Song and loop A as a row of the jam table sets them: record mode, whether A is the jam
// loop, A's states and lock bits; the play head stands in A.
void setUpJamRow(CommandFixture& fixture)
{
    // QFETCH looks a column up by its name in the current row, so these names and types must agree
    // with the columns declared in jamStateMachine_data, which both jam table tests share.
    QFETCH(bool, recording);
    QFETCH(bool, jamming);
    QFETCH(int, state);
    QFETCH(int, next);
    QFETCH(int, locked);
    Loop* a = fixture.a;
    // Bar 4 becomes beat (4 - 1) * 4 = 12, the middle of A, which runs from beat 8 to beat 16.
    fixture.playheadAt(4.0);
    fixture.model.song.recording = recording;
    // The states are written directly and not reached through commands, so a row can start at any
    // point of a jam, even one that takes several presses and a loop's end to reach.
    a->cycleState = state;
    a->nextCycleState = next;
    a->LockedState = locked;
    if (jamming)
        fixture.model.song.loopUsedForJam = a;
}

// Runs a jam command by its name in the jam table.
void runJamCommand(MyQOpenGLWidget& view, const QString& command)
{
    // The texts must match the first column of the jam table. A text that matches none ends in
    // QFAIL, which marks the row as failed but by default returns only from this helper; the
    // caller still goes on to its comparisons.
    if (command == "cycle")
        view.cycleRepeatReserveResume();
    else if (command == "cycle overdub")
        view.cycleRepeatReserveResume(true, 1, true);
    else if (command == "arm record")
        view.setNextStateToRecord();
    else if (command == "arm overdub")
        view.setNextStateToOverdub();
    else if (command == "arm lock")
        view.setNextStateToLock();
    else if (command == "record now")
        view.recordNow(false);
    else if (command == "overdub now")
        view.overdubNow();
    else if (command == "lock now")
        view.lockJamLoopOrSelectedNow();
    else if (command == "unlock now")
        view.unlockJamOrSelectedLoopNow();
    else if (command == "resume")
        view.setNextStateToResume();
    else if (command == "jam out")
        view.jamOutNow();
    else
        QFAIL("unknown command");
}

// One message the view wanted to show, kept so that a test can check both its title and its
// wording.
struct Notice {
    QString title;
    QString text;
};
// Filled by collectNotice in the order of the messages and emptied by init, so a row counts only
// its own messages.
std::vector<Notice> notices;
// Counts yes/no questions only; asking for a text or a save path leaves it alone. A row expecting
// 0 proves that the command decided without asking.
int questionsAsked = 0;
bool questionAnswer = true;
// Not put back by init, so a test that reaches the text question sets it first. It is handed out
// only while textAccepted is true.
QString textAnswer;
bool textAccepted = true;

void collectNotice(const QString& title, const QString& text)
{
    // Returns at once, so a command that shows a message carries on without anybody closing a
    // window.
    notices.push_back({title, text});
}

// Gives the same answer to every question of a row, whatever its title and text; init sets it back
// to yes.
bool answerYesNo(const QString&, const QString&)
{
    ++questionsAsked;
    return questionAnswer;
}

// Behaves like a text dialog: with OK the answer replaces the text passed in, with Cancel the text
// stays as the caller prepared it and the result is false. The caller can therefore tell an empty
// answer from a cancelled one.
bool answerText(const QString&, const QString&, QString& text)
{
    if (textAccepted)
        text = textAnswer;
    return textAccepted;
}

// The entry of the menu (or of its submenus) with the text; null when none.
QAction* findEntry(const QMenu* menu, const QString& text)
{
    // Goes depth first in menu order and compares an entry's own text before it looks into its
    // submenu. A submenu's title such as "Link to" is therefore found too, and of several entries
    // with one text the first wins.
    for (QAction* action : menu->actions()) {
        // The comparison is exact, including the three dots of entries that open a dialog:
        // "Properties" would not find "Properties...".
        if (action->text() == text)
            return action;
        if (action->menu()) {
            if (QAction* found = findEntry(action->menu(), text))
                return found;
        }
    }
    return nullptr;
}

// Takes the menu by const reference so that a menu built in the call itself lives until the entry
// has run; the temporary is destroyed only at the end of the calling expression. False means no
// menu or no such entry; what the entry did is for the caller to check.
bool trigger(const std::unique_ptr<QMenu>& menu, const QString& text)
{
    QAction* action = menu ? findEntry(menu.get(), text) : nullptr;
    if (!action)
        return false;
    action->trigger();
    return true;
}

// The path the save dialog returns. init does not reset it, so each saving test fills it with a
// path in its own temporary folder before it triggers the menu entry.
QString savePathAnswer;
// The file filters of the latest save question, kept so that a test can check which file types
// were offered.
QString askedFilters;
// Records the filters before it answers. The other arguments, such as the proposed name, play no
// part in the answer.
QString answerSavePath(const QString&, const QString&, const QString& filters, const QString&)
{
    askedFilters = filters;
    return savePathAnswer;
}

QByteArray editedFileContent; // what the "editor" leaves in the file; empty: unchanged
// Plays the external editor: it overwrites the file the view has written and reports that the
// editor started. False is returned only when the file cannot be opened for writing.
bool openInTestEditor(const QString& path)
{
    // Empty means "saved without a change", so the file keeps what the view exported. An editor
    // that leaves an empty file behind cannot be expressed this way.
    if (!editedFileContent.isEmpty()) {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly))
            return false;
        // WriteOnly has cut the file to nothing, so it holds just this content. The QFile closes
        // at the end of this block and so writes out its buffer before the view hears that the
        // editor is open.
        file.write(editedFileContent);
    }
    return true;
}

// Confirms at once that the editing is finished, so the view goes straight on to read the file
// back.
bool editingDone(const QString&, const QString&)
{
    return true;
}

} // namespace

// Qt Test finds the tests through the meta object: it runs the private slots one after another,
// calls init before each row, and pairs a slot with the one that has _data added to its name. A
// new test needs no registration beyond its declaration here.
class TestLooperViewCommands : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Runs once before the first test. The hooks are static members, so one assignment serves the
    // views of all the fixtures made later.
    void initTestCase()
    {
        MyQOpenGLWidget::messageNotice = collectNotice;
        MyQOpenGLWidget::yesNoQuestion = answerYesNo;
        MyQOpenGLWidget::textQuestion = answerText;
        MyQOpenGLWidget::saveFileQuestion = answerSavePath;
        MyQOpenGLWidget::fileOpener = openInTestEditor;
        MyQOpenGLWidget::editingDoneQuestion = editingDone;
    }
    // Runs before each test and each data row, so a No, a Cancel or an edited file set by one row
    // does not leak into the next. textAnswer, savePathAnswer and askedFilters are not reset here;
    // the tests using them set them first or read them only after a question.
    void init()
    {
        notices.clear();
        questionsAsked = 0;
        questionAnswer = true;
        textAccepted = true;
        editedFileContent.clear();
    }

    // --- The typed-number prefix ---

    void typedNumber_data()
    {
        // The refused rows expect 7, the value the test puts into the variable before the call: a
        // text that is no number must leave the caller's variable untouched.
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("isNumber");
        QTest::addColumn<float>("number");
        QTest::newRow("negative fraction") << "-2.5" << true << -2.5f;
        QTest::newRow("whole") << "3" << true << 3.0f;
        QTest::newRow("two dots") << "1.2.3" << false << 7.0f;
        QTest::newRow("lone minus") << "-" << false << 7.0f;
        QTest::newRow("minus after") << "2-" << false << 7.0f;
        QTest::newRow("empty") << "" << false << 7.0f;
        // A 1 with 50 zeros is 10 to the power of 50, far above the largest float of about 3.4
        // times 10 to the power of 38. It is refused and does not come out as infinity.
        QTest::newRow("beyond a float") << "1" + QString(50, '0') << false << 7.0f;
    }
    void typedNumber()
    {
        QFETCH(QString, typed);
        CommandFixture fixture;
        fixture.view->setTypedText(typed);
        // Setting the typed text also shows it, so the label and the view's own text must agree
        // before the number is taken.
        QCOMPARE(fixture.label.text(), typed);
        // A value that none of the valid rows expects, so a write on a refused text would show up.
        float number = 7.0f;
        // QTEST compares with the column of the given name in the current row, which is why that
        // column needs no QFETCH.
        QTEST(fixture.view->takeTypedNumber(number), "isNumber");
        QTEST(number, "number");
        // Consumed either way: the next command finds none.
        QVERIFY(fixture.view->typedText.isEmpty());
        QVERIFY(fixture.label.text().isEmpty());
        // Taking the number empties the text even when it was refused. A second call therefore
        // reports no number, and a bad entry cannot disturb a later command.
        QVERIFY(!fixture.view->takeTypedNumber(number));
    }

    // --- Loop and marker creation ---

    // Add-here commands with the start bar, the default length and loops in the way: the
    // loop made (or none) and its link.
    void addHere_data()
    {
        // A holds bars 3 to 5 and B bars 7 to 8 unless backToBack moves B. The default length is
        // one bar in a new view, so a row without a typed number asks for a loop of one bar.
        QTest::addColumn<bool>("play");
        QTest::addColumn<bool>("backToBack"); // B moved to bars 5..8, right after A
        QTest::addColumn<double>("startBar");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<double>("expectedStart"); // 0: nothing made
        QTest::addColumn<double>("expectedEnd");
        QTest::addColumn<QString>("expectedName");
        QTest::newRow("record in free space") << false << false << 9.0 << "" << 9.0 << 10.0 << "Record 0";
        QTest::newRow("record with a typed length") << false << false << 9.0 << "2.5" << 9.0 << 11.5 << "Record 0";
        // Starts at A's first bar: A ends at 5, where B now starts, and B ends at 8, where there
        // is room. The search has to step over more than one loop to get from 3 to 8.
        QTest::newRow("record after back-to-back loops") << false << true << 3.0 << "" << 8.0 << 9.0 << "Record 0";
        // From bar 5 the typed length reaches 7.5, but B starts at 7: the gap is 2 bars and the
        // loop needs 2.5.
        QTest::newRow("record: the gap is too short") << false << false << 5.0 << "2.5" << 0.0 << 0.0 << "";
        // The start lies strictly inside A, unlike the row above that starts exactly at A's first
        // bar and moves on. A record loop is not moved out of the middle of another loop.
        QTest::newRow("record inside a loop gives up") << false << false << 4.0 << "" << 0.0 << 0.0 << "";
        // A play loop asked for inside A is placed behind it, from 5 to 6, and plays A, the loop
        // the play head was in.
        QTest::newRow("play inside a loop goes to its end") << true << false << 4.0 << "" << 5.0 << 6.0 << "A";
        // Nothing lies at bar 10; the nearest loop ending before it is B at bar 8, so the new play
        // loop gets B's name and link.
        QTest::newRow("play in free space plays the loop ending before")
            << true << false << 10.0 << "" << 10.0 << 11.0 << "B";
        // Moved to A's end, the loop would run from 5 to 7.5 and overlap B at 7, so it is given up
        // and not shortened.
        QTest::newRow("play: no room after the loop either") << true << false << 4.0 << "2.5" << 0.0 << 0.0 << "";
    }
    void addHere()
    {
        QFETCH(bool, play);
        QFETCH(bool, backToBack);
        QFETCH(double, startBar);
        QFETCH(QString, typed);
        QFETCH(double, expectedStart);
        CommandFixture fixture;
        // B grows from bars 7..8 to bars 5..8 and now touches A's end, which leaves no gap between
        // the two.
        if (backToBack)
            fixture.b->setStartEnd(5.0, 8.0, {.resize = true, .lockEngine = true});
        fixture.playheadAt(startBar);
        fixture.view->setTypedText(typed);
        // Taken after the fixture is set up, so that the comparison below measures the command
        // alone.
        const int undoBefore = fixture.model.song.undoList.size();
        if (play)
            fixture.view->addPlayLoopHere();
        else
            fixture.view->addRecordLoopHere();
        const std::vector<Loop*>& loops = fixture.drums->track->loops;
        // The new loop is found by leaving out the two known ones, which does not depend on where
        // the track puts it in its list.
        Loop* made = nullptr;
        for (Loop* loop : loops) {
            if (loop != fixture.a && loop != fixture.b)
                made = loop;
        }
        // Bars in this song count from 1, so 0 can safely mark a row that makes nothing. Such a
        // command must also leave the undo history alone, or the user would undo a step that
        // changed nothing.
        if (expectedStart == 0.0) {
            QVERIFY(!made);
            QCOMPARE(fixture.model.song.undoList.size(), undoBefore);
            return;
        }
        QVERIFY(made);
        QCOMPARE(made->loopStart, expectedStart);
        QTEST(made->loopEnd, "expectedEnd");
        QTEST(made->loopName, "expectedName");
        QCOMPARE(made->loopType, play ? int(Loop::playLoop) : int(Loop::recordLoop));
        // A play loop carries the name of the record loop it plays. Together with the expected
        // name this proves that the right loop was linked.
        if (play)
            QCOMPARE(made->recordLink->loopName, made->loopName);
        // One command gives one undo step, even when the start had to move past other loops first.
        QCOMPARE(fixture.model.song.undoList.size(), undoBefore + 1);
        // The typed length applied once and stays the default.
        QCOMPARE(double(fixture.view->defaultBarLength), typed.isEmpty() ? 1.0 : typed.toDouble());
    }

    // A loop without length at the start, ahead of loop A (as a song file may list them),
    // moves the start no further: after as many loops as the track holds there is no room,
    // where the search once went round at bar 3 for good.
    void addHereGivesUpOnALoopWithoutLength_data()
    {
        QTest::addColumn<bool>("play");
        QTest::newRow("record") << false;
        QTest::newRow("play") << true;
    }
    void addHereGivesUpOnALoopWithoutLength()
    {
        QFETCH(bool, play);
        // Lives until the end of the row with a limit of 20 seconds, since a search that keeps
        // returning to the same bar would otherwise hold up the whole run.
        const Watchdog watchdog(std::chrono::seconds(20));
        CommandFixture fixture;
        std::vector<Loop*>& loops = fixture.drums->track->loops;
        // Start and end are both bar 3, so stepping to this loop's end leaves the search where it
        // was.
        Loop* empty = fixture.drums->track->addLoop("Z", "z", 3.0, 3.0, Loop::recordLoop, addedByTheView);
        const auto at = std::find(loops.begin(), loops.end(), empty);
        // Moves the one new element to the front and keeps the others in their order: A, B, Z
        // becomes Z, A, B. Z has to come first so that the search meets it before A, whose end
        // would carry the start on to bar 5.
        std::rotate(loops.begin(), at, at + 1);
        QCOMPARE(loops.front(), empty);
        fixture.playheadAt(3.0);
        if (play)
            fixture.view->addPlayLoopHere();
        else
            fixture.view->addRecordLoopHere();
        // A, B and Z and nothing more: the command gave up without adding a loop.
        QCOMPARE(loops.size(), size_t(3));
    }

    void defaultBarLength_data()
    {
        // The message names the length in force after the command, not the one typed: 0.04 is
        // refused and the text reports 1 bar. Both 1 and 1.5 take the singular "bar" and 2 takes
        // the plural.
        QTest::addColumn<QString>("typed");
        QTest::addColumn<float>("length");
        QTest::addColumn<QString>("message");
        QTest::newRow("two bars") << "2" << 2.0f << "Default bar length set to 2 bars";
        QTest::newRow("one and a half") << "1.5" << 1.5f << "Default bar length set to 1.5 bar";
        QTest::newRow("too short keeps the old") << "0.04" << 1.0f << "Default bar length set to 1 bar";
        QTest::newRow("too long keeps the old") << "250" << 1.0f << "Default bar length set to 1 bar";
        // Without a number the command leaves both the length and the status text as they were.
        QTest::newRow("nothing typed: no message") << "" << 1.0f << "";
    }
    void defaultBarLength()
    {
        QFETCH(QString, typed);
        CommandFixture fixture;
        fixture.view->setTypedText(typed);
        fixture.view->setDefaultBarLength();
        QTEST(fixture.view->defaultBarLength, "length");
        // The message is a text of its own in the view, apart from the label that shows the typed
        // number.
        QTEST(fixture.view->statusMessage, "message");
    }

    void infinityLoopKeepsTheDefaultLength()
    {
        CommandFixture fixture;
        fixture.playheadAt(9.0);
        fixture.view->addInfinityRecordLoopHere();
        const Loop* made = fixture.drums->track->loops.back() == fixture.b ? fixture.drums->track->loops.front()
                                                                           : fixture.drums->track->loops.back();
        // Found by leaving out A and B, so it does not matter whether the track lists its loops by
        // time or by age.
        Loop* infinity = nullptr;
        for (Loop* loop : fixture.drums->track->loops) {
            if (loop != fixture.a && loop != fixture.b)
                infinity = loop;
        }
        Q_UNUSED(made);
        QVERIFY(infinity);
        // The loop is 200 bars long whatever the default length is, and that default must survive:
        // the next ordinary loop is again one bar long.
        QCOMPARE(infinity->loopEnd - infinity->loopStart, 200.0);
        QCOMPARE(fixture.view->defaultBarLength, 1.0f);
    }

    // The name takes the lowest free number and not the count of loops: with 0, 1 and 3 in use the
    // answer is 2, although the track already holds three loops.
    void uniqueRecordName()
    {
        CommandFixture fixture;
        fixture.a->loopName = QStringLiteral("Record 0");
        fixture.b->loopName = QStringLiteral("Record 1");
        ModelFixture::addRampLoop(fixture.drums->track, "Record 3", 10.0, 11.0);
        QCOMPARE(fixture.view->getUniqueRecordName(), QStringLiteral("Record 2"));
        // The numbering belongs to the selected track. Bass has no loops, so it starts again at 0
        // although Drums uses that name.
        fixture.view->setSelectedChain(fixture.bass, false);
        QCOMPARE(fixture.view->getUniqueRecordName(), QStringLiteral("Record 0"));
    }

    // Twice on the same loop: added, then removed; the typed destination below 0.25 falls
    // back to the loop's start.
    void gotoMarkerToggle_data()
    {
        // A is at bars 3 to 5, so the marker stands at 5 in each row and only its destination
        // differs.
        QTest::addColumn<QString>("typed");
        QTest::addColumn<double>("destination");
        QTest::newRow("nothing typed") << "" << 3.0;
        QTest::newRow("typed destination") << "1.5" << 1.5;
        QTest::newRow("too small a destination") << "0.2" << 3.0;
    }
    void gotoMarkerToggle()
    {
        QFETCH(QString, typed);
        CommandFixture fixture;
        fixture.view->setTypedText(typed);
        fixture.view->addOrRemoveGotoMarkerToLoop(fixture.a);
        EventMarker* marker = fixture.firstMarkerOfType(EventMarker::gotoMarker);
        QVERIFY(marker);
        QCOMPARE(marker->markerName, QStringLiteral("GoTo"));
        // The jump sits at the loop's end, where playing on would leave the loop.
        QCOMPARE(marker->markerBar, 5.0);
        QTEST(marker->destinationBar, "destination");
        QCOMPARE(fixture.model.song.undoList.size(), 1);
        // The second call recognises the marker of the first one and removes it. That is a step of
        // its own in the history, so each half of the toggle can be undone alone.
        fixture.view->addOrRemoveGotoMarkerToLoop(fixture.a);
        QCOMPARE(fixture.markersOfType(EventMarker::gotoMarker), 0);
        QCOMPARE(fixture.model.song.undoList.size(), 2);
    }

    void gotoMarkerSpansTheSelection()
    {
        CommandFixture fixture;
        fixture.view->selectOnlyLoop(fixture.a);
        fixture.view->addToSelection(fixture.b);
        // Without an argument the selection is the target: the jump goes to the latest end, B's
        // bar 8, and leads back to the earliest start, A's bar 3, which also repeats the empty
        // bars 5 to 7 in between.
        fixture.view->addOrRemoveGotoMarkerToLoop();
        const EventMarker* marker = fixture.firstMarkerOfType(EventMarker::gotoMarker);
        QVERIFY(marker);
        QCOMPARE(marker->markerBar, 8.0);
        QCOMPARE(marker->destinationBar, 3.0);
    }

    void jamMarkerToggle()
    {
        CommandFixture fixture;
        // Works as a toggle like the goto marker, but the marker stands at the loop's start, bar 7
        // for B, because a jam has to begin there.
        fixture.view->addOrRemoveOverdubJamMakerToLoop(fixture.b);
        const EventMarker* marker = fixture.firstMarkerOfType(EventMarker::jamMarker);
        QVERIFY(marker);
        // Compared letter by letter, so the spelling is part of what is fixed here; a change in
        // the view needs the same change in this text.
        QCOMPARE(marker->markerName, QStringLiteral("StartOrverDubJam"));
        QCOMPARE(marker->markerBar, 7.0);
        // The marker holds the chain itself and also the track's name, and both must point at the
        // track the loop lies on.
        QCOMPARE(marker->jamChain, fixture.drums);
        QCOMPARE(marker->trackName, QStringLiteral("Drums"));
        QCOMPARE(marker->value2, 1.0);
        QCOMPARE(marker->value3, 1.0);
        fixture.view->addOrRemoveOverdubJamMakerToLoop(fixture.b);
        QCOMPARE(fixture.markersOfType(EventMarker::jamMarker), 0);
        QCOMPARE(fixture.model.song.undoList.size(), 2);
    }

    // --- Jam mode ---

    // The jam state machine, one row per (command, record mode, jam under way, loop A's
    // states and lock bits): A's states and lock bits afterwards, the temporary markers
    // (goto 64, end-resume 128) and whether A is the jam loop. The play head stands in A.
    void jamStateMachine_data()
    {
        // By the row names, state 1 is idle, 2 record, 6 overdub, 10 lock, 8 done and 9 finished,
        // and 24 as the next state is a pending resume; lock bits of 3 mean fully locked. The
        // state is what the loop does in this pass, the next state what it takes up at its end, so
        // equal values mean that nothing is pending.
        QTest::addColumn<QString>("command");
        QTest::addColumn<bool>("recording");
        QTest::addColumn<bool>("jamming");
        QTest::addColumn<int>("state");
        QTest::addColumn<int>("next");
        QTest::addColumn<int>("locked");
        QTest::addColumn<int>("stateAfter");
        QTest::addColumn<int>("nextAfter");
        QTest::addColumn<int>("lockedAfter");
        QTest::addColumn<int>("gotoMarkers");
        QTest::addColumn<int>("resumeMarkers");
        QTest::addColumn<bool>("jamLoopAfter");

        // name: command, recording, jamming, state, next, locked -> state, next, locked, 64s, 128s, jam loop
        QTest::newRow("cycle while not recording does nothing")
            << "cycle" << false << false << 1 << 1 << 0 << 1 << 1 << 0 << 0 << 0 << false;
        // An idle loop has no running pass to protect, so record starts at once and both states
        // change together. The press also makes A the jam loop and adds the goto marker that keeps
        // the play head in it.
        QTest::newRow("cycle starts recording an idle loop")
            << "cycle" << true << false << 1 << 1 << 0 << 2 << 2 << 0 << 1 << 0 << true;
        // Now a pass is being recorded, so only the next state changes: 2 stays in force and 6
        // waits for the loop's end.
        QTest::newRow("cycle: record pends overdub")
            << "cycle" << true << true << 2 << 2 << 0 << 2 << 6 << 0 << 1 << 0 << true;
        // Pressed again before overdub has begun, the cycle skips it: both states go to lock, and
        // the pass being recorded is closed now and not at the loop's end.
        QTest::newRow("cycle: overdub locks at once")
            << "cycle" << true << true << 2 << 6 << 0 << 10 << 10 << 0 << 1 << 0 << true;
        // Leaving the lock waits for the loop's end again, so the locked state 10 stays and record
        // is only pending.
        QTest::newRow("cycle: lock pends record")
            << "cycle" << true << true << 10 << 10 << 0 << 10 << 2 << 0 << 1 << 0 << true;
        // A pending resume is replaced by record. The goto marker is there and no end-resume
        // marker is, since the jam goes on.
        QTest::newRow("cycle: resume pends record")
            << "cycle" << true << true << 10 << 24 << 0 << 10 << 2 << 0 << 1 << 0 << true;
        // A finished loop is taken up again like an idle one, although no jam is under way in this
        // row.
        QTest::newRow("cycle restarts a finished loop (forced)")
            << "cycle" << true << false << 9 << 9 << 0 << 2 << 2 << 0 << 1 << 0 << true;
        // With both lock bits set A is passed over: no state changes, no marker appears and the
        // song gets no jam loop.
        QTest::newRow("cycle never picks a fully locked loop")
            << "cycle" << true << false << 1 << 1 << 3 << 1 << 1 << 3 << 0 << 0 << false;
        // The overdub variant starts with 6 where the plain cycle starts with 2, so the first pass
        // already adds to what the loop holds.
        QTest::newRow("cycle in overdub starts overdubbing")
            << "cycle overdub" << true << false << 1 << 1 << 0 << 6 << 6 << 0 << 1 << 0 << true;
        // Same start and result as the row in which record pends overdub: the overdub request
        // matters only when a loop is started.
        QTest::newRow("cycle in overdub on a running jam ignores it")
            << "cycle overdub" << true << true << 2 << 2 << 0 << 2 << 6 << 0 << 1 << 0 << true;
        // Outside record mode there is nothing to arm. The command then works as a release: both
        // states go to idle and the lock bit is cleared.
        QTest::newRow("arm record while not recording unlocks and idles")
            << "arm record" << false << false << 2 << 2 << 1 << 1 << 1 << 0 << 0 << 0 << false;
        // Arming touches the next state alone. Unlike the cycle command it adds no temporary goto
        // marker, as the zero shows.
        QTest::newRow("arm overdub pends overdub")
            << "arm overdub" << true << true << 2 << 2 << 0 << 2 << 6 << 0 << 0 << 0 << true;
        QTest::newRow("arm lock pends lock")
            << "arm lock" << true << true << 2 << 2 << 0 << 2 << 10 << 0 << 0 << 0 << true;
        // The lock bits win over the command: even with A as the running jam loop, its next state
        // stays 2.
        QTest::newRow("arm lock leaves a fully locked loop alone")
            << "arm lock" << true << true << 2 << 2 << 3 << 2 << 2 << 3 << 0 << 0 << true;
        // Unlike the cycle command, this one starts a locked loop; the bits stay at 3 throughout.
        // It also leaves the song without a jam loop, so it is a recording and not the start of a
        // jam.
        QTest::newRow("record now whatever the lock")
            << "record now" << true << false << 1 << 1 << 3 << 2 << 2 << 3 << 0 << 0 << false;
        QTest::newRow("overdub now while not recording unlocks and idles")
            << "overdub now" << false << false << 6 << 6 << 3 << 1 << 1 << 0 << 0 << 0 << false;
        // In record mode the loop goes to 8 in both states and the lock bits stay 0. The next row
        // differs: outside record mode the loop goes to idle and gets both lock bits.
        QTest::newRow("lock now while recording takes the loop out")
            << "lock now" << true << true << 2 << 2 << 0 << 8 << 8 << 0 << 0 << 0 << true;
        QTest::newRow("lock now while not recording locks fully")
            << "lock now" << false << false << 2 << 2 << 0 << 1 << 1 << 3 << 0 << 0 << false;
        // From state 8 the way back depends on record mode: idle here, overdub in the next row. A
        // stays the jam loop in both.
        QTest::newRow("unlock now idles a done jam loop")
            << "unlock now" << false << true << 8 << 8 << 3 << 1 << 1 << 0 << 0 << 0 << true;
        QTest::newRow("unlock now overdubs a done jam loop while recording")
            << "unlock now" << true << true << 8 << 8 << 0 << 6 << 6 << 0 << 0 << 0 << true;
        // The running pass goes on in state 2 with 24 pending and a marker at the loop's end. The
        // song lets go of its jam loop already now, not when that end is reached.
        QTest::newRow("resume ends the jam at the loop's end")
            << "resume" << true << true << 2 << 2 << 0 << 2 << 24 << 0 << 0 << 1 << false;
        // Only the next state becomes 8, so the current pass is kept to its end. Without a
        // temporary marker the song then plays on behind the loop.
        QTest::newRow("jam out lets the loop finish its pass")
            << "jam out" << true << true << 2 << 2 << 0 << 2 << 8 << 0 << 0 << 0 << false;
    }
    void jamStateMachine()
    {
        CommandFixture fixture;
        setUpJamRow(fixture);
        Loop* a = fixture.a;
        QFETCH(QString, command);
        // The states, the lock bits, the markers and the jam loop are checked together after one
        // command, so a side effect on any of them fails the row.
        runJamCommand(*fixture.view, command);
        QTEST(int(a->cycleState), "stateAfter");
        QTEST(int(a->nextCycleState), "nextAfter");
        QTEST(int(a->LockedState), "lockedAfter");
        QTEST(fixture.markersOfType(EventMarker::temporaryGotoMarker), "gotoMarkers");
        QTEST(fixture.markersOfType(EventMarker::temporaryEndResumeMarker), "resumeMarkers");
        QTEST(fixture.model.song.loopUsedForJam == a, "jamLoopAfter");
        // Only rows that end with such a marker go in here; the counts above have already failed a
        // row in which it is missing.
        if (const EventMarker* jump = fixture.firstMarkerOfType(EventMarker::temporaryGotoMarker)) {
            QCOMPARE(jump->markerName, QStringLiteral("_TemporaryMarker_"));
            // The marker stands at A's end and leads back to A's start, which is what repeats the
            // loop during the jam.
            QCOMPARE(jump->markerBar, 5.0);
            QCOMPARE(jump->destinationBar, 3.0);
        }
        if (const EventMarker* end = fixture.firstMarkerOfType(EventMarker::temporaryEndResumeMarker)) {
            QCOMPARE(end->markerName, QStringLiteral("_TemporaryEndResumeMarker_"));
            // At the loop's end as well, so the jam finishes the pass it is in.
            QCOMPARE(end->markerBar, 5.0);
        }
    }

    // The block plays the loops by their jam states and lock bits and moves the play head
    // the commands look at: a command from the window waits while the block holds the
    // engine's lock, then takes its step as in the table above.
    void jamCommandsWaitForTheEngine_data() { jamStateMachine_data(); }
    void jamCommandsWaitForTheEngine()
    {
        CommandFixture fixture;
        setUpJamRow(fixture);
        const Loop& a = *fixture.a;
        // Copies the three values in one go, so that the state before the command and the state
        // under the lock can be compared as a whole.
        const auto states = [&a] { return std::array<int32_t, 3>{a.cycleState, a.nextCycleState, a.LockedState}; };
        const std::array<int32_t, 3> before = states();
        // Written by the block thread and read here only after join, which makes the write visible
        // without a lock or an atomic.
        std::array<int32_t, 3> whileHeld{};
        std::atomic<bool> held{false};
        // Plays the part of the audio block: it takes the engine's lock, holds it long enough for
        // the command to arrive, and notes A's states just before it lets go.
        std::thread block([&] {
            const QMutexLocker engine(&engineMutex);
            // Set only once the lock is held. Set any earlier, the command could take the lock
            // first and the row would prove nothing.
            held = true;
            // Long enough for a command that does not wait to have taken its step.
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            // Still under the lock, which is released when the lambda returns. A command that
            // changed A without waiting shows up here as a difference.
            whileHeld = states();
        });
        // Holds the command back until the block thread owns the lock, so the command has to run
        // into it.
        while (!held)
            std::this_thread::yield();
        QFETCH(QString, command);
        runJamCommand(*fixture.view, command);
        // Must come before the comparison: only then has the thread finished writing whileHeld. A
        // std::thread destroyed without a join would also end the program.
        block.join();
        // During the 50 milliseconds nothing may have moved. The checks below then prove that the
        // command waited and was not dropped.
        QCOMPARE(whileHeld, before);
        QTEST(int(a.cycleState), "stateAfter");
        QTEST(int(a.nextCycleState), "nextAfter");
        QTEST(int(a.LockedState), "lockedAfter");
    }

    // Four presses without the loop's end in between: record, overdub pending, lock,
    // then record pending, or resume pending (with its end marker) when the cycle
    // includes it. Only the first press highlights the loop.
    void jamCycle_data()
    {
        // The two rows differ only in the fourth press: 2 takes the cycle back to record, 24 ends
        // it with a resume.
        QTest::addColumn<bool>("resume");
        QTest::addColumn<int>("lastNext");
        QTest::newRow("back to record") << false << 2;
        QTest::newRow("on to resume") << true << 24;
    }
    void jamCycle()
    {
        QFETCH(bool, resume);
        CommandFixture fixture;
        // Decides whether resume is part of the cycle; without it the press after lock leads back
        // to record.
        fixture.model.context.resumeAfterLock = resume;
        fixture.model.song.recording = true;
        fixture.playheadAt(4.0);
        Loop* a = fixture.a;
        fixture.view->cycleRepeatReserveResume();
        QCOMPARE(std::pair(a->cycleState, a->nextCycleState), std::pair(2, 2));
        // The loop lights up for one and a half times the refresh rate, counted in frames: at a
        // rate of 60 that is 90 frames.
        QCOMPARE(a->jamHighlightFrames, int32_t(fixture.model.song.refreshRate * 1.5));
        // Put back by hand so that the next press would show if it lit the loop up again.
        a->jamHighlightFrames = 0;
        fixture.view->cycleRepeatReserveResume();
        QCOMPARE(std::pair(a->cycleState, a->nextCycleState), std::pair(2, 6));
        QCOMPARE(a->jamHighlightFrames, 0);
        fixture.view->cycleRepeatReserveResume();
        QCOMPARE(std::pair(a->cycleState, a->nextCycleState), std::pair(10, 10));
        fixture.view->cycleRepeatReserveResume();
        QFETCH(int, lastNext);
        QCOMPARE(std::pair(a->cycleState, a->nextCycleState), std::pair(10, lastNext));
        // The two markers exclude each other: once resume is pending, the jump that repeats the
        // loop gives way to the marker that ends the jam.
        QCOMPARE(fixture.markersOfType(EventMarker::temporaryGotoMarker), resume ? 0 : 1);
        QCOMPARE(fixture.markersOfType(EventMarker::temporaryEndResumeMarker), resume ? 1 : 0);
        // The temporary markers leave no trace in the history.
        QCOMPARE(fixture.model.song.undoList.size(), 0);
    }

    // A loop whose end lies within the next block has no pass left to jam on.
    void cycleNeedsTheLoopToGoOnBeyondTheLookAhead()
    {
        CommandFixture fixture;
        fixture.model.song.recording = true;
        // Half a block before A's end: the play head is still inside the loop, but the end falls
        // within the next block, so no change could take effect in this pass.
        fixture.model.song.tick = fixture.a->endBeat - fixture.model.song.beatsPerBlock / 2.0;
        fixture.view->cycleRepeatReserveResume();
        QCOMPARE(fixture.a->cycleState, int32_t(Loop::Idle));
        // The refused press also leaves the song without a jam loop, so nothing is half started.
        QVERIFY(!fixture.model.song.loopUsedForJam);
    }

    // Another track selected during an active jam: the jam moves to its record loop under
    // the play head, and a pending lock of the loop left takes effect at once.
    void jamFollowsTheSelectedTrack()
    {
        CommandFixture fixture;
        // C spans bars 3 to 6 on Bass, so the play head at bar 4 lies in A and in C at the same
        // time.
        Loop* other = ModelFixture::addRampLoop(fixture.bass->track, "C", 3.0, 6.0);
        fixture.model.song.recording = true;
        fixture.playheadAt(4.0);
        fixture.view->cycleRepeatReserveResume();
        // Set by hand so that A has a lock waiting. Once the jam has moved away, nothing would
        // carry that lock out at A's end.
        fixture.a->nextCycleState = Loop::Lock;
        fixture.view->nextTrack();
        QCOMPARE(fixture.view->getSelectedChain(), fixture.bass);
        QVERIFY(fixture.bass->selected);
        QVERIFY(!fixture.drums->selected);
        // The pending lock has become A's current state although A's end was not reached.
        QCOMPARE(fixture.a->cycleState, int32_t(Loop::Lock));
        QCOMPARE(fixture.model.song.loopUsedForJam, other);
        QCOMPARE(other->cycleState, int32_t(Loop::Record));
        const EventMarker* jump = fixture.firstMarkerOfType(EventMarker::temporaryGotoMarker);
        QVERIFY(jump);
        // The jump now belongs to C and stands at C's end, bar 6. The count of one below shows
        // that A's marker at bar 5 is gone.
        QCOMPARE(jump->markerBar, 6.0);
        QCOMPARE(fixture.markersOfType(EventMarker::temporaryGotoMarker), 1);
    }

    void idleJamOnlyMovesTheSelection()
    {
        CommandFixture fixture;
        Loop* other = ModelFixture::addRampLoop(fixture.bass->track, "C", 3.0, 6.0);
        fixture.playheadAt(4.0);
        // A is the song's jam loop but its state is idle, so no jam is active and there is nothing
        // to move to the other track.
        fixture.model.song.loopUsedForJam = fixture.a; // idle
        fixture.view->selectTrack(1);
        QCOMPARE(fixture.view->getSelectedChain(), fixture.bass);
        QCOMPARE(fixture.model.song.loopUsedForJam, fixture.a);
        // C lies under the play head and could have been started; it stays idle because only the
        // selection moved.
        QCOMPARE(other->cycleState, int32_t(Loop::Idle));
    }

    // A command arriving on another thread (a learned MIDI event) runs on the GUI thread,
    // queued: nothing changes until the GUI thread's events run.
    void commandsFromAnotherThreadRunQueued()
    {
        CommandFixture fixture;
        fixture.model.song.recording = true;
        fixture.playheadAt(4.0);
        fixture.view->setTypedText(QStringLiteral("2"));
        // Three calls in a row from one foreign thread: each must queue itself, and the queue must
        // keep their order.
        std::thread midiThread([&fixture] {
            fixture.view->cycleRepeatReserveResume();
            fixture.view->selectAll();
            fixture.view->setDefaultBarLength();
        });
        // The thread has finished, so whatever is still unchanged below was queued and is not
        // merely late.
        midiThread.join();
        QCOMPARE(fixture.a->cycleState, int32_t(Loop::Idle));
        QVERIFY(fixture.view->selectedLoops.empty());
        QCOMPARE(fixture.view->typedText, QStringLiteral("2"));
        // Delivers the queued calls on this thread, the one the view belongs to, in the order they
        // were made.
        QCoreApplication::processEvents();
        QCOMPARE(fixture.a->cycleState, int32_t(Loop::Record));
        QCOMPARE(fixture.view->selectedLoops.size(), size_t(2));
        // The typed 2 was still there for the third command, because neither of the two before it
        // takes a number.
        QCOMPARE(fixture.view->defaultBarLength, 2.0f);
        QVERIFY(fixture.view->typedText.isEmpty());
    }

    // --- Selection and track navigation ---

    void selectNextRecordLoopWrapsAfterTheLast()
    {
        CommandFixture fixture;
        // Each call goes one record loop further on the selected track. After the last one comes a
        // step with nothing selected, and only then the first again: A, B, nothing, A.
        fixture.view->selectNextRecordLoop();
        QCOMPARE(fixture.view->selectedLoops, std::vector<Loop*>{fixture.a});
        fixture.view->selectNextRecordLoop();
        QCOMPARE(fixture.view->selectedLoops, std::vector<Loop*>{fixture.b});
        // A selection is kept twice, as a flag on the loop and as the view's list. Both have to
        // follow, so the loop left must lose its flag.
        QVERIFY(!fixture.a->selected);
        fixture.view->selectNextRecordLoop();
        QVERIFY(fixture.view->selectedLoops.empty());
        fixture.view->selectNextRecordLoop();
        QCOMPARE(fixture.view->selectedLoops, std::vector<Loop*>{fixture.a});
        fixture.view->setTypedText(QStringLiteral("2"));
        // The number is a position on the track: 2 means B. Two steps on from A would have passed
        // B and selected nothing.
        fixture.view->selectNextRecordLoop();
        QCOMPARE(fixture.view->selectedLoops, std::vector<Loop*>{fixture.b});
    }

    // Four tracks, of which the second and the fourth hold a record loop under the play
    // head: a typed 3 ends on the second (2, 4, then 2 again), that loop alone selected.
    void selectFirstRecordLoopCrossingTickCounts()
    {
        CommandFixture fixture;
        FxChain* third = fixture.model.addChain("Keys");
        FxChain* fourth = fixture.model.addChain("Voice");
        Q_UNUSED(third);
        Loop* onSecond = ModelFixture::addRampLoop(fixture.bass->track, "C", 3.0, 6.0);
        Loop* onFourth = ModelFixture::addRampLoop(fourth->track, "D", 3.0, 6.0);
        // Bar 5.5 lies behind A's end and before B, so Drums offers no loop here, while C and D,
        // both on bars 3 to 6, do.
        fixture.playheadAt(5.5);
        fixture.view->setTypedText(QStringLiteral("3"));
        fixture.view->selectFirstRecordLoopCrossingTick();
        QCOMPARE(fixture.view->getSelectedChain(), fixture.bass);
        QCOMPARE(fixture.view->selectedLoops, std::vector<Loop*>{onSecond});
        QVERIFY(!onFourth->selected);
        // Steps on from Bass, passes over Keys, which has no loops, and reaches Voice. The next
        // call wraps round past Drums, where nothing lies under the play head, back to Bass.
        fixture.view->selectNextRecordLoopCrossingTick();
        QCOMPARE(fixture.view->getSelectedChain(), fourth);
        QCOMPARE(fixture.view->selectedLoops, std::vector<Loop*>{onFourth});
        fixture.view->selectNextRecordLoopCrossingTick();
        QCOMPARE(fixture.view->getSelectedChain(), fixture.bass);
    }

    void selectTrackOutOfRangeStillConsumesTheNumber_data()
    {
        // The song has two tracks with the indexes 0 and 1, so 2 is the first one beyond the end.
        QTest::addColumn<int>("track");
        QTest::newRow("negative") << -1;
        QTest::newRow("too large") << 2;
    }
    void selectTrackOutOfRangeStillConsumesTheNumber()
    {
        QFETCH(int, track);
        CommandFixture fixture;
        fixture.view->setTypedText(QStringLiteral("4"));
        fixture.view->selectTrack(track);
        // The call is refused as a whole and Drums stays selected, yet the typed number is gone
        // and cannot slip into the next command.
        QCOMPARE(fixture.view->getSelectedChain(), fixture.drums);
        QVERIFY(fixture.view->typedText.isEmpty());
    }

    void trackNavigationWrapsAround()
    {
        CommandFixture fixture;
        fixture.view->nextTrack();
        QCOMPARE(fixture.view->getSelectedChain(), fixture.bass);
        fixture.view->nextTrack();
        QCOMPARE(fixture.view->getSelectedChain(), fixture.drums);
        fixture.view->previousTrack();
        QCOMPARE(fixture.view->getSelectedChain(), fixture.bass);
        // Leaves no track selected. Going back then starts from the end and lands on Bass; had
        // Bass still been selected, the same step would have led to Drums.
        fixture.view->clearSelection();
        fixture.view->previousTrack();
        QCOMPARE(fixture.view->getSelectedChain(), fixture.bass);
        QVERIFY(!fixture.drums->selected);
    }

    void selectAllLeavesTheTemporaryMarkersOut()
    {
        CommandFixture fixture;
        fixture.model.song.addMarker(QStringLiteral("Verse"), EventMarker::sectionMarker, 2.0, true);
        // A marker the jam adds for its own use. Had it been selected, deleting or copying the
        // selection would take it along.
        fixture.model.song.addMarker(QStringLiteral("_TemporaryMarker_"), EventMarker::temporaryGotoMarker, 5.0, true);
        fixture.view->selectAll();
        QCOMPARE(fixture.view->selectedLoops.size(), size_t(2));
        QCOMPARE(fixture.view->selectedMarkers.size(), size_t(1));
        QCOMPARE(fixture.view->selectedMarkers.front()->markerName, QStringLiteral("Verse"));
        // Selecting all also leaves the track selection.
        QVERIFY(!fixture.view->getSelectedChain());
        // Here the arguments ask for the markers without the loops. The loops selected before are
        // dropped and not kept beside them.
        fixture.view->selectAll(false, true);
        QVERIFY(fixture.view->selectedLoops.empty());
        QVERIFY(!fixture.a->selected);
        QCOMPARE(fixture.view->selectedMarkers.size(), size_t(1));
    }

    void selectAllAtLeftAndRight_data()
    {
        QTest::addColumn<bool>("right");
        QTest::addColumn<int>("loops");
        QTest::addColumn<int>("markers");
        // Bar 6 lies in the gap between the loops: A and the marker at bar 2 are on its left, B
        // alone is on its right.
        QTest::newRow("at left of bar 6") << false << 1 << 1;
        QTest::newRow("at right of bar 6") << true << 1 << 0;
    }
    void selectAllAtLeftAndRight()
    {
        QFETCH(bool, right);
        CommandFixture fixture;
        fixture.model.song.addMarker(QStringLiteral("Verse"), EventMarker::sectionMarker, 2.0, true);
        if (right)
            fixture.view->selectAllAtRight(true, true, 6.0f);
        else
            fixture.view->selectAllAtLeft(true, true, 6.0f);
        QTEST(int(fixture.view->selectedLoops.size()), "loops");
        QTEST(int(fixture.view->selectedMarkers.size()), "markers");
        QCOMPARE(fixture.view->selectedLoops.front(), right ? fixture.b : fixture.a);
    }

    void selectAllLeftWithoutHoveredLoopSelectsNothing()
    {
        CommandFixture fixture;
        fixture.view->selectOnlyLoop(fixture.a);
        // Without a loop under the mouse there is no bar to measure from. The old selection is
        // dropped all the same.
        fixture.view->selectAllLeft();
        QVERIFY(fixture.view->selectedLoops.empty());
        QVERIFY(!fixture.a->selected);
        fixture.view->hoveredLoop = fixture.b;
        // The hovered loop belongs to its own side: left of B gives A and B, right of B gives B
        // alone. Each call replaces the selection and does not add to it.
        fixture.view->selectAllLeft();
        QCOMPARE(fixture.view->selectedLoops.size(), size_t(2));
        fixture.view->selectAllRight();
        QCOMPARE(fixture.view->selectedLoops, std::vector<Loop*>{fixture.b});
    }

    void selectLoopTogglesUnderThePlayhead()
    {
        CommandFixture fixture;
        fixture.playheadAt(5.0); // A's end, included
        // Bar 5 is exactly A's end and still counts as inside. The second call finds the same loop
        // and takes it out of the selection again.
        fixture.view->selectLoop();
        QCOMPARE(fixture.view->selectedLoops, std::vector<Loop*>{fixture.a});
        fixture.view->selectLoop();
        QVERIFY(fixture.view->selectedLoops.empty());
        QVERIFY(!fixture.a->selected);
    }

    // The hovered play loop's record loop and every loop that plays it, on any track.
    void selectLinkedLoops()
    {
        CommandFixture fixture;
        // A play loop on Bass that plays A on Drums, so the search has to go beyond the track of
        // the hovered loop.
        Loop* play = fixture.bass->track->addLoop(QStringLiteral("A"), QStringLiteral("p1"), 9.0, 10.0, Loop::playLoop,
                                                  addedByTheView);
        play->setRecordLink(fixture.a);
        // Plays B, lies on A's track and must stay out: what counts is the link, not the track.
        Loop* other = fixture.drums->track->addLoop(QStringLiteral("B"), QStringLiteral("p2"), 11.0, 12.0,
                                                    Loop::playLoop, addedByTheView);
        other->setRecordLink(fixture.b);
        fixture.view->hoveredLoop = play;
        fixture.view->selectLinkedLoops();
        // The order is part of the check: the record loop comes first, then the loops that play
        // it.
        QCOMPARE(fixture.view->selectedLoops, (std::vector<Loop*>{fixture.a, play}));
    }

    // --- Clipboard and structural edits ---

    // Copied on Drums, pasted with Bass selected at bar 11: one track down, shifted by 8
    // bars, fresh ids and record names; pasted twice, two independent sets.
    void copyAndPasteAcrossTracks()
    {
        CommandFixture fixture;
        // 144 is a MIDI note-on and 60 the note. At bar 7.5 it lies in the middle of B, so it has
        // to move with the loop when B is pasted.
        fixture.b->midiEvents.push_back(ModelFixture::noteEvent(144, 60, 7.5f));
        fixture.view->selectOnlyLoop(fixture.a);
        fixture.view->addToSelection(fixture.b);
        fixture.view->copyLoopsAndMarkers();
        fixture.view->setSelectedChain(fixture.bass, false);
        fixture.view->pasteLoopsAndMarkers(11.0f);
        fixture.view->pasteLoopsAndMarkers(21.0f);
        // Bass was empty, so its list holds the pasted loops only: two pastes of two loops each.
        const std::vector<Loop*>& pasted = fixture.bass->track->loops;
        QCOMPARE(pasted.size(), size_t(4));
        QStringList names;
        // Starts with the ids of the originals. Six different ids in the end mean that no copy
        // shares one with its original or with another copy.
        QSet<QString> ids{fixture.a->loopID, fixture.b->loopID};
        for (const Loop* loop : pasted) {
            names << loop->loopName;
            ids.insert(loop->loopID);
        }
        QCOMPARE(ids.size(), 6);
        names.sort();
        // A and B become record names that are free on Bass, numbered on across both pastes. The
        // list is sorted first, as the order of the loops is not the point here.
        QCOMPARE(names, (QStringList{"Record 0", "Record 1", "Record 2", "Record 3"}));
        const Loop* first = pasted[0];
        // The earliest copied loop starts at bar 3 and lands on 11, so everything moves by 8: A
        // from 3 to 11, B from 7 to 15, and the gap between them is kept.
        QCOMPARE(first->loopStart, 11.0);
        QCOMPARE(first->loopEnd, 13.0);
        const Loop* second = pasted[1];
        QCOMPARE(second->loopStart, 15.0);
        QCOMPARE(second->midiEvents.size(), size_t(1));
        // The event moved along by 8, from 7.5 to 15.5, and its beat was worked out anew: (15.5 -
        // 1) * 4 = 58. Both have to agree, as an event stores its place twice.
        QCOMPARE(second->midiEvents.front()->bar, 15.5f);
        QCOMPARE(second->midiEvents.front()->beat, 58.0f);
        // The audio came along sample for sample.
        QCOMPARE(first->bufs.channels[0][1000], fixture.a->bufs.channels[0][1000]);
        // The two pastes of two loops each left four steps in the history.
        QCOMPARE(fixture.model.song.undoList.size(), 4);
    }

    // Paste without a selected track: the markers only, shifted; a loop whose track would
    // lie beyond the last is skipped.
    void pasteWithoutTrackPastesMarkersOnly()
    {
        CommandFixture fixture;
        EventMarker* verse =
            fixture.model.song.addMarker(QStringLiteral("Verse"), EventMarker::sectionMarker, 2.0, true);
        // The flag and the view's list are set by hand here, the same two places that a selection
        // is kept in for loops.
        verse->selected = true;
        fixture.view->selectedMarkers.push_back(verse);
        fixture.view->selectOnlyLoop(fixture.a);
        fixture.view->copyLoopsAndMarkers();
        // Also takes the track selection away, which leaves the pasted loops without a place to
        // go.
        fixture.view->clearSelection();
        fixture.view->pasteLoopsAndMarkers(10.0f);
        QCOMPARE(fixture.drums->track->loops.size(), size_t(2));
        QCOMPARE(fixture.markersOfType(EventMarker::sectionMarker), 2);
        // The earliest item copied was the marker at bar 2, so the paste at 10 shifts by 8 and
        // puts it exactly there.
        QCOMPARE(fixture.model.song.markers.back()->markerBar, 10.0);
        // A on the first track and C on the second, pasted with the second selected: A
        // lands there, C would go below the last track and is left out.
        Loop* c = ModelFixture::addRampLoop(fixture.bass->track, "C", 3.0, 4.0);
        // Keeps Verse out of the next copy. With the marker at bar 2 included, the shift would be
        // counted from there and A would land on 21 and not on 20.
        fixture.view->clearMarkerSelection();
        fixture.view->selectOnlyLoop(fixture.a);
        fixture.view->addToSelection(c);
        fixture.view->copyLoopsAndMarkers();
        fixture.view->setSelectedChain(fixture.bass, false);
        fixture.view->pasteLoopsAndMarkers(20.0f);
        // C itself and the copy of A. The copy of C would need a track below Bass, the last one,
        // so it was left out.
        QCOMPARE(fixture.bass->track->loops.size(), size_t(2));
        QCOMPARE(fixture.bass->track->loops.back()->loopStart, 20.0);
        QCOMPARE(fixture.bass->track->loops.back()->loopEnd, 22.0);
    }

    // The clipboard names its loops' tracks by position and keeps no pointer into the
    // song: closing the song empties it.
    void clipboardForgetsAClosedSong()
    {
        CommandFixture fixture;
        fixture.view->selectOnlyLoop(fixture.a);
        fixture.view->copyLoopsAndMarkers();
        QVERIFY(fixture.view->hasCopiedLoopsOrMarkers);
        // The copy keeps the position of its track, 0 for Drums, where the original has a pointer.
        // That number stays harmless when the song is closed.
        QVERIFY(!fixture.view->copiedLoops.front().loop->track);
        QCOMPARE(fixture.view->copiedLoops.front().trackPosition, 0);
        fixture.model.song.reset();
        // The paste itself notices that the song was closed after the copy. It adds nothing and
        // empties the clipboard.
        fixture.view->pasteLoopsAndMarkers(20.0f);
        QCOMPARE(fixture.drums->track->loops.size(), size_t(2));
        QVERIFY(!fixture.view->hasCopiedLoopsOrMarkers);
        QVERIFY(fixture.view->copiedLoops.empty());
        // The view's next frame already lets the window's paste action go.
        fixture.view->copyLoopsAndMarkers();
        fixture.model.song.reset();
        // This time no paste is tried: one frame is enough to drop the clipboard, so the flag that
        // hasCopiedLoopsOrMarkers keeps for the window is up to date.
        fixture.view->frameTick(0);
        QVERIFY(!fixture.view->hasCopiedLoopsOrMarkers);
    }

    // A copied play loop keeps the id of the record loop it plays; the paste finds it
    // again, and a record loop gone since leaves the pasted copy unlinked.
    void pasteResolvesTheRecordLinkById()
    {
        CommandFixture fixture;
        Loop* play = fixture.drums->track->addLoop(QStringLiteral("A"), QStringLiteral("p1"), 9.0, 10.0, Loop::playLoop,
                                                   addedByTheView);
        play->setRecordLink(fixture.a);
        fixture.view->selectOnlyLoop(play);
        fixture.view->copyLoopsAndMarkers(true);
        // The copy stores the id and not the pointer, because the record loop may be deleted
        // between the copy and the paste.
        QCOMPARE(fixture.view->copiedLoops.front().recordLinkId, fixture.a->loopID);
        fixture.view->pasteLoopsAndMarkers(20.0f);
        const Loop* pasted = fixture.drums->track->loops.back();
        QCOMPARE(pasted->loopStart, 20.0);
        // Found again through its id: the pasted loop plays A itself and not a copy of it.
        QCOMPARE(pasted->recordLink, fixture.a);
        fixture.view->clearSelection();
        fixture.view->selectOnlyLoop(fixture.a);
        fixture.view->deletePressed();
        // clearSelection took the track selection away, and without a selected track the paste
        // would add no loop.
        fixture.view->setSelectedChain(fixture.drums, false);
        fixture.view->pasteLoopsAndMarkers(30.0f);
        QCOMPARE(fixture.drums->track->loops.back()->loopStart, 30.0);
        // The same clipboard as before, but A is gone: the loop is still pasted at bar 30, only
        // without a link.
        QVERIFY(!fixture.drums->track->loops.back()->recordLink);
    }

    // A typed quantization before the cut: 1 with the play head at bar 4.6 cuts at bar 5
    // (here inside a loop of bars 3..7); 0 or a negative number cut exactly there.
    void cutAtThePlayhead_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<double>("cutBar");
        QTest::addColumn<QString>("label");
        // Bar 4.6 rounds to 5 when quantized to whole bars. The label shows the play head's own
        // bar together with the quantization in force, so a moved cut can be explained.
        QTest::newRow("quantized to the bar") << "1" << 5.0 << "Cutting at 4.6 (Q:1)";
        QTest::newRow("zero turns it off") << "0" << 4.6 << "Cutting at 4.6 (Q:0)";
        QTest::newRow("negative turns it off") << "-2" << 4.6 << "Cutting at 4.6 (Q:0)";
    }
    void cutAtThePlayhead()
    {
        QFETCH(QString, typed);
        QFETCH(double, cutBar);
        CommandFixture fixture;
        // A value that none of the rows types. If a typed 0 were ignored, the cut would fall on
        // 4.5 and the row would fail.
        fixture.view->cutQuantization = 0.5f;
        // A grows to bars 3 to 7 so that both 4.6 and 5 lie well inside it, and B moves to bar 8
        // to keep clear of it.
        fixture.a->setStartEnd(3.0, 7.0, {.resize = true, .lockEngine = true});
        fixture.b->setStartEnd(8.0, 9.0, {.resize = true, .lockEngine = true});
        fixture.playheadAt(4.6);
        fixture.view->setTypedText(typed);
        fixture.view->cutHere();
        QTEST(fixture.label.text(), "label");
        QCOMPARE(fixture.drums->track->loops.size(), size_t(3));
        // Compared as float: 4.6 is turned into beats and back on its way to the cut, which can
        // change the last digits of a double.
        QCOMPARE(float(fixture.a->loopEnd), float(cutBar));
        QCOMPARE(fixture.model.song.undoList.size(), 1);
        // One step brings back the single loop with its old end, so the cut and the new loop it
        // made form one entry in the history.
        fixture.view->undo();
        QCOMPARE(fixture.drums->track->loops.size(), size_t(2));
        QCOMPARE(fixture.a->loopEnd, 7.0);
    }

    void cutVariants()
    {
        CommandFixture fixture;
        fixture.playheadAt(4.0);
        fixture.view->cutHereRemoveNextRecordAddPlay();
        // A is shortened to the half before the play head.
        QCOMPARE(fixture.a->loopEnd, 4.0);
        Loop* play = nullptr;
        for (Loop* loop : fixture.drums->track->loops) {
            if (loop->isPlayLoop())
                play = loop;
        }
        QVERIFY(play);
        // The play loop fills bars 4 to 5, where the second half of A was, and plays the A that
        // remains.
        QCOMPARE(play->loopStart, 4.0);
        QCOMPARE(play->loopEnd, 5.0);
        QCOMPARE(play->recordLink, fixture.a);
        QCOMPARE(play->loopName, QStringLiteral("A"));
        // A, B and the play loop: the record loop cut off behind the play head was removed. A
        // fourth loop would mean that it still lies there.
        QCOMPARE(fixture.drums->track->loops.size(), size_t(3));
    }

    // Merging needs two consecutive loops of one type: otherwise the message, and the
    // history stays as it was.
    void mergeRefusal_data()
    {
        QTest::addColumn<double>("bStart");
        QTest::addColumn<bool>("merged");
        // In the first row B starts at 7 while A ends at 5, so two empty bars lie between them. In
        // the second B starts exactly at A's end.
        QTest::newRow("a gap") << 7.0 << false;
        QTest::newRow("consecutive") << 5.0 << true;
    }
    void mergeRefusal()
    {
        QFETCH(double, bStart);
        QFETCH(bool, merged);
        CommandFixture fixture;
        fixture.b->setStartEnd(bStart, 8.0, {.resize = true, .lockEngine = true});
        fixture.view->selectOnlyLoop(fixture.a);
        fixture.view->addToSelection(fixture.b);
        fixture.view->mergeSelectedLoops();
        // The merge keeps A, lets it grow to B's end and takes B off the track, which leaves one
        // loop.
        QCOMPARE(fixture.drums->track->loops.size(), size_t(merged ? 1 : 2));
        QCOMPARE(fixture.model.song.undoList.size(), merged ? 1 : 0);
        QCOMPARE(int(notices.size()), merged ? 0 : 1);
        if (!merged) {
            QCOMPARE(notices.front().title, QStringLiteral("Merging failed"));
            QCOMPARE(notices.front().text, QStringLiteral("Can only merge two consecutive loops of same type!"));
        } else {
            QCOMPARE(fixture.a->loopEnd, 8.0);
            // The selection is emptied because it held B, which is no longer on the track.
            QVERIFY(fixture.view->selectedLoops.empty());
        }
    }

    // Erasing: a single locked loop gets the lock message and no question; several ask,
    // erase what is unlocked and warn.
    void eraseSelectedLoops_data()
    {
        QTest::addColumn<bool>("both");
        QTest::addColumn<bool>("answer");
        QTest::addColumn<int>("questions");
        QTest::addColumn<bool>("bErased");
        QTest::addColumn<QString>("notice");
        // With one loop there is nothing left to erase once it is found locked, so the message
        // comes in place of the question.
        QTest::newRow("one locked loop") << false << true << 0 << false
                                         << "This loop is locked, please unlock it before erasing its data";
        QTest::newRow("two loops, one locked")
            << true << true << 1 << true << "At least one loop was locked; not all data might have been erased!";
        // The answer No ends the command before any lock is looked at: B keeps its audio and no
        // warning follows.
        QTest::newRow("two loops, answered No") << true << false << 1 << false << "";
    }
    void eraseSelectedLoops()
    {
        QFETCH(bool, both);
        QFETCH(bool, answer);
        QFETCH(QString, notice);
        CommandFixture fixture;
        questionAnswer = answer;
        // A is locked in each row, so its audio has to survive whatever the answer is.
        fixture.a->LockedState = Loop::fullyLocked;
        fixture.view->selectOnlyLoop(fixture.a);
        if (both)
            fixture.view->addToSelection(fixture.b);
        fixture.view->clearSelectedLoopsOrActiveJamLoop();
        QTEST(questionsAsked, "questions");
        QTEST(!fixture.b->hasAudio, "bErased");
        QVERIFY(fixture.a->hasAudio);
        // Compares the latest message only; an empty text stands for no message at all.
        QCOMPARE(notices.empty() ? QString() : notices.back().text, notice);
    }

    void deleteEverythingButLyricsSections()
    {
        CommandFixture fixture;
        fixture.model.song.addMarker(QStringLiteral("Stop"), EventMarker::stopMarker, 2.0, true);
        fixture.model.song.addMarker(QStringLiteral("Line"), EventMarker::lyricsLineMarker, 3.0, true);
        fixture.model.song.addMarker(QStringLiteral("_TemporaryMarker_"), EventMarker::temporaryGotoMarker, 5.0, true);
        fixture.view->deleteLoopsAndMarkersPressed(true, true, false, 0);
        QVERIFY(fixture.drums->track->loops.empty());
        // The lyrics line and the temporary marker stay, only the stop marker went. The latter is
        // counted by its type below, so the right one was taken.
        QCOMPARE(fixture.model.song.markers.size(), size_t(2));
        QCOMPARE(fixture.markersOfType(EventMarker::stopMarker), 0);
        QVERIFY(fixture.view->selectedLoops.empty());
        QVERIFY(fixture.view->selectedMarkers.empty());
        // One step brings the loops and the marker back.
        fixture.view->undo();
        QCOMPARE(fixture.drums->track->loops.size(), size_t(2));
        QCOMPARE(fixture.markersOfType(EventMarker::stopMarker), 1);
    }

    void snappingResolutionCycles()
    {
        CommandFixture fixture;
        fixture.view->setSnappingResolution(6);
        // The steps run up to 7 and then start again at 0.
        QCOMPARE(fixture.view->cycleSnappingResolution(), 7);
        QCOMPARE(fixture.view->cycleSnappingResolution(), 0);
        fixture.view->setSnappingResolution(9);
        // A resolution beyond that range is left as it is and does not join the cycle.
        QCOMPARE(fixture.view->cycleSnappingResolution(), 9);
    }

    // --- Play-loop and marker properties ---

    // Speed and direction from a typed number: a typed 0 plays forwards, a speed of
    // 0.0005 falls back to 1, the magnitude stays when the direction changes.
    void playLoopSpeedAndDirection_data()
    {
        // A negative speed plays backwards. The reverse command changes only the sign and keeps
        // the magnitude, while the velocity command replaces the value as a whole.
        QTest::addColumn<QString>("command");
        QTest::addColumn<double>("speedBefore");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<double>("speedAfter");
        QTest::newRow("reverse flips") << "reverse" << 1.5 << "" << -1.5;
        QTest::newRow("reverse back") << "reverse" << -1.5 << "" << 1.5;
        QTest::newRow("typed 0 plays forwards") << "reverse" << -2.0 << "0" << 2.0;
        // A typed negative number asks for the backward direction only; its size is ignored, so -1
        // gives -2 here and not -1.
        QTest::newRow("typed negative plays backwards") << "reverse" << 2.0 << "-1" << -2.0;
        QTest::newRow("typed speed") << "velocity" << 1.0 << "-0.5" << -0.5;
        // A speed this close to zero would practically stop the loop. It falls back to 1 and not
        // to the speed the loop had before.
        QTest::newRow("tiny speed falls back to 1") << "velocity" << 3.0 << "0.0005" << 1.0;
        QTest::newRow("no speed typed: 1") << "velocity" << 3.0 << "" << 1.0;
    }
    void playLoopSpeedAndDirection()
    {
        QFETCH(QString, command);
        QFETCH(double, speedBefore);
        QFETCH(QString, typed);
        CommandFixture fixture;
        Loop* play = fixture.drums->track->addLoop(QStringLiteral("A"), QStringLiteral("p1"), 9.0, 10.0, Loop::playLoop,
                                                   addedByTheView);
        play->setRecordLink(fixture.a);
        play->playbackSpeed = speedBefore;
        fixture.playheadAt(9.5); // the play loop under the play head, nothing selected
        fixture.view->setTypedText(typed);
        if (command == "reverse")
            fixture.view->toggleReversePlayLoop();
        else
            fixture.view->setPlayLoopVelocity();
        QTEST(play->playbackSpeed, "speedAfter");
        // Both commands use the number up, so it cannot act on the next loop as well.
        QVERIFY(fixture.view->typedText.isEmpty());
    }

    // A typed number decides the first selected play loop; the others flip.
    void reverseReadsTheNumberOncePerLoop()
    {
        CommandFixture fixture;
        Loop* first = fixture.drums->track->addLoop(QStringLiteral("A"), QStringLiteral("p1"), 9.0, 10.0,
                                                    Loop::playLoop, addedByTheView);
        Loop* second = fixture.drums->track->addLoop(QStringLiteral("A"), QStringLiteral("p2"), 10.0, 11.0,
                                                     Loop::playLoop, addedByTheView);
        fixture.view->selectOnlyLoop(first);
        fixture.view->addToSelection(second);
        fixture.view->setTypedText(QStringLiteral("1"));
        // The first loop takes the typed 1 and is set to play forwards, which it did already. The
        // text is then empty, so the second one simply flips from 1 to -1.
        fixture.view->toggleReversePlayLoop();
        QCOMPARE(first->playbackSpeed, 1.0);
        QCOMPARE(second->playbackSpeed, -1.0);
    }

    void playLoopDelay()
    {
        CommandFixture fixture;
        Loop* play = fixture.drums->track->addLoop(QStringLiteral("A"), QStringLiteral("p1"), 9.0, 11.0, Loop::playLoop,
                                                   addedByTheView);
        play->setRecordLink(fixture.a);
        fixture.view->selectOnlyLoop(play);
        // B is a record loop in the same selection. The delay concerns play loops only, so B's
        // offset has to stay at 0.
        fixture.view->addToSelection(fixture.b);
        fixture.view->setTypedText(QStringLiteral("0.5"));
        fixture.view->setPlayLoopDelay();
        QCOMPARE(play->offsetBar, 0.5);
        QCOMPARE(fixture.b->offsetBar, 0.0);
        // The number was used up by the first call. Without one the delay goes back to 0 and does
        // not stay at 0.5.
        fixture.view->setPlayLoopDelay();
        QCOMPARE(play->offsetBar, 0.0);
    }

    // The hovered play loop starts at its beginning with what lay under the play head.
    void playLoopOffsetFromThePlayhead_data()
    {
        QTest::addColumn<double>("playheadBar");
        QTest::addColumn<double>("speed");
        QTest::addColumn<double>("offset");
        QTest::addColumn<QString>("label");
        // The offset is the distance from the loop's start times the speed: (9.5 - 9) * 1 = 0.5
        // bars, and 1.0 at double speed, where half a bar of song uses up a whole bar of the
        // recording.
        QTest::newRow("forwards") << 9.5 << 1.0 << 0.5 << "";
        QTest::newRow("forwards at double speed") << 9.5 << 2.0 << 1.0 << "";
        // Backwards, the loop reads A from its end. A is 2 bars long, so half a bar in, it has
        // reached 2 - 0.5 = 1.5.
        QTest::newRow("backwards") << 9.5 << -1.0 << 1.5 << "";
        // Bar 8 lies before the loop's start at 9, so there is nothing to take over. The offset
        // stays 0 and the label says why.
        QTest::newRow("play head before the loop") << 8.0 << 1.0 << 0.0 << "Playhead must be inside loop!";
    }
    void playLoopOffsetFromThePlayhead()
    {
        QFETCH(double, playheadBar);
        QFETCH(double, speed);
        CommandFixture fixture;
        Loop* play = fixture.drums->track->addLoop(QStringLiteral("A"), QStringLiteral("p1"), 9.0, 11.0, Loop::playLoop,
                                                   addedByTheView);
        play->setRecordLink(fixture.a);
        play->playbackSpeed = speed;
        fixture.playheadAt(playheadBar);
        // The loop under the mouse is the target; nothing is selected here.
        fixture.view->hoveredLoop = play;
        fixture.view->setPlayloopOffsetBar();
        QTEST(play->offsetBar, "offset");
        QTEST(fixture.label.text(), "label");
    }

    void gotoMarkerActiveToggles()
    {
        CommandFixture fixture;
        EventMarker* jump = fixture.model.song.addMarker(QStringLiteral("Goto"), EventMarker::gotoMarker, 5.0, true);
        EventMarker* stop = fixture.model.song.addMarker(QStringLiteral("Stop"), EventMarker::stopMarker, 6.0, true);
        // Only the goto marker flips. The stop marker in the same song stays active, so the
        // command goes by the marker's type.
        fixture.view->toggleActiveGotoMarker();
        QVERIFY(!jump->active);
        QVERIFY(stop->active);
        fixture.view->toggleActiveGotoMarker();
        QVERIFY(jump->active);
        // Switches active goto markers off. Called again with none active, it switches them back
        // on, so one command serves for both ways.
        fixture.view->disableOrResetAllGotoMarker();
        QVERIFY(!jump->active);
        fixture.view->disableOrResetAllGotoMarker();
        QVERIFY(jump->active);
    }

    // Record loop names are unique per track; the same name on another track is fine.
    void renameLoop_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<bool>("onBass");
        QTest::addColumn<QString>("nameAfter");
        QTest::addColumn<int>("notices");
        QTest::newRow("a free name") << "Intro" << false << "Intro" << 0;
        // B wants the name of A on the same track. It keeps its own name, and the user gets
        // exactly one message.
        QTest::newRow("taken on the track") << "A" << false << "B" << 1;
        QTest::newRow("taken on another track") << "A" << true << "A" << 0;
        // An empty answer is treated as no answer: no change and no complaint.
        QTest::newRow("empty changes nothing") << "" << false << "B" << 0;
    }
    void renameLoop()
    {
        QFETCH(QString, answer);
        QFETCH(bool, onBass);
        CommandFixture fixture;
        // Bass has no loop named A, so the same answer that fails for B on Drums is accepted
        // there.
        Loop* loop = onBass ? ModelFixture::addRampLoop(fixture.bass->track, "B", 3.0, 4.0) : fixture.b;
        textAnswer = answer;
        fixture.view->renameLoop(loop, nullptr);
        QTEST(loop->loopName, "nameAfter");
        // The text in quotes names the column with the expected count; the value compared is the
        // size of the file-level list.
        QTEST(int(notices.size()), "notices");
        if (!notices.empty())
            QCOMPARE(notices.front().text, QStringLiteral("Loop's name is not unique. Choose another name"));
    }

    // Cancel keeps a play loop's alternative name; an empty answer clears it.
    void alternativeName_data()
    {
        // An empty text with OK is a real answer and removes the name. With Cancel the prepared
        // text "Ignored" must not reach the loop.
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QString>("nameAfter");
        QTest::newRow("OK") << true << "Chorus take"
                            << "Chorus take";
        QTest::newRow("empty OK") << true << ""
                                  << "";
        QTest::newRow("Cancel") << false << "Ignored"
                                << "Verse take";
    }
    void alternativeName()
    {
        QFETCH(bool, accepted);
        QFETCH(QString, answer);
        CommandFixture fixture;
        Loop* play = fixture.drums->track->addLoop(QStringLiteral("A"), QStringLiteral("p1"), 9.0, 10.0, Loop::playLoop,
                                                   addedByTheView);
        play->loopAlternativeName = QStringLiteral("Verse take");
        textAccepted = accepted;
        textAnswer = answer;
        // For a play loop the rename command edits the alternative name, as its own name follows
        // the record loop it plays.
        fixture.view->renameLoop(play, nullptr);
        QTEST(play->loopAlternativeName, "nameAfter");
    }

    void graphicsModeCycles()
    {
        CommandFixture fixture;
        fixture.view->graphicsMode = 6;
        fixture.view->graphicsChangeModePressed();
        QCOMPARE(fixture.view->graphicsMode, 7);
        // Mode 7 is the last one; the next press starts again at 0.
        fixture.view->graphicsChangeModePressed();
        QCOMPARE(fixture.view->graphicsMode, 0);
    }

    // Every command of the view is reached through its slot's name without arguments, the
    // one call the command registry makes for its text.
    void commandsReachTheirSlots_data()
    {
        QTest::addColumn<QString>("slot");
        // The names must match the view's slots letter by letter. A slot that is renamed, or that
        // can no longer be called without arguments, fails in the row that bears its name.
        for (const char* slot : {"selectNextRecordLoop",
                                 "selectFirstRecordLoopCrossingTick",
                                 "selectNextRecordLoopCrossingTick",
                                 "selectRecordLoopCrossingTickOnSelectedTrack",
                                 "nextTrack",
                                 "previousTrack",
                                 "deletePressed",
                                 "selectAll",
                                 "undo",
                                 "redo",
                                 "undoOne",
                                 "redoOne",
                                 "cutLoopsAndMarkers",
                                 "copyLoopsAndMarkers",
                                 "pasteLoopsAndMarkers",
                                 "toggleActiveGotoMarker",
                                 "disableOrResetAllGotoMarker",
                                 "cycleRepeatReserveResume",
                                 "setNextStateToResume",
                                 "overdubNow",
                                 "unlockJamOrSelectedLoopNow",
                                 "lockJamLoopOrSelectedNow",
                                 "clearSelectedLoopsOrActiveJamLoop",
                                 "addOrRemoveOverdubJamMakerToLoop",
                                 "addOrRemoveGotoMarkerToLoop",
                                 "selectLoop",
                                 "mergeSelectedLoops",
                                 "cutHere",
                                 "cutHereAddPlay",
                                 "cutHereRemoveNext",
                                 "cutHereRemoveNextRecordAddPlay",
                                 "setCutQuantization",
                                 "toggleReversePlayLoop",
                                 "setPlayLoopDelay",
                                 "setPlayLoopVelocity",
                                 "cutAtSongStart",
                                 "addRecordLoopHere",
                                 "addPlayLoopHere",
                                 "setDefaultBarLength",
                                 "addInfinityPlayLoopHere",
                                 "addInfinityRecordLoopHere",
                                 "showAdjustTextScaleDialog",
                                 "setNextStateToRecord",
                                 "setNextStateToOverdub",
                                 "setNextStateToLock",
                                 "jamOutNow",
                                 "setPlayloopOffsetBar",
                                 "graphicsChangeModePressed",
                                 "selectAllLeft",
                                 "selectAllRight",
                                 "selectLinkedLoops"})
            QTest::newRow(slot) << QString::fromLatin1(slot);
    }
    void commandsReachTheirSlots()
    {
        QFETCH(QString, slot);
        CommandFixture fixture;
        // invokeMethod returns false when the view has no slot of this name that takes no
        // arguments; default arguments count, since moc also registers the shorter forms. The
        // direct connection runs the command at once, so each one is also executed on the fixture
        // song.
        QVERIFY(QMetaObject::invokeMethod(fixture.view.get(), slot.toLatin1().constData(), Qt::DirectConnection));
    }

    // The registry's command texts reach the view: adding a loop by its command.
    void addRecordLoopByItsCommand()
    {
        CommandFixture fixture;
        fixture.playheadAt(9.0);
        // Goes by name through the meta object but also checks the effect: the third loop on Drums
        // proves that the call did its work.
        QVERIFY(QMetaObject::invokeMethod(fixture.view.get(), "addRecordLoopHere", Qt::DirectConnection));
        QCOMPARE(fixture.drums->track->loops.size(), size_t(3));
    }

    // --- Context menus ---

    // One row per loop kind and state: entries offered and entries left out.
    void loopMenuEntries_data()
    {
        // The missing entries matter as much as the offered ones: an entry that makes no sense for
        // a loop's kind or state must not appear anywhere in the menu, submenus included.
        QTest::addColumn<int>("type");
        QTest::addColumn<bool>("hasAudio");
        QTest::addColumn<int>("jamState");
        QTest::addColumn<int>("locked");
        QTest::addColumn<QStringList>("offered");
        QTest::addColumn<QStringList>("missing");
        QTest::newRow("record loop with audio")
            << int(Loop::recordLoop) << true << 1 << 0
            << QStringList{"Rename Loop...",
                           "Lock loop",
                           "Lock audio loop",
                           "Save audio to file...",
                           "Edit MIDI data (no Polyphonic Aftertouch)...",
                           "Add Goto Marker",
                           "Add Jam Marker at the beginning",
                           "Compute BPM from audio data...",
                           "+12 Semi Tones",
                           "+1 Semi Tone",
                           "-1 Semi Tone",
                           "-12 Semi Tones",
                           "Delete loop",
                           "Clear loop MIDI and audio data...",
                           "Select linked loops",
                           "Properties..."}
            << QStringList{"Unlock loop", "Link to", "Set Delay: start of loop at Playhead", "Reload script",
                           "+0 Semi Tones"};
        // Locked by its jam state alone while the lock bits are 0. The menu has to treat both
        // kinds of lock alike and offer the way out.
        QTest::newRow("record loop locked in the jam")
            << int(Loop::recordLoop) << true << 10 << 0 << QStringList{"Unlock loop"} << QStringList{"Lock loop"};
        // Here the lock bit 2 is set on an otherwise idle loop. Locking its MIDI again is left
        // out, and unlocking is offered.
        QTest::newRow("record loop locked")
            << int(Loop::recordLoop) << true << 1 << 2 << QStringList{"Unlock loop"} << QStringList{"Lock MIDI loop"};
        // Without audio there is no tempo to compute and no pitch to change, but the loop itself
        // can still be deleted.
        QTest::newRow("record loop without audio")
            << int(Loop::recordLoop) << false << 1 << 0 << QStringList{"Delete loop"}
            << QStringList{"Compute BPM from audio data...", "Change Pitch"};
        QTest::newRow("play loop") << int(Loop::playLoop) << false << 1 << 0
                                   << QStringList{"Link to", "Link to (from other track)",
                                                  "Use Alternative Name for Play Loop...",
                                                  "Set Delay: start of loop at Playhead", "Add Goto Marker"}
                                   << QStringList{"Rename Loop...", "Add Jam Marker at the beginning"};
        // An automation loop has neither a recording nor a link, so the entries for jumps and
        // linked loops are left out while its own automation entries appear.
        QTest::newRow("automation loop") << int(Loop::automationLoop) << false << 1 << 0
                                         << QStringList{"Rename Loop...", "Add Automation...", "Disable loop",
                                                        "Select loops on this track (right)"}
                                         << QStringList{"Add Goto Marker", "Select linked loops"};
    }
    void loopMenuEntries()
    {
        QFETCH(int, type);
        QFETCH(bool, hasAudio);
        QFETCH(int, jamState);
        QFETCH(int, locked);
        QFETCH(QStringList, offered);
        QFETCH(QStringList, missing);
        CommandFixture fixture;
        // Record rows use A, which has its audio from the fixture. The other kinds get a loop of
        // their own at bars 10 to 11, clear of A and B.
        Loop* loop = type == Loop::recordLoop ? fixture.a
                                              : fixture.drums->track->addLoop(QStringLiteral("X"), QStringLiteral("x1"),
                                                                              10.0, 11.0, type, addedByTheView);
        if (type == Loop::playLoop)
            loop->setRecordLink(fixture.a);
        // Overwrites what the fixture set, so the row alone decides. Only the flag changes, not
        // the sample buffer.
        loop->hasAudio = hasAudio;
        loop->cycleState = jamState;
        loop->LockedState = locked;
        // The menu is built but not opened, so the test can look through its entries without a
        // mouse or an event loop.
        const std::unique_ptr<QMenu> menu = fixture.view->buildLoopMenu(loop);
        QVERIFY(menu);
        // The text is passed on as the failure message, which tells which entry of the list was at
        // fault.
        for (const QString& text : offered)
            QVERIFY2(findEntry(menu.get(), text), qPrintable(text));
        for (const QString& text : missing)
            QVERIFY2(!findEntry(menu.get(), text), qPrintable(text));
    }

    // "Add Automation..." runs the curve editor modally on a new curve of the loop; the
    // engine plays the loops' automation again once it is gone.
    void addAutomationRunsTheCurveEditor()
    {
        CommandFixture fixture;
        Loop* loop = fixture.drums->track->addLoop(QStringLiteral("X"), QStringLiteral("x1"), 10.0, 11.0,
                                                   Loop::automationLoop, addedByTheView);
        QString shownName;
        bool enginePaused = false;
        QTimer timer;
        // Triggering the entry blocks in the editor's own event loop, so the checks during that
        // time have to come from a timer that fires inside it.
        QObject::connect(&timer, &QTimer::timeout, [&] {
            // Null until the editor is up, or while some other window is the modal one. The timer
            // then simply tries again 10 milliseconds later.
            auto* editor = qobject_cast<DialogAutomationCurve*>(QApplication::activeModalWidget());
            if (!editor)
                return;
            shownName = editor->findChild<QComboBox*>(QStringLiteral("comboBoxCurveList"))->currentText();
            enginePaused = fixture.model.context.automationCurveEditorOpen;
            // Closes the editor as Cancel would, which ends its event loop and lets the trigger
            // below return.
            editor->reject();
        });
        timer.start(10);
        QVERIFY(trigger(fixture.view->buildLoopMenu(loop), "Add Automation..."));
        QCOMPARE(shownName, QString("Curve 1"));
        // The flag was up while the editor was open and is down after it closed; both matter, as a
        // flag left up would keep the loops' automation silent.
        QVERIFY(enginePaused);
        QVERIFY(!fixture.model.context.automationCurveEditorOpen);
        // The global pointer to the open editor has to be cleared too, since the dialog it pointed
        // at is gone.
        QCOMPARE(openAutomationDialog.load(), nullptr);
    }

    void unlockReturnsTheLoopToIdle()
    {
        CommandFixture fixture;
        // Locked by the jam, in both the current and the next state. Unlocking has to reset both,
        // or the lock would come back at the loop's end.
        fixture.a->cycleState = fixture.a->nextCycleState = Loop::Lock;
        QVERIFY(trigger(fixture.view->buildLoopMenu(fixture.a), "Unlock loop"));
        QCOMPARE(fixture.a->cycleState, int32_t(Loop::Idle));
        QCOMPARE(fixture.a->nextCycleState, int32_t(Loop::Idle));
        // The menu is built anew because its entries depend on the loop's state: the locked loop
        // offered "Unlock loop" in place of the lock entries.
        QVERIFY(trigger(fixture.view->buildLoopMenu(fixture.a), "Lock audio loop"));
        QCOMPARE(fixture.a->LockedState, int32_t(Loop::audioLocked));
    }

    void muteEntriesExcludeEachOther()
    {
        CommandFixture fixture;
        QVERIFY(trigger(fixture.view->buildLoopMenu(fixture.a), "Mute loop while recording and playing"));
        QVERIFY(fixture.a->muteWhileRecording);
        // Choosing the second mute mode switches the first one off, so the two flags are not set
        // together.
        QVERIFY(trigger(fixture.view->buildLoopMenu(fixture.a), "Mute loop while recording"));
        QVERIFY(fixture.a->muteWhileRecordingButNotPlaying);
        QVERIFY(!fixture.a->muteWhileRecording);
    }

    // A play loop that plays a loop of another track: "Link to (from other track)"
    // checked, "Link to" not; relinking from the menu takes the new loop's name, one undo
    // step.
    void relinkFromTheMenu()
    {
        CommandFixture fixture;
        // C lies on Bass while the play loop is on Drums, so the link crosses tracks.
        Loop* other = ModelFixture::addRampLoop(fixture.bass->track, "C", 3.0, 4.0);
        Loop* play = fixture.drums->track->addLoop(QStringLiteral("C"), QStringLiteral("p1"), 10.0, 11.0,
                                                   Loop::playLoop, addedByTheView);
        play->setRecordLink(other);
        const std::unique_ptr<QMenu> menu = fixture.view->buildLoopMenu(play);
        // A submenu's title carries the check mark too, which shows the side the link is on before
        // the submenu is opened.
        QVERIFY(findEntry(menu.get(), "Link to (from other track)")->isChecked());
        QVERIFY(!findEntry(menu.get(), "Link to")->isChecked());
        QVERIFY(findEntry(menu.get(), "C")->isChecked());
        // Relinks through the same menu that was checked above; B is a record loop on the play
        // loop's own track.
        QVERIFY(trigger(menu, "B"));
        QCOMPARE(play->recordLink, fixture.b);
        QCOMPARE(play->loopName, QStringLiteral("B"));
        // The link and the name change together in one step, so an undo cannot leave the old name
        // with the new link.
        QCOMPARE(fixture.model.song.undoList.size(), 1);
    }

    // Shifting the pitch of one loop of a selection of three shifts all three; one undo
    // step reverts them together, sample for sample.
    void pitchShiftOfASelection()
    {
        CommandFixture fixture;
        Loop* c = ModelFixture::addRampLoop(fixture.bass->track, "C", 3.0, 4.0);
        fixture.view->selectOnlyLoop(fixture.a);
        fixture.view->addToSelection(fixture.b);
        fixture.view->addToSelection(c);
        // Keeps the first 50000 samples of B for an exact comparison after the undo. B lasts one
        // bar, two seconds at 120 BPM, so at 48000 samples a second it holds 96000.
        const std::vector<float> before(fixture.b->bufs.channels[0], fixture.b->bufs.channels[0] + 50000);
        QVERIFY(trigger(fixture.view->buildLoopMenu(fixture.a), "+2 Semi Tones"));
        // In the ramp sample 40000 has the value 40000. Any real shift of the pitch changes it, so
        // one sample is enough to see that the loop was worked on.
        for (const Loop* loop : {fixture.a, fixture.b, c})
            QVERIFY(loop->bufs.channels[0][40000] != 40000.0f);
        // A single undo for three loops on two tracks: had each loop its own step, two of them
        // would still be shifted below.
        fixture.view->undo();
        for (const Loop* loop : {fixture.a, fixture.b, c})
            QCOMPARE(loop->bufs.channels[0][40000], 40000.0f);
        QVERIFY(std::equal(before.begin(), before.end(), fixture.b->bufs.channels[0]));
    }

    void setDelayDoesNothingWhilePlaying()
    {
        CommandFixture fixture;
        Loop* play = fixture.drums->track->addLoop(QStringLiteral("A"), QStringLiteral("p1"), 9.0, 11.0, Loop::playLoop,
                                                   addedByTheView);
        play->setRecordLink(fixture.a);
        fixture.playheadAt(9.5);
        // While the song runs the entry is still in the menu, but choosing it changes nothing.
        fixture.model.song.running = true;
        QVERIFY(trigger(fixture.view->buildLoopMenu(play), "Set Delay: start of loop at Playhead"));
        QCOMPARE(play->offsetBar, 0.0);
        fixture.model.song.running = false;
        QVERIFY(trigger(fixture.view->buildLoopMenu(play), "Set Delay: start of loop at Playhead"));
        // The same entry with the song stopped: the play head at 9.5 is half a bar behind the
        // loop's start at 9.
        QCOMPARE(play->offsetBar, 0.5);
    }

    // A file name ending in ".MP3" is written as MP3, any other as WAV.
    void saveAudioAsMp3OrWav_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("mp3");
        QTest::newRow("upper-case mp3") << "take.MP3" << true;
        QTest::newRow("wav") << "take.wav" << false;
    }
    void saveAudioAsMp3OrWav()
    {
        QFETCH(QString, name);
        QFETCH(bool, mp3);
        // The folder and the saved file are removed when this object goes out of scope at the end
        // of the row.
        QTemporaryDir folder;
        CommandFixture fixture;
        savePathAnswer = folder.filePath(name);
        QVERIFY(trigger(fixture.view->buildLoopMenu(fixture.b), "Save audio to file..."));
        QFile file(savePathAnswer);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray head = file.read(4);
        // A WAV file starts with "RIFF". The MP3 row only demands that these four bytes are
        // absent, which is enough to show that the other writer was used.
        QCOMPARE(head.startsWith("RIFF"), !mp3);
        QCOMPARE(askedFilters, QStringLiteral("Audio Files (*.wav *.mp3);;Wav Files (*.wav);;Mp3 Files (*.mp3)"));
    }

    // The edited MIDI file is read into a list of its own: a damaged file leaves the loop's
    // MIDI as it was; a good one replaces it, with an undo step.
    void editMidiExternally_data()
    {
        QTest::addColumn<QByteArray>("edited");
        QTest::addColumn<int>("undoSteps");
        // The length is given because the data contains zero bytes, at which a plain C string
        // would end. The header announces 6 bytes and only one follows, so the file breaks off
        // inside it.
        QTest::newRow("damaged file") << QByteArray("MThd\0\0\0\6\0", 9) << 0;
        // Empty content leaves the exported file alone. Reading it back still counts as an edit
        // and gives one undo step.
        QTest::newRow("unchanged file") << QByteArray() << 1;
    }
    void editMidiExternally()
    {
        QFETCH(QByteArray, edited);
        CommandFixture fixture;
        fixture.a->midiEvents.push_back(ModelFixture::noteEvent(144, 60, 3.5f));
        // 128 is the note-off that ends the note begun at bar 3.5, so the pair survives the way
        // through a MIDI file and back.
        fixture.a->midiEvents.push_back(ModelFixture::noteEvent(128, 60, 4.0f));
        editedFileContent = edited;
        QVERIFY(trigger(fixture.view->buildLoopMenu(fixture.a), "Edit MIDI data..."));
        // Both rows expect the same events, for different reasons: the damaged file must not
        // replace them, and the unchanged one must bring them back as they were. The undo count
        // tells the two apart.
        QCOMPARE(fixture.a->midiEvents.size(), size_t(2));
        QCOMPARE(fixture.a->midiEvents.front()->note, 60);
        QCOMPARE(fixture.a->midiEvents.front()->bar, 3.5f);
        QTEST(fixture.model.song.undoList.size(), "undoSteps");
    }

    void saveMidiAsStandardMidiFile()
    {
        QTemporaryDir folder;
        CommandFixture fixture;
        fixture.a->midiEvents.push_back(ModelFixture::noteEvent(144, 60, 3.5f));
        fixture.a->midiEvents.push_back(ModelFixture::noteEvent(128, 60, 4.0f));
        savePathAnswer = folder.filePath("take.mid");
        QVERIFY(trigger(fixture.view->buildLoopMenu(fixture.a), "Save MIDI to file..."));
        QCOMPARE(askedFilters, QStringLiteral("MIDI Files (*.mid)"));
        QFile file(savePathAnswer);
        QVERIFY(file.open(QIODevice::ReadOnly));
        // "MThd" opens the header of a Standard MIDI File.
        QCOMPARE(file.read(4), QByteArray("MThd"));
        // The loop's own events stay where they were.
        QCOMPARE(fixture.a->midiEvents.size(), size_t(2));
        QCOMPARE(fixture.a->midiEvents.front()->bar, 3.5f);
    }

    // The externally edited WAV replaces the loop's audio only when it reads whole.
    void editAudioExternally_data()
    {
        QTest::addColumn<bool>("damaged");
        QTest::newRow("edited file") << false;
        QTest::newRow("damaged file") << true;
    }
    void editAudioExternally()
    {
        QFETCH(bool, damaged);
        QTemporaryDir folder;
        CommandFixture fixture;
        if (damaged) {
            // The length 16 keeps the zero bytes of the size field. The data ends right after the
            // name of the format block, so the file is recognised as WAV but holds no audio.
            editedFileContent = QByteArray("RIFF\0\0\0\0WAVEfmt ", 16);
        } else {
            // The "editor" halves every sample.
            AudioBuffer halved;
            // As long as B's own buffer, so the loop below can copy index by index.
            QVERIFY(allocateStereoBuffer(halved, fixture.b->bufs.numSamples));
            for (int32_t i = 0; i < halved.numSamples; ++i) {
                halved.channels[0][i] = fixture.b->bufs.channels[0][i] / 2.0f;
                halved.channels[1][i] = fixture.b->bufs.channels[1][i] / 2.0f;
            }
            const QString path = folder.filePath("edited.wav");
            // Written as a real 32-bit float file and read back as bytes, so that the editor
            // leaves the kind of file an audio program would.
            QVERIFY(WaveIO(halved).saveWave32BitFloat(path.toStdString(), 48000, 32));
            // Given back by hand as soon as the file is written; only the bytes read below are
            // still needed.
            freeStereoBuffer(halved);
            QFile file(path);
            QVERIFY(file.open(QIODevice::ReadOnly));
            editedFileContent = file.readAll();
        }
        QVERIFY(trigger(fixture.view->buildLoopMenu(fixture.b), "Edit audio data..."));
        // The ramp holds 1000 at index 1000, so halved audio gives 500. With the damaged file the
        // old 1000 must remain, with the opposite sign on the second channel.
        QCOMPARE(fixture.b->bufs.channels[0][1000], damaged ? 1000.0f : 500.0f);
        QCOMPARE(fixture.b->bufs.channels[1][1000], damaged ? -1000.0f : -500.0f);
    }

    // The marker area's menu: with Shift a marker is added at once, with its undo step;
    // the paste entries only while the clipboard holds something.
    void markerAreaMenu()
    {
        CommandFixture fixture;
        // The view keeps the modifier keys in a field of its own, so Shift can be set without any
        // key event.
        fixture.view->inputModifiers = Qt::ShiftModifier;
        // The two bars serve different entries: pasted loops go to the first, 6, and new markers
        // to the second, 4.5. The checks below tell them apart.
        std::unique_ptr<QMenu> menu = fixture.view->buildMarkerAreaMenu(6.0, 4.5);
        QVERIFY(!findEntry(menu.get(), "Paste Loops and Markers Here"));
        QVERIFY(trigger(menu, "Add Jam Marker"));
        const EventMarker* jam = fixture.firstMarkerOfType(EventMarker::jamMarker);
        QVERIFY(jam);
        QCOMPARE(jam->markerBar, 4.5);
        QCOMPARE(fixture.model.song.undoList.size(), 1);
        QVERIFY(trigger(fixture.view->buildMarkerAreaMenu(6.0, 4.5), "Always Expand Marker Region"));
        fixture.view->selectOnlyLoop(fixture.a);
        fixture.view->copyLoopsAndMarkers();
        // Built again after the copy, because the paste entries are decided when the menu is
        // built.
        menu = fixture.view->buildMarkerAreaMenu(6.0, 4.5);
        QVERIFY(trigger(menu, "Paste Loops and Markers Here"));
        QCOMPARE(fixture.drums->track->loops.size(), size_t(3));
        QCOMPARE(fixture.drums->track->loops.back()->loopStart, 6.0);
    }

    void markerMenuEntries_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<bool>("properties");
        QTest::addColumn<bool>("gotoRange");
        QTest::newRow("stop") << int(EventMarker::stopMarker) << true << false;
        QTest::newRow("goto") << int(EventMarker::gotoMarker) << true << true;
        // A function marker offers neither its properties nor the range of a jump, while the
        // entries to activate and to delete it are there for all three kinds.
        QTest::newRow("function") << int(EventMarker::functionMarker) << false << false;
    }
    void markerMenuEntries()
    {
        QFETCH(int, type);
        CommandFixture fixture;
        EventMarker* marker = fixture.model.song.addMarker(QStringLiteral("M"), type, 5.0, true);
        const std::unique_ptr<QMenu> menu = fixture.view->buildMarkerMenu(marker);
        QTEST(findEntry(menu.get(), "Properties...") != nullptr, "properties");
        QTEST(findEntry(menu.get(), "Select loops under GoTo range") != nullptr, "gotoRange");
        // New markers are active, so choosing the entry once switches this one off.
        QVERIFY(trigger(menu, "Active"));
        QVERIFY(!marker->active);
        QVERIFY(trigger(fixture.view->buildMarkerMenu(marker), "Delete Marker"));
        QVERIFY(fixture.model.song.markers.empty());
    }

    void trackMenuLocksItsRecordLoops()
    {
        CommandFixture fixture;
        // B already has its MIDI locked. Locking the audio must add to that and not replace it,
        // which makes B fully locked while A is locked for audio alone.
        fixture.b->LockedState = Loop::midiLocked;
        QVERIFY(trigger(fixture.view->buildTrackMenu(fixture.drums), "Lock all audio loops"));
        QCOMPARE(fixture.a->LockedState, int32_t(Loop::audioLocked));
        QCOMPARE(fixture.b->LockedState, int32_t(Loop::fullyLocked));
        QVERIFY(trigger(fixture.view->buildTrackMenu(fixture.drums), "Unlock all loops"));
        // Unlocking the track clears both bits, including the MIDI lock that was there before the
        // audio was locked.
        QCOMPARE(fixture.b->LockedState, 0);
        QVERIFY(trigger(fixture.view->buildTrackMenu(fixture.drums), "Select all loops in this track"));
        QCOMPARE(fixture.view->selectedLoops.size(), size_t(2));
    }

    void emptyTrackMenuSelects()
    {
        CommandFixture fixture;
        // Bar 6 lies between the loops, so the right side holds B alone.
        QVERIFY(trigger(fixture.view->buildEmptyTrackMenu(6.0), "Select all loops (at right)"));
        QCOMPARE(fixture.view->selectedLoops, std::vector<Loop*>{fixture.b});
        QVERIFY(trigger(fixture.view->buildEmptyTrackMenu(6.0), "Select all loops and markers (at left)"));
        // The second choice replaces the first, so B is no longer selected.
        QCOMPARE(fixture.view->selectedLoops, std::vector<Loop*>{fixture.a});
    }
};

// The moc file included below holds the meta object code of the class. It has to be included here
// because a class with Q_OBJECT defined in a .cpp file can be seen by no other source.
CADENZIO_TEST_MAIN(TestLooperViewCommands)
#include "tst_looperviewcommands.moc"
