/*
 * Runs MIDI learn from the context menu through to the command it triggers, with a JACK client
 * standing in for the keyboard. Each test starts from a fresh window whose MIDI inputs were opened
 * after the peer's port existed. Menus and dialogs are answered by handlers registered with
 * whenShown before the right-click that opens them. Notes arrive asynchronously, so their effects
 * are polled up to a time limit.
 */
#include "app/midiassignment.h"
#include "commands/controllerevent.h"
#include "engine/asiodevicemanager.h"
#include "engine/enginetestwindow.h"
#include "mainwindow/windowtarno2.h"
#include "midi/dialogmidilearn.h"
#include "midi/mididevicelists.h"
#include "midi/mididevicelookups.h"
#include "midi/mididevices.h"
#include "model/enginelocks.h"
#include "model/song.h"

#include "jackmidipeer.h"
#include "midiportdevices.h"
#include "testmain.h"
#include "whenshown.h"

#include <QContextMenuEvent>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QPushButton>
#include <QTimer>

#include <functional>
#include <memory>

namespace {

// Client name of the peer; joined with the port name it gives the full name the lookups use,
// "MidiLearnFixture:pads".
constexpr char fixtureName[] = "MidiLearnFixture";
constexpr int liveTimeout = 30000;

// Takes ints so that status bytes above 127, such as 0x99, can be listed without a narrowing
// error; the cast to char keeps their bits.
QByteArray bytes(std::initializer_list<int> values)
{
    QByteArray result;
    for (int value : values)
        result.append(char(value));
    return result;
}

// Null while no popup is open or the open one is not a menu.
QMenu* activeMenu()
{
    return qobject_cast<QMenu*>(QApplication::activePopupWidget());
}

// Qt lists hidden top-level widgets as well, so this finds a learn dialog that exists, whether
// shown or not.
QWidget* learnDialog()
{
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (qobject_cast<DialogMidiLearn*>(widget))
            return widget;
    }
    return nullptr;
}

// Separators are listed too, normally as empty texts, so positions match those of the menu's
// actions.
QStringList entries(const QMenu& menu)
{
    QStringList texts;
    for (const QAction* action : menu.actions())
        texts << action->text();
    return texts;
}

} // namespace

// Learning from a control's context menu on the JACK dummy server: the menu's entries,
// and a note of a peer learned from the Record button's menu that then runs Record.
class TestJackMidiLearn : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<EngineTestWindow> fixture;
    // Borrowed from fixture, so it is valid only from init until cleanup resets the fixture.
    WindowTarno2* window = nullptr;
    std::unique_ptr<JackMidiPeer> peer;

    // Right-clicks the control and returns the entries of its menu, choosing the one
    // named (none: Escape) and then running then, if given, while what it opened runs.
    QStringList rightClick(const char* control, const QString& choose, std::function<void()> then = {})
    {
        auto* button = window->findChild<QWidget*>(QLatin1String(control));
        if (!button)
            return {QStringLiteral("no control")};
        QStringList shown;
        // Registered before the event is sent, because the handler fills the local list by
        // reference and has to finish before sendEvent returns.
        whenShown(this, activeMenu, [&shown, choose, then](QWidget* widget) {
            auto* menu = static_cast<QMenu*>(widget);
            shown = entries(*menu);
            for (QAction* action : menu->actions()) {
                if (action->text() == choose) {
                    if (then)
                        then();
                    menu->setActiveAction(action);
                    QTest::keyClick(menu, Qt::Key_Return);
                    return;
                }
            }
            // Reached when no entry has the wanted text; without it the menu would stay open and
            // be found by the next right-click.
            QTest::keyClick(menu, Qt::Key_Escape);
        });
        QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(2, 2));
        QApplication::sendEvent(button, &event);
        return shown;
    }

    // Both flags are read in one hold of engineMutex, and the lock is released between polls so
    // that other threads can take it.
    bool recording()
    {
        const QMutexLocker locker(&engineMutex);
        return window->songInfo.running && window->songInfo.recording;
    }

private Q_SLOTS:
    void init()
    {
        peer = std::make_unique<JackMidiPeer>(fixtureName);
        QVERIFY2(peer->isOpen(), "the JACK server of the test run must be up");
        QCOMPARE(peer->addOutput("pads"), 0);
        // The devices are opened just once below, so the program's MIDI client has to see the
        // peer's port by then.
        QVERIFY2(untilJackServerAnswers([&] { return midiInputId(peer->outputName(0)) >= 0; }),
                 "the program's MIDI client must reach the JACK server of the test run");
        fixture = std::make_unique<EngineTestWindow>();
        window = fixture->window.get();
        QVERIFY2(untilJackServerAnswers([&] { return window->asioDeviceManager.selectDriver("JACK"); }),
                 "the JACK server of the test run must be up");
        window->updateAllChainsAudioSetup(false);
        openMidiDevicesAtStart({}, {});
        QVERIFY(findMidiInHandleByName(std::string(fixtureName) + ":pads") >= 0x10000);
        // A note sent before the port is connected would reach nobody, so the tests start only
        // once the connection stands.
        QTRY_COMPARE_WITH_TIMEOUT(peer->connections(std::string(fixtureName) + ":pads"), 1, liveTimeout);
    }

    void cleanup()
    {
        // init can stop at a failed check before the fixture exists, and window keeps its old
        // address after a reset, so fixture is the pointer to test.
        if (fixture)
            window->songInfo.setModified(false);
        fixture.reset();
        peer.reset();
        // These lists outlive the fixture; entries left in them would carry over into the next
        // test.
        const QMutexLocker locker(&engineMutex);
        midiInputDevices.clear();
        midiOutputDevices.clear();
        midiInMappings.clear();
        midiOutMappings.clear();
    }

    // Transport controls offer no key; a command with a key does.
    void theMenuOffersTheEntriesOfTheControl_data()
    {
        QTest::addColumn<QString>("control");
        QTest::addColumn<QStringList>("learnEntries");
        QTest::newRow("stop") << "stopButton" << QStringList{"MIDI learn..."};
        QTest::newRow("record") << "recordButton" << QStringList{"MIDI learn..."};
        QTest::newRow("MIDI panic") << "midiPanicButton" << QStringList{"MIDI learn...", "Keyboard shortcut..."};
    }
    void theMenuOffersTheEntriesOfTheControl()
    {
        QFETCH(QString, control);
        QFETCH(QStringList, learnEntries);
        const QStringList shown = rightClick(control.toLatin1().constData(), QString());
        // Compares only the tail: with one expected text, mid starts at the last entry, so a
        // "Keyboard shortcut..." after "MIDI learn..." fails the row, while entries further up are
        // ignored.
        QCOMPARE(shown.mid(shown.size() - learnEntries.size()), learnEntries);
        QVERIFY(!shown.contains(QStringLiteral("Unlearn/Edit...")));
    }

    // A note learned from the Record button's menu becomes a general association of
    // event id 4, saved in MyConf.xml; the menu then offers to unlearn it, and the note
    // starts recording.
    void aNoteLearnedFromTheRecordButtonRecords()
    {
        whenShown(this, learnDialog, [this](QWidget* dialog) {
            peer->play(0, bytes({0x99, 36, 127}));
            auto* accept = dialog->findChild<QPushButton*>(QStringLiteral("acceptButton"));
            // The note arrives some time after play returns, so the capture is polled every 20 ms
            // and the dialog accepted only once it holds an event. As a child of the dialog, the
            // timer ends with it.
            auto* timer = new QTimer(dialog);
            connect(timer, &QTimer::timeout, dialog, [this, accept] {
                if (window->midiLearnCapture.learned)
                    accept->click();
            });
            timer->start(20);
        });
        rightClick("recordButton", QStringLiteral("MIDI learn..."));
        QCOMPARE(window->midiAssignments.size(), size_t(1));
        const MidiAssignment& learned = window->midiAssignments.front();
        QCOMPARE(learned.eventId, int(recordPauseCode));
        QCOMPARE(learned.scope, int(MidiAssignment::generalScope));
        // The played byte 0x99 is stored split: 0x90 for the kind of message and 9 for the
        // channel.
        QCOMPARE(learned.status, 0x90);
        QCOMPARE(learned.channel, 9);
        QCOMPARE(learned.data1, 36);
        QCOMPARE(learned.midiLearnId, 0xFFFFFFFFu);
        QCOMPARE(window->midiLearnCapture.scope, int(MidiAssignment::generalScope));
        // Read without waiting, so the association must already be on disk when the right-click
        // returns.
        QFile conf(QDir(window->confFolder).filePath(QStringLiteral("MyConf.xml")));
        QVERIFY(conf.open(QIODevice::ReadOnly));
        QVERIFY(conf.readAll().contains("MidiLearnIndex=\"4\""));

        QVERIFY(rightClick("recordButton", QString()).contains(QStringLiteral("Unlearn/Edit...")));
        // The note that was learned must not have run the command itself, or the check after the
        // second note would pass without it.
        QVERIFY(!recording());
        peer->play(0, bytes({0x99, 36, 127}));
        QTRY_VERIFY_WITH_TIMEOUT(recording(), liveTimeout);
    }

    // Closing the learn dialog without an event adds and saves nothing.
    void aLearnWithoutAnEventAddsNothing()
    {
        // Accepts at once with no note played, so the capture has nothing to store.
        whenShown(this, learnDialog,
                  [](QWidget* dialog) { dialog->findChild<QPushButton*>(QStringLiteral("acceptButton"))->click(); });
        rightClick("recordButton", QStringLiteral("MIDI learn..."));
        QVERIFY(window->midiAssignments.empty());
    }
};

// The Q_OBJECT class is defined in a .cpp file, so the moc output has to be included here, after
// the class.
CADENZIO_TEST_MAIN(TestJackMidiLearn)
#include "tst_jack_midilearn.moc"
