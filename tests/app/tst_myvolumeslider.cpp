/*
 * Checks the volume fader, the label and question that express its gain in dB, and the spin box
 * for levels that may be minus infinity. The fader keeps a gain of its own beside the slider
 * position, and the tests follow which actions change which of the two. Positions come from a
 * square root law scaled by a maximum gain shared between the faders. The range is mostly set to 0
 * to 1000, so that a position reads as thousandths of the travel.
 */
#include "app/mydbspinbox.h"
#include "app/myqdialog.h"
#include "app/myvolumeslider.h"

#include "testmain.h"

#include <QDoubleSpinBox>
#include <QInputDialog>
#include <QLabel>
#include <QSignalSpy>
#include <QTimer>

#include <cmath>
#include <limits>

namespace {

constexpr double minusInfinity = -std::numeric_limits<double>::infinity();

// Answers the next "Volume" question with the value, or cancels it for NaN.
void answerVolumeDialog(QObject* context, double db, bool* sawSuspension, MyQDialog* onTop)
{
    // Has to be called before askVolumeInDb, which does not return until its dialog is answered.
    // The zero timer then fires inside the dialog's own event loop, when the dialog is the active
    // modal widget.
    QTimer::singleShot(0, context, [db, sawSuspension, onTop] {
        auto* dialog = qobject_cast<QInputDialog*>(QApplication::activeModalWidget());
        QVERIFY(dialog);
        QCOMPARE(dialog->windowTitle(), QString("Volume"));
        QCOMPARE(dialog->labelText(), QString("Enter volume in dB"));
        QCOMPARE(dialog->doubleDecimals(), 2);
        *sawSuspension = !onTop->alwaysOnTop;
        // NaN can stand for cancelling because it is no usable level. It compares unequal to
        // itself, so isnan is needed.
        if (std::isnan(db)) {
            dialog->reject();
            return;
        }
        dialog->setDoubleValue(db);
        dialog->accept();
    });
}

} // namespace

class TestMyVolumeSlider : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The maximum is static and outlives the sliders, so a test that sets it to 4 would otherwise
    // shift the positions expected by the tests after it.
    void cleanup() { MyVolumeSlider::setMaxGain(2.0f); }

    void aNewSliderSitsAtUnityGain()
    {
        MyVolumeSlider slider;
        QCOMPARE(slider.maximum(), 99);
        QCOMPARE(slider.gain(), 1.0f);
        // 99 * sqrt(1 / 2) is 70.004, which gives position 70.
        QCOMPARE(slider.value(), 70);
        QCOMPARE(MyVolumeSlider::maxGain(), 2.0f);
    }

    void faderLaw_data()
    {
        QTest::addColumn<float>("gain");
        QTest::addColumn<float>("maxGain");
        QTest::addColumn<int>("position");
        // The position is the range times sqrt(gain / maximum). For 1 of 2 that is 1000 * 0.7071 =
        // 707, for 1 of 4 it is 500, and for 0.125 of 2 it is 1000 * sqrt(0.0625) = 250.
        QTest::newRow("unity at 2") << 1.0f << 2.0f << 707;
        QTest::newRow("maximum at the top") << 2.0f << 2.0f << 1000;
        QTest::newRow("unity at 4") << 1.0f << 4.0f << 500;
        QTest::newRow("above the maximum stays at the top") << 8.0f << 2.0f << 1000;
        QTest::newRow("silence") << 0.0f << 2.0f << 0;
        QTest::newRow("negative at the bottom") << -1.0f << 2.0f << 0;
        QTest::newRow("quarter") << 0.125f << 2.0f << 250;
    }
    void faderLaw()
    {
        QFETCH(float, gain);
        QFETCH(float, maxGain);
        QFETCH(int, position);
        MyVolumeSlider::setMaxGain(maxGain);
        MyVolumeSlider slider;
        slider.setRange(0, 1000);
        slider.setGain(gain);
        QCOMPARE(slider.value(), position);
        // The gain is kept as given even where the position is limited: 8 sits at the top and -1
        // at the bottom, yet both read back unchanged.
        QCOMPARE(slider.gain(), gain);
    }

    void theMaximumRescalesEveryFader()
    {
        MyVolumeSlider first;
        MyVolumeSlider second;
        for (MyVolumeSlider* slider : {&first, &second}) {
            slider->setRange(0, 1000);
            slider->setGain(1.0f);
        }
        QCOMPARE(first.value(), 707);
        // Existing faders move so that their gain keeps its meaning: a gain of 1 goes from 707 to
        // 500.
        MyVolumeSlider::setMaxGain(4.0f);
        QCOMPARE(first.value(), 500);
        QCOMPARE(second.value(), 500);
        QCOMPARE(first.gain(), 1.0f);
        // The same maximum again places nothing.
        first.setValue(123);
        MyVolumeSlider::setMaxGain(4.0f);
        QCOMPARE(first.value(), 123);
        QCOMPARE(first.gain(), 1.0f);
    }

    void theGainFollowsOnlyTheUser()
    {
        MyVolumeSlider slider;
        slider.setRange(0, 1000);
        QSignalSpy changes(&slider, &QSlider::valueChanged);
        slider.setValue(300);
        // A position set by code leaves the gain alone, and so does the arrow key below.
        QCOMPARE(slider.gain(), 1.0f);
        slider.setFocus();
        QTest::keyClick(&slider, Qt::Key_Up);
        QCOMPARE(slider.gain(), 1.0f);

        // Drops the signals of the two steps above, so that only those of the drag are counted.
        changes.clear();
        slider.setSliderDown(true);
        slider.setSliderPosition(500);
        slider.setSliderDown(false);
        // The law read backwards: 2 * (500 / 1000) squared is 0.5.
        QCOMPARE(slider.gain(), 0.5f);
        // The fader's own valueChanged, then the one that carries the new gain.
        QCOMPARE(changes.size(), 2);
        QCOMPARE(changes.last().at(0).toInt(), 500);
    }

    void theWheelMovesTheGain()
    {
        MyVolumeSlider slider;
        slider.setRange(0, 1000);
        slider.setSingleStep(10);
        slider.setGain(0.5f);
        const QPoint centre = slider.rect().center();
        QWheelEvent wheel(centre, slider.mapToGlobal(centre), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        QApplication::sendEvent(&slider, &wheel);
        // How far one notch goes depends on the system's scroll setting, so the expected gain is
        // worked out from the position reached. At 530, for example, it would be 2 * 0.53 * 0.53 =
        // 0.5618.
        QVERIFY(slider.value() > 500);
        const float fraction = slider.value() / 1000.0f;
        QCOMPARE(slider.gain(), 2.0f * fraction * fraction);
    }

    void dbLabel_data()
    {
        QTest::addColumn<double>("gain");
        QTest::addColumn<QString>("text");
        QTest::newRow("unity") << 1.0 << "0.0 dB";
        // 20 * log10(2) is 6.02, shown with one decimal. A gain of 0 has no finite level and is
        // shown as -inf.
        QTest::newRow("double") << 2.0 << "6.0 dB";
        QTest::newRow("half") << 0.5 << "-6.0 dB";
        QTest::newRow("silence") << 0.0 << "-inf dB";
    }
    void dbLabel()
    {
        QFETCH(double, gain);
        QFETCH(QString, text);
        QLabel label;
        setDbLabel(&label, gain);
        QCOMPARE(label.text(), text);
        // A null label is accepted and ignored.
        setDbLabel(nullptr, gain);
    }

    void askingForDbSuspendsStayingOnTop()
    {
        MyQDialog onTop;
        onTop.setAlwaysOnTop(true);
        MyVolumeSlider slider;
        slider.setRange(0, 1000);
        bool suspended = false;
        answerVolumeDialog(this, -6.0, &suspended, &onTop);
        askVolumeInDb(&slider);
        QVERIFY(suspended);
        QVERIFY(onTop.alwaysOnTop);
        // -6 dB is 10 to the power of -6 / 20, or 0.501187.
        QVERIFY(std::fabs(slider.gain() - 0.501187f) < 1e-5f);
        // The position is cut off, not rounded: 1000 * sqrt(0.501187 / 2) is about 500.59 and
        // gives 500.
        QCOMPARE(slider.value(), int(1000 * std::sqrt(slider.gain() / 2.0f)));
    }

    void cancellingKeepsTheGain()
    {
        MyQDialog onTop;
        MyVolumeSlider slider;
        slider.setGain(0.7f);
        bool suspended = false;
        // The dialog is left without staying on top here, so the suspension flag says nothing and
        // is not checked.
        answerVolumeDialog(this, std::nan(""), &suspended, &onTop);
        askVolumeInDb(&slider);
        QVERIFY(std::fabs(slider.gain() - 0.7f) < 1e-6f);
    }

    void dbSpinBoxText_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("text");
        QTest::newRow("minus infinity") << minusInfinity << "-inf";
        // Tiny remainders and the sign of a negative zero must not show up. Other values get six
        // significant digits without trailing zeros.
        QTest::newRow("almost zero") << 1e-12 << "0";
        QTest::newRow("negative zero") << -0.0 << "0";
        QTest::newRow("six digits") << 3.14159265 << "3.14159";
        QTest::newRow("level") << -12.5 << "-12.5";
    }
    void dbSpinBoxText()
    {
        QFETCH(double, value);
        QFETCH(QString, text);
        MyDbSpinBox box;
        QCOMPARE(box.textFromValue(value), text);
    }

    void dbSpinBoxValue_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<double>("value");
        // Infinity is read as minus infinity even without a sign, in capitals and with blanks
        // around it.
        QTest::newRow("INF with blanks and suffix") << "  INF dB " << minusInfinity;
        QTest::newRow("-inf") << "-inf" << minusInfinity;
        QTest::newRow("number with suffix") << "-6.5 dB" << -6.5;
        QTest::newRow("number with prefix") << "Gain -3" << -3.0;
    }
    void dbSpinBoxValue()
    {
        QFETCH(QString, text);
        QFETCH(double, value);
        MyDbSpinBox box;
        // The lower limit has to be minus infinity itself, or setValue would clamp that level to a
        // finite one.
        box.setRange(minusInfinity, 24.0);
        box.setSuffix(" dB");
        if (text.startsWith("Gain"))
            box.setPrefix("Gain ");
        QCOMPARE(box.valueFromText(text), value);
    }

    void dbSpinBoxShowsMinusInfinity()
    {
        MyDbSpinBox box;
        box.setRange(minusInfinity, 24.0);
        box.setSuffix(" dB");
        box.setValue(minusInfinity);
        QCOMPARE(box.text(), QString("-inf dB"));
        box.setValue(-6.0);
        QCOMPARE(box.text(), QString("-6 dB"));
    }
};

CADENZIO_TEST_MAIN(TestMyVolumeSlider)
#include "tst_myvolumeslider.moc"
