/*
 * Drives the tempo dialog with a full window made by makeNullDriverWindow() and checks what its
 * two buttons do to the song and to a loop. Every test starts from a fresh window holding one
 * chain. Those that need audio set the song tempo first and then add a loop of clicks, because the
 * loop's length in samples follows from the tempo at that moment. Button presses run with the
 * answers to the dialog's questions prepared beforehand, so the tests can compare the state after
 * Yes and after No.
 */
#include "dialogs/dialogshowbpm.h"
#include "engine/asiodriverstate.h"
#include "engine/fxchain.h"
#include "mainwindow/windowtarno2.h"
#include "model/enginelocks.h"
#include "model/loop.h"
#include "model/song.h"
#include "model/track.h"

#include "../mainwindow/nulldriverwindow.h"
#include "../mainwindow/songsession.h"
#include "formfields.h"
#include "messageboxes.h"
#include "testmain.h"

#include <QLabel>
#include <QMutexLocker>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>

#include <cmath>
#include <memory>

namespace {

// Ordered from a quarter of the tempo to four times it. The array counts from 0 and the radio
// buttons from 1, so labelBPM at index 3 belongs to radioButton4.
const std::array<const char*, 7> valueLabels{"label1FourthBPM", "label1ThirdBPM", "labelHalfBPM", "labelBPM",
                                             "label2BPM",       "label3BPM",      "label4BPM"};

// Writes a click (a short decaying 1 kHz burst) at every beat of the tempo over the
// loop's whole buffer.
void fillClicks(Loop* loop, double bpm)
{
    const double rate = asioDriverState.sampleRate;
    // Cut to whole samples: at 44100 Hz and 130 BPM a beat is 20353 samples, not 20353.8.
    const auto beat = int32_t(rate * 60.0 / bpm);
    for (int32_t i = 0; i < loop->bufs.numSamples; ++i) {
        const int32_t sinceClick = i % beat;
        // After 2000 samples the decay has reached about exp(-6.7), or 0.001, so ending the burst
        // there leaves no audible step.
        const double value = sinceClick < 2000 ? std::sin(2.0 * M_PI * 1000.0 * sinceClick / rate)
                                                     * std::exp(-double(sinceClick) / 300.0)
                                               : 0.0;
        loop->bufs.channels[0][i] = loop->bufs.channels[1][i] = float(value * 0.8);
    }
    // The samples went straight into the buffers, so the flag has to be set by hand.
    loop->hasAudio = true;
}

} // namespace

class TestDialogShowBPM : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<QTemporaryDir> folder;
    std::unique_ptr<WindowTarno2> window;
    FxChain* drums = nullptr;

    Song& song() { return window->songInfo; }

    // The loop starts at bar 1 and is sized by the song's current tempo, while clickBpm only
    // spaces the clicks. Call setSongTempo() before this, not after.
    Loop* addClickLoop(double bars, double clickBpm)
    {
        Loop* loop = drums->track->addLoop("Clicks", QString::fromStdString(makeUniqueId()), 1.0, 1.0 + bars,
                                           Loop::recordLoop, {.sort = true, .lockEngine = true});
        fillClicks(loop, clickBpm);
        return loop;
    }

    // Rows count from 1: row 1 is a quarter of the tempo, row 4 the tempo itself.
    void chooseRow(DialogShowBPM& dialog, int row)
    {
        field<QRadioButton>(dialog, qPrintable(QString("radioButton%1").arg(row)))->setChecked(true);
    }

    // The questions the button asked.
    QStringList press(DialogShowBPM& dialog, const char* button, QList<QMessageBox::StandardButton> answers)
    {
        // Must exist before the click, which returns only once the questions it raises have been
        // answered.
        ModalBoxAnswers boxes(std::move(answers));
        field<QPushButton>(dialog, button)->click();
        return boxes.asked;
    }

    void setSongTempo(double tempo) { window->setTempo(float(tempo), true, true); }

private Q_SLOTS:
    // Qt Test runs this before each test function and each data row, and cleanup() after it, even
    // when the test failed.
    void init()
    {
        folder = std::make_unique<QTemporaryDir>();
        window = makeNullDriverWindow(folder->path());
        QVERIFY(window);
        // fillClicks() divides by the rate, and a rate of 0 would also give a beat of 0 samples to
        // take the remainder by.
        QVERIFY(asioDriverState.sampleRate > 0.0);
        drums = addSongChain(*window, "Drums", window->songChains);
    }

    void cleanup()
    {
        takeMessageBoxes();
        // The window goes before the folder it was given at creation.
        window.reset();
        folder.reset();
    }

    void showsTheSevenTempos()
    {
        DialogShowBPM dialog(window.get(), nullptr);
        QCOMPARE(dialog.windowTitle(), QString("BPM Information"));
        QVERIFY(dialog.alwaysOnTop);
        dialog.setBpm(100.0f);
        const QStringList expected{"25.00", "33.33", "50.00", "100.00", "200.00", "300.00", "400.00"};
        for (size_t row = 0; row < valueLabels.size(); ++row)
            QCOMPARE(field<QLabel>(dialog, valueLabels[row])->text(), expected[int(row)]);
        QVERIFY(field<QRadioButton>(dialog, "radioButton4")->isChecked());
        QCOMPARE(dialog.selectedBpm(), 100.0f);
        chooseRow(dialog, 2);
        // The choice is the tempo as shown, with two decimals, not 100 / 3 in full precision.
        QCOMPARE(dialog.selectedBpm(), 33.33f);
    }

    // The detected tempo of a click track at 120 BPM becomes the song's; the loop keeps
    // its audio and spans it at the new tempo.
    void theSongTakesTheDetectedTempo()
    {
        // Eight bars at 100 BPM last as long as 9.6 bars at 120, so the loop's length in bars has
        // to change with the song's tempo.
        setSongTempo(100.0);
        Loop* loop = addClickLoop(8.0, 120.0);
        const int32_t frames = loop->bufs.numSamples;
        const float sample = loop->bufs.channels[0][100];
        const float detected = loop->detectBpm(100.0f);
        QVERIFY2(std::fabs(detected - 120.0f) < 1.0f, qPrintable(QString::number(detected)));
        DialogShowBPM dialog(window.get(), loop);
        dialog.setBpm(detected);
        press(dialog, "pushButtonSetBPM", {QMessageBox::Yes});
        // Read from the label because the song takes the rounded tempo shown there, which may
        // differ slightly from the detected one.
        const double chosen = field<QLabel>(dialog, "labelBPM")->text().toDouble();
        QCOMPARE(float(song().tempo), float(chosen));
        // The same audio, in a buffer fitted to whole samples of the new bounds.
        QVERIFY2(std::abs(loop->bufs.numSamples - frames) <= 1, qPrintable(QString::number(loop->bufs.numSamples)));
        QCOMPARE(loop->bufs.channels[0][100], sample);
        // Samples times beats per sample gives beats, and beats over the numerator gives bars.
        // beatsPerSample is read after the press, so it belongs to the new tempo.
        const double bars = double(frames) * song().beatsPerSample / song().numerator;
        QVERIFY2(std::fabs(loop->lengthBars - bars) < 1e-6, qPrintable(QString::number(loop->lengthBars)));
        QVERIFY(!loop->keepAudioOnTempoChange);
    }

    void aRefusedQuestionChangesNothing()
    {
        setSongTempo(100.0);
        Loop* loop = addClickLoop(2.0, 120.0);
        DialogShowBPM dialog(window.get(), loop);
        dialog.setBpm(120.0f);
        press(dialog, "pushButtonSetBPM", {QMessageBox::No});
        press(dialog, "pushButtonSetLoopBPM", {QMessageBox::No});
        QCOMPARE(song().tempo, 100.0);
        QCOMPARE(loop->lengthBars, 2.0);
    }

    // A quarter of 4 BPM is 1, which no action takes.
    void aTempoOfOneIsRefused()
    {
        setSongTempo(100.0);
        Loop* loop = addClickLoop(2.0, 120.0);
        DialogShowBPM dialog(window.get(), loop);
        dialog.setBpm(4.0f);
        chooseRow(dialog, 1);
        // Yes is at hand for any question, so an unchanged song comes from the tempo being
        // refused, not from the answer.
        press(dialog, "pushButtonSetBPM", {QMessageBox::Yes});
        press(dialog, "pushButtonSetLoopBPM", {QMessageBox::Yes});
        QCOMPARE(song().tempo, 100.0);
        QCOMPARE(loop->lengthBars, 2.0);
    }

    // Audio taken at 60 BPM in a song at 120: stretched to half its length, in half the bars.
    void theLoopIsStretchedToTheSongTempo()
    {
        setSongTempo(120.0);
        Loop* loop = addClickLoop(4.0, 60.0);
        const int32_t frames = loop->bufs.numSamples;
        DialogShowBPM dialog(window.get(), loop);
        dialog.setBpm(60.0f);
        press(dialog, "pushButtonSetLoopBPM", {QMessageBox::Yes});
        // The factor is 60 / 120, so 4 bars become 2 and the sample count halves.
        QCOMPARE(loop->lengthBars, 2.0);
        QCOMPARE(loop->bufs.numSamples, frames / 2);
        QCOMPARE(loop->lastStretchTempo, 120.0f);
    }

    // Growing audio beyond 4000000 samples asks a second time; No there changes nothing.
    void aLongStretchAsksAgain_data()
    {
        // The column holds a length in samples; the test turns it into bars.
        QTest::addColumn<double>("bars");
        QTest::addColumn<int>("questions");
        // Going from 150 to 100 BPM lengthens the audio 1.5 times: 3000000 samples become 4500000,
        // over the limit, and 2000000 become 3000000, under it.
        QTest::newRow("3000000 samples grow beyond") << 3000000.0 << 2;
        QTest::newRow("2000000 samples stay below") << 2000000.0 << 1;
    }

    void aLongStretchAsksAgain()
    {
        QFETCH(double, bars);
        QFETCH(int, questions);
        setSongTempo(100.0);
        // Beats per bar divided by beats per sample.
        const double samplesPerBar = song().numerator / song().beatsPerSample;
        Loop* loop = addClickLoop(bars / samplesPerBar, 150.0);
        const double before = loop->lengthBars;
        DialogShowBPM dialog(window.get(), loop);
        dialog.setBpm(150.0f);
        // The No is meant for the second question and stays unused when only one is asked.
        const QStringList asked = press(dialog, "pushButtonSetLoopBPM", {QMessageBox::Yes, QMessageBox::No});
        QCOMPARE(asked.size(), questions);
        if (questions == 2) {
            QCOMPARE(asked[1], QString("This will probably take a very long time. Do you really want to proceed?"));
            QCOMPARE(loop->lengthBars, before);
        } else {
            // The length in bars is not a round number here, hence a tolerance instead of an exact
            // comparison.
            QVERIFY2(std::fabs(loop->lengthBars - before * 1.5) < 1e-4, qPrintable(QString::number(loop->lengthBars)));
        }
    }
};

CADENZIO_TEST_MAIN(TestDialogShowBPM)
#include "tst_dialogshowbpm.moc"
