#include "app/midiassignment.h"
#include "midi/dialogmidilearn.h"
#include "midi/midimessagenames.h"
#include "model/enginelocks.h"

#include "formfields.h"
#include "testmain.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

namespace {

// A note-on of channel 3 (0-based 2) as the MIDI thread offers it to the record.
bool offerNote(MidiAssignment& record, int channel = 2, int note = 60, float velocity = 100.0f, int status = 0x90)
{
    return record.offerToCapture(0x10001, 963, status, channel, note, velocity, passesTextFilter);
}

QString messageText(QWidget& dialog)
{
    return field<QLabel>(dialog, "messageLabel")->text();
}

} // namespace

// The learn dialog on a capture record: what it arms, what the poll shows, how the form
// writes into the record and how each way of closing leaves the learned flag.
class TestDialogMidiLearn : public QObject {
    Q_OBJECT

private:
    MidiAssignment record;
    std::unique_ptr<DialogMidiLearn> dialog;

    void open()
    {
        dialog = std::make_unique<DialogMidiLearn>(nullptr, &record);
        dialog->show();
    }

private Q_SLOTS:
    void init()
    {
        record = MidiAssignment();
        record.name = "Record";
        record.captureChannel = 7;
        record.includeText = QStringLiteral("stale");
    }
    void cleanup() { dialog.reset(); }

    // The form shows the record, and opening arms it with cleared filters.
    void openingShowsTheRecordAndArmsIt()
    {
        record.mode = MidiAssignment::Toggle;
        record.minValue = 10;
        record.debounceMs = 250;
        record.sameChannel = false;
        record.learned = true;
        open();
        QCOMPARE(field<QLabel>(*dialog, "labelActionName")->text(), QStringLiteral("Record"));
        QVERIFY(field<QRadioButton>(*dialog, "toggleButton")->isChecked());
        QCOMPARE(field<QLineEdit>(*dialog, "minEdit")->text(), QStringLiteral("10"));
        QCOMPARE(field<QLineEdit>(*dialog, "debounceToggleTimeEdit")->text(), QStringLiteral("250"));
        QVERIFY(!field<QCheckBox>(*dialog, "checkBoxSameChannel")->isChecked());
        QVERIFY(field<QCheckBox>(*dialog, "checkBoxOnLyWhenInterfaceIsVisible")->isHidden());
        QCOMPARE(messageText(*dialog), QStringLiteral("Waiting for MIDI event..."));
        QCOMPARE(int(record.captureState), 1);
        QCOMPARE(record.captureChannel, -1);
        QVERIFY(record.includeText.isEmpty());
        QVERIFY(!record.learned);
    }

    // The poll shows the captured event and sets learned; before, nothing changes.
    void thePollShowsTheCapturedEvent()
    {
        open();
        dialog->waitForMidiEvent();
        QVERIFY(!record.learned);
        QVERIFY(offerNote(record));
        QTRY_VERIFY_WITH_TIMEOUT(record.learned, slowMachineTimeoutMs);
        QCOMPARE(messageText(*dialog), eventDescription(&record, true));
        QVERIFY(messageText(*dialog).contains(QStringLiteral("status = 144")));
        QCOMPARE(record.data1, 60);
    }

    // A Gate counts down to its rank: the third passing event is captured.
    void aGateCapturesTheEventOfItsRank()
    {
        record.mode = MidiAssignment::Gate;
        record.rankGate = 3;
        open();
        QCOMPARE(int(record.captureState), 3);
        QVERIFY(!offerNote(record, 2, 60));
        QVERIFY(!offerNote(record, 2, 61));
        QVERIFY(offerNote(record, 2, 62));
        QCOMPARE(record.data1, 62);
    }

    // Typed into rankGateEdit with Gate selected the countdown is clamped to 10, while
    // "Learn Again" arms it with the rank itself, and with 1 for 0 or less.
    void rankGateArmsTheCountdown_data()
    {
        QTest::addColumn<QString>("rank");
        QTest::addColumn<int>("afterEdit");
        QTest::addColumn<int>("afterRetry");
        QTest::addColumn<int>("storedRank");
        QTest::newRow("15") << "15" << 10 << 15 << 15;
        QTest::newRow("2") << "2" << 2 << 2 << 2;
        QTest::newRow("0") << "0" << 1 << 1 << 0;
        QTest::newRow("-4") << "-4" << 1 << 1 << 1;
    }
    void rankGateArmsTheCountdown()
    {
        QFETCH(QString, rank);
        record.mode = MidiAssignment::Gate;
        open();
        field<QLineEdit>(*dialog, "rankGateEdit")->setText(rank);
        QTEST(int(record.captureState), "afterEdit");
        QTEST(record.rankGate, "storedRank");
        field<QPushButton>(*dialog, "retryButton")->click();
        QTEST(int(record.captureState), "afterRetry");
    }

    // The channel and text filters reach the record; only passing events count.
    void theFiltersSelectTheCapturedEvent()
    {
        open();
        field<QComboBox>(*dialog, "midiChannelComboBox")->setCurrentIndex(5);
        QCOMPARE(record.captureChannel, 4);
        QVERIFY(!offerNote(record, 2));
        field<QLineEdit>(*dialog, "lineEditIncludeFilter")->setText(QStringLiteral("STATUS = 176"));
        QCOMPARE(record.includeText, QStringLiteral("STATUS = 176"));
        QVERIFY(!offerNote(record, 4, 60, 100.0f, 0x90));
        field<QLineEdit>(*dialog, "lineEditExcludeFilter")->setText(QStringLiteral("parameter = 7,"));
        QVERIFY(!offerNote(record, 4, 7, 100.0f, 0xB0));
        QVERIFY(offerNote(record, 4, 8, 100.0f, 0xB0));
        QCOMPARE(record.data1, 8);
    }

    // Every edit writes the form: range, debounce, flags and the context bit.
    void editsWriteTheRecord()
    {
        open();
        field<QRadioButton>(*dialog, "controlButton")->click();
        QCOMPARE(record.mode, int(MidiAssignment::Control));
        field<QLineEdit>(*dialog, "maxEdit")->setText(QStringLiteral("100"));
        QVERIFY(record.minMaxChanged);
        field<QLineEdit>(*dialog, "maxEdit")->setText(QStringLiteral("127"));
        QVERIFY(!record.minMaxChanged);
        field<QLineEdit>(*dialog, "debounceToggleTimeEdit")->setText(QStringLiteral("9000"));
        QCOMPARE(record.debounceMs, 5000);
        field<QLineEdit>(*dialog, "debounceToggleTimeEdit")->setText(QStringLiteral("abc"));
        QCOMPARE(record.debounceMs, 1);
        field<QCheckBox>(*dialog, "checkBoxSameDevice")->setChecked(false);
        QVERIFY(!record.sameDevice);
        field<QCheckBox>(*dialog, "checkBoxSongSpecific")->setChecked(true);
        QVERIFY(record.songSpecific);
    }

    // An interface context shows the box; its state is bit 0x80 of the scope. Outside
    // one the hidden box still clears the bit.
    void theInterfaceBoxHoldsTheShownBit()
    {
        record.scope = MidiAssignment::qmlUserScope | MidiAssignment::interfaceShownScope;
        open();
        auto* box = field<QCheckBox>(*dialog, "checkBoxOnLyWhenInterfaceIsVisible");
        QVERIFY(!box->isHidden());
        QVERIFY(box->isChecked());
        box->setChecked(false);
        QCOMPARE(record.scope, int(MidiAssignment::qmlUserScope));
        dialog.reset();
        record.scope = MidiAssignment::generalScope | MidiAssignment::interfaceShownScope;
        open();
        QVERIFY(field<QCheckBox>(*dialog, "checkBoxOnLyWhenInterfaceIsVisible")->isHidden());
        field<QLineEdit>(*dialog, "minEdit")->setText(QStringLiteral("1"));
        QCOMPARE(record.scope, int(MidiAssignment::generalScope));
    }

    // An edit after a capture keeps the captured event: a stray event that arrives later
    // does not replace the one the dialog shows.
    void anEditAfterACaptureKeepsIt()
    {
        open();
        QVERIFY(offerNote(record, 2, 60));
        QTRY_VERIFY_WITH_TIMEOUT(record.learned, slowMachineTimeoutMs);
        field<QLineEdit>(*dialog, "minEdit")->setText(QStringLiteral("5"));
        field<QRadioButton>(*dialog, "gateButton")->click();
        QVERIFY(!offerNote(record, 2, 61));
        QCOMPARE(record.data1, 60);
        QCOMPARE(int(record.captureState), MidiAssignment::captured);
        QVERIFY(record.learned);
        QCOMPARE(record.minValue, 5);
    }

    // "Learn Again" forgets the capture and waits for a new event.
    void learnAgainWaitsForANewEvent()
    {
        open();
        QVERIFY(offerNote(record, 2, 60));
        QTRY_VERIFY_WITH_TIMEOUT(record.learned, slowMachineTimeoutMs);
        field<QPushButton>(*dialog, "retryButton")->click();
        QVERIFY(!record.learned);
        QCOMPARE(messageText(*dialog), QStringLiteral("Waiting for MIDI event..."));
        QVERIFY(offerNote(record, 2, 61));
        QTRY_VERIFY_WITH_TIMEOUT(record.learned, slowMachineTimeoutMs);
        QCOMPARE(record.data1, 61);
    }

    // The filters change only while the MIDI thread does not hold engineMutex: a thread
    // that holds it sees the old text throughout, the new one after it lets go.
    void filterTextsAreWrittenUnderTheEngineLock()
    {
        open();
        std::atomic<bool> holding{false};
        QString seenWhileHolding;
        std::thread midiThread([&] {
            const QMutexLocker locker(&engineMutex);
            holding = true;
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            seenWhileHolding = record.includeText;
        });
        while (!holding)
            std::this_thread::yield();
        field<QLineEdit>(*dialog, "lineEditIncludeFilter")->setText(QStringLiteral("status = 176"));
        midiThread.join();
        QVERIFY(seenWhileHolding.isEmpty());
        QCOMPARE(record.includeText, QStringLiteral("status = 176"));
    }

    // Accept and Escape keep learned as the poll left it; Cancel clears it.
    void closingLeavesLearned_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<bool>("captured");
        QTest::addColumn<bool>("learned");
        QTest::newRow("accept after a capture") << "accept" << true << true;
        QTest::newRow("accept without an event") << "accept" << false << false;
        QTest::newRow("escape after a capture") << "escape" << true << true;
        QTest::newRow("cancel after a capture") << "cancel" << true << false;
    }
    void closingLeavesLearned()
    {
        QFETCH(QString, how);
        QFETCH(bool, captured);
        dialog = std::make_unique<DialogMidiLearn>(nullptr, &record);
        if (captured)
            QVERIFY(offerNote(record));
        QTimer::singleShot(200, dialog.get(), [&] {
            if (how == QLatin1String("accept"))
                field<QPushButton>(*dialog, "acceptButton")->click();
            else if (how == QLatin1String("cancel"))
                field<QPushButton>(*dialog, "cancelButton")->click();
            else
                QTest::keyClick(dialog.get(), Qt::Key_Escape);
        });
        dialog->exec();
        QTEST(record.learned, "learned");
        QVERIFY(dialog->isHidden());
    }
};

CADENZIO_TEST_MAIN(TestDialogMidiLearn)
#include "tst_dialogmidilearn.moc"
