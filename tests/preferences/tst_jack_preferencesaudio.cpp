// The Audio page of the Preferences on the JACK dummy server that scripts/test starts: the
// driver table lists JACK and Null, the format is the server's, and switching drivers or
// restarting one while a song plays lets the song play on.
#include "preferences/dialogpreferences.h"

#include "engine/asiodevicemanager.h"
#include "mainwindow/windowtarno2.h"
#include "mainwindow/windowtarno2form.h"
#include "model/enginelocks.h"

#include "preferencesfixture.h"
#include "testmain.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QMutexLocker>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>

class TestJackPreferencesAudio : public PreferencesTest {
    Q_OBJECT

private:
    QTableWidget* drivers() { return in<QTableWidget>("ASIOTable"); }
    int driverRow(const QString& name)
    {
        for (int row = 0; row < drivers()->rowCount(); ++row) {
            if (drivers()->item(row, 0)->text() == name)
                return row;
        }
        return -1;
    }
    double songTick()
    {
        QMutexLocker locker(&engineMutex);
        return window->songInfo.tick;
    }
    // The song moves on: the engine runs blocks of the driver again.
    bool songPlaysOn()
    {
        const double from = songTick();
        const int64_t blocks = window->asioDeviceManager.engineBlocksRun.load();
        return QTest::qWaitFor(
            [&] { return songTick() > from + 0.5 && window->asioDeviceManager.engineBlocksRun.load() > blocks + 10; },
            10000);
    }
    void clickDriver(const QString& name)
    {
        QVERIFY(
            QMetaObject::invokeMethod(dialog, "on_ASIOTable_cellClicked", Q_ARG(int, driverRow(name)), Q_ARG(int, 0)));
    }

private Q_SLOTS:
    void init()
    {
        start("JACK");
        if (!window->asioDeviceManager.isDriverLoaded())
            QFAIL("the JACK server of the test run must be up");
        open(DialogPreferences::audioTab);
    }
    void cleanup() { stop(); }

    void theDriversAndTheServersFormat()
    {
        QStringList names;
        for (int row = 0; row < drivers()->rowCount(); ++row)
            names.append(drivers()->item(row, 0)->text());
        names.sort();
        QCOMPARE(names, QStringList({"JACK", "Null"}));
        QCOMPARE(drivers()->item(driverRow("JACK"), 0)->checkState(), Qt::Checked);
        QCOMPARE(drivers()->item(driverRow("Null"), 0)->checkState(), Qt::Unchecked);
        // scripts/test starts the dummy server with -r 48000 -p 256.
        QCOMPARE(in<QLabel>("bufferSizePreferred")->text(), QString("256"));
        QCOMPARE(in<QLabel>("labelSampleRate")->text(), QString("48000"));
        in<QPushButton>("driverControlPanelButton")->click();
        QCOMPARE(takeMessageBoxes(), QStringList({"This driver do not support launching GUI interface from host. See "
                                                  "vendors instructions to configure driver"}));
    }

    // Null has no ports yet: the choice of how to make them comes first; JACK has its ports
    // and switches back without asking. The song plays on through both switches.
    void switchingDriversWhileASongPlays()
    {
        window->ui->playPauseButton->click();
        QVERIFY(songPlaysOn());
        bool asked = false;
        whenModalDialogShows("DialogChooseMappingsCreation", [&](QWidget* choose) {
            asked = true;
            field<QRadioButton>(*choose, "radioButtonDefaultMappings")->setChecked(true);
            field<QDialogButtonBox>(*choose, "buttonBox")->button(QDialogButtonBox::Ok)->click();
        });
        clickDriver("Null");
        QVERIFY(asked);
        QCOMPARE(window->asioDeviceManager.currentDriverName, QString("Null"));
        QCOMPARE(window->asioDeviceManager.previousDriverName, QString("JACK"));
        QCOMPARE(drivers()->item(driverRow("Null"), 0)->checkState(), Qt::Checked);
        QVERIFY(songPlaysOn());
        QVERIFY(window->songInfo.running);
        clickDriver("JACK");
        QCOMPARE(window->asioDeviceManager.currentDriverName, QString("JACK"));
        QCOMPARE(in<QLabel>("bufferSizePreferred")->text(), QString("256"));
        QVERIFY(songPlaysOn());
        QCOMPARE(takeMessageBoxes(), QStringList());
    }

    void aCancelledChoiceKeepsTheDriver()
    {
        whenModalDialogShows("DialogChooseMappingsCreation", [](QWidget* choose) {
            field<QDialogButtonBox>(*choose, "buttonBox")->button(QDialogButtonBox::Cancel)->click();
        });
        clickDriver("Null");
        QCOMPARE(window->asioDeviceManager.currentDriverName, QString("JACK"));
        QVERIFY(window->asioDeviceManager.isDriverLoaded());
    }

    void restartingWhileASongPlays()
    {
        window->ui->playPauseButton->click();
        QVERIFY(songPlaysOn());
        in<QPushButton>("restartDriverButton")->click();
        QVERIFY(window->asioDeviceManager.isDriverLoaded());
        QVERIFY(songPlaysOn());
        QCOMPARE(takeMessageBoxes(), QStringList());
    }
};

CADENZIO_TEST_MAIN(TestJackPreferencesAudio)
#include "tst_jack_preferencesaudio.moc"
