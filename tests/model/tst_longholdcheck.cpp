#include "testmain.h"

#include <QProcess>
#include <QStringList>

// The verdict of a test run on long holds of the engine lock: a hold that comes again in a
// second run of its test function fails the run, one that comes once is the machine's, and a
// run that does not check holds only reports them.
class TestLongHoldCheck : public QObject {
    Q_OBJECT

    struct Run {
        int exitCode = -1;
        QString output;
    };

    static Run runHelper(const QStringList& functions, bool checked)
    {
        QProcess helper;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.remove(QStringLiteral("CADENZIO_LOCK_HOLDS_RERUN"));
        if (checked)
            environment.insert(QStringLiteral("CADENZIO_LOCK_HOLDS"), QStringLiteral("fail"));
        else
            environment.remove(QStringLiteral("CADENZIO_LOCK_HOLDS"));
        helper.setProcessEnvironment(environment);
        helper.setProcessChannelMode(QProcess::MergedChannels);
        helper.start(QStringLiteral(CADENZIO_BUILD_DIR "/tests/helper_longholds"), functions);
        if (!helper.waitForFinished(slowMachineTimeoutMs) || helper.exitStatus() != QProcess::NormalExit)
            return {};
        return {helper.exitCode(), QString::fromLocal8Bit(helper.readAll())};
    }

private Q_SLOTS:
    void theVerdictTellsTheCodesHoldsFromTheMachines_data()
    {
        QTest::addColumn<QString>("function");
        QTest::addColumn<bool>("checked");
        QTest::addColumn<bool>("passes");
        QTest::addColumn<QString>("verdict");
        QTest::newRow("brief") << "holdsBriefly" << true << true << "Totals: 3 passed";
        QTest::newRow("long in every run") << "holdsLongInEveryRun" << true << false
                                           << "FAIL: 1 long holds of engineMutex, in holdsLongInEveryRun";
        QTest::newRow("long once") << "holdsLongInTheFirstRunOnly" << true << true
                                   << "The long holds did not come again";
        QTest::newRow("measured long in every run")
            << "measuresALongHoldInEveryRun" << true << false << "FAIL!  : HelperLongHolds::measuresALongHoldInEveryRun()";
        QTest::newRow("measured long once") << "measuresALongHoldInTheFirstRunOnly" << true << true
                                            << "The long holds did not come again";
        QTest::newRow("long, unchecked") << "holdsLongInEveryRun" << false << true
                                         << "REPORTED: 1 long holds of engineMutex";
        QTest::newRow("measured long, unchecked")
            << "measuresALongHoldInEveryRun" << false << false << "FAIL!  : HelperLongHolds::measuresALongHoldInEveryRun()";
    }
    void theVerdictTellsTheCodesHoldsFromTheMachines()
    {
        QFETCH(QString, function);
        QFETCH(bool, checked);
        QFETCH(bool, passes);
        QFETCH(QString, verdict);
        const Run run = runHelper({function}, checked);
        QVERIFY2(run.output.contains(verdict), qPrintable(run.output));
        QCOMPARE(run.exitCode == 0, passes);
    }

    // The second run runs only the functions that held long, with the test's set-up.
    void onlyTheFunctionsThatHeldLongRunAgain()
    {
        const Run run = runHelper({"holdsBriefly", "holdsLongInTheFirstRunOnly"}, true);
        QCOMPARE(run.exitCode, 0);
        QCOMPARE(run.output.count("PASS   : HelperLongHolds::holdsLongInTheFirstRunOnly()"), 2);
        QCOMPARE(run.output.count("PASS   : HelperLongHolds::holdsBriefly()"), 1);
        QCOMPARE(run.output.count("PASS   : HelperLongHolds::initTestCase()"), 2);
    }
};

CADENZIO_TEST_MAIN_WITH_APPLICATION(TestLongHoldCheck, QCoreApplication)

#include "tst_longholdcheck.moc"
