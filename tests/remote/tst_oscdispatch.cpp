// Incoming OSC over real UDP from liblo's oscsend, answers read by oscdump: the address
// forms and rules (buttons clicked and set, sliders in their three modes, chains by
// position and name, panels, script commands answered at the configured remote, messages
// served while a dialog one of them opened is up), what is not served (bundles, inactive
// connections, other senders, privileged commands), the safety of slider values, the
// monitor's lines and the addresses tool tips list.
#include "app/messageboxbudget.h"
#include "app/messagelog.h"
#include "app/myvolumeslider.h"
#include "engine/fxchain.h"
#include "mainwindow/windowtarno2.h"
#include "onboarding/dialogwelcome.h"
#include "platform/osc/qoscbundle.h"
#include "remote/myoscconnection.h"
#include "remote/oscaddresses.h"
#include "remote/oscmonitor.h"
#include "script/myscriptbutton.h"
#include "widgets/chainwidget.h"

#include "commands/commandfixture.h"
#include "oscpeers.h"
#include "testmain.h"
#include "windowloglines.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHelpEvent>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QSlider>
#include <QTimer>
#include <QToolTip>
#include <QUdpSocket>

#include <cmath>

// Runs a whole application window and talks to it through its UDP socket, then checks widgets,
// song data, log lines or what oscdump printed. Before each test function, and before each row of
// a table, init() builds a new window with two chains, one connection, a test button and a test
// slider; cleanup() takes them apart again. Most tests go through send(), which runs the event
// loop until the connection signals the message, so direct effects are compared at once and later
// ones are polled. Tests that open modal dialogs do their checks from a timer, because send() does
// not return until the dialog closes.
Q_DECLARE_METATYPE(QOscValue)

class TestOscDispatch : public QObject {
    Q_OBJECT

private:
    // Owns the window. The raw pointers window, pad, rec and knob borrow from it and are only good
    // until it is reset; init() sets them anew for each run.
    std::unique_ptr<CommandFixture> fixture;
    // Built on the window, so it has to go before the fixture does. take() hands out the lines
    // gathered so far and empties the store, which is why later checks see only newer lines.
    std::unique_ptr<WindowLogLines> log;
    WindowTarno2* window = nullptr;
    MyOscConnection* pad = nullptr;
    quint16 padPort = 0;  // where Pad listens
    quint16 dumpPort = 0; // Pad's remote: oscdump
    std::unique_ptr<OscDumpPeer> dump;
    QPushButton* rec = nullptr; // a checkable test button with address "rec"
    QSlider* knob = nullptr;    // a plain test slider 0 .. 127 with address "x"

    MyVolumeSlider* mainVolume() const { return window->findChild<MyVolumeSlider*>("mainVolumeSlider"); }
    // Positions count from 1, as in the addresses: muteOf(2) looks in songChains[1], the chain
    // reached by /chain/2. The search starts at the chain's own widget because each strip has a
    // button named muteButton. The position is not checked against the number of chains.
    QPushButton* muteOf(int position) const
    {
        return window->songChains[size_t(position - 1)]->chainWidget->findChild<QPushButton*>("muteButton");
    }

    // Sends to Pad, then waits until Pad's socket took the datagram in: the message has
    // been served (or refused) when this returns.
    bool send(const QString& address, const QString& types = QString(), const QStringList& values = {})
    {
        // The spy is connected before anything is sent, so the signal cannot be missed, and its
        // wait() runs the event loop that reads the socket. The signal also comes for refused
        // commands, unknown addresses and an inactive connection, so true means received, not
        // obeyed. A datagram dropped because of its sender gives no signal and would end in false
        // after the timeout.
        QSignalSpy received(pad, &QOscInterface::messageReceived);
        return oscSend(padPort, address, types, values) && received.wait(slowMachineTimeoutMs);
    }

private Q_SLOTS:
    void initTestCase() { REQUIRE_OSC_TOOLS(); }

    void init()
    {
        fixture = std::make_unique<CommandFixture>();
        window = fixture->window.get();
        QVERIFY(window);
        QVERIFY(window->addChain("Drums"));
        // The blank in the name matters: addresses write it as an underscore, so this chain is
        // /chain/Bass_Line as well as /chain/2.
        QVERIFY(window->addChain("Bass Line"));
        dumpPort = freeUdpPort();
        dump = std::make_unique<OscDumpPeer>(dumpPort);
        // UDP loses what is sent to a port nobody listens on, so oscdump has to be up before a
        // test asks for an answer.
        QVERIFY(dump->waitUntilListening());
        padPort = freeUdpPort();
        bool nameExists = false;
        bool portInUse = false;
        pad = window->addOscConnection("Pad", "127.0.0.1", padPort, dumpPort, nameExists, portInUse);
        QVERIFY(pad && pad->active);
        rec = new QPushButton(window->centralWidget());
        rec->setCheckable(true);
        // The dynamic property oscAddress is what makes the button reachable, as /buttonClick/rec
        // and /buttonState/rec. Sitting directly in the central widget, it needs no panel or chain
        // in front of its address.
        rec->setProperty("oscAddress", "rec");
        knob = new QSlider(window->centralWidget());
        knob->setRange(0, 127);
        knob->setProperty("oscAddress", "x");
        log = std::make_unique<WindowLogLines>(window);
    }

    void cleanup()
    {
        // Users of the window go first: the log watches it and the fixture deletes it. The
        // borrowed pointers are cleared before the reset, so that none of them is left pointing at
        // a deleted window or connection.
        log.reset();
        dump.reset();
        pad = nullptr;
        window = nullptr;
        fixture.reset();
    }

    // --- Buttons ---

    void buttonClickPlays()
    {
        QVERIFY(!window->songInfo.running);
        QVERIFY(send("/buttonClick/play"));
        // Polled, since playback need not be running yet when send() returns.
        QTRY_VERIFY_WITH_TIMEOUT(window->songInfo.running, slowMachineTimeoutMs);
    }

    // Each row gives the state before, the argument and the clicks needed to reach the wanted
    // state. For example, 0 on a checked button takes one click, while 1 takes none because the
    // button is there already. NaN is not zero and so asks for the set state; a message without
    // argument asks for nothing.
    void buttonStateClicksOnlyWhenNeeded_data()
    {
        QTest::addColumn<bool>("checked");
        QTest::addColumn<QString>("types");
        QTest::addColumn<QStringList>("values");
        QTest::addColumn<int>("clicks");
        QTest::newRow("1 on a checked button") << true << "i" << QStringList{"1"} << 0;
        QTest::newRow("0 on a checked button") << true << "i" << QStringList{"0"} << 1;
        QTest::newRow("true on an unchecked button") << false << "T" << QStringList{} << 1;
        QTest::newRow("string 0 on an unchecked button") << false << "s" << QStringList{"0"} << 0;
        QTest::newRow("nan counts as set") << false << "f" << QStringList{"nan"} << 1;
        QTest::newRow("no argument") << false << "" << QStringList{} << 0;
    }

    void buttonStateClicksOnlyWhenNeeded()
    {
        QFETCH(bool, checked);
        QFETCH(QString, types);
        QFETCH(QStringList, values);
        QFETCH(int, clicks);
        rec->setChecked(checked);
        QSignalSpy clicked(rec, &QPushButton::clicked);
        QVERIFY(send("/buttonState/rec", types, values));
        QCOMPARE(clicked.size(), qsizetype(clicks));
        // One click turns a checkable button over and no click leaves it, so the state at the end
        // follows from the number of clicks: checked with 1 click ends unchecked.
        QCOMPARE(rec->isChecked(), clicks ? !checked : checked);
    }

    // Without a toggle there is no state to compare with, so the message is a plain click whatever
    // its value. The 0 sent here would match isChecked() being false, and the button is clicked
    // all the same.
    void buttonStateClicksAButtonThatIsNoToggle()
    {
        rec->setCheckable(false);
        QSignalSpy clicked(rec, &QPushButton::clicked);
        QVERIFY(send("/buttonState/rec", "i", {"0"}));
        QCOMPARE(clicked.size(), qsizetype(1));
    }

    // The second chain, by position and by name, is one strip's button.
    void chainsByPositionAndName()
    {
        FxChain* bass = window->songChains[1];
        QVERIFY(bass->isActive());
        // Each message turns mute over, so the expected state alternates: active, off by position,
        // on by name, off by the /track form. The last message names a chain that does not exist
        // and must leave the state as it was.
        QVERIFY(send("/chain/2/buttonClick/mute"));
        QVERIFY(!bass->isActive());
        QVERIFY(window->songChains[0]->isActive());
        QVERIFY(send("/chain/Bass_Line/buttonClick/mute"));
        QVERIFY(bass->isActive());
        QVERIFY(send("/track/Bass_Line/buttonClick/mute"));
        QVERIFY(!bass->isActive());
        QVERIFY(send("/chain/3/buttonClick/mute")); // no third chain
        QVERIFY(!bass->isActive());
    }

    // Panels are reached by their own address: the script-button panel, the tool frame.
    void panels()
    {
        auto* b1 = new QPushButton(window->findChild<QWidget*>("scriptWidget"));
        b1->setProperty("oscAddress", "b1");
        QSignalSpy clicked(b1, &QPushButton::clicked);
        QVERIFY(send("/scriptWidget/buttonClick/b1"));
        QCOMPARE(clicked.size(), qsizetype(1));
        // The address without the word buttonClick still names the button but is no click, so the
        // count stays at 1.
        QVERIFY(send("/scriptWidget/b1"));
        QCOMPARE(clicked.size(), qsizetype(1));
        auto* undo = window->findChild<QPushButton*>("undoButton");
        QSignalSpy undone(undo, &QPushButton::clicked);
        QVERIFY(send("/toolFrame/buttonClick/undo"));
        QCOMPARE(undone.size(), qsizetype(1));
    }

    // A script button's own address reaches the panel copy of its pair, whose click runs
    // its command; an address taken away with an edit no longer reaches it.
    void scriptButtonsByTheirOwnAddress()
    {
        ScriptButtonRecord settings;
        settings.buttonLabel = "Slow";
        settings.filename = "setTempo";
        settings.arguments = "91";
        settings.oscAddress = "slow";
        // The last argument tells a command from a script file: true here, as setTempo is a
        // command, and false for the .cdzs file in scriptButtonsAreJudgedByWhatTheyRun().
        QVERIFY(window->addUIScriptButton(settings, false, true));
        // The list holds the copy on the panel, as the check against scriptWidget below confirms;
        // the other copy of the pair is reached through twinButton.
        MyScriptButton* panel = window->scriptButtons.front();
        QSignalSpy clicked(panel, &QPushButton::clicked);
        QVERIFY(send("/scriptWidget/buttonClick/slow"));
        QCOMPARE(clicked.size(), qsizetype(1));
        QTRY_COMPARE_WITH_TIMEOUT(window->songInfo.tempo, 91.0, slowMachineTimeoutMs);
        QVERIFY(window->findChild<QWidget*>("scriptWidget")->isAncestorOf(panel));
        // The same steps as an edit: change the one copy, carry its settings to the twin, then
        // apply them to the widgets. Until the last step the property oscAddress, by which
        // messages find the button, can still hold the old address.
        panel->oscAddress.clear();
        panel->twinButton->copySettingsFrom(*panel);
        MyScriptButton::applyAppearance(panel, true);
        // The property has to be gone, not just empty: a QVariant holding an empty string would
        // still be valid.
        QVERIFY(!panel->property("oscAddress").isValid());
        QVERIFY(!panel->twinButton->property("oscAddress").isValid());
        QVERIFY(send("/scriptWidget/buttonClick/slow"));
        // The message is still received, so send() succeeds, but it finds no button and the count
        // stays at 1.
        QCOMPARE(clicked.size(), qsizetype(1));
    }

    // An empty refusal marks a command that runs without the permission. The other rows must first
    // leave a log line holding that text and do nothing, then work once the permission is given.
    // The last two rows expect the same refusal, although one writes the number out and the other
    // hides it in a variable.
    void scriptButtonsAreJudgedByWhatTheyRun_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("arguments");
        QTest::addColumn<QString>("refusal"); // what a connection without the permission meets
        QTest::addColumn<QString>("done");    // what the run leaves: "tempo N" or "touched"
        const QString toDefault = "The command shortcutByID is refused: it reaches \"Load default script\"";
        QTest::newRow("a script file") << "tempo.cdzs"
                                       << "" << "OSC: the script button Button is refused"
                                       << "tempo 93";
        QTest::newRow("an open command") << "setTempo"
                                         << "93" << ""
                                         << "tempo 93";
        QTest::newRow("a program") << "execShellCommand"
                                   << "\"touch %1\"" << "The command execShellCommand is refused"
                                   << "touched";
        QTest::newRow("a shortcut to the default script") << "shortcutByID"
                                                          << "50" << toDefault << "tempo 94";
        QTest::newRow("a shortcut through a variable") << "shortcutByID"
                                                       << "$cdzid" << toDefault << "tempo 94";
    }

    // A click on a script button runs what it runs with the connection's permission, judged
    // as it runs, its variables read: a script file, a privileged command or a command
    // reaching one needs the permission.
    void scriptButtonsAreJudgedByWhatTheyRun()
    {
        QFETCH(QString, file);
        QFETCH(QString, arguments);
        QFETCH(QString, refusal);
        QFETCH(QString, done);
        QVERIFY(QDir().mkpath(fixture->folder.filePath("Scripts")));
        // The two scripts set different tempos, 93 and 94, so the tempo afterwards tells which of
        // them ran. Each QFile closes at the end of its turn of the loop, which puts the text on
        // disk before a click can load it.
        for (const auto& [name, text] : {std::pair{"Scripts/tempo.cdzs", "setTempo 93\n"},
                                         std::pair{"Scripts/defaultScript.txt", "setTempo 94\n"}}) {
            QFile script(fixture->folder.filePath(name));
            QVERIFY(script.open(QIODevice::WriteOnly));
            script.write(text);
        }
        const QString touched = fixture->folder.filePath("touched");
        // Sets cdzid to 50 before any click, so the row with $cdzid comes to the same shortcut as
        // the row with 50, but only when the command runs. A check of the argument's text alone
        // would not see it.
        MyScriptAction variable = CommandFixture::compile(QStringLiteral("globalVariable cdzid 50"));
        ScriptVariableList variables;
        QVERIFY(window->executeActionForScriptAndOSC(variables, {}, &variable, QString()));
        ScriptButtonRecord settings;
        settings.buttonLabel = "Button";
        settings.filename = file;
        // Only the touch row has a place for the path. QString::arg() on a text without a place
        // marker would print a warning, so the other rows keep their arguments as they are.
        settings.arguments = arguments.contains("%1") ? arguments.arg(touched) : arguments;
        settings.oscAddress = "b";
        QVERIFY(window->addUIScriptButton(settings, false, !file.endsWith(".cdzs")));
        // Reads the expected result from the row: "touched" looks for the file, and otherwise
        // mid(6) skips "tempo " and leaves the number, so "tempo 93" is compared with 93.
        const auto isDone = [&] {
            return done == "touched" ? QFile::exists(touched)
                                     : window->songInfo.tempo == done.mid(6).toDouble();
        };
        // Makes sure that the result is not there beforehand; otherwise a run that did nothing
        // would pass.
        QVERIFY(!isDone());
        QVERIFY(send("/scriptWidget/buttonClick/b"));
        if (refusal.isEmpty()) {
            QTRY_VERIFY_WITH_TIMEOUT(isDone(), slowMachineTimeoutMs);
        } else {
            QStringList refused;
            // Each poll takes the new lines out of the log, so matches are gathered in refused
            // across polls instead of being looked for again. The extra parentheses keep the comma
            // from splitting the macro's arguments.
            QTRY_VERIFY_WITH_TIMEOUT((refused += log->take().filter(refusal), !refused.isEmpty()),
                                     slowMachineTimeoutMs);
            QVERIFY(!isDone());
        }
        // The same button is clicked again and only the connection has changed, so the permission
        // is looked up at the click and not fixed when the button is made.
        pad->allowPrivilegedCommands = true;
        QVERIFY(send("/scriptWidget/buttonClick/b"));
        QTRY_VERIFY_WITH_TIMEOUT(isDone(), slowMachineTimeoutMs);
        QCOMPARE(log->take().filter(" is refused").size(), qsizetype(0));
    }

    // --- Sliders ---

    void volumeSliderModes_data()
    {
        // The dB rows expect 10^(dB/20): -6 gives 10^-0.3, about 0.501. A gain outside the range
        // is moved to its nearer end instead of being refused: 100 becomes maxGain() and -3
        // becomes 0.
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("types");
        QTest::addColumn<QStringList>("values");
        QTest::addColumn<double>("gain");
        QTest::newRow("a gain") << "/slider/mainVolume"
                                << "f" << QStringList{"0.5"} << 0.5;
        QTest::newRow("dB by its second argument") << "/slider/mainVolume"
                                                   << "fs" << QStringList{"-6", "db"} << std::pow(10.0, -0.3);
        QTest::newRow("dB by the address") << "/slider/db/mainVolume"
                                           << "f" << QStringList{"-6"} << std::pow(10.0, -0.3);
        QTest::newRow("a gain above the maximum is held")
            << "/slider/mainVolume"
            << "f" << QStringList{"100"} << double(MyVolumeSlider::maxGain());
        QTest::newRow("a negative gain is held") << "/slider/mainVolume"
                                                 << "i" << QStringList{"-3"} << 0.0;
    }

    void volumeSliderModes()
    {
        QFETCH(QString, address);
        QFETCH(QString, types);
        QFETCH(QStringList, values);
        QFETCH(double, gain);
        QVERIFY(send(address, types, values));
        // The slider keeps its gain as a float. The expected value is rounded the same way first,
        // because 10^-0.3 as a double differs from its float by more than QCOMPARE forgives.
        QCOMPARE(double(mainVolume()->gain()), double(float(gain)));
    }

    void volumeSliderByValue()
    {
        QVERIFY(send("/slider/value/mainVolume", "f", {"0.5"}));
        // In value mode the number is a fraction of the slider's travel and not a gain: 0.5 puts
        // the handle at half the maximum. What gain that gives is up to the slider, so the song's
        // volume is compared with the slider's own gain.
        QCOMPARE(mainVolume()->value(), mainVolume()->maximum() / 2);
        QCOMPARE(window->songInfo.mainVolume, double(mainVolume()->gain()));
    }

    // The chain fader drives the chain's volume.
    void chainVolume()
    {
        QVERIFY(send("/chain/Drums/slider/volume", "f", {"0.25"}));
        QCOMPARE(window->songChains[0]->Volume, 0.25f);
    }

    // On the range 0 to 127 a fraction is multiplied by 127 and cut, not rounded: 0.999 gives
    // 126.87 and so 126, 0.5 gives 63.5 and so 63. Numbers outside 0 to 1 end at 127 or 0. A
    // string is read as an integer, so "0.7" counts as 0.
    void plainSliderPositions_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("types");
        QTest::addColumn<QStringList>("values");
        QTest::addColumn<int>("position");
        QTest::newRow("truncated") << "/slider/value/x"
                                   << "f" << QStringList{"0.999"} << 126;
        QTest::newRow("a fraction without mode") << "/slider/x"
                                                 << "f" << QStringList{"0.5"} << 63;
        QTest::newRow("a string that is no integer") << "/slider/x"
                                                     << "s" << QStringList{"0.7"} << 0;
        QTest::newRow("beyond the range") << "/slider/value/x"
                                          << "f" << QStringList{"1e9"} << 127;
        QTest::newRow("below the range") << "/slider/value/x"
                                         << "f" << QStringList{"-5"} << 0;
    }

    void plainSliderPositions()
    {
        QFETCH(QString, address);
        QFETCH(QString, types);
        QFETCH(QStringList, values);
        QFETCH(int, position);
        // No row expects 40, so each message has to move the slider and a message without effect
        // cannot pass.
        knob->setValue(40);
        // QSlider emits sliderMoved by itself only while the handle is held down, so setValue()
        // alone would not do. The handling of the message has to emit it, exactly once, for
        // listeners that follow the user's hand.
        QSignalSpy moved(knob, &QSlider::sliderMoved);
        QVERIFY(send(address, types, values));
        QCOMPARE(knob->value(), position);
        QCOMPARE(moved.size(), qsizetype(1));
        QCOMPARE(moved.at(0).at(0).toInt(), position); // what the slider holds goes out
    }

    // Unlike numbers that are merely too large, NaN and infinity have no nearest position or gain,
    // so they are refused in each mode instead of being held at an end. A button treats NaN
    // differently and counts it as set.
    void valuesThatAreNoNumbersAreRefused_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("value");
        QTest::newRow("nan gain") << "/slider/mainVolume"
                                  << "nan";
        QTest::newRow("infinite gain") << "/slider/mainVolume"
                                       << "inf";
        QTest::newRow("nan position") << "/slider/value/x"
                                      << "nan";
        QTest::newRow("infinite dB") << "/slider/db/mainVolume"
                                     << "inf";
    }

    void valuesThatAreNoNumbersAreRefused()
    {
        QFETCH(QString, address);
        QFETCH(QString, value);
        knob->setValue(40);
        const float gain = mainVolume()->gain();
        QVERIFY(send(address, "f", {value}));
        // Both controls are checked whichever of them the row addresses: the refused value must
        // move neither, and exactly one line must say why.
        QCOMPARE(knob->value(), 40);
        QCOMPARE(mainVolume()->gain(), gain);
        QCOMPARE(log->take().filter("is refused: its value is no finite number").size(), qsizetype(1));
    }

    // --- Script commands ---

    // The answer goes to the connection's configured remote (oscdump), not to the port the
    // request came from.
    void scriptCommandsAnswerAtTheRemote()
    {
        QVERIFY(send("/script/setTempo", "f", {"100"}));
        QCOMPARE(window->songInfo.tempo, 100.0);
        // The string argument of a getter is the address its answer is sent to. The value comes
        // back as a string without decimals, so a tempo of 100.0 arrives as "100".
        QVERIFY(send("/script/getTempo", "s", {"/tempo"}));
        QVERIFY(dump->waitForMessage(QStringLiteral("/tempo s \"100\"")));
        // Whatever stands in front of /script/ is ignored, so a controller can put a path of its
        // own there.
        QVERIFY(send("/any/path/script/getTempo", "s", {"/again"}));
        QVERIFY(dump->waitForMessage(QStringLiteral("/again s \"100\"")));
    }

    // The welcome page, shown at every start, leaves the connections answering: a
    // controller that asks at start is answered at once.
    void scriptCommandsAnswerWhileTheWelcomePageIsShown()
    {
        window->showWelcomeAndTutorialDialog();
        // The pointer is tested before it is used, because the dialog may not exist yet on the
        // first polls.
        QTRY_VERIFY(window->welcomeDialog && window->welcomeDialog->isVisible());
        QVERIFY(send("/script/setTempo", "f", {"101"}));
        QVERIFY(send("/script/getTempo", "s", {"/tempo"}));
        QVERIFY(dump->waitForMessage(QStringLiteral("/tempo s \"101\"")));
    }

    // A message that opens a modal dialog (a chain's delete question) leaves the
    // connection listening: what comes while the question is up is served from its event
    // loop, in the order it came, and answered at the remote.
    void messagesAreServedWhileADialogIsOpen()
    {
        // The messages are built here and sent through a QUdpSocket, so the timer's callback can
        // send them without starting oscsend and waiting for it inside the dialog's event loop.
        QOscMessage tempo98(QStringLiteral("/script/setTempo"));
        tempo98.append(QOscValue::float32(98.0f));
        QOscMessage tempo99(QStringLiteral("/script/setTempo"));
        tempo99.append(QOscValue::float32(99.0f));
        QOscMessage getter(QStringLiteral("/script/getTempo"));
        getter.append(QOscValue::string(QStringLiteral("/tempo")));
        QUdpSocket peer;
        bool asked = false;
        bool servedWhileOpen = false;
        QElapsedTimer questionShown;
        QTimer watch;
        // Runs inside the question's own event loop, the only place to act while it is open: the
        // send() below is stuck until the question is answered. Ticks before the question appears
        // do nothing.
        connect(&watch, &QTimer::timeout, [&] {
            auto* question = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!question)
                return;
            if (!asked) {
                asked = true;
                questionShown.start();
                // Sent once, on the first tick that sees the question. Two tempos followed by a
                // getter make the order visible: only 98, then 99, then the query gives both a
                // tempo of 99 and the answer "99".
                for (const QOscMessage& message : {tempo98, tempo99, getter})
                    peer.writeDatagram(message.package(), QHostAddress::LocalHost, padPort);
                return;
            }
            servedWhileOpen =
                window->songInfo.tempo == 99.0 && dump->messages().contains(QStringLiteral("/tempo s \"99\""));
            // The time limit also answers the question. Without it a message that is never served
            // would leave the modal loop running and the test hanging instead of failing.
            if (servedWhileOpen || questionShown.hasExpired(slowMachineTimeoutMs))
                question->button(QMessageBox::No)->click();
        });
        // Has to be running before the send(), since nothing after that call is reached while the
        // question is open.
        watch.start(10);
        QVERIFY(send("/chain/Drums/buttonClick/delete"));
        QVERIFY(asked);
        QVERIFY(servedWhileOpen);
        QCOMPARE(window->songChains.size(), size_t(2)); // answered No
    }

    // A connection has one blocking message box open at a time: what it asks for while its
    // box is up is refused with a line, not nested in the box's loop; another connection
    // still gets a box of its own.
    void aConnectionHasOneBlockingBoxAtATime()
    {
        const quint16 otherPort = freeUdpPort();
        bool nameExists = false;
        bool portInUse = false;
        // Uses the same remote port as Pad, which does no harm: what matters here is a second
        // connection with its own listening port.
        QVERIFY(window->addOscConnection("Other", "127.0.0.1", otherPort, dumpPort, nameExists, portInUse));
        QOscMessage box(QStringLiteral("/script/printInBlockingMessageBox"));
        box.append(QOscValue::string(QStringLiteral("again")));
        QUdpSocket peer;
        int deepest = 0;
        bool sent = false;
        QStringList refused;
        QElapsedTimer shown;
        QTimer watch;
        // Each tick counts the open boxes and gathers refusals, even when no box is open, because
        // take() removes the lines it returns.
        connect(&watch, &QTimer::timeout, [&] {
            const QList<QDialog*> boxes = window->findChildren<QDialog*>();
            const auto open = std::count_if(boxes.begin(), boxes.end(), [](const QDialog* dialog) {
                return dialog->isVisible() && dialog->windowTitle() == QLatin1String("Message");
            });
            deepest = std::max(deepest, int(open));
            refused += log->take().filter("A blocking message box is refused: its OSC connection has one open already");
            if (open == 0)
                return;
            if (!sent) {
                sent = true;
                shown.start();
                // With Pad's first box up, the same request goes to both connections. Pad has to
                // refuse it, which gives one log line, and Other has to open a second box, so the
                // expected depth is 2; a nested box for Pad would make it 3.
                peer.writeDatagram(box.package(), QHostAddress::LocalHost, padPort);
                peer.writeDatagram(box.package(), QHostAddress::LocalHost, otherPort);
                return;
            }
            // The condition stays true once met, so each later tick closes the box on top: first
            // the inner one, whose loop sits inside the outer one, then the outer one, which lets
            // send() return. The time limit closes them as well if the expected state never comes.
            if ((deepest == 2 && !refused.isEmpty()) || shown.hasExpired(slowMachineTimeoutMs)) {
                if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget()))
                    dialog->accept();
            }
        });
        watch.start(10);
        QVERIFY(send("/script/printInBlockingMessageBox", "s", {"first"}));
        QCOMPARE(deepest, 2);
        QCOMPARE(refused.size(), qsizetype(1));
    }

    // Message windows that do not block are a few dozen at most: beyond, they are refused
    // with a line until one is closed.
    void messageWindowsAreBounded()
    {
        // Three messages more than there is room for. They are received like the others, so send()
        // succeeds for them too and only the log and the number of windows show the refusal.
        for (int i = 0; i < MessageBoxBudget::maxOpenWindows + 3; ++i)
            QVERIFY(send("/script/printInMessageBox", "s", {QString::number(i)}));
        const auto shown = [&] {
            const QList<QDialog*> boxes = window->findChildren<QDialog*>();
            return std::count_if(boxes.begin(), boxes.end(), [](const QDialog* dialog) {
                return dialog->isVisible() && dialog->windowTitle() == QLatin1String("Message");
            });
        };
        QCOMPARE(shown(), qsizetype(MessageBoxBudget::maxOpenWindows));
        QVERIFY(!log->take().filter("A message window is refused").isEmpty());
        // Closing one window gives back one place. The next message takes it, which brings the
        // count back to the limit without a new refusal.
        window->findChildren<QDialog*>().constFirst()->reject();
        QVERIFY(send("/script/printInMessageBox", "s", {"after one closed"}));
        QCOMPARE(shown(), qsizetype(MessageBoxBudget::maxOpenWindows));
        QCOMPARE(log->take().filter("A message window is refused").size(), qsizetype(0));
    }

    void aWordThatIsNoCommandIsLogged()
    {
        // The line about the unknown address comes from the monitor and appears only while the
        // monitor is on. The word is therefore reported twice, once by the script side and once as
        // an address.
        window->showOscMessages = true;
        QVERIFY(send("/script/noSuchCommand"));
        const QStringList lines = log->take();
        QVERIFY(!lines.filter("Script command not supported: noSuchCommand (source: OSC message line number: 1)")
                     .isEmpty());
        QVERIFY(lines.contains("ERROR: Unknown OSC Address: /script/noSuchCommand"));
    }

    // Sixteen arguments are taken, the rest dropped with a line.
    void moreThanSixteenArguments()
    {
        // Seventeen values, 101 and then 1 to 16, with a type string of seventeen i. The last one
        // is dropped, but the command still runs with the rest and its first argument sets the
        // tempo.
        QStringList values{"101"};
        for (int i = 1; i < 17; ++i)
            values << QString::number(i);
        QVERIFY(send("/script/setTempo", QString(17, QLatin1Char('i')), values));
        QCOMPARE(window->songInfo.tempo, 101.0);
        QCOMPARE(log->take().filter("Too many arguments: /script/setTempo. Maximum allowed is 16").size(),
                 qsizetype(1));
    }

    // Running programs is refused unless the connection allows it.
    void privilegedCommandsNeedPermission()
    {
        const QString marker = fixture->folder.filePath("ran");
        QVERIFY(send("/script/execShellCommand", "s", {"touch " + marker}));
        QVERIFY(!QFile::exists(marker));
        QCOMPARE(log->take().filter("execShellCommand is refused").size(), qsizetype(1));
        pad->allowPrivilegedCommands = true;
        QVERIFY(send("/script/execShellCommand", "s", {"touch " + marker}));
        // Polled, because the program runs in a process of its own and may create the file after
        // send() has returned.
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(marker), slowMachineTimeoutMs);
    }

    // --- Not served ---

    void bundlesAreNotServed()
    {
        QOscBundle bundle;
        bundle.append(QOscMessage(QStringLiteral("/buttonClick/play")));
        // Waits for the bundle's own signal, as send() only watches for messages. The message
        // inside is the one that starts playback in buttonClickPlays(), so a song that stays
        // stopped shows that it was not unpacked and served.
        QSignalSpy bundles(pad, &QOscInterface::bundleReceived);
        QUdpSocket peer;
        peer.writeDatagram(bundle.package(), QHostAddress::LocalHost, padPort);
        QVERIFY(bundles.wait(slowMachineTimeoutMs));
        QVERIFY(!window->songInfo.running);
    }

    void inactiveConnectionsAreNotServed()
    {
        pad->setActive(false);
        // An inactive connection still reads its socket and signals the message, so send()
        // succeeds; the message is just not acted on. The same message works after
        // setActive(true), which rules out a fault in the message itself.
        QVERIFY(send("/script/setTempo", "f", {"90"}));
        QVERIFY(window->songInfo.tempo != 90.0);
        pad->setActive(true);
        QVERIFY(send("/script/setTempo", "f", {"90"}));
        QCOMPARE(window->songInfo.tempo, 90.0);
    }

    // A connection whose remote is another host drops what 127.0.0.1 sends, unless it
    // takes any sender.
    void otherSendersAreDropped()
    {
        pad->setRemoteAddr("127.0.0.2");
        QSignalSpy received(pad, &QOscInterface::messageReceived);
        // Calls oscSend() directly, because a datagram dropped for its sender gives no
        // messageReceived and send() would wait out its timeout. The drop count shows instead that
        // the datagram has arrived.
        QVERIFY(oscSend(padPort, "/script/setTempo", "f", {"70"}));
        QTRY_COMPARE_WITH_TIMEOUT(pad->droppedDatagramCount(), 1, slowMachineTimeoutMs);
        QVERIFY(window->songInfo.tempo != 70.0);
        pad->setAcceptAnySender(true);
        QVERIFY(send("/script/setTempo", "f", {"80"}));
        // Of the two messages sent only the second reached the signal, so the sender is checked
        // before a message is announced.
        QCOMPARE(received.size(), qsizetype(1));
        QCOMPARE(window->songInfo.tempo, 80.0);
    }

    // --- The monitor ---

    void monitorLines_data()
    {
        // The column switches is a sum of bits, which monitorLines() splits up again. In the
        // expected lines $port stands for the port, which is known only at run time. The filter
        // ignores case, so REC lets /buttonClick/rec through while NOWHERE blocks it.
        QTest::addColumn<bool>("monitor");
        QTest::addColumn<QString>("filter");
        QTest::addColumn<int>("switches"); // 1 errors only, 2 no errors, 4 hide ports
        QTest::addColumn<QString>("address");
        QTest::addColumn<QStringList>("lines");
        QTest::newRow("off") << false << "" << 0 << "/nowhere/at/all" << QStringList{};
        QTest::newRow("an incoming line") << true << "" << 0 << "/buttonClick/rec"
                                          << QStringList{"IN | (Pad) FROM(127.0.0.1) TO(127.0.0.1:$port) "
                                                         "ADDRESS(/buttonClick/rec) String(a\tb)"};
        QTest::newRow("ports hidden") << true << "" << 4 << "/buttonClick/rec"
                                      << QStringList{"IN | (Pad) ADDRESS(/buttonClick/rec) String(a\tb)"};
        QTest::newRow("unknown address") << true << "" << 0 << "/nowhere/at/all"
                                         << QStringList{"IN | (Pad) FROM(127.0.0.1) TO(127.0.0.1:$port) "
                                                        "ADDRESS(/nowhere/at/all) String(a\tb)",
                                                        "ERROR: Unknown OSC Address: /nowhere/at/all"};
        QTest::newRow("errors only") << true << "" << 1 << "/nowhere/at/all"
                                     << QStringList{"ERROR: Unknown OSC Address: /nowhere/at/all"};
        QTest::newRow("no errors") << true << "" << 2 << "/nowhere/at/all"
                                   << QStringList{"IN | (Pad) FROM(127.0.0.1) TO(127.0.0.1:$port) "
                                                  "ADDRESS(/nowhere/at/all) String(a\tb)"};
        QTest::newRow("filter in capitals") << true << "REC" << 0 << "/buttonClick/rec"
                                            << QStringList{"IN | (Pad) FROM(127.0.0.1) TO(127.0.0.1:$port) "
                                                           "ADDRESS(/buttonClick/rec) String(a\tb)"};
        QTest::newRow("filtered out") << true << "NOWHERE" << 0 << "/buttonClick/rec" << QStringList{};
    }

    // Received strings lose their control characters (the line break), not their text.
    void monitorLines()
    {
        QFETCH(bool, monitor);
        QFETCH(QString, filter);
        QFETCH(int, switches);
        QFETCH(QString, address);
        QFETCH(QStringList, lines);
        window->showOscMessages = monitor;
        window->oscFilterInc = filter;
        // Bits picked out of the row's number: 1 keeps only errors, 2 hides them and 4 leaves out
        // the whole FROM and TO part, not just the port. A row with 0 sets none of them.
        window->showErrorOrUnknownOnly = switches & 1;
        window->hideErrorAndUnknown = switches & 2;
        window->hideAddress = switches & 4;
        QVERIFY(send(address, "s", {"a\n\tb\x1b"}));
        lines.replaceInStrings("$port", QString::number(padPort));
        // The rows write a tab between the letters, but tab, line break and escape are all control
        // characters and are removed, so the text sent, a\n\tb\x1b, is shown as ab.
        lines.replaceInStrings("a\tb", "ab");
        // The monitor's lines only: a busy machine may add the engine's warning of lost blocks.
        static const QRegularExpression monitorLine(QStringLiteral("^(IN|OUT) \\||^ERROR: "));
        QCOMPARE(log->take().filter(monitorLine), lines);
    }

    // Numbers appear in their shortest form: the float 0.1f as 0.1, not as its longer exact value.
    // The colour 255, 16, 1 becomes #ff1001 with two hex digits for each part, a blob loses its
    // control characters as a string does, and a default-made QOscValue is nil.
    void argumentTexts_data()
    {
        QTest::addColumn<QOscValue>("value");
        QTest::addColumn<QString>("line");
        QTest::newRow("midi") << QOscValue::midi({0, 144, 60, 100}) << "MIDI(0 144 60 100)";
        QTest::newRow("float") << QOscValue::float32(0.1f) << "Float32(0.1)";
        QTest::newRow("double") << QOscValue::float64(1e20) << "Float64(1e+20)";
        QTest::newRow("colour") << QOscValue::color(QColor(255, 16, 1)) << "Color(#ff1001)";
        QTest::newRow("true") << QOscValue::boolean(true) << "True(true)";
        QTest::newRow("nil") << QOscValue() << "Nil(nil)";
        QTest::newRow("blob") << QOscValue::blob("x\ry") << "Blob(xy)";
        QTest::newRow("int64") << QOscValue::int64(-5) << "Int64(-5)";
    }

    // Without a connection the line has no connection part.
    void argumentTexts()
    {
        QFETCH(QOscValue, value);
        QFETCH(QString, line);
        QOscMessage message(QStringLiteral("/v"));
        message.append(value);
        // The line is built directly and nothing is sent, so types that are awkward to send with
        // oscsend can be tested as well.
        QCOMPARE(oscMessageLine(nullptr, false, message, false), "IN | ADDRESS(/v) " + line);
    }

    // --- Addresses of widgets ---

    void addressesOfWidgets_data()
    {
        QTest::addColumn<QString>("objectName");
        QTest::addColumn<int>("chain"); // 0: the window's
        QTest::addColumn<QStringList>("addresses");
        // A checkable button has two addresses, click and state, and a plain one only the click,
        // as undo shows. A volume slider has one for each of its three modes. Controls in a chain
        // are listed by position and then by name, so mute has two times two.
        QTest::newRow("play, checkable") << "playPauseButton" << 0
                                         << QStringList{"/buttonClick/play", "/buttonState/play"};
        QTest::newRow("main volume") << "mainVolumeSlider" << 0
                                     << QStringList{"/slider/mainVolume", "/slider/db/mainVolume",
                                                    "/slider/value/mainVolume"};
        QTest::newRow("undo") << "undoButton" << 0 << QStringList{"/toolFrame/buttonClick/undo"};
        QTest::newRow("mute of the second chain")
            << "muteButton" << 2
            << QStringList{"/chain/2/buttonClick/mute", "/chain/2/buttonState/mute",
                           "/chain/Bass_Line/buttonClick/mute", "/chain/Bass_Line/buttonState/mute"};
    }

    void addressesOfWidgets()
    {
        QFETCH(QString, objectName);
        QFETCH(int, chain);
        QFETCH(QStringList, addresses);
        // Chain numbers count from 1, and 0 means the window itself. For a chain the search has to
        // start at its own widget, since both strips have a muteButton. The casts give both
        // branches of the conditional one type.
        QWidget* root = chain ? static_cast<QWidget*>(window->songChains[size_t(chain - 1)]->chainWidget)
                              : static_cast<QWidget*>(window);
        QWidget* widget = root->findChild<QWidget*>(objectName);
        QVERIFY(widget);
        QCOMPARE(controlOscAddresses(widget), addresses);
    }

    void addressesFollowTheChainsName()
    {
        // Two blanks in a row become two underscores, not one, so names that differ only in their
        // blanks keep different addresses.
        QVERIFY(window->songChains[1]->chainWidget->setChainName("Two  Blanks"));
        QList<OscAddressLevel> levels;
        bool hasControl = false;
        widgetOscAddresses(window->songChains[1]->chainWidget, levels, hasControl);
        // The chain's strip contains controls but is none itself, so its levels expand to bare
        // prefixes without a buttonClick or slider part. An empty list of levels expands to no
        // address at all.
        QVERIFY(!hasControl);
        QCOMPARE(expandOscAddressLevels(levels), QStringList({"/chain/2", "/chain/Two__Blanks"}));
        QCOMPARE(expandOscAddressLevels({}), QStringList());
    }

    // Tool tips list the addresses while a connection exists; a check box keeps its own
    // tip; with the monitor on, the addresses go to the log once per control.
    void toolTips()
    {
        window->showOscMessages = true;
        QPushButton* mute = muteOf(2);
        QHelpEvent event(QEvent::ToolTip, QPoint(1, 1), mute->mapToGlobal(QPoint(1, 1)));
        // Calls the window's filter directly, with no mouse or waiting involved. The cast goes
        // through QObject, where eventFilter() is public. True means that the filter has shown the
        // tip itself and Qt's own handling is skipped.
        QVERIFY(static_cast<QObject*>(window)->eventFilter(mute, &event));
        QVERIFY(QToolTip::text().endsWith("\n\nOSC Address:\n/chain/2/buttonClick/mute\n/chain/2/buttonState/mute\n"
                                          "/chain/Bass_Line/buttonClick/mute\n/chain/Bass_Line/buttonState/mute"));
        QVERIFY(QToolTip::text().startsWith(mute->toolTip()));
        // The same event a second time: the tip is shown again, but the log must hold the list
        // only once.
        QVERIFY(static_cast<QObject*>(window)->eventFilter(mute, &event));
        QCOMPARE(log->take(),
                 QStringList{"\nOSC Address of muteButton:\n/chain/2/buttonClick/mute\n/chain/2/buttonState/mute\n"
                             "/chain/Bass_Line/buttonClick/mute\n/chain/Bass_Line/buttonState/mute"});
        auto* visible = window->findChild<QCheckBox*>("trackVisibleCheckBox");
        QVERIFY(visible);
        QHelpEvent boxEvent(QEvent::ToolTip, QPoint(1, 1), QPoint(1, 1));
        QVERIFY(static_cast<QObject*>(window)->eventFilter(visible, &boxEvent));
        QCOMPARE(QToolTip::text(), visible->toolTip());
        // With the list empty and the connection deleted there are no addresses to offer, so the
        // filter returns false and leaves the tip to Qt. Setting pad to null keeps the deleted
        // connection from being used later.
        window->oscConnections.clear(); // the window would delete it again
        delete pad;
        pad = nullptr;
        QVERIFY(!static_cast<QObject*>(window)->eventFilter(mute, &event));
    }

    void hideAndShowWidgetsByAddress()
    {
        QWidget* target = findWidgetByFullOscAddress(window, "/chain/Bass_Line/buttonClick/mute");
        QVERIFY(target);
        QCOMPARE(target->objectName(), QStringLiteral("muteButton"));
        QVERIFY(!target->isHidden());
        // Hides by name and shows by position, and with buttonState instead of buttonClick: the
        // different addresses have to lead to the same widget. isHidden() looks at the widget's
        // own flag, whereas isVisible() would also depend on its parents being shown.
        QVERIFY(fixture->run("hideWidget \"/chain/Bass_Line/buttonClick/mute\""));
        QVERIFY(target->isHidden());
        QVERIFY(fixture->run("showWidget \"/chain/2/buttonState/mute\""));
        QVERIFY(!target->isHidden());
    }
};

// The class with Q_OBJECT is declared in this source file and not in a header, so the output of
// moc has to be included after it.
CADENZIO_TEST_MAIN(TestOscDispatch)
#include "tst_oscdispatch.moc"
