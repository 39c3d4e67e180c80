// What the main window repaints while a song plays: the displays whose content changes
// (the clock, the bar and beat), each alone, at most at the display's rate; nothing else.
#include "engine/fxchain.h"
#include "looperview/bigsongs.h"
#include "looperview/myqopenglwidget.h"
#include "mainwindow/windowtarno2.h"
#include "mainwindow/windowtarno2form.h"
#include "model/enginelocks.h"
#include "model/loop.h"
#include "model/track.h"

#include "nulldriverwindow.h"
#include "paintcounter.h"
#include "testmain.h"

#include <QElapsedTimer>
#include <QFrame>
#include <QLCDNumber>
#include <QLabel>
#include <QOpenGLWindow>
#include <QPaintEvent>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <map>
#include <memory>

namespace {

QString describe(const QWidget* widget, const PaintCounter::Painted& painted)
{
    const QRect& r = painted.area;
    return QStringLiteral("%1 %2 (%3): %4 paints over %5x%6+%7+%8")
        .arg(QString::fromLatin1(widget->metaObject()->className()), widget->objectName(),
             widget->parentWidget() ? widget->parentWidget()->objectName() : QString())
        .arg(painted.count)
        .arg(r.width())
        .arg(r.height())
        .arg(r.x())
        .arg(r.y());
}

// Where the song is: the window's block moves it, under its lock.
double songTick(WindowTarno2& window)
{
    const QMutexLocker locker(&engineMutex);
    return window.songInfo.tick;
}

// The window of the tests: shown at 1600 x 1000 on the "Null" driver with one record loop
// of audio, its first frames drawn.
std::unique_ptr<WindowTarno2> oneLoopWindow(const QTemporaryDir& folder)
{
    std::unique_ptr<WindowTarno2> window = makeNullDriverWindow(folder.path());
    if (!window)
        return nullptr;
    window->resize(1600, 1000);
    window->show();
    if (!QTest::qWaitForWindowExposed(window.get()))
        return nullptr;
    Track* track = window->addChain(QStringLiteral("Track 1"))->track;
    BigSong::addRecordLoop(track, QStringLiteral("one"), 1.0);
    window->looperView->relayoutTracks();
    QTest::qWait(1000);
    return window;
}

// The texts a label showed at its paint events.
class PaintedTexts : public QObject {
public:
    explicit PaintedTexts(QLabel* label)
        : label(label)
    {
        label->installEventFilter(this);
    }
    ~PaintedTexts() override { label->removeEventFilter(this); }
    PaintedTexts(const PaintedTexts&) = delete;
    PaintedTexts& operator=(const PaintedTexts&) = delete;

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == label && event->type() == QEvent::Paint)
            texts << label->text();
        return false;
    }

    QLabel* label;
    QStringList texts;
};

} // namespace

class TestWindowRepaints : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // A second of one loop playing: the clock, bar and beat displays repaint themselves
    // alone (they are opaque: the transport frame and the splitters under them are not
    // repainted with them), at most at the display's rate; the other widgets show nothing
    // new and are not repainted (a few paints allowed for the processor load display).
    void playingRepaintsOnlyTheTimeDisplays()
    {
        QTemporaryDir folder;
        std::unique_ptr<WindowTarno2> window = oneLoopWindow(folder);
        QVERIFY(window);
        window->ui->playPauseButton->click();
        QTRY_VERIFY_WITH_TIMEOUT(songTick(*window) > 0.5, 10000);
        // The window settles first (a display's window manager may still move or resize it).
        QTest::qWait(1500);
        const std::vector<QWidget*> timeDisplays{window->ui->labelStandardTime, window->ui->barLcdNumber,
                                                 window->ui->beatLcdNumber};
        // A busy display server may still expose the whole window once in a while: one of
        // three seconds must show the quiet window (each of them repaints it all the time
        // when the displays are not opaque).
        QStringList painted;
        int others = 0;
        for (int second = 0; second < 3; ++second) {
            const double before = songTick(*window);
            PaintCounter paints;
            QTest::qWait(1000);
            QVERIFY2(songTick(*window) - before > 0.5, "the song played on during the second");
            painted.clear();
            others = 0;
            for (const auto& [widget, counted] : paints.byWidget) {
                painted << describe(widget, counted);
                if (std::find(timeDisplays.begin(), timeDisplays.end(), widget) != timeDisplays.end()) {
                    QVERIFY2(counted.count <= 65, qPrintable(describe(widget, counted)));
                    QCOMPARE(counted.area, widget->rect());
                } else {
                    others += counted.count;
                }
            }
            QVERIFY2(paints.byWidget.count(window->ui->labelStandardTime) == 1, "the clock shows the time going on");
            if (others <= 5)
                break;
        }
        window->ui->stopButton->click();
        QVERIFY2(others <= 5, qPrintable(painted.join(QStringLiteral("\n"))));
    }

    // While the song plays, the clock is repainted only with a new text (each paint shows
    // another text than the one before) and at most once a frame of the display, although
    // its hundredths change faster.
    void theClockRepaintsOnlyANewTimeOnceAFrame()
    {
        QTemporaryDir folder;
        std::unique_ptr<WindowTarno2> window = oneLoopWindow(folder);
        QVERIFY(window);
        window->ui->playPauseButton->click();
        QTRY_VERIFY_WITH_TIMEOUT(songTick(*window) > 0.5, 10000);
        QTest::qWait(500);
        const double framesPerSecond = 1000.0 / window->looperView->framePeriodMs();
        // A busy display server may expose the window in one of the seconds: the clock is
        // then painted again with the text it shows.
        QStringList texts;
        bool repeated = true;
        for (int second = 0; second < 3 && repeated; ++second) {
            PaintedTexts painted(window->ui->labelStandardTime);
            QElapsedTimer wall;
            wall.start();
            QTest::qWait(1000);
            texts = painted.texts;
            QVERIFY2(texts.size() >= 10, qPrintable(texts.join(QLatin1Char(' '))));
            QVERIFY2(texts.size() <= wall.elapsed() / 1000.0 * framesPerSecond + 2,
                     qPrintable(QStringLiteral("%1 paints at %2 frames a second")
                                    .arg(texts.size())
                                    .arg(framesPerSecond)));
            repeated = false;
            for (qsizetype i = 1; i < texts.size(); ++i)
                repeated = repeated || texts[i] == texts[i - 1];
        }
        window->ui->stopButton->click();
        QVERIFY2(!repeated, qPrintable(texts.join(QLatin1Char(' '))));
    }

    // A stopped song whose window shows nothing new draws nothing: no widget is painted
    // and the looper view draws no frame (its idle refresh aside, every few seconds).
    void aStoppedWindowDrawsNothing()
    {
        QTemporaryDir folder;
        std::unique_ptr<WindowTarno2> window = oneLoopWindow(folder);
        QVERIFY(window);
        QTest::qWait(1000);
        QStringList painted;
        int frames = 0;
        QObject::connect(window->looperView, &QOpenGLWindow::frameSwapped, [&frames] { ++frames; });
        // One of three seconds, as a busy display server may expose the window once.
        for (int second = 0; second < 3; ++second) {
            PaintCounter paints;
            frames = 0;
            QTest::qWait(1000);
            painted.clear();
            for (const auto& [widget, counted] : paints.byWidget)
                painted << describe(widget, counted);
            if (painted.isEmpty() && frames <= 1)
                break;
        }
        QVERIFY2(painted.isEmpty(), qPrintable(painted.join(QStringLiteral("\n"))));
        QVERIFY2(frames <= 1, qPrintable(QString::number(frames)));
    }

    // An opaque time display is filled with the transport frame's colour where it sits: its
    // edge looks as the frame beside it.
    void timeDisplaysMatchTheFrameBehindThem()
    {
        QTemporaryDir folder;
        std::unique_ptr<WindowTarno2> window = makeNullDriverWindow(folder.path());
        QVERIFY(window);
        window->resize(1600, 1000);
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        QFrame* frame = window->ui->frameTransport;
        const QImage picture = frame->grab().toImage();
        for (QWidget* display :
             {static_cast<QWidget*>(window->ui->labelStandardTime), static_cast<QWidget*>(window->ui->barLcdNumber),
              static_cast<QWidget*>(window->ui->beatLcdNumber)}) {
            const QRect box(display->mapTo(frame, QPoint(0, 0)), display->size());
            for (const int y : {box.top(), box.center().y(), box.bottom()}) {
                const QColor inside = picture.pixelColor(box.left(), y);
                const QColor beside = picture.pixelColor(box.left() - 1, y);
                QVERIFY2(std::abs(inside.red() - beside.red()) <= 2 && std::abs(inside.green() - beside.green()) <= 2
                             && std::abs(inside.blue() - beside.blue()) <= 2,
                         qPrintable(QStringLiteral("%1 at y %2: %3 beside %4")
                                        .arg(display->objectName())
                                        .arg(y)
                                        .arg(inside.name(), beside.name())));
            }
        }
    }
};

CADENZIO_TEST_MAIN(TestWindowRepaints)
#include "tst_windowrepaints.moc"
