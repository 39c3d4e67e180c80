// The OSC tab of the Preferences on 127.0.0.1: connections added, edited, deleted and
// tested from the table with the name and port clash rules, against liblo's oscdump, the
// two permissions of each connection shown, edited and saved, and the monitor's switches.
#include "remote/dialognewoscconnection.h"
#include "remote/myoscconnection.h"
#include "remote/oscconnectionsfile.h"

#include "commands/commandfixture.h"
#include "messageboxes.h"
#include "oscpeers.h"
#include "preferencespages.h"
#include "testmain.h"
#include "windowloglines.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QLineEdit>
#include <QPushButton>

namespace {

// Column positions in the OSC table. The values continue after the explicit ones, so edit is 6,
// delete 7, test 8, any sender 9 and privileged commands 10. Columns 2 and 4 have no name because
// no test reads them.
enum Column {
    nameColumn,
    activeColumn,
    receivePortColumn = 3,
    sendPortColumn = 5,
    editColumn,
    deleteColumn,
    testColumn,
    anySenderColumn,
    privilegedCommandsColumn
};

// Serves both ways, as what a test types into the form and as what the form showed. The tests fill
// it by position in braces, so a new field belongs at the end or existing values would shift into
// the wrong places.
struct Typed {
    QString name;
    int receivePort = 0;
    int sendPort = 0;
    bool anySender = false;
    bool privileged = false;
};

// Fills the next connection form and presses OK, or Cancel for a null name; what the
// form showed when it opened goes to shown.
void answerNextForm(const Typed& typed, Typed* shown = nullptr)
{
    // The lambda runs later, when the form opens, so it keeps its own copy of typed. shown stays a
    // pointer and must outlive the form's opening.
    whenModalShows<DialogNewOSCConnection>([typed, shown](DialogNewOSCConnection* form) {
        // Read before anything is typed, so it holds the values the form proposed by itself.
        if (shown)
            *shown = {form->connectionName(), form->localPort(), form->remotePort(), form->allowAnySender(),
                      form->allowPrivilegedCommands()};
        auto* buttons = form->findChild<QDialogButtonBox*>("buttonBox");
        // A null name means Cancel. An empty but non-null one would be typed in and confirmed like
        // any other.
        if (typed.name.isNull()) {
            buttons->button(QDialogButtonBox::Cancel)->click();
            return;
        }
        form->setConnectionName(typed.name);
        form->setLocalPort(typed.receivePort);
        form->setRemoteAddress(QStringLiteral("127.0.0.1"));
        form->setRemotePort(typed.sendPort);
        form->setAllowAnySender(typed.anySender);
        form->setAllowPrivilegedCommands(typed.privileged);
        buttons->button(QDialogButtonBox::Ok)->click();
    });
}

// The rows of the permissions' tests: what the form is left with.
void permissionRows()
{
    // Shared by the tests of adding and of editing. The four rows cover each combination, so a
    // swap of the two flags shows up in the rows where just one is set.
    QTest::addColumn<bool>("anySender");
    QTest::addColumn<bool>("privileged");
    QTest::newRow("none") << false << false;
    QTest::newRow("any sender") << true << false;
    QTest::newRow("privileged") << false << true;
    QTest::newRow("both") << true << true;
}

// Any sender, then privileged commands, each "1" or "0".
QString permissionsText(bool anySender, bool privileged)
{
    // One text for both flags makes a failed comparison show the whole state: "10" is any sender
    // without privileged commands, "01" the reverse.
    return QString::number(int(anySender)) + QString::number(int(privileged));
}

} // namespace

// The tests use real UDP sockets on the local machine, so the receive ports come from freeUdpPort
// rather than fixed numbers. Each test starts with a fresh window and adds the connections it
// needs.
class TestPreferencesOsc : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<PreferencesFixture> fixture;
    // Collects the log lines of the fixture's window, so it is created after the fixture and
    // released before it.
    std::unique_ptr<WindowLogLines> log;

    WindowTarno2* window() { return fixture->window.get(); }
    QTableWidget* table() { return fixture->in<QTableWidget>("tableWidgetOSC"); }
    // Makes a connection through the window without the form, then refills the table so that its
    // row can be found. The two clash results are not passed on, so callers must give a free name
    // and port.
    MyOscConnection* add(const QString& name, quint16 receivePort, quint16 sendPort)
    {
        bool nameExists = false;
        bool portInUse = false;
        MyOscConnection* made =
            window()->addOscConnection(name, QStringLiteral("127.0.0.1"), receivePort, sendPort, nameExists, portInUse);
        fixture->dialog()->fillOscConnectionTable();
        return made;
    }
    // Finds the row by name on each call, because refilling the table can move rows and replace
    // their widgets. The result is null when the name has no row or the cell holds no push button.
    QPushButton* buttonOf(const QString& name, int column)
    {
        return qobject_cast<QPushButton*>(table()->cellWidget(rowShowing(table(), nameColumn, name), column));
    }
    // The disabled check box of the row's column as "1" or "0" (the page shows the flag,
    // the form edits it); "?" when there is none or it takes clicks.
    QString shownFlag(const QString& name, int column)
    {
        // For an unknown name the row is -1, for which the table has no cell widget, so the cast
        // yields null and the answer is "?".
        auto* box = qobject_cast<QCheckBox*>(table()->cellWidget(rowShowing(table(), nameColumn, name), column));
        if (!box || box->isEnabled())
            return QStringLiteral("?");
        return box->isChecked() ? QStringLiteral("1") : QStringLiteral("0");
    }
    bool shownActive(const QString& name) { return shownFlag(name, activeColumn) == "1"; }
    // As permissionsText puts them.
    QString shownPermissions(const QString& name)
    {
        return shownFlag(name, anySenderColumn) + shownFlag(name, privilegedCommandsColumn);
    }
    // Reads the connections file from disk, so it sees edits only after apply. An unknown name
    // gives a default record with both flags at their initial values, which is why the caller
    // checks the name before trusting the flags.
    OscConnectionRecord savedRecord(const QString& name)
    {
        OscConnectionsFile file;
        readOscConnectionsFile(QDir(window()->dataFolder).filePath("MyOSCConnections.xml"), file);
        for (const OscConnectionRecord& record : file.connections) {
            if (record.name == name)
                return record;
        }
        return {};
    }
    // Presses the dialog's own Apply button, which is what writes the connections to the file the
    // tests read back.
    void apply() { fixture->in<QDialogButtonBox>("buttonBox")->button(QDialogButtonBox::Apply)->click(); }

private Q_SLOTS:
    void init()
    {
        fixture = std::make_unique<PreferencesFixture>();
        QVERIFY(fixture->open(DialogPreferences::oscTab));
        // Needs the window, which exists only once the fixture has been made and opened.
        log = std::make_unique<WindowLogLines>(window());
    }
    void cleanup()
    {
        // The log refers to the window, so it has to go before the fixture destroys it.
        log.reset();
        fixture.reset();
        takeMessageBoxes();
    }

    void theTableListsTheLastConnectionFirst()
    {
        const quint16 first = freeUdpPort();
        add("First", first, 9001);
        add("Second", freeUdpPort(), 9002);
        // One more than the last column index, 10.
        QCOMPARE(table()->columnCount(), 11);
        // The connection added last comes first, so rows are looked up by name and not by the
        // order of adding.
        QCOMPARE(columnOf(table(), nameColumn), (QStringList{"Second", "First"}));
        const int row = rowShowing(table(), nameColumn, "First");
        QCOMPARE(table()->item(row, receivePortColumn)->text(), QString::number(first));
        QCOMPARE(table()->item(row, sendPortColumn)->text(), QString("9001"));
        QCOMPARE(buttonOf("First", editColumn)->text(), QString("Edit..."));
        QCOMPARE(buttonOf("First", deleteColumn)->text(), QString("Delete..."));
        // The test button carries its connection's name as a property, which ties a click to the
        // right connection whatever row it sits in.
        QCOMPARE(buttonOf("First", testColumn)->property("myName").toString(), QString("First"));
        QVERIFY(shownActive("First"));
    }

    // At the dialog's own size every column lies inside the table, the last one included,
    // and each is at least as wide as the widest word of its header.
    void everyColumnShowsAtTheDefaultSize()
    {
        add("First", freeUdpPort(), 9001);
        DialogPreferences* dialog = fixture->dialog();
        QCOMPARE(dialog->size(), QSize(802, 538));
        // The widths are final after the window has been exposed and its pending layout events
        // have run; checked earlier, the columns could still have provisional sizes.
        QVERIFY(QTest::qWaitForWindowExposed(dialog));
        QApplication::processEvents();
        QCOMPARE(columnNotShown(table()), QString());
    }

    // The form proposes both permissions off; the connection takes what was ticked.
    void addingOnAFreePortMakesAnActiveConnection_data() { permissionRows(); }
    void addingOnAFreePortMakesAnActiveConnection()
    {
        QFETCH(bool, anySender);
        QFETCH(bool, privileged);
        const quint16 port = freeUdpPort();
        // Starts with values the form must not show, so the checks below fail if the form never
        // opened or was never read.
        Typed shown{"not shown", 0, 0, true, true};
        // Armed before the click, since the click opens the modal form and returns only after it
        // has closed.
        answerNextForm({"Pad", port, 9100, anySender, privileged}, &shown);
        fixture->in<QPushButton>("pushButtonAddConnections")->click();
        QCOMPARE(shown.name, QString());
        // 9000 and 8000 are the ports a new form proposes. They are read before the test types its
        // own.
        QCOMPARE(shown.receivePort, 9000);
        QCOMPARE(shown.sendPort, 8000);
        QVERIFY(!shown.anySender && !shown.privileged);
        MyOscConnection* made = window()->findOscConnection("Pad");
        // The new connection is active at once, without Apply being pressed.
        QVERIFY(made && made->active);
        QCOMPARE(made->localPort(), port);
        QCOMPARE(made->acceptsAnySender(), anySender);
        QCOMPARE(made->allowPrivilegedCommands, privileged);
        QVERIFY(shownActive("Pad"));
        QCOMPARE(shownPermissions("Pad"), permissionsText(anySender, privileged));
    }

    // The form comes back with what the user typed until the clash is gone or it is
    // cancelled.
    void addingAClashReopensTheForm_data()
    {
        // Each row has one clash: the first repeats the name on a free port, the second repeats
        // the port under a new name. Either warning is thus tied to its own cause.
        QTest::addColumn<QString>("clash");
        QTest::addColumn<QString>("warning");
        QTest::newRow("name") << "name"
                              << "There is already an OSC connection with the same Name!";
        QTest::newRow("port") << "port"
                              << "The OSC Receive Port selected is already used!\n";
    }
    void addingAClashReopensTheForm()
    {
        QFETCH(QString, clash);
        QFETCH(QString, warning);
        const quint16 taken = freeUdpPort();
        add("Pad", taken, 9001);
        const Typed typed = clash == "name" ? Typed{"Pad", freeUdpPort(), 9002} : Typed{"Keys", taken, 9002};
        Typed reopened;
        // Three windows follow one click: the form with the clashing values, the warning, and the
        // form again. All three answers are lined up beforehand because the click returns only
        // after the last one closes.
        answerNextForm(typed);
        ModalBoxAnswers answers({QMessageBox::Ok});
        whenModalShows<DialogNewOSCConnection>([&reopened](DialogNewOSCConnection* form) {
            reopened = {form->connectionName(), form->localPort(), form->remotePort()};
            // Rejecting ends the loop of warning and form; confirming the same values would only
            // clash again.
            form->reject();
        });
        fixture->in<QPushButton>("pushButtonAddConnections")->click();
        QCOMPARE(answers.asked.size(), 1);
        // Checks just the beginning of the text, since the box may go on after the warning itself.
        QVERIFY2(answers.asked.first().startsWith(warning), qPrintable(answers.asked.first()));
        QCOMPARE(reopened.name, typed.name);
        QCOMPARE(reopened.receivePort, typed.receivePort);
        // The connection added at the start is the only one left, so neither the refused attempt
        // nor the cancelled form added anything.
        QCOMPARE(window()->oscConnections.size(), size_t(1));
    }

    void editingOnlyTheNameKeepsTheConnectionListening()
    {
        const quint16 port = freeUdpPort();
        MyOscConnection* pad = add("Pad", port, 9001);
        // The receive port is the connection's own. The clash check must leave the edited
        // connection out, or keeping its port would be refused.
        answerNextForm({"Drums", port, 9001});
        buttonOf("Pad", editColumn)->click();
        // The pointer from before the edit still shows the new name, so the edit changes the
        // existing object instead of replacing it.
        QCOMPARE(pad->name, QString("Drums"));
        QVERIFY(pad->active && pad->isListening());
        QCOMPARE(pad->localPort(), port);
        QVERIFY(shownActive("Drums"));
    }

    // A receive port equal to another connection's send port is refused, and the
    // connection stays inactive until an edit succeeds.
    void aReceivePortClashingWithAnotherSendPortIsRefused()
    {
        // Mixer sends to this port. Receiving on the same one would make Pad pick up what is meant
        // for Mixer's remote, so a port counts as used in either role.
        const quint16 otherSend = freeUdpPort();
        add("Mixer", freeUdpPort(), otherSend);
        const quint16 port = freeUdpPort();
        MyOscConnection* pad = add("Pad", port, 9001);
        ModalBoxAnswers answers({QMessageBox::Ok});
        answerNextForm({"Pad", otherSend, 9001});
        // After the warning the form opens again, and this handler gives up on it. Without it the
        // click below would wait in the modal form.
        whenModalShows<DialogNewOSCConnection>([](DialogNewOSCConnection* form) { form->reject(); });
        buttonOf("Pad", editColumn)->click();
        QCOMPARE(answers.asked.size(), 1);
        QVERIFY(answers.asked.first().startsWith("The OSC Receive Port selected is already used!"));
        // Cancelling the second form does not bring the old port back into service, so both the
        // connection and its row show it as inactive.
        QVERIFY(!pad->active);
        QVERIFY(!shownActive("Pad"));

        answerNextForm({"Pad", port, 9001}); // back to its own port: active again
        buttonOf("Pad", editColumn)->click();
        QVERIFY(pad->active);
    }

    void editingWithCancelChangesNothing()
    {
        const quint16 port = freeUdpPort();
        MyOscConnection* pad = add("Pad", port, 9001);
        // The null name makes the helper press Cancel, so the two zero ports are never typed.
        answerNextForm({QString(), 0, 0});
        buttonOf("Pad", editColumn)->click();
        QCOMPARE(pad->name, QString("Pad"));
        QCOMPARE(pad->localPort(), port);
        QVERIFY(pad->active);
    }

    // --- The two permissions ---

    // Each row shows its own connection's permissions; the columns and the form's check
    // boxes say what each allows.
    void theTableShowsEachConnectionsPermissions()
    {
        // The flags are set on the connection directly, after add has already filled the table, so
        // the table needs the extra refill below.
        add("Open", freeUdpPort(), 9001)->setAcceptAnySender(true);
        add("Trusted", freeUdpPort(), 9002)->allowPrivilegedCommands = true;
        add("Plain", freeUdpPort(), 9003);
        fixture->dialog()->fillOscConnectionTable();
        // Each of the first two rows has a different flag set and the third has none, so swapped
        // columns or flags taken from a neighbouring row would show.
        QCOMPARE(shownPermissions("Open"), QString("10"));
        QCOMPARE(shownPermissions("Trusted"), QString("01"));
        QCOMPARE(shownPermissions("Plain"), QString("00"));
        QCOMPARE(table()->horizontalHeaderItem(anySenderColumn)->text(), QString("Any Sender"));
        QCOMPARE(table()->horizontalHeaderItem(privilegedCommandsColumn)->text(), QString("Privileged Commands"));
        const QString anySender = table()->horizontalHeaderItem(anySenderColumn)->toolTip();
        const QString privileged = table()->horizontalHeaderItem(privilegedCommandsColumn)->toolTip();
        QVERIFY2(anySender.contains("any address and port") && anySender.contains("Remote Address"),
                 qPrintable(anySender));
        // These phrases name what the permission allows. Wording around them may change, but
        // dropping one from the tool tip fails here and prints the missing phrase.
        for (const char* allowed : {"run programs", "scripts", "QML", "songs or chains", "write files or settings",
                                    "raw bytes", "restart the audio driver"})
            QVERIFY2(privileged.contains(allowed), allowed);
        QCOMPARE(table()->cellWidget(rowShowing(table(), nameColumn, "Open"), privilegedCommandsColumn)->toolTip(),
                 privileged);
        // Built directly on an existing connection and never shown; its check boxes carry their
        // tool tips from construction on. Comparing them with the headers keeps the explanation
        // the same in both places.
        DialogNewOSCConnection form(fixture->dialog(), window()->findOscConnection("Open"));
        QCOMPARE(form.findChild<QCheckBox*>("checkBoxAllowAnySender")->toolTip(), anySender);
        QCOMPARE(form.findChild<QCheckBox*>("checkBoxAllowPrivilegedCommands")->toolTip(), privileged);
    }

    // The form opens on the connection's permissions; what it is left with goes to the
    // connection, the table and, once applied, the file.
    void editingThePermissionsChangesTheConnectionAndTheFile_data() { permissionRows(); }
    void editingThePermissionsChangesTheConnectionAndTheFile()
    {
        QFETCH(bool, anySender);
        QFETCH(bool, privileged);
        const quint16 port = freeUdpPort();
        MyOscConnection* pad = add("Pad", port, 9001);
        Typed shown;
        answerNextForm({"Pad", port, 9001, anySender, privileged}, &shown);
        buttonOf("Pad", editColumn)->click();
        // A connection made by add has neither permission, and the form must open on that state
        // before the new flags are typed.
        QVERIFY(!shown.anySender && !shown.privileged);
        QCOMPARE(pad->acceptsAnySender(), anySender);
        QCOMPARE(pad->allowPrivilegedCommands, privileged);
        QCOMPARE(shownPermissions("Pad"), permissionsText(anySender, privileged));
        // The connection and the table have changed already; the file follows only with Apply.
        apply();
        OscConnectionRecord saved = savedRecord("Pad");
        QCOMPARE(saved.name, QString("Pad"));
        QCOMPARE(saved.allowAnySender, anySender);
        QCOMPARE(saved.allowPrivilegedCommands, privileged);

        // The second round goes the other way. The form must now open on the flags stored in the
        // first round, and clearing them has to reach the file too, so a saved permission can be
        // withdrawn.
        answerNextForm({"Pad", port, 9001, false, false}, &shown);
        buttonOf("Pad", editColumn)->click();
        QCOMPARE(shown.anySender, anySender);
        QCOMPARE(shown.privileged, privileged);
        QVERIFY(!pad->acceptsAnySender() && !pad->allowPrivilegedCommands);
        QCOMPARE(shownPermissions("Pad"), QString("00"));
        apply();
        saved = savedRecord("Pad");
        QVERIFY(!saved.allowAnySender && !saved.allowPrivilegedCommands);
    }

    void deletingAsksFirst_data()
    {
        QTest::addColumn<QMessageBox::StandardButton>("answer");
        QTest::addColumn<QStringList>("left");
        // The expected names are in alphabetical order because the test sorts them before
        // comparing, which leaves the order of the window's own list out of the question.
        QTest::newRow("no") << QMessageBox::No << QStringList{"Mixer", "Pad"};
        QTest::newRow("yes") << QMessageBox::Yes << QStringList{"Mixer"};
    }
    void deletingAsksFirst()
    {
        QFETCH(QMessageBox::StandardButton, answer);
        QFETCH(QStringList, left);
        add("Pad", freeUdpPort(), 9001);
        add("Mixer", freeUdpPort(), 9002);
        QString title;
        // Answers the confirmation box and notes its title, so the test also proves that it was
        // the delete question that got the answer.
        answerNextBox(answer, &title);
        buttonOf("Pad", deleteColumn)->click();
        QCOMPARE(title, QString("Delete connection"));
        QStringList names;
        for (const MyOscConnection* connection : window()->oscConnections)
            names << connection->name;
        std::sort(names.begin(), names.end());
        QCOMPARE(names, left);
        QCOMPARE(table()->rowCount(), left.size());
    }

    // The test message reaches the remote, and its line is written with the monitor off.
    void theTestButtonSendsPing()
    {
        REQUIRE_OSC_TOOLS();
        const quint16 dumpPort = freeUdpPort();
        OscDumpPeer dump(dumpPort);
        // UDP drops a datagram nobody is listening for, so the ping must not be sent before
        // oscdump has its port open.
        QVERIFY(dump.waitUntilListening());
        add("Mixer", freeUdpPort(), dumpPort);
        // Empties the log, so that the lines checked below come from the click and not from
        // setting up the connection.
        log->take();
        buttonOf("Mixer", testColumn)->click();
        // oscdump prints the path, the type tags and the arguments: one string argument, 12345.
        QVERIFY(dump.waitForMessage(QStringLiteral("/ping s \"12345\"")));
        const QStringList lines = log->take();
        QVERIFY(lines.contains("Testing OSC communication"));
        // Looks for the address in any of the lines and prints the whole log when it is missing.
        QVERIFY2(!lines.filter("ADDRESS(/ping)").isEmpty(), qPrintable(lines.join('\n')));
        QVERIFY(!window()->showOscMessages);
    }

    // --- The monitor ---

    void theMonitorSwitchesActAtOnce()
    {
        auto* show = fixture->in<QCheckBox>("checkBoxShowOscMessages");
        auto* errorsOnly = fixture->in<QCheckBox>("checkBoxShowErrorOrUnknownOnly");
        auto* hideErrors = fixture->in<QCheckBox>("checkBoxHideErrorAndUnknown");
        // The filter controls are hidden while the monitor is off and appear with it.
        QVERIFY(errorsOnly->isHidden());
        show->setChecked(true);
        QVERIFY(window()->showOscMessages);
        QVERIFY(!errorsOnly->isHidden() && !fixture->in<QLineEdit>("lineEditOscFilterInc")->isHidden());
        errorsOnly->setChecked(true);
        // The two filters exclude each other: ticking one unticks the other, and the window's
        // flags follow in the same step. With errorsOnly ticked first, this leaves only hideErrors
        // on; ticking errorsOnly again reverses it.
        hideErrors->setChecked(true);
        QVERIFY(!errorsOnly->isChecked());
        QVERIFY(!window()->showErrorOrUnknownOnly && window()->hideErrorAndUnknown);
        errorsOnly->setChecked(true);
        QVERIFY(!hideErrors->isChecked());
        QVERIFY(window()->showErrorOrUnknownOnly && !window()->hideErrorAndUnknown);
        // Unticking does not turn the other one on, so both may be off at once and the monitor
        // shows everything.
        errorsOnly->setChecked(false);
        QVERIFY(!window()->showErrorOrUnknownOnly && !window()->hideErrorAndUnknown);
        fixture->in<QCheckBox>("checkBoxHideAddress")->setChecked(true);
        QVERIFY(window()->hideAddress);
        // Setting the text is enough: the window takes over both filters as they change, without
        // Apply.
        fixture->in<QLineEdit>("lineEditOscFilterInc")->setText("tempo");
        fixture->in<QLineEdit>("lineEditOscFilterExcl")->setText("ping");
        QCOMPARE(window()->oscFilterInc, QString("tempo"));
        QCOMPARE(window()->oscFilterExcl, QString("ping"));
        // Switching the monitor off hides the controls again.
        show->setChecked(false);
        QVERIFY(!window()->showOscMessages && errorsOnly->isHidden());
    }

    // A script that makes a connection refreshes the open page.
    void aScriptMadeConnectionShowsInTheTable()
    {
        const quint16 port = freeUdpPort();
        // The script line is compiled with a free port in place of %1, so the new connection does
        // not depend on which ports the machine has in use.
        MyScriptAction action =
            CommandFixture::compile(QStringLiteral("createOscConnection Script 127.0.0.1 %1 9000").arg(port));
        ScriptVariableList variables;
        QVERIFY(window()->executeActionForScriptAndOSC(variables, {}, &action, QString()));
        // Unlike the helper add, this test does not refill the table itself, so the row appears
        // only if running the action refreshed the open page.
        QVERIFY(rowShowing(table(), nameColumn, "Script") >= 0);
    }
};

// The generated moc code defines the class's meta-object, through which Qt Test finds the test
// functions by name and pairs them with their _data functions.
CADENZIO_TEST_MAIN(TestPreferencesOsc)
#include "tst_preferencesosc.moc"
