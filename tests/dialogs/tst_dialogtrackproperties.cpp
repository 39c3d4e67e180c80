/*
 * Checks the track properties dialog in both directions: what it shows of a track when it is
 * built, and what Apply, OK and Cancel do with edited widgets. Each test builds its own model with
 * one chain, prepares the track, opens the dialog, works the widgets by object name and then reads
 * the track. Grids travel as text and are compared as fractions of a bar. The last two tests use
 * the dialog that showTrackPropertiesDialog() keeps for a track, and cover its reuse and the
 * deletion of the track beneath it.
 */
#include "dialogs/dialogtrackproperties.h"
#include "model/modelfixture.h"
#include "model/trackpropertiesdialog.h"

#include "formfields.h"
#include "messageboxes.h"
#include "testmain.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSlider>
#include <QTimer>

#include <memory>
#include <set>

namespace {

// A model with one chain and its track. Declare it before the dialog, so that the dialog, which
// points to the track, is destroyed first.
struct TrackFixture : ModelFixture {
    TrackFixture()
    {
        keys = addChain("Keys");
        track = keys->track;
    }
    // The dialog reads the track while it is being built, so a test sets the track's fields before
    // calling this.
    std::unique_ptr<DialogTrackProperties> dialog() { return std::make_unique<DialogTrackProperties>(nullptr, track); }

    // A test that deletes the chain takes it out of context.songChains first, so that no dangling
    // pointer stays in the list.
    FxChain* keys;
    Track* track;
};

// The box must contain the requested button: QDialogButtonBox::button() returns null for one it
// lacks.
void click(QWidget& dialog, QDialogButtonBox::StandardButton button)
{
    field<QDialogButtonBox>(dialog, "buttonBox")->button(button)->click();
}

// Closes every modal message box that shows while run runs; returns their texts.
QStringList modalBoxesDuring(const std::function<void()>& run)
{
    QStringList texts;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&texts] {
        // Null when nothing modal is open or when the modal widget is not a message box; the tick
        // then does nothing.
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            texts << box->windowTitle() + ": " + box->text();
            // Ends the box's event loop and lets run() go on, so the text has to be stored before
            // this.
            box->button(QMessageBox::Ok)->click();
        }
    });
    timer.start(5);
    run();
    return texts;
}

// Title and text joined by a colon, the form in which modalBoxesDuring() returns them.
const QString invalidMessage = "Invalid quantization: Please enter an number or a fraction made of integers (e.g. 2, "
                               "1/5, 3/8).";

} // namespace

class TestDialogTrackProperties : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Message texts outlive a test's own fixture, so they are taken here and do not reach the next
    // test.
    void cleanup() { takeMessageBoxes(); }

    void showsTheTrack()
    {
        TrackFixture fixture;
        // Sliders hold whole numbers, so 37.5 puts the slider at 37 while the label keeps the
        // fraction.
        fixture.track->quantizeStrength = 37.5f;
        // The range and bias sliders count thousandths: 0.0125 is 12.5, shown in full by the label
        // and as 12 by the slider, and a bias of -0.02 is -20.
        fixture.track->humanizeRange = 0.0125f;
        fixture.track->humanizeBias = -0.02f;
        fixture.track->humanizeVelocity = 12.0f;
        fixture.track->doManageCCAndPitchWheelState = false;
        // A white button needs dark text; theColorButtonFollowsTheChain() has the opposite case, a
        // dark color with white text.
        fixture.keys->setColor("ffffff");
        const auto dialog = fixture.dialog();
        QCOMPARE(dialog->windowTitle(), QString("Track properties"));
        QVERIFY(dialog->alwaysOnTop);
        QCOMPARE(field<QLabel>(*dialog, "labelTrackID")->text(), fixture.track->trackId);
        QCOMPARE(field<QSlider>(*dialog, "strengthHorizontalSlider")->value(), 37);
        QCOMPARE(field<QLabel>(*dialog, "strengthLabel")->text(), QString("37.5 %"));
        QCOMPARE(field<QSlider>(*dialog, "rangeHorizontalSlider")->value(), 12);
        QCOMPARE(field<QLabel>(*dialog, "labelRangeValue")->text(), QString("12.5"));
        QCOMPARE(field<QSlider>(*dialog, "biasHorizontalSlider")->value(), -20);
        QCOMPARE(field<QLabel>(*dialog, "velocityLabel")->text(), QString("12 %"));
        QVERIFY(!field<QCheckBox>(*dialog, "ccAndPitchWheelStateCheckBox")->isChecked());
        auto* button = field<QPushButton>(*dialog, "pushButtonColor");
        QCOMPARE(button->text(), QString("Keys"));
        QCOMPARE(button->styleSheet(), QString("background-color: #ffffff; color: #191919; border: none;"));
    }

    void offersTheFourteenChoices()
    {
        TrackFixture fixture;
        const auto dialog = fixture.dialog();
        auto* choice = field<QComboBox>(*dialog, "quantizationComboBox");
        QStringList items;
        for (int i = 0; i < choice->count(); ++i)
            items << choice->itemText(i);
        // The blank after 1/16 is part of the item's text, and both selecting the item and
        // matching a stored grid depend on it.
        QCOMPARE(items, QStringList({"No quantization", "Custom", "1", "1/2", "1/4", "1/8", "1/16 ", "1/32", "1/64",
                                     "1/3", "1/6", "1/12", "1/24", "1/48"}));
    }

    void eachPresetAppliesItsGrid_data()
    {
        QTest::addColumn<QString>("preset");
        QTest::addColumn<float>("bars");
        QTest::newRow("none") << "No quantization" << 0.0f;
        QTest::newRow("1") << "1" << 1.0f;
        QTest::newRow("1/4") << "1/4" << 0.25f;
        QTest::newRow("1/16 with its blank") << "1/16 " << 0.0625f;
        QTest::newRow("1/64") << "1/64" << 0.015625f;
        QTest::newRow("1/3") << "1/3" << float(1.0 / 3.0);
        QTest::newRow("1/48") << "1/48" << float(1.0 / 48.0);
    }

    void eachPresetAppliesItsGrid()
    {
        QFETCH(QString, preset);
        QFETCH(float, bars);
        TrackFixture fixture;
        const auto dialog = fixture.dialog();
        field<QComboBox>(*dialog, "quantizationComboBox")->setCurrentText(preset);
        // The dialog's own value follows the choice at once; the track's is read after Apply.
        QCOMPARE(dialog->quantizeValue(), bars);
        click(*dialog, QDialogButtonBox::Apply);
        QCOMPARE(fixture.track->quantizeValue(), bars);
    }

    void theStoredTextChoosesTheItem_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("item");
        // Items are matched by their text, not their value. "1/16" lacks the item's trailing blank
        // and "0" is not the empty text, so both count as custom although presets of the same
        // value exist.
        QTest::newRow("empty") << ""
                               << "No quantization";
        QTest::newRow("a preset") << "1/4"
                                  << "1/4";
        QTest::newRow("1/16 without the blank") << "1/16"
                                                << "Custom";
        QTest::newRow("zero") << "0"
                              << "Custom";
        QTest::newRow("another fraction") << "3/8"
                                          << "Custom";
    }

    void theStoredTextChoosesTheItem()
    {
        QFETCH(QString, stored);
        QFETCH(QString, item);
        TrackFixture fixture;
        fixture.track->quantizeText = stored;
        const auto dialog = fixture.dialog();
        QCOMPARE(field<QComboBox>(*dialog, "quantizationComboBox")->currentText(), item);
        // The custom field shows the stored text whichever item is chosen.
        QCOMPARE(field<QLineEdit>(*dialog, "lineEditCustom")->text(), stored);
    }

    // What OK makes of a custom text: its grid, or one warning and an open dialog.
    void customTexts_data()
    {
        // A refused row's bars value is never compared.
        QTest::addColumn<QString>("custom");
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<float>("bars");
        QTest::newRow("2") << "2" << true << 2.0f;
        QTest::newRow("2.") << "2." << true << 2.0f;
        QTest::newRow(".5") << ".5" << true << 0.5f;
        QTest::newRow("3/8") << "3/8" << true << 0.375f;
        // A numerator of zero is a valid grid of 0, while a denominator of zero is refused.
        QTest::newRow("0/5") << "0/5" << true << 0.0f;
        QTest::newRow("1/0") << "1/0" << false << 0.0f;
        QTest::newRow("blanks") << "1 / 5" << false << 0.0f;
        QTest::newRow("-1") << "-1" << false << 0.0f;
        QTest::newRow("1/2/3") << "1/2/3" << false << 0.0f;
        QTest::newRow("empty") << "" << false << 0.0f;
        QTest::newRow("abc") << "abc" << false << 0.0f;
    }

    void customTexts()
    {
        QFETCH(QString, custom);
        QFETCH(bool, accepted);
        QFETCH(float, bars);
        TrackFixture fixture;
        // A known valid grid to begin with, so that a refused text can be seen to leave it alone.
        fixture.track->quantizeText = "1/4";
        const auto dialog = fixture.dialog();
        // Shown so that isVisible() can tell a dialog closed by OK from one kept open by the
        // warning.
        dialog->show();
        field<QComboBox>(*dialog, "quantizationComboBox")->setCurrentText("Custom");
        field<QLineEdit>(*dialog, "lineEditCustom")->setText(custom);
        // Without the helper a refused text would block here, as click() does not return until the
        // warning is answered.
        const QStringList boxes = modalBoxesDuring([&] { click(*dialog, QDialogButtonBox::Ok); });
        if (accepted) {
            QCOMPARE(boxes, QStringList());
            QVERIFY(!dialog->isVisible());
            QCOMPARE(dialog->result(), int(QDialog::Accepted));
            QCOMPARE(fixture.track->quantizeValue(), bars);
        } else {
            // One warning, though OK reaches both the button box and accept().
            QCOMPARE(boxes, QStringList(invalidMessage));
            QVERIFY(dialog->isVisible());
            QCOMPARE(fixture.track->quantizeText, QString("1/4"));
        }
    }

    // With neither note-on nor note-off to quantize, OK falls back to no quantization, even though
    // the track came with 1/4.
    void withoutNoteBoxesNothingIsQuantized()
    {
        TrackFixture fixture;
        fixture.track->quantizeText = "1/4";
        const auto dialog = fixture.dialog();
        field<QCheckBox>(*dialog, "noteOnCheckBox")->setChecked(false);
        field<QCheckBox>(*dialog, "noteOffCheckBox")->setChecked(false);
        click(*dialog, QDialogButtonBox::Ok);
        QCOMPARE(field<QComboBox>(*dialog, "quantizationComboBox")->currentText(), QString("No quantization"));
        QCOMPARE(fixture.track->quantizeValue(), 0.0f);
        // The text stored is "0", not the empty text, although both mean a grid of 0.
        QCOMPARE(fixture.track->quantizeText, QString("0"));
    }

    void theSlidersGoToTheTrack()
    {
        TrackFixture fixture;
        const auto dialog = fixture.dialog();
        field<QSlider>(*dialog, "strengthHorizontalSlider")->setValue(40);
        field<QSlider>(*dialog, "rangeHorizontalSlider")->setValue(25);
        field<QSlider>(*dialog, "biasHorizontalSlider")->setValue(-100);
        field<QSlider>(*dialog, "velocityHorizontalSlider")->setValue(60);
        field<QCheckBox>(*dialog, "ccAndPitchWheelStateCheckBox")->setChecked(false);
        click(*dialog, QDialogButtonBox::Apply);
        QCOMPARE(fixture.track->quantizeStrength, 40.0f);
        // Thousandths again: 25 becomes 0.025 and -100 becomes -0.1, while strength and velocity
        // are stored as the slider's own numbers.
        QCOMPARE(fixture.track->humanizeRange, 0.025f);
        QCOMPARE(fixture.track->humanizeBias, -0.1f);
        QCOMPARE(fixture.track->humanizeVelocity, 60.0f);
        QVERIFY(!fixture.track->doManageCCAndPitchWheelState);
        // A right click resets the slider alone; the track keeps its value until applied.
        emit field<QSlider>(*dialog, "strengthHorizontalSlider")->customContextMenuRequested(QPoint());
        QCOMPARE(field<QSlider>(*dialog, "strengthHorizontalSlider")->value(), 100);
        QCOMPARE(field<QLabel>(*dialog, "strengthLabel")->text(), QString("100 %"));
        QCOMPARE(fixture.track->quantizeStrength, 40.0f);
        // Emitting the signal leaves the slider's value as it was, so this shows that the label
        // follows the movement itself.
        emit field<QSlider>(*dialog, "biasHorizontalSlider")->sliderMoved(-7);
        QCOMPARE(field<QLabel>(*dialog, "labelBiasValue")->text(), QString("-7"));
    }

    // Each apply gives the track's events new humanize values.
    void applyReseedsTheHumanizeValues()
    {
        TrackFixture fixture;
        Loop* loop = fixture.track->addLoop("A", "a", 1.0, 2.0, Loop::recordLoop, addedByTheView);
        // Status 144 is a note-on for the first MIDI channel. The position 1.5 lies inside the
        // loop, which runs from 1.0 to 2.0.
        loop->appendMidiEvent(ModelFixture::noteEvent(144, 60, 1.5f));
        const auto dialog = fixture.dialog();
        std::set<float> seen;
        for (int i = 0; i < 4; ++i) {
            click(*dialog, QDialogButtonBox::Apply);
            // Quantizing anew puts copies in the events' place: the note is looked up again.
            QCOMPARE(loop->midiEvents.size(), size_t(1));
            seen.insert(loop->midiEvents.front()->humanize[0]);
        }
        // One differing value is enough, so two applies that happen to give the same number do not
        // fail the test.
        QVERIFY(seen.size() > 1);
    }

    void theColorButtonFollowsTheChain()
    {
        TrackFixture fixture;
        // Opened this way rather than through the fixture's dialog(), because the test is about
        // the one dialog kept for the track.
        showTrackPropertiesDialog(fixture.track);
        // A QPointer turns null when its object is destroyed, which lets the end of the test see
        // the dialog go.
        QPointer<QObject> shown = trackPropertiesDialog(fixture.track);
        QVERIFY(shown);
        auto* dialog = qobject_cast<DialogTrackProperties*>(shown.data());
        QVERIFY(dialog && dialog->isVisible());
        fixture.keys->setColor("102030");
        QCOMPARE(field<QPushButton>(*dialog, "pushButtonColor")->styleSheet(),
                 QString("background-color: #102030; color: #ffffff; border: none;"));
        // Shown again, the same dialog with what it held.
        field<QLineEdit>(*dialog, "lineEditCustom")->setText("edited");
        click(*dialog, QDialogButtonBox::Cancel);
        QVERIFY(!dialog->isVisible());
        showTrackPropertiesDialog(fixture.track);
        // Cancel only hid the dialog, so showing it again returns the same object, unsaved text
        // included.
        QCOMPARE(trackPropertiesDialog(fixture.track).data(), shown.data());
        QCOMPARE(field<QLineEdit>(*dialog, "lineEditCustom")->text(), QString("edited"));
        // The track takes its dialog along.
        std::erase(fixture.context.songChains, fixture.keys);
        delete fixture.keys;
        // No events are processed after the delete, so the dialog has to be gone by the time the
        // chain's destructor returns.
        QVERIFY(!shown);
    }

    // The warning about the custom grid runs an event loop of its own, in which MIDI, OSC
    // or a script may delete the track: the dialog, whose child the warning is, lives on
    // until the warning is answered, then says so and goes without touching the track.
    void theTrackDeletedUnderTheWarningChangesNothing()
    {
        TrackFixture fixture;
        showTrackPropertiesDialog(fixture.track);
        QPointer<QObject> shown = trackPropertiesDialog(fixture.track);
        auto* dialog = qobject_cast<DialogTrackProperties*>(shown.data());
        QVERIFY(dialog);
        field<QComboBox>(*dialog, "quantizationComboBox")->setCurrentText("Custom");
        field<QLineEdit>(*dialog, "lineEditCustom")->setText("not a grid");
        // Empties the list, so that the comparison below sees only the message raised by this
        // test.
        takeMessageBoxes();
        bool deletedUnderTheWarning = false;
        // Queued before the click and run by the first event loop to start, which is the warning's
        // own. By then the warning is open and OK is still waiting inside it.
        QTimer::singleShot(0, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            // A failure here leaves only the lambda; the flag then stays false and the check after
            // the click fails as well.
            QVERIFY(box);
            std::erase(fixture.context.songChains, fixture.keys);
            delete fixture.keys;
            // At this moment the dialog must still exist, being the parent of the open warning,
            // but must already be hidden.
            deletedUnderTheWarning = shown && !shown.data()->property("visible").toBool();
            // Comes last because it closes the warning, after which the interrupted OK carries on
            // with the track already deleted.
            box->button(QMessageBox::Ok)->click();
        });
        click(*dialog, QDialogButtonBox::Ok);
        QVERIFY2(deletedUnderTheWarning, "the dialog went with the track while its warning was open, or stayed shown");
        QCOMPARE(takeMessageBoxes(),
                 QStringList{"The track was deleted while its properties were open; nothing was changed."});
        // Deferred deletions wait for an event loop, and the test is not running one here, so they
        // are delivered by hand before checking that the dialog is gone.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!shown);
    }
};

CADENZIO_TEST_MAIN(TestDialogTrackProperties)
#include "tst_dialogtrackproperties.moc"
