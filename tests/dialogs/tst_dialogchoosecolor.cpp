/*
 * Tests the colour chooser dialog through what a user sees or touches: the style sheets, tooltips
 * and mouse clicks of its frames, looked up by object name. A frame counts as chosen when its
 * style sheet holds the white border text, so the border checks read strings and no pixels. The
 * custom colours are static and outlive each dialog, which is why they are reset before every
 * test. Where a click opens the colour picker, the answer is queued first, because the click
 * returns only after the picker has closed.
 */
#include "widgets/dialogchoosecolor.h"

#include "testmain.h"

#include <QColorDialog>
#include <QFrame>
#include <QLineEdit>
#include <QTimer>

#include <functional>

namespace {

QFrame* frame(const QDialog& dialog, const QString& name)
{
    // Gives null for a name no frame has; the callers dereference the result at once, so a renamed
    // frame crashes the test instead of failing it.
    return dialog.findChild<QFrame*>(name);
}

bool wearsTheBorder(const QDialog& dialog, const QString& name)
{
    return frame(dialog, name)->styleSheet().contains("border: 2px solid white");
}

QStringList framesWithTheBorder(const QDialog& dialog)
{
    QStringList names;
    // The search is recursive and also returns subclasses of QFrame such as QLabel, so a border on
    // an unexpected widget shows up as an extra name.
    for (const QFrame* each : dialog.findChildren<QFrame*>()) {
        if (each->styleSheet().contains("border: 2px solid white"))
            names.append(each->objectName());
    }
    return names;
}

// Answers the colour picker the dialog is about to run: answer gets it, once it is up.
void answerColorPicker(std::function<void(QColorDialog*)> answer)
{
    // The timer fires in the next event loop that runs, normally the picker's own. The lambda
    // copies answer because this function has returned by then.
    QTimer::singleShot(0, [answer] {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (auto* picker = qobject_cast<QColorDialog*>(widget); picker && picker->isVisible()) {
                answer(picker);
                // Stops after the first visible picker, so answer runs once.
                return;
            }
        }
        // No picker is up yet: queue another try. This repeats in every pass of an event loop
        // until one appears.
        answerColorPicker(answer);
    });
}

} // namespace

// The colour chooser: its swatches, the picked colour, the custom colours and the picker.
class TestDialogChooseColor : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init() { DialogChooseColor::resetCustomColors(); }

    void swatchesAreShadesOfTheBaseColours_data()
    {
        QTest::addColumn<int>("number");
        QTest::addColumn<QString>("color");
        // Swatches 1 and 3 fit one base, #6c5100. Doubled, 0x6c becomes 0xd8 and 0x51 becomes
        // 0xa2; times 0.8, 108 gives 86.4, cut to 0x56, and 81 gives 64.8, cut to 0x40. Swatches
        // 22 and 24 fit #3f3f3f in the same way.
        QTest::newRow("doubled") << 1 << "#d8a200";
        QTest::newRow("divided by 0.8") << 5 << "#98440d";
        QTest::newRow("times 0.8") << 3 << "#564000";
        QTest::newRow("last row, doubled") << 22 << "#7e7e7e";
        QTest::newRow("last one") << 24 << "#323232";
    }
    void swatchesAreShadesOfTheBaseColours()
    {
        QFETCH(int, number);
        QFETCH(QString, color);
        QCOMPARE(presetSwatchColor(number), color);
        DialogChooseColor dialog(nullptr, QString("191919"));
        QCOMPARE(frame(dialog, QString("color%1").arg(number))->toolTip(), color);
        // Only the start is compared, since the text colour follows in the same style sheet.
        QVERIFY(frame(dialog, QString("color%1").arg(number))->styleSheet().startsWith("background-color: " + color));
    }

    // Dark text on the three light swatches, white on the others.
    void theTextContrastsWithTheSwatch()
    {
        DialogChooseColor dialog(nullptr, QString("191919"));
        for (int number = 1; number <= 24; ++number) {
            const bool dark = number == 10 || number == 13 || number == 22;
            const QString style = frame(dialog, QString("color%1").arg(number))->styleSheet();
            QVERIFY2(style.endsWith(dark ? "color: #191919;" : "color: #ffffff;"), qPrintable(style));
        }
    }

    void theChosenColourWearsTheBorder_data()
    {
        QTest::addColumn<QString>("color");
        QTest::addColumn<QStringList>("bordered");
        QTest::newRow("a chain's default colour") << "191919" << QStringList{};
        QTest::newRow("a preset's exact text") << "d8a200" << QStringList{"color1"};
        // The text is matched case-sensitively, yet colorName() must still return it unchanged.
        QTest::newRow("upper case matches no swatch") << "D8A200" << QStringList{};
        // After init() all six custom slots hold this colour, so one choice borders them all.
        QTest::newRow("the custom colours' start value")
            << "232323" << QStringList{"customColor0", "customColor1", "customColor2",
                                       "customColor3", "customColor4", "customColor5"};
    }
    void theChosenColourWearsTheBorder()
    {
        QFETCH(QString, color);
        QFETCH(QStringList, bordered);
        DialogChooseColor dialog(nullptr, color);
        QStringList found = framesWithTheBorder(dialog);
        // Both lists are sorted so that the order of the dialog's children does not matter.
        found.sort();
        bordered.sort();
        QCOMPARE(found, bordered);
        QCOMPARE(dialog.colorName(), color);
    }

    void theNameTravelsThroughTheField()
    {
        DialogChooseColor dialog(nullptr, QString("191919"));
        dialog.setText(QString::fromUtf8("Bässe ♫"));
        QCOMPARE(dialog.findChild<QLineEdit*>("chainLineEdit")->text(), QString::fromUtf8("Bässe ♫"));
        dialog.findChild<QLineEdit*>("chainLineEdit")->setText("Keys");
        QCOMPARE(dialog.text(), QString("Keys"));
        QCOMPARE(dialog.windowTitle(), QString("Text and color"));
    }

    void aColourGivenAsQColorIsLowerCase()
    {
        // The QColor constructor has to produce lower-case text, or the colour would match no
        // swatch, as the upper-case row above shows.
        DialogChooseColor dialog(nullptr, QColor(0xD8, 0xA2, 0x00));
        QCOMPARE(dialog.colorName(), QString("d8a200"));
        QVERIFY(wearsTheBorder(dialog, "color1"));
    }

    // A click picks and moves the border; a double click picks and closes with OK.
    void aClickPicksADoubleClickCloses()
    {
        DialogChooseColor dialog(nullptr, QString("191919"));
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        QTest::mouseClick(frame(dialog, "color7"), Qt::LeftButton);
        // Swatch colours carry a leading # and colorName() does not, so mid(1) drops it.
        QCOMPARE(dialog.colorName(), presetSwatchColor(7).mid(1));
        QCOMPARE(framesWithTheBorder(dialog), QStringList{"color7"});
        QVERIFY(dialog.isVisible());
        QTest::mouseDClick(frame(dialog, "color5"), Qt::LeftButton);
        QCOMPARE(dialog.colorName(), QString("98440d"));
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        QVERIFY(!dialog.isVisible());
    }

    // A right click on a custom slot redefines it for every later dialog and picks it.
    void aCustomColourComesFromThePicker()
    {
        DialogChooseColor dialog(nullptr, QString("191919"));
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        QString pickerTitle;
        // Must be queued before the click. Capturing pickerTitle by reference works because the
        // click does not return until the picker has been answered.
        answerColorPicker([&](QColorDialog* picker) {
            pickerTitle = picker->windowTitle();
            picker->setCurrentColor(QColor(1, 2, 3));
            picker->accept();
        });
        QTest::mouseClick(frame(dialog, "customColor3"), Qt::RightButton);
        QCOMPARE(pickerTitle, QString("Choose Color"));
        QCOMPARE(DialogChooseColor::customColors[3], QString("#010203"));
        QCOMPARE(dialog.colorName(), QString("010203"));
        QCOMPARE(frame(dialog, "customColor3")->toolTip(), QString("#010203 - Right-click to select a custom color"));
        QCOMPARE(framesWithTheBorder(dialog), QStringList{"customColor3"});
        // Built after the change, this dialog can know the new colour only through the static
        // slots.
        DialogChooseColor later(nullptr, QString("010203"));
        QCOMPARE(framesWithTheBorder(later), QStringList{"customColor3"});
    }

    // Cancelling the picker still selects the slot's own colour and changes no slot.
    void aCancelledPickerSelectsTheSlot()
    {
        // Differs from the start value the other slots hold, so the result shows which slot was
        // picked.
        DialogChooseColor::customColors[1] = "#445566";
        DialogChooseColor dialog(nullptr, QString("191919"));
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        answerColorPicker([](QColorDialog* picker) { picker->reject(); });
        QTest::mouseClick(frame(dialog, "customColor1"), Qt::RightButton);
        QCOMPARE(DialogChooseColor::customColors[1], QString("#445566"));
        QCOMPARE(dialog.colorName(), QString("445566"));
    }

    // A right click on a preset opens no picker and picks nothing.
    void aRightClickOnAPresetDoesNothing()
    {
        DialogChooseColor dialog(nullptr, QString("191919"));
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        // A picker would run its own loop, where this closes it; without one it runs here.
        bool pickerShown = false;
        QTimer::singleShot(0, [&] {
            for (QWidget* widget : QApplication::topLevelWidgets()) {
                if (auto* picker = qobject_cast<QColorDialog*>(widget); picker && picker->isVisible()) {
                    pickerShown = true;
                    picker->reject();
                }
            }
        });
        QTest::mouseClick(frame(dialog, "color4"), Qt::RightButton);
        // Also keeps the queued lambda from firing after the test has returned, when its reference
        // to pickerShown would dangle.
        QCoreApplication::processEvents();
        QVERIFY(!pickerShown);
        QCOMPARE(dialog.colorName(), QString("191919"));
        const auto custom = DialogChooseColor::customColors;
        for (const QString& color : custom)
            QCOMPARE(color, QString("#232323"));
    }
};

// Q_OBJECT in a .cpp file needs the moc output included after the class; Qt Test finds the private
// slots through it.
CADENZIO_TEST_MAIN(TestDialogChooseColor)
#include "tst_dialogchoosecolor.moc"
