/*
 * Sends key and wheel events straight to a MyQOpenGLWidget and checks the mouse mode, cursor,
 * typed number and selected track that result. InputFixture ties the view to its own model and
 * label by pointer, and the test slots then call the view or push events through its event()
 * without waiting for an event loop. Because every slot builds its own fixture, no mode or typed
 * text carries over from one test to the next.
 */
#include "looperview/mousemodes.h"
#include "looperview/myqopenglwidget.h"

#include "model/modelfixture.h"
#include "preferences/colorpalette.h"

#include "testmain.h"

#include <QKeyEvent>
#include <QLabel>
#include <QWheelEvent>

namespace {

// The model is declared first so that it is destroyed last: the view keeps pointers into it.
struct InputFixture {
    ModelFixture model;
    MyQOpenGLWidget view{nullptr, 1};
    QLabel label;

    InputFixture()
    {
        view.song = &model.song;
        view.chains = &model.context.songChains;
        view.typedTextLabel = &label;
    }

    bool key(int key, const QString& text = {})
    {
        // Text and key code travel separately, so a test can send a character under Key_unknown
        // or, with the default empty text, a key that types nothing.
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
        return view.event(&press);
    }
};

// Whether any pixel of the cursor's picture has the colour.
bool cursorShows(const QCursor& cursor, QColor color)
{
    // A cursor with a standard shape has a null pixmap, whose image is 0 x 0, so the loops are
    // skipped and the answer is false.
    const QImage image = cursor.pixmap().toImage();
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            // rgb() leaves the alpha out of the comparison; a pixel blended with its neighbours
            // does not match.
            if (image.pixelColor(x, y).rgb() == color.rgb())
                return true;
        }
    }
    return false;
}

} // namespace

class TestMyQOpenGLWidgetInput : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void controlTogglesModes_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<int>("toggled");
        QTest::newRow("Select to Hand") << int(selectMode) << int(handMode);
        QTest::newRow("Hand to Select") << int(handMode) << int(selectMode);
        QTest::newRow("Record to Play") << int(recordMode) << int(playMode);
        QTest::newRow("Play to Record") << int(playMode) << int(recordMode);
        QTest::newRow("Automation stays") << int(automationMode) << int(automationMode);
        QTest::newRow("Cut stays") << int(cutMode) << int(cutMode);
    }
    void controlTogglesModes()
    {
        QFETCH(int, mode);
        QFETCH(int, toggled);
        InputFixture fixture;
        fixture.view.MouseMode(mode);
        QKeyEvent other(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
        fixture.view.toggleMouseMode(&other);
        QCOMPARE(fixture.view.mouseMode, mode);
        QKeyEvent control(QEvent::KeyPress, Qt::Key_Control, Qt::ControlModifier);
        fixture.view.toggleMouseMode(&control);
        QCOMPARE(fixture.view.mouseMode, toggled);
        // A null event with the flag set must switch as well: Select went to Hand above and comes
        // back here, while Automation and Cut still stay.
        fixture.view.toggleMouseMode(nullptr, true);
        QCOMPARE(fixture.view.mouseMode, mode);
    }

    void modeSlotsSetModeAndCursor()
    {
        InputFixture fixture;
        fixture.view.recordModePressed();
        QCOMPARE(fixture.view.mouseMode, int(recordMode));
        QCOMPARE(fixture.view.cursor().shape(), Qt::BitmapCursor);
        QVERIFY(cursorShows(fixture.view.cursor(), colorPalette.color(QStringLiteral("Record Loop"))));
        fixture.view.playModePressed();
        QCOMPARE(fixture.view.mouseMode, int(playMode));
        QVERIFY(cursorShows(fixture.view.cursor(), colorPalette.color(QStringLiteral("Play Loop"))));
        // The former mode's colour must be gone, which shows that the picture was replaced and not
        // drawn over.
        QVERIFY(!cursorShows(fixture.view.cursor(), colorPalette.color(QStringLiteral("Record Loop"))));
        fixture.view.automationModePressed();
        QCOMPARE(fixture.view.mouseMode, int(automationMode));
        fixture.view.handModePressed();
        QCOMPARE(fixture.view.mouseMode, int(handMode));
        QCOMPARE(fixture.view.cursor().shape(), Qt::OpenHandCursor);
        fixture.view.cutModePressed();
        QCOMPARE(fixture.view.mouseMode, int(cutMode));
        QCOMPARE(fixture.view.cursor().shape(), Qt::BitmapCursor);
        fixture.view.selectModePressed();
        QCOMPARE(fixture.view.mouseMode, int(selectMode));
        fixture.view.MouseMode(9);
        QCOMPARE(fixture.view.cursor().shape(), Qt::ArrowCursor);
    }

    // Digits, "-", "." and ";" build the typed number; modifier keys keep it; any other key
    // moves it to the previous text for the command that key starts.
    void typedNumberPrefix()
    {
        InputFixture fixture;
        // The key code says nothing here, so the text alone has to build the number, and event()
        // has to report each press as handled.
        for (const char* text : {"1", "2", ".", "5"})
            QVERIFY(fixture.key(Qt::Key_unknown, QString::fromLatin1(text)));
        QCOMPARE(fixture.view.typedText, QStringLiteral("12.5"));
        QCOMPARE(fixture.label.text(), QStringLiteral("12.5"));
        QVERIFY(fixture.key(Qt::Key_Shift));
        QCOMPARE(fixture.view.typedText, QStringLiteral("12.5"));
        fixture.key(Qt::Key_R, QStringLiteral("r"));
        QCOMPARE(fixture.view.previousTypedText, QStringLiteral("12.5"));
        QVERIFY(fixture.view.typedText.isEmpty());
        QVERIFY(fixture.label.text().isEmpty());
        // The digit after a command starts a new number and drops the 12.5 kept for R.
        fixture.key(Qt::Key_3, QStringLiteral("3"));
        QVERIFY(fixture.view.previousTypedText.isEmpty());
        QCOMPARE(fixture.view.typedTextFields(), QStringList{QStringLiteral("3")});
    }

    void escapeDeselectsTheTrack()
    {
        InputFixture fixture;
        FxChain* drums = fixture.model.addChain("Drums");
        fixture.view.selectChain(drums);
        fixture.key(Qt::Key_Escape);
        // The selection is held twice, in the view and as a flag on the chain, and Escape has to
        // clear both.
        QCOMPARE(fixture.view.getSelectedChain(), nullptr);
        QVERIFY(!drums->selected);
    }

    // Without a main window nobody takes the wheel: the view never consumes it itself.
    void wheelIsNotTheViews()
    {
        InputFixture fixture;
        QWheelEvent wheel(QPointF(10, 10), QPointF(10, 10), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        QVERIFY(!fixture.view.event(&wheel));
        // Qt creates events as accepted, so this one must have been ignored on its way through the
        // view.
        QVERIFY(!wheel.isAccepted());
    }
};

CADENZIO_TEST_MAIN(TestMyQOpenGLWidgetInput)
#include "tst_myqopenglwidgetinput.moc"
