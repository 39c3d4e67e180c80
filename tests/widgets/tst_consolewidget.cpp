/*
 * Exercises a chain's mixer strip against an engine context and a test audio driver, in both
 * directions: state written to the chain must appear in the strip, and clicks, slider moves, menus
 * and drops on the strip must reach the chain. Each test starts with a fresh context, driver, rack
 * and mixer area, then adds chain strips that bring their mixer strips with them. Many widget
 * checks depend on a tick of the chain strip, which carries out a requested refresh and feeds the
 * meters, so a test that writes to the chain directly must tick or refresh before it looks.
 * Teardown runs from the strips back to the context, because the strips hold pointers into it.
 */
#include "widgets/consolewidget.h"

#include "engine/enginegraphfixture.h"
#include "messageboxes.h"
#include "testmain.h"

#include "app/myvolumeslider.h"
#include "midi/dialogmidilearn.h"
#include "model/automationcurve.h"
#include "model/automationloop.h"
#include "model/automationtarget.h"
#include "model/song.h"
#include "model/track.h"
#include "widgets/chainwidget.h"
#include "widgets/dialogchoosecolor.h"
#include "widgets/fxconsole.h"
#include "widgets/myqprogressbar.h"
#include "widgets/pluginwidget.h"
#include "widgets/verticallabel.h"

#include <QAction>
#include <QCheckBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QInputDialog>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPointer>
#include <QPushButton>
#include <QSlider>
#include <QStandardItemModel>
#include <QTimer>

#include <atomic>
#include <memory>
#include <thread>

namespace {

// Looks a control up by object name through the whole subtree, and yields null if the name or the
// type does not match. The tests mostly dereference the result at once, so renaming a control in a
// form breaks them at run time, not at compile time.
template <typename Widget>
Widget* child(const QWidget* parent, const char* name)
{
    return parent->findChild<Widget*>(name);
}

constexpr int32_t frames = 64;

// A drag from the plug-in browser carrying one item.
std::unique_ptr<QMimeData> browserDrag(const QString& text)
{
    // The model can be local because its mimeData() serialises the item into the returned object.
    // That object belongs to the caller, hence the unique_ptr, and it must outlive each event that
    // carries it.
    QStandardItemModel model;
    model.appendRow(new QStandardItem(text));
    return std::unique_ptr<QMimeData>(model.mimeData({model.index(0, 0)}));
}

void deliver(QWidget* target, QEvent* event)
{
    // QWidget::event() is protected while QObject::event() is public and virtual, so the upcast
    // reaches the widget's own override. The event is handled before the call returns, past
    // application event filters, and the widget need not be on screen.
    static_cast<QObject*>(target)->event(event);
}

void drop(QWidget* target, const QMimeData* data, const QPoint& at)
{
    // The position is in the target's own coordinates, so a point taken from a child widget has to
    // be mapped to the target first. The event borrows the data and does not free it.
    QDropEvent event(QPointF(at), Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
    deliver(target, &event);
}

QStringList actionTexts(const QMenu& menu)
{
    // The texts keep the menu's order, and a separator would come out as an empty string, so
    // comparing the whole list checks the entries, their order and the lack of extras together.
    QStringList texts;
    for (const QAction* action : menu.actions())
        texts.append(action->text());
    return texts;
}

QAction* actionNamed(const QMenu& menu, const QString& text)
{
    // The first entry with exactly this text wins, and null means there is none. Callers trigger
    // the result unchecked, so a reworded menu entry has to be changed in the tests as well.
    for (QAction* action : menu.actions()) {
        if (action->text() == text)
            return action;
    }
    return nullptr;
}

bool sameIcon(const QIcon& shown, const char* resource)
{
    // QIcon has no equality operator, so both icons are rendered at the same 22 by 22 size and
    // compared pixel by pixel.
    return shown.pixmap(22, 22).toImage() == QIcon(QString::fromLatin1(resource)).pixmap(22, 22).toImage();
}

QColor textColorOf(const QWidget* widget)
{
    // Reads the colour from the palette, so it reports what the strip sets there for the text and
    // not a colour named in a style sheet.
    return widget->palette().color(QPalette::WindowText);
}

// A chain target of the automation table, unique to the test: the table lives as long as
// the process.
AutomationTarget chainTarget(const QString& chain, AutomationTarget::GeneralId what)
{
    AutomationTarget target;
    target.type = AutomationTarget::chain;
    target.generalId = what;
    // The chain is identified by its name here, so the caller must pass the same name that it gave
    // the chain strip with setChainName(); the automation test uses "Automated" for both.
    target.trackId = chain;
    return target;
}

} // namespace

// The mixer strip of a chain strip: what the musician sees of the chain there, and what
// its controls do to the chain.
class TestConsoleWidget : public QObject {
    Q_OBJECT

private:
    // The strips are built with pointers to this context's catalogue, chain list and song info, so
    // it has to be created first and destroyed last.
    std::unique_ptr<EngineTestContext> context;
    std::unique_ptr<TestDriver> driver;
    std::unique_ptr<QWidget> rack;
    // Parent of the mixer strips and of their plug-in lists. It stays hidden until a test shows
    // it, which decides whether the meters move at all.
    std::unique_ptr<QWidget> mixerArea;
    // Owning raw pointers, deleted in cleanup(). A test that deletes a strip itself must take it
    // out of this vector first, or it would be deleted twice.
    std::vector<ChainWidget*> strips;

    ChainWidget* addStrip()
    {
        auto* strip = new ChainWidget(context.get(), rack.get(), &context->catalogue, &context->songChains,
                                      &context->songInfo, false, false);
        // Creates the mixer strip, so consoleWidget can be used as soon as addStrip() returns. No
        // tick has run yet at that point, which lets a test set chain state that the first refresh
        // then picks up.
        strip->attachMixerStrip(mixerArea.get());
        strips.push_back(strip);
        return strip;
    }

    // A strip with its mixer strip on screen and refreshed once.
    ConsoleWidget* shownMixerStrip(ChainWidget* strip)
    {
        // The area must be visible before the tick, since a hidden strip's meters do not move. The
        // tick then performs the refresh that a new strip has pending, so chain state set before
        // this call is already on display when it returns.
        mixerArea->show();
        strip->updateMeterAndVolumeAndDraw();
        return strip->consoleWidget;
    }

private Q_SLOTS:
    void init()
    {
        context = std::make_unique<EngineTestContext>();
        driver = std::make_unique<TestDriver>(*context, 2, 2, frames);
        rack = std::make_unique<QWidget>();
        mixerArea = std::make_unique<QWidget>();
        mixerArea->resize(800, 400);
        // The mute and solo tests expect the song to be marked as modified afterwards, so it has
        // to start out unmodified.
        context->songInfo.setModified(false);
    }
    void cleanup()
    {
        // Last added goes first, and all strips go before the rack and the mixer area. If the rack
        // went first, Qt would delete its child strips and the vector would be left with dangling
        // pointers.
        for (auto it = strips.rbegin(); it != strips.rend(); ++it)
            delete *it;
        strips.clear();
        mixerArea.reset();
        rack.reset();
        driver.reset();
        context.reset();
        // Drops message texts that a test did not collect, so they cannot turn up in the next
        // test's comparison.
        takeMessageBoxes();
    }

    // ---- Construction and teardown ----

    // The mixer strip and its plug-in list live in the mixer area; the list takes the
    // slots' twins; the chain strip's next tick refreshes it. Deleting the chain strip
    // takes both away.
    void theMixerStripComesAndGoesWithItsChainStrip()
    {
        ChainWidget* strip = addStrip();
        // QPointer turns null when its object is destroyed, which is what the last two checks of
        // this test rely on. A plain pointer could not tell.
        QPointer<ConsoleWidget> mixer = strip->consoleWidget;
        QVERIFY(mixer);
        QPointer<FxConsole> list = mixer->fxConsole;
        QCOMPARE(mixer->parentWidget(), mixerArea.get());
        QCOMPARE(list->parentWidget(), mixerArea.get());
        QCOMPARE(strip->mixerPluginArea.data(), list->pluginArea());
        QCOMPARE(list->pluginArea()->width(), 243);
        QVERIFY(strip->refreshRequested);
        QCOMPARE(child<VerticalLabel>(mixer, "labelChainName")->text(), QString("New"));
        QCOMPARE(mixer->property("oscAddress").toString(), QString("chain"));
        QCOMPARE(child<QSlider>(mixer, "panSlider")->property("oscAddress").toString(), QString("pan"));
        // Adding a plug-in to the chain strip also creates its twin, whose parent is the list's
        // plug-in area and not the chain strip.
        strip->addPlugin("Test Gain", -1, true, false, false);
        QCOMPARE(strip->consolePluginWidgets.size(), size_t(1));
        QCOMPARE(strip->consolePluginWidgets.front()->parentWidget(), list->pluginArea());
        // Emptied before the delete so that cleanup() does not delete the strip again. The mixer
        // area is still alive here, so the two null pointers show that the chain strip itself
        // removed the widgets and not their parent.
        strips.clear();
        delete strip;
        QVERIFY(!mixer);
        QVERIFY(!list);
    }

    // A mixer strip without a chain strip shows its fader and does nothing else.
    void withoutAChainStripNothingHappens()
    {
        // Lives on the stack although it has a parent: it is destroyed at the end of the test,
        // before the mixer area, and so removes itself from the parent's children in time.
        ConsoleWidget mixer(mixerArea.get(), nullptr);
        QVERIFY(!mixer.fxConsole);
        child<MyVolumeSlider>(&mixer, "gainSlider")->setGain(0.5f);
        mixer.on_gainSlider_actionTriggered(QAbstractSlider::SliderMove);
        QCOMPARE(child<QLabel>(&mixer, "gainValue")->text(), QString("-6.0"));
        // With no chain strip there is no chain to read or change, so each of these calls has to
        // return without touching one; getting past them is the check.
        mixer.on_muteButton_clicked();
        mixer.on_soloButton_clicked();
        mixer.on_monitorModePlayButton_clicked();
        mixer.refreshFromChain();
        // Even with apply set, the slider still moves, to 0.5 * 100 = 50, and the part that would
        // write to the chain is skipped.
        mixer.setPan(0.5f, true);
        QCOMPARE(child<QSlider>(&mixer, "panSlider")->value(), 50);
    }

    // ---- What the chain strip pushes in ----

    void theFaderShowsTheGainInDb_data()
    {
        // Gain becomes decibels as 20 * log10(gain), with one decimal: 0.5 gives -6.02 and shows
        // "-6.0". Zero has no logarithm and shows "-inf".
        QTest::addColumn<float>("gain");
        QTest::addColumn<QString>("text");
        QTest::newRow("unity") << 1.0f << "0.0";
        QTest::newRow("half") << 0.5f << "-6.0";
        QTest::newRow("silence") << 0.0f << "-inf";
    }
    void theFaderShowsTheGainInDb()
    {
        QFETCH(float, gain);
        QFETCH(QString, text);
        ChainWidget* strip = addStrip();
        // A volume that none of the rows use, so a write from setVolume() back to the chain would
        // be noticed. The call moves the fader and its label and leaves the chain at 0.8.
        strip->chain->Volume = 0.8f;
        strip->consoleWidget->setVolume(gain);
        QCOMPARE(child<QLabel>(strip->consoleWidget, "gainValue")->text(), text);
        QCOMPARE(child<MyVolumeSlider>(strip->consoleWidget, "gainSlider")->gain(), gain);
        QCOMPARE(strip->chain->Volume, 0.8f);
    }

    void thePanSliderCountsHundredths_data()
    {
        // The slider takes pan * 100 with the fraction cut off, within -100 to 100. So 0.999 gives
        // 99.9 and then 99, -0.505 gives -50.5 and then -50, and 1.5 gives 150, held at 100.
        QTest::addColumn<float>("pan");
        QTest::addColumn<int>("slider");
        QTest::newRow("truncated") << 0.999f << 99;
        QTest::newRow("clamped right") << 1.5f << 100;
        QTest::newRow("clamped left") << -1.5f << -100;
        QTest::newRow("left, toward zero") << -0.505f << -50;
        QTest::newRow("centre") << 0.0f << 0;
    }
    // With apply, the chain takes the slider's value, not the number given.
    void thePanSliderCountsHundredths()
    {
        QFETCH(float, pan);
        QFETCH(int, slider);
        ChainWidget* strip = addStrip();
        // First without apply, where the slider moves and the chain's pan stays at 0. The second
        // call, with apply, stores the slider's hundredths: for 0.999 the chain gets 0.99, and for
        // 1.5 it gets 1.0.
        strip->consoleWidget->setPan(pan, false);
        QCOMPARE(child<QSlider>(strip->consoleWidget, "panSlider")->value(), slider);
        QCOMPARE(strip->chain->Pan, 0.0f);
        strip->consoleWidget->setPan(pan, true);
        QCOMPARE(strip->chain->Pan, float(slider) / 100.0f);
    }

    void theMetersShowWholeDb_data()
    {
        // The bar shows 20 * log10(peak) cut toward zero, with -40 as its floor. For example 0.653
        // is -3.70 dB and shows -3, while 0.005 is -46.02 dB and stays at -40.
        QTest::addColumn<float>("peak");
        QTest::addColumn<int>("shown");
        QTest::newRow("silence") << 0.0f << -40;
        QTest::newRow("below the floor") << 0.005f << -40;
        QTest::newRow("full scale") << 1.0f << 0;
        QTest::newRow("half, -6.02 dB") << 0.5f << -6;
        QTest::newRow("-3.7 dB truncates toward zero") << 0.653f << -3;
        QTest::newRow("clipping keeps the last value") << 2.0f << -26;
    }
    void theMetersShowWholeDb()
    {
        QFETCH(float, peak);
        QFETCH(int, shown);
        ConsoleWidget* mixer = shownMixerStrip(addStrip());
        // Puts both meters at a known -26, as 0.05 is -26.02 dB. That gives the clipping row
        // something to keep: 2.0 is +6.02 dB, past full scale, and the left bar stays at -26.
        mixer->updateMeters(0.05f, 0.05f, 0);
        QCOMPARE(child<MyQProgressBar>(mixer, "leftProgressBar")->value(), -26);
        mixer->updateMeters(peak, 0.05f, 0);
        QCOMPARE(child<MyQProgressBar>(mixer, "leftProgressBar")->value(), shown);
        // The right peak is the same in both calls, so this shows that the left value does not
        // spill into the other meter.
        QCOMPARE(child<MyQProgressBar>(mixer, "rightProgressBar")->value(), -26);
    }

    void thePeakHoldIsColouredByZone_data()
    {
        // The held peak picks both text and colour. The rows have one level in each zone, plus
        // silence, shown as "-99.0", and exactly 0 dB, which still counts as orange; 2.0, or +6.02
        // dB, is red.
        QTest::addColumn<float>("held");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QColor>("color");
        const QColor green(0, 255, 0), yellow(255, 255, 0), orange(255, 165, 0), red(255, 0, 0);
        QTest::newRow("idle") << 0.0f << "-99.0" << green;
        QTest::newRow("-26 dB") << 0.05f << "-26.0" << green;
        QTest::newRow("-14 dB") << 0.2f << "-14.0" << yellow;
        QTest::newRow("-6 dB") << 0.5f << "-6.0" << orange;
        QTest::newRow("0 dB") << 1.0f << "0.0" << orange;
        QTest::newRow("above 0 dB") << 2.0f << "6.0" << red;
    }
    void thePeakHoldIsColouredByZone()
    {
        QFETCH(float, held);
        QFETCH(QString, text);
        QFETCH(QColor, color);
        ChainWidget* strip = addStrip();
        ConsoleWidget* mixer = shownMixerStrip(strip);
        // The held peak is written to the chain while the block peaks passed below are zero, so
        // text and colour can come from nothing but the hold.
        strip->chain->peakLevel = held;
        mixer->updateMeters(0.0f, 0.0f, 0);
        QCOMPARE(child<QLabel>(mixer, "volumeValue")->text(), text);
        QCOMPARE(textColorOf(child<QLabel>(mixer, "volumeValue")), color);
    }

    // The bounds of the zones belong to the quieter zone.
    void zoneBoundsAreExclusive()
    {
        // Zone 0 reaches up to and including -18 dB, zone 1 up to -12, zone 2 up to 0, and zone 3
        // is everything above. Each pair tests a bound and a value 0.01 dB above it, so a
        // comparison changed from > to >= fails here.
        QCOMPARE(levelZoneOf(0.0f), 2);
        QCOMPARE(levelZoneOf(0.01f), 3);
        QCOMPARE(levelZoneOf(-12.0f), 1);
        QCOMPARE(levelZoneOf(-11.99f), 2);
        QCOMPARE(levelZoneOf(-18.0f), 0);
        QCOMPARE(levelZoneOf(-17.99f), 1);
    }

    // A right click on the peak-hold value starts it again from nothing.
    void aRightClickResetsThePeakHold()
    {
        ChainWidget* strip = addStrip();
        ConsoleWidget* mixer = shownMixerStrip(strip);
        strip->chain->peakLevel = 1.0f;
        mixer->updateMeters(0.0f, 0.0f, 0);
        QCOMPARE(child<QLabel>(mixer, "volumeValue")->text(), QString("0.0"));
        // The slot is called directly, with a default position. It clears the hold in the chain;
        // the label changes with the next updateMeters(), which is why that call is repeated
        // before the text is read.
        mixer->on_volumeValue_customContextMenuRequested({});
        QCOMPARE(strip->chain->peakLevel.load(), 0.0f);
        mixer->updateMeters(0.0f, 0.0f, 0);
        const QLabel* value = child<QLabel>(mixer, "volumeValue");
        QCOMPARE(value->text(), QString("-99.0"));
        // The widest value it shows fits whole.
        QVERIFY2(value->contentsRect().width() >= value->fontMetrics().horizontalAdvance(value->text()),
                 qPrintable(QString::number(value->contentsRect().width())));
    }

    // Every dB text of the strip fits whole in its label, the two labels side by side
    // inside the strip's frame: the fader's texts from silence through a gain too small to
    // hear to the largest fader maximum, the peak hold's from idle to a plug-in's overload,
    // at the desktop's font and at a larger one.
    void theDbTextsFitTheStrip_data()
    {
        QTest::addColumn<int>("pointSize"); // 0: the default font
        QTest::addColumn<QString>("label");
        QTest::addColumn<float>("gain");
        QTest::addColumn<QString>("text");
        // One decimal is kept while it fits: 16.0 is 24.08 dB and shows "24.1", 1.01e-5 is -99.91
        // and shows "-99.9". From three digits on the decimal is dropped, as with 2e-6, -113.98
        // dB, shown as "-114". The gain 1.2e-38 lies just above the smallest normal float and
        // gives -758.
        const struct {
            const char* label;
            float gain;
            const char* text;
        } values[] = {
            {"gainValue", 0.0f, "-inf"},       {"gainValue", 0.25f, "-12.0"},  {"gainValue", 0.001f, "-60.0"},
            {"gainValue", 1.01e-5f, "-99.9"},  {"gainValue", 2e-6f, "-114"},   {"gainValue", 16.0f, "24.1"},
            {"gainValue", 1.2e-38f, "-758"},   {"volumeValue", 0.0f, "-99.0"}, {"volumeValue", 0.25f, "-12.0"},
            {"volumeValue", 1e-7f, "-140"},    {"volumeValue", 3.0f, "9.5"},   {"volumeValue", 1e6f, "120"},
            {"volumeValue", 1.2e-38f, "-758"},
        };
        // Each of the 13 values runs at both sizes, giving 26 rows. The row name holds label, text
        // and size, so a failure tells which combination did not fit.
        for (const int pointSize : {0, 13}) {
            for (const auto& value : values)
                QTest::addRow("%s %s at %d pt", value.label, value.text, pointSize)
                    << pointSize << value.label << value.gain << value.text;
        }
    }
    void theDbTextsFitTheStrip()
    {
        QFETCH(int, pointSize);
        QFETCH(QString, label);
        QFETCH(float, gain);
        QFETCH(QString, text);
        // The font is set on the parent before the strip is created, so the labels inherit it; the
        // later check of the label's point size confirms that it arrived. Nothing has to be
        // restored, because init() makes a new mixer area for each row.
        if (pointSize > 0) {
            QFont larger = mixerArea->font();
            larger.setPointSize(pointSize);
            mixerArea->setFont(larger);
        }
        ChainWidget* strip = addStrip();
        ConsoleWidget* mixer = shownMixerStrip(strip);
        // The two labels have different sources: the fader text comes from setVolume(), the peak
        // hold from the chain's peakLevel by way of a meter update.
        if (label == "gainValue") {
            mixer->setVolume(gain);
        } else {
            strip->chain->peakLevel = gain;
            mixer->updateMeters(0.0f, 0.0f, 0);
        }
        // Changing a text merely posts a layout request for the event loop. Activating the layout
        // applies it now, so the rectangles measured below are the final ones.
        mixer->layout()->activate();
        const QLabel* shown = child<QLabel>(mixer, qPrintable(label));
        QCOMPARE(shown->text(), text);
        if (pointSize > 0)
            QCOMPARE(shown->font().pointSize(), pointSize);
        const int textWidth = shown->fontMetrics().horizontalAdvance(text);
        QVERIFY2(textWidth <= shown->contentsRect().width(),
                 qPrintable(QString("%1 px of text in %2 px").arg(textWidth).arg(shown->contentsRect().width())));
        // A label's geometry() is relative to its own parent, which need not be the frame. The
        // rectangles therefore keep their size but get their corner from mapTo(), so both can be
        // compared with the frame's contents and with each other.
        const QWidget* frame = child<QWidget>(mixer, "groupBox");
        const QRect inside = frame->contentsRect();
        QRect gainRect = child<QLabel>(mixer, "gainValue")->geometry();
        QRect peakRect = child<QLabel>(mixer, "volumeValue")->geometry();
        gainRect.moveTopLeft(child<QLabel>(mixer, "gainValue")->mapTo(frame, QPoint(0, 0)));
        peakRect.moveTopLeft(child<QLabel>(mixer, "volumeValue")->mapTo(frame, QPoint(0, 0)));
        QVERIFY2(inside.contains(gainRect) && inside.contains(peakRect),
                 qPrintable(QString("labels at %1..%2 and %3..%4 in a frame to %5")
                                .arg(gainRect.left())
                                .arg(gainRect.right())
                                .arg(peakRect.left())
                                .arg(peakRect.right())
                                .arg(inside.right())));
        QVERIFY(!gainRect.intersects(peakRect));
        // Closes the chain of containment: the labels lie within the frame, and the frame within
        // the strip, so the strip's edge cannot cut a label either.
        QVERIFY(QRect(QPoint(0, 0), mixer->size()).contains(frame->geometry()));
    }

    // Held notes light the MIDI lights; a mono chain has one meter and one light.
    void midiLightsAndMono()
    {
        ChainWidget* strip = addStrip();
        ConsoleWidget* mixer = shownMixerStrip(strip);
        QWidget* left = child<QWidget>(mixer, "midiIndicatorLeft");
        QWidget* right = child<QWidget>(mixer, "midiIndicatorRight");
        const QColor lit(42, 130, 218);
        // The last argument stands for the held notes: zero puts the lights out and a non-zero
        // value such as 0x10 lights them, with silent meters too.
        mixer->updateMeters(0.0f, 0.0f, 0x10);
        QCOMPARE(left->palette().color(QPalette::Window), lit);
        QCOMPARE(right->palette().color(QPalette::Window), lit);
        mixer->updateMeters(0.0f, 0.0f, 0);
        // An unlit light is fully transparent rather than dark, so its alpha is tested and not a
        // colour.
        QCOMPARE(left->palette().color(QPalette::Window).alpha(), 0);
        // The output count is written straight to the chain, so the strip has to be told through
        // updateOutputModeIndicators() before it hides the right meter.
        strip->chain->numOutputs = 1;
        strip->updateOutputModeIndicators();
        QVERIFY(child<QWidget>(mixer, "rightProgressBar")->isHidden());
        // Both peaks are 0.5, or -6 dB, yet in mono the right bar keeps the -40 it got from the
        // silent updates before, and its light stays out while the left one is lit.
        mixer->updateMeters(0.5f, 0.5f, 0x10);
        QCOMPARE(left->palette().color(QPalette::Window), lit);
        QCOMPARE(right->palette().color(QPalette::Window).alpha(), 0);
        QCOMPARE(child<MyQProgressBar>(mixer, "rightProgressBar")->value(), -40);
        strip->chain->numOutputs = 2;
        strip->updateOutputModeIndicators();
        QVERIFY(!child<QWidget>(mixer, "rightProgressBar")->isHidden());
    }

    // A hidden strip's meters rest.
    void aHiddenStripsMetersRest()
    {
        ChainWidget* strip = addStrip();
        // The mixer area was never shown here. A visible strip would go to 0 for a full-scale
        // peak, so -40 shows that the update was skipped.
        strip->consoleWidget->updateMeters(1.0f, 1.0f, 1);
        QCOMPARE(child<MyQProgressBar>(strip->consoleWidget, "leftProgressBar")->value(), -40);
    }

    // The chain strip's meter tick feeds the mixer strip the chain's block peaks.
    void theTickFeedsTheMeters()
    {
        ChainWidget* strip = addStrip();
        ConsoleWidget* mixer = shownMixerStrip(strip);
        // A negative sample peak on purpose: the tick has to pass on its magnitude, so -0.5 reads
        // as 0.5 and shows -6.
        strip->chain->level = -0.5f;
        strip->chain->levelRight = 1.0f;
        strip->updateMeterAndVolumeAndDraw();
        QCOMPARE(child<MyQProgressBar>(mixer, "leftProgressBar")->value(), -6);
        QCOMPARE(child<MyQProgressBar>(mixer, "rightProgressBar")->value(), 0);
    }

    // ---- Full refresh ----

    void theFrameFollowsTheChain()
    {
        ChainWidget* strip = addStrip();
        // The colour is set before the first tick, as that tick's refresh is what writes the style
        // sheets compared below.
        strip->chain->setColor("aa3300");
        ConsoleWidget* mixer = shownMixerStrip(strip);
        QWidget* frame = child<QWidget>(mixer, "groupBox");
        QCOMPARE(frame->styleSheet(), QString("QGroupBox{background-color: transparent; border: 2px solid #aa3300; "
                                              "border-radius: 5px; margin-top: 0ex;}"));
        QCOMPARE(child<QLabel>(mixer, "labelChainName")->styleSheet(),
                 QString("color:#ffffff; background-color: #aa3300"));
        QCOMPARE(child<QCheckBox>(mixer, "trackVisibleCheckBox")->styleSheet(),
                 QString("background-color: #aa3300; border: #aa3300"));
        // Only the start of the sheet is compared: an inactive chain tints the frame's background
        // with an rgba colour, where an active one has it transparent.
        strip->chain->setActive(false, false);
        mixer->refreshFromChain();
        QVERIFY(frame->styleSheet().startsWith("QGroupBox{background-color: rgba("));
        // The chain is still inactive here, so the expected transparent background shows that
        // selection takes precedence over the inactive tint, and the light grey border over the
        // chain's own colour.
        strip->chain->selected = true;
        mixer->refreshFromChain();
        QCOMPARE(frame->styleSheet(), QString("QGroupBox{background-color: transparent; border: 2px solid #dedede; "
                                              "border-radius: 5px; margin-top: 0ex;}"));
    }

    // Each mode shows its icon; a mode out of range is reset in the chain first.
    void theMonitorButtonsShowTheModes()
    {
        ChainWidget* strip = addStrip();
        ConsoleWidget* mixer = shownMixerStrip(strip);
        strip->chain->monitorModePlayRec = 4;
        strip->chain->monitorModePause = 1;
        mixer->refreshFromChain();
        QVERIFY(sameIcon(child<QPushButton>(mixer, "monitorModePlayButton")->icon(), ":/Graphics/onlyInLoops.png"));
        QVERIFY(sameIcon(child<QPushButton>(mixer, "monitorModePauseButton")->icon(), ":/Graphics/mouseOver.png"));
        // One value above and one below the valid ranges, 0 to 4 for playing and 0 to 3 for pause.
        // The refresh writes 0 back into the chain, so the icons that follow are those of mode 0.
        strip->chain->monitorModePlayRec = 7;
        strip->chain->monitorModePause = -1;
        mixer->refreshFromChain();
        QCOMPARE(strip->chain->monitorModePlayRec, 0);
        QCOMPARE(strip->chain->monitorModePause, 0);
        QVERIFY(sameIcon(child<QPushButton>(mixer, "monitorModePlayButton")->icon(), ":/Graphics/loop.png"));
        QVERIFY(sameIcon(child<QPushButton>(mixer, "monitorModePauseButton")->icon(), ":/Graphics/powerOffRed.png"));
    }

    void busesHaveNoSoloAndNoMonitoring_data()
    {
        // Kinds 1, 5 and 6 are the buses. Kind 2, which sends to other chains, is not one and
        // keeps its solo and monitoring buttons.
        QTest::addColumn<int>("kind");
        QTest::addColumn<bool>("bus");
        QTest::newRow("standard") << 0 << false;
        QTest::newRow("output bus") << 1 << true;
        QTest::newRow("to other chain") << 2 << false;
        QTest::newRow("input bus") << 5 << true;
        QTest::newRow("master bus") << 6 << true;
    }
    void busesHaveNoSoloAndNoMonitoring()
    {
        QFETCH(int, kind);
        QFETCH(bool, bus);
        ChainWidget* strip = addStrip();
        strip->chain->chainType = FxChain::Kind(kind);
        ConsoleWidget* mixer = shownMixerStrip(strip);
        // isHidden() reports whether the button itself was hidden, whatever the visibility of its
        // parents, so it matches the bus flag directly. The mute button stays on each kind and
        // merely wears the bypass icon on a bus.
        for (const char* name : {"soloButton", "monitorModePlayButton", "monitorModePauseButton"})
            QCOMPARE(child<QPushButton>(mixer, name)->isHidden(), bus);
        QVERIFY(sameIcon(child<QPushButton>(mixer, "muteButton")->icon(),
                         bus ? ":/Graphics/bypass.png" : ":/Graphics/mute.png"));
    }

    // The chain strip's refresh pushes volume, power, solo and routing state across.
    void theChainStripsRefreshPushesItsState()
    {
        ChainWidget* strip = addStrip();
        // Several states are set at once, before the first tick, and then looked for in the mixer
        // strip. notSolo has the opposite sense of the button: false means soloed, so the solo
        // button has to be checked.
        strip->chain->Volume = 0.5f;
        strip->chain->notSolo = false;
        strip->chain->numOutputs = 0;
        strip->chain->midiTranspose = 2;
        strip->chain->chainNumber = 3;
        // The number does not wait for the tick: this call passes it on, and below
        // updateTrackNumber() rereads it. A chain number of 0 means no number, and the label is
        // then empty rather than "0".
        strip->updateChainNumberButton();
        ConsoleWidget* mixer = shownMixerStrip(strip);
        QCOMPARE(child<QLabel>(mixer, "gainValue")->text(), QString("-6.0"));
        QVERIFY(child<QPushButton>(mixer, "soloButton")->isChecked());
        QVERIFY(!child<QPushButton>(mixer, "muteButton")->isChecked());
        QVERIFY(child<QPushButton>(mixer, "inputsOutputsButton")->isChecked());
        QVERIFY(mixer->inputsOutputsButton()->styleSheet().contains("#2BC0FF", Qt::CaseInsensitive));
        QCOMPARE(child<QLabel>(mixer, "labelTrackNumber")->text(), QString("3"));
        strip->chain->chainNumber = 0;
        mixer->updateTrackNumber();
        QCOMPARE(child<QLabel>(mixer, "labelTrackNumber")->text(), QString());
    }

    // ---- Name ----

    void theNameTellsAboutSharing_data()
    {
        QTest::addColumn<bool>("shared");
        QTest::addColumn<bool>("asTrack");
        QTest::addColumn<QString>("sharedName");
        QTest::addColumn<QColor>("groove");
        // The pan slider's groove carries the sharing state: grey when not shared, one colour when
        // the shared name equals the chain's, another when it differs, and a darker shade of the
        // first when shared as a track.
        QTest::newRow("not shared") << false << false << "" << QColor(0x35, 0x35, 0x35);
        QTest::newRow("same name") << true << false << "Bass" << QColor(26, 116, 224);
        QTest::newRow("other name") << true << false << "Low end" << QColor(244, 110, 22);
        QTest::newRow("as a track") << true << true << "Bass" << QColor(26, 116, 224).darker(160);
    }
    void theNameTellsAboutSharing()
    {
        QFETCH(bool, shared);
        QFETCH(bool, asTrack);
        QFETCH(QString, sharedName);
        QFETCH(QColor, groove);
        ChainWidget* strip = addStrip();
        // These fields must be set before setChainName(), which builds the tool tips and the
        // groove from them; no tick runs in this test to catch up later.
        strip->chain->isShared = shared;
        strip->chain->sharedAsTrack = asTrack;
        strip->chain->sharedName = sharedName;
        strip->setChainName("Bass");
        ConsoleWidget* mixer = strip->consoleWidget;
        QCOMPARE(child<QLabel>(mixer, "labelChainName")->text(), QString("Bass"));
        const QString pan = child<QSlider>(mixer, "panSlider")->toolTip();
        const QString label = child<QLabel>(mixer, "labelChainName")->toolTip();
        QVERIFY(pan.startsWith("Pan slider\nChain name: Bass"));
        QVERIFY(label.startsWith("Chain name: Bass"));
        QVERIFY(label.endsWith("\nClick to change name and/or to change color!"));
        // Comparing with the flag checks both ways: a shared chain must have the line, such as
        // "Chain is shared as: Low end" or "Track is shared as: Bass", and an unshared one must
        // not.
        QCOMPARE(label.contains(QString("%1 is shared as: %2").arg(asTrack ? "Track" : "Chain", sharedName)), shared);
        QCOMPARE(pan.contains("Colors can be customized in Preferences -> Colors."), shared);
        QVERIFY(child<QSlider>(mixer, "panSlider")->styleSheet().contains("background: " + groove.name() + ";"));
    }

    // A click on the name opens the colour chooser: OK renames (made unique) and recolours.
    void aClickOnTheNameRenamesAndRecolours()
    {
        ChainWidget* other = addStrip();
        other->setChainName("Keys");
        ChainWidget* strip = addStrip();
        ConsoleWidget* mixer = shownMixerStrip(strip);
        QVERIFY(QTest::qWaitForWindowExposed(mixerArea.get()));
        QString shownName;
        // The click below does not return until the dialog is closed. The timer therefore has to
        // be armed first; it fires inside the dialog's own event loop, where the lambda fills in
        // the name and accepts with a double click on a colour.
        QTimer::singleShot(0, [&] {
            auto* dialog = mixer->findChild<DialogChooseColor*>();
            shownName = dialog->text();
            dialog->setText("Keys");
            QTest::mouseDClick(dialog->findChild<QWidget*>("color5"), Qt::LeftButton);
        });
        QTest::mouseClick(child<QWidget>(mixer, "labelChainName"), Qt::LeftButton, {}, QPoint(9, 5));
        QCOMPARE(shownName, QString("New"));
        // "Keys" already belongs to the first chain, so the new name is numbered to "Keys 2", and
        // the label has to show that name rather than the typed one.
        QCOMPARE(strip->chain->Name, QString("Keys 2"));
        QCOMPARE(strip->chain->chainColor, QString("98440d"));
        QCOMPARE(child<QLabel>(mixer, "labelChainName")->text(), QString("Keys 2"));
        QVERIFY(strip->refreshRequested);
        QVERIFY(!mixer->findChild<DialogChooseColor*>());
    }

    // The chain strip's own colour dialog is not modal; OK renames and recolours.
    void theChainStripsColourDialog()
    {
        ChainWidget* strip = addStrip();
        // Returns with the dialog still open, so it can be operated directly, without a timer.
        strip->showNameAndColorDialog();
        QPointer<DialogChooseColor> dialog = strip->findChild<DialogChooseColor*>();
        QVERIFY(dialog && dialog->isVisible());
        QCOMPARE(dialog->text(), QString("New"));
        dialog->setText("Drums");
        QTest::mouseDClick(dialog->findChild<QWidget*>("color1"), Qt::LeftButton);
        QCOMPARE(strip->chain->Name, QString("Drums"));
        QCOMPARE(strip->chain->chainColor, QString("d8a200"));
        QCOMPARE(child<QLabel>(strip->consoleWidget, "labelChainName")->text(), QString("Drums"));
        // The dialog may survive the double click until the event loop gets to delete it, so the
        // QPointer is polled instead of checked once.
        QTRY_VERIFY_WITH_TIMEOUT(!dialog, slowMachineTimeoutMs);
    }

    // ---- Controls ----

    // Mute is the chain strip's: the chain goes inactive and both buttons say so.
    void muteGoesThroughTheChainStrip()
    {
        ChainWidget* strip = addStrip();
        ConsoleWidget* mixer = shownMixerStrip(strip);
        QTest::mouseClick(child<QPushButton>(mixer, "muteButton"), Qt::LeftButton);
        QVERIFY(!strip->chain->isActive());
        QVERIFY(context->songInfo.modified);
        // The click changes the chain at once, but the two buttons are compared after a tick has
        // brought them in line with it. A checked mute button means an inactive chain.
        strip->updateMeterAndVolumeAndDraw();
        QVERIFY(child<QPushButton>(strip, "muteButton")->isChecked());
        QVERIFY(child<QPushButton>(mixer, "muteButton")->isChecked());
        QTest::mouseClick(child<QPushButton>(mixer, "muteButton"), Qt::LeftButton);
        QVERIFY(strip->chain->isActive());
    }

    // Ctrl-click on solo keeps an already soloed chain soloed and clears the others.
    void ctrlSoloLeavesOnlyThisChain()
    {
        // All three chains start out soloed, so the middle one must stay as it is while both
        // neighbours change. A toggle in place of a set would fail here.
        for (int i = 0; i < 3; ++i)
            addStrip()->chain->notSolo = false;
        QTest::mouseClick(child<QPushButton>(strips[1]->consoleWidget, "soloButton"), Qt::LeftButton,
                          Qt::ControlModifier);
        QVERIFY(strips[0]->chain->notSolo);
        QVERIFY(!strips[1]->chain->notSolo);
        QVERIFY(strips[2]->chain->notSolo);
        QVERIFY(context->songInfo.modified);
        // Without Ctrl the button is a plain toggle, so the chain that is still soloed loses its
        // solo.
        QTest::mouseClick(child<QPushButton>(strips[1]->consoleWidget, "soloButton"), Qt::LeftButton);
        QVERIFY(strips[1]->chain->notSolo);
    }

    // The fader sets the chain's volume through the chain strip, whose fader follows.
    void theFaderSetsTheChainVolume()
    {
        ChainWidget* strip = addStrip();
        ConsoleWidget* mixer = strip->consoleWidget;
        // Moves the slider alone; the slot called next does what a user's drag triggers and
        // carries the value to the chain. 0.25 is -12.04 dB, shown as "-12.0" here and with the
        // unit in the chain strip.
        child<MyVolumeSlider>(mixer, "gainSlider")->setGain(0.25f);
        mixer->on_gainSlider_actionTriggered(QAbstractSlider::SliderMove);
        QCOMPARE(strip->chain->Volume, 0.25f);
        QCOMPARE(child<QLabel>(mixer, "gainValue")->text(), QString("-12.0"));
        QCOMPARE(child<QLabel>(strip, "volumeLabel")->text(), QString("-12.0 dB"));
        QCOMPARE(child<MyVolumeSlider>(strip, "gainSlider")->gain(), 0.25f);
        // The chain strip's fader shows in the mixer strip as well.
        child<MyVolumeSlider>(strip, "gainSlider")->setGain(0.5f);
        strip->on_gainSlider_actionTriggered(QAbstractSlider::SliderMove);
        QCOMPARE(child<QLabel>(mixer, "gainValue")->text(), QString("-6.0"));
    }

    // Dragging the pan slider sets the chain's pan in hundredths.
    void thePanSliderSetsThePan()
    {
        ChainWidget* strip = addStrip();
        auto* pan = child<QSlider>(strip->consoleWidget, "panSlider");
        pan->setSliderPosition(-30);
        strip->consoleWidget->on_panSlider_actionTriggered(QAbstractSlider::SliderMove);
        // The position -30 becomes -30 / 100 = -0.3. Panning left keeps the left gain at 1.0 and
        // lowers the right one to 1 - 0.3 = 0.7, so the gains are recomputed together with the
        // pan.
        QCOMPARE(strip->chain->Pan, -0.3f);
        QCOMPARE(strip->chain->panGain[0], 1.0f);
        QCOMPARE(strip->chain->panGain[1], 0.7f);
    }

    // Clicks cycle the modes 0-4 and 0-3 and ask for a refresh.
    void theMonitorButtonsCycle()
    {
        ChainWidget* strip = addStrip();
        ConsoleWidget* mixer = shownMixerStrip(strip);
        strip->chain->monitorModePlayRec = 0;
        strip->chain->monitorModePause = 0;
        QList<int> play;
        QList<int> pause;
        // Five clicks take the play mode once around its five values and back to 0. The pause mode
        // has four, so it wraps on the fourth click and ends at 1, whose icon is checked after the
        // tick.
        for (int click = 0; click < 5; ++click) {
            QTest::mouseClick(child<QPushButton>(mixer, "monitorModePlayButton"), Qt::LeftButton);
            play.append(strip->chain->monitorModePlayRec);
            QTest::mouseClick(child<QPushButton>(mixer, "monitorModePauseButton"), Qt::LeftButton);
            pause.append(strip->chain->monitorModePause);
        }
        QCOMPARE(play, (QList<int>{1, 2, 3, 4, 0}));
        QCOMPARE(pause, (QList<int>{1, 2, 3, 0, 1}));
        QVERIFY(strip->refreshRequested);
        strip->updateMeterAndVolumeAndDraw();
        QVERIFY(sameIcon(child<QPushButton>(mixer, "monitorModePauseButton")->icon(), ":/Graphics/mouseOver.png"));
    }

    // The menus list the modes in value order; an entry stores its mode.
    void theMonitorMenusChooseAMode()
    {
        ChainWidget* strip = addStrip();
        ConsoleWidget* mixer = strip->consoleWidget;
        std::unique_ptr<QMenu> play = mixer->createMonitorPlayMenu();
        QCOMPARE(actionTexts(*play), (QStringList{"Only in record loops (or if no loop)", "Always off", "Always on",
                                                  "In record loops or when track is selected",
                                                  "Only in record loops (muted if track is empty)"}));
        std::unique_ptr<QMenu> pause = mixer->createMonitorPauseMenu();
        QCOMPARE(actionTexts(*pause), (QStringList{"Always off", "While mouse is over track or widget", "Always on",
                                                   "When track is selected"}));
        // A new strip already has a refresh pending, so the flag is cleared to show that the menu
        // entries set it.
        strip->refreshRequested = false;
        // An entry's position is the mode it stores: entry 3 of the play menu stores 3. A
        // separator or a new entry in between would shift the positions away from the values.
        play->actions().at(3)->trigger();
        pause->actions().at(1)->trigger();
        QCOMPARE(strip->chain->monitorModePlayRec, 3);
        QCOMPARE(strip->chain->monitorModePause, 1);
        QVERIFY(strip->refreshRequested);
    }

    // "Unlearn/Edit..." only while the pan is learned; "Reset to center" centres the chain.
    void thePanMenu()
    {
        ChainWidget* strip = addStrip();
        ConsoleWidget* mixer = strip->consoleWidget;
        QCOMPARE(actionTexts(*mixer->createPanMenu()),
                 (QStringList{"Reset to center", "Set pan value...", "MIDI learn..."}));
        // An assignment for event 0, the volume, must not bring up the unlearn entry; the menu
        // looks for event 2, the pan. It reads the assignments when it is built, which is why a
        // new menu is created after each change.
        MidiAssignment volume;
        volume.eventId = 0;
        strip->chain->midiAssignments.push_back(volume);
        QCOMPARE(mixer->createPanMenu()->actions().size(), 3);
        MidiAssignment pan;
        pan.eventId = 2;
        strip->chain->midiAssignments.push_back(pan);
        std::unique_ptr<QMenu> menu = mixer->createPanMenu();
        QCOMPARE(actionTexts(*menu),
                 (QStringList{"Reset to center", "Set pan value...", "MIDI learn...", "Unlearn/Edit..."}));
        // Moves both the chain and the slider off centre first, so that the reset has something to
        // undo in both places.
        mixer->setPan(0.4f, true);
        actionNamed(*menu, "Reset to center")->trigger();
        QCOMPARE(strip->chain->Pan, 0.0f);
        QCOMPARE(child<QSlider>(mixer, "panSlider")->value(), 0);
    }

    // "MIDI learn..." learns an event for the chain's pan: a chain association of event
    // id 2, which the chain's capture record caught.
    void thePanIsLearned()
    {
        ChainWidget* strip = addStrip();
        FxChain* chain = strip->chain;
        std::unique_ptr<QMenu> menu = strip->consoleWidget->createPanMenu();
        QString shownName;
        // "MIDI learn..." blocks until its dialog closes, so a repeating timer, started
        // beforehand, works the dialog from within. Being a child of the menu, it stops and is
        // deleted along with it.
        auto* timer = new QTimer(menu.get());
        connect(timer, &QTimer::timeout, menu.get(), [&] {
            for (QWidget* widget : QApplication::topLevelWidgets()) {
                auto* learn = qobject_cast<DialogMidiLearn*>(widget);
                if (!learn || !learn->isVisible())
                    continue;
                // An empty shownName marks the first tick that finds the dialog, so the event is
                // offered once. It is a control change, status 0xB0, for controller 10, which MIDI
                // assigns to pan, and 10 is what the stored data1 must be.
                if (shownName.isEmpty()) {
                    shownName = learn->findChild<QLabel*>(QStringLiteral("labelActionName"))->text();
                    chain->midiLearnCapture.offerToCapture(0, 963, 0xB0, 0, 10, 64.0f, nullptr);
                }
                // Accepting waits until the capture reports an event. Ticks before that leave the
                // dialog open, so the test does not depend on how quickly the event is taken up.
                if (chain->midiLearnCapture.learned)
                    learn->findChild<QPushButton*>(QStringLiteral("acceptButton"))->click();
            }
        });
        timer->start(20);
        actionNamed(*menu, "MIDI learn...")->trigger();
        QCOMPARE(shownName, QStringLiteral("Control Chain Pan"));
        QCOMPARE(chain->midiAssignments.size(), size_t(1));
        QCOMPARE(chain->midiAssignments[0].eventId, 2);
        QCOMPARE(chain->midiAssignments[0].scope, int(MidiAssignment::chainScope));
        QCOMPARE(chain->midiAssignments[0].data1, 10);
        // After learning, the capture record must be back at the general scope instead of staying
        // set for this chain.
        QCOMPARE(chain->midiLearnCapture.scope, int(MidiAssignment::generalScope));
        QVERIFY(actionTexts(*strip->consoleWidget->createPanMenu()).contains(QStringLiteral("Unlearn/Edit...")));
    }

    void aTypedPanGoesThroughTheSlider_data()
    {
        QTest::addColumn<bool>("accept");
        QTest::addColumn<double>("typed");
        QTest::addColumn<float>("pan");
        QTest::newRow("typed") << true << -0.25 << -0.25f;
        // Cancel gives back the pan the dialog started from, cut to hundredths.
        QTest::newRow("cancelled") << false << 0.0 << 0.55f;
    }
    void aTypedPanGoesThroughTheSlider()
    {
        QFETCH(bool, accept);
        QFETCH(double, typed);
        QFETCH(float, pan);
        ChainWidget* strip = addStrip();
        // Three decimals on purpose. In the cancelled row the starting value still passes through
        // the slider: 0.555 gives 55.5, cut to 55, and the chain ends at 0.55.
        strip->chain->setPan(0.555f);
        std::unique_ptr<QMenu> menu = strip->consoleWidget->createPanMenu();
        QString label;
        QTimer::singleShot(0, [&] {
            auto* dialog = strip->consoleWidget->findChild<QInputDialog*>();
            label = dialog->labelText();
            // The value is entered in the cancelled row too, as 0.0, so a dialog whose rejected
            // input were used would leave 0 instead of 0.55.
            dialog->setDoubleValue(typed);
            if (accept)
                dialog->accept();
            else
                dialog->reject();
        });
        actionNamed(*menu, "Set pan value...")->trigger();
        QCOMPARE(label, QString("Enter pan value"));
        QCOMPARE(strip->chain->Pan, pan);
    }

    void theVisibilityBoxHidesTheTrack()
    {
        ChainWidget* strip = addStrip();
        ConsoleWidget* mixer = shownMixerStrip(strip);
        // Aimed at the indicator, because a check box does not take clicks across its whole width.
        QTest::mouseClick(child<QCheckBox>(mixer, "trackVisibleCheckBox"), Qt::LeftButton, {}, QPoint(7, 7));
        QVERIFY(!strip->chain->visibleInLooperView);
        // A forced refresh sets the box from the chain again. If the click had changed the box but
        // not the chain, it would come back checked here.
        strip->refreshRequested = true;
        strip->updateMeterAndVolumeAndDraw();
        QVERIFY(!child<QCheckBox>(mixer, "trackVisibleCheckBox")->isChecked());
    }

    // The pointer over the strip or its list is over the chain (a monitoring mode hears it).
    void thePointerIsOverTheChain()
    {
        ChainWidget* strip = addStrip();
        ConsoleWidget* mixer = strip->consoleWidget;
        QEnterEvent enter(QPointF(1, 1), QPointF(1, 1), QPointF(1, 1));
        QEvent leave(QEvent::Leave);
        deliver(mixer, &enter);
        QVERIFY(strip->chain->hoveredInView);
        deliver(mixer, &leave);
        QVERIFY(!strip->chain->hoveredInView);
        // The list is a child of the mixer area and not of the strip, so its enter and leave
        // events do not pass through the strip. It has to report the pointer itself, and this half
        // of the test covers that.
        deliver(mixer->fxConsole, &enter);
        QVERIFY(strip->chain->hoveredInView);
        deliver(mixer->fxConsole, &leave);
        QVERIFY(!strip->chain->hoveredInView);
    }

    // ---- The plug-in list ----

    // A click shows or hides this list; the list sits at the strip's right edge, as high.
    void fxTogglesTheList()
    {
        ChainWidget* strip = addStrip();
        ConsoleWidget* mixer = shownMixerStrip(strip);
        // The strip spans x = 10 to 10 + 80 - 1 = 89, and the list is expected at x = 89, so it
        // starts on the strip's last pixel column. Its top and height follow the strip's, on
        // resizing as well.
        mixer->setGeometry(10, 5, 80, 300);
        QTest::mouseClick(child<QPushButton>(mixer, "fxPushButton"), Qt::LeftButton);
        QVERIFY(mixer->fxListVisible);
        QVERIFY(mixer->fxConsole->isVisible());
        mixer->refreshFromChain();
        QCOMPARE(mixer->fxConsole->geometry().topLeft(), QPoint(89, 5));
        QCOMPARE(mixer->fxConsole->height(), 300);
        mixer->resize(80, 250);
        QCOMPARE(mixer->fxConsole->height(), 250);
        QTest::mouseClick(child<QPushButton>(mixer, "fxPushButton"), Qt::LeftButton);
        QVERIFY(!mixer->fxListVisible);
        QVERIFY(!mixer->fxConsole->isVisible());
        // A later refresh places the list again but must not bring back one that the user has
        // hidden.
        mixer->refreshFromChain();
        QVERIFY(!mixer->fxConsole->isVisible());
    }

    // The list's frame wears the chain's colour, light grey while its track is selected.
    void theListsFrame()
    {
        ChainWidget* strip = addStrip();
        strip->chain->setColor("123456");
        strip->consoleWidget->fxConsole->updateStyle();
        QVERIFY(strip->consoleWidget->fxConsole->styleSheet().contains("border: 2px solid #123456;"));
        strip->chain->selected = true;
        strip->consoleWidget->fxConsole->updateStyle();
        QVERIFY(strip->consoleWidget->fxConsole->styleSheet().contains("border: 2px solid #dedede;"));
    }

    void theIndexCountsSlotsAbove_data()
    {
        // belowMiddleOf is the slot whose middle the pointer has just passed, -1 standing for the
        // top of the list. The index counts the slot middles above the pointer, so 2, the last of
        // three slots, gives 3, which appends.
        QTest::addColumn<int>("belowMiddleOf");
        QTest::addColumn<int>("scrolledSlots");
        QTest::addColumn<int>("index");
        QTest::newRow("above the first middle") << -1 << 0 << 0;
        QTest::newRow("below the first middle") << 0 << 0 << 1;
        QTest::newRow("below the last middle") << 2 << 0 << 3;
        QTest::newRow("scrolled by a slot") << 0 << 1 << 2;
    }
    // Three slots one above the other; the pointer one pixel below a slot's middle (or at
    // the top), the list scrolled down by whole slots.
    void theIndexCountsSlotsAbove()
    {
        QFETCH(int, belowMiddleOf);
        QFETCH(int, scrolledSlots);
        QFETCH(int, index);
        ChainWidget* strip = addStrip();
        for (const char* name : {"Test Gain", "Test Gain Aux", "Test Empty State"})
            strip->addPlugin(name, -1, true, false, false);
        // Lays out the slots, so that their heights and positions can be used. The check that the
        // second slot starts at one height makes sure that they are stacked without gaps, as the
        // arithmetic below assumes.
        strip->refreshDisplay(true);
        FxConsole* list = strip->consoleWidget->fxConsole;
        const int height = strip->consolePluginWidgets.at(0)->height();
        QCOMPARE(strip->consolePluginWidgets.at(1)->y(), height);
        // Scrolling is imitated by moving the area up. With one slot scrolled off and y at height
        // / 2 + 1, the pointer is at height + height / 2 + 1 within the area, past two middles,
        // hence index 2.
        list->pluginArea()->move(list->pluginArea()->x(), -scrolledSlots * height);
        const int y = belowMiddleOf < 0 ? 1 : belowMiddleOf * height + height / 2 + 1;
        QCOMPARE(list->pluginIndexAt(y), index);
    }

    void anEmptyListInsertsFirst()
    {
        ChainWidget* strip = addStrip();
        // Without slots nothing lies above the pointer, so even a position far down yields 0, a
        // valid place to insert.
        QCOMPARE(strip->consoleWidget->fxConsole->pluginIndexAt(300), 0);
    }

    // A drop on the list inserts at the slot under the pointer; the list stays as it is.
    void aDropOnTheListInsertsUnderThePointer()
    {
        ChainWidget* strip = addStrip();
        for (const char* name : {"Test Gain", "Test Gain Aux"})
            strip->addPlugin(name, -1, true, false, false);
        strip->refreshDisplay(true);
        FxConsole* list = strip->consoleWidget->fxConsole;
        const auto data = browserDrag("Test Empty State");
        const int middle = strip->consolePluginWidgets.at(0)->height() / 2;
        // The slot's middle is known in the plug-in area's coordinates while the drop is given in
        // the list's, so it is mapped. One pixel below the first middle means index 1, between the
        // two plug-ins already there.
        const int firstMiddle = list->pluginArea()->mapTo(list, QPoint(0, middle)).y();
        drop(list, data.get(), QPoint(20, firstMiddle + 1));
        QCOMPARE(strip->chain->plugins.size(), size_t(3));
        QCOMPARE(strip->chain->plugins.at(1)->Name, QString("Test Empty State"));
        // The mixer's slot widgets must keep the order of the chain's plug-ins, so the twin at
        // index 1 has to belong to the new plug-in as well.
        QCOMPARE(strip->consolePluginWidgets.at(1)->plugin->Name, QString("Test Empty State"));
        QVERIFY(!strip->consoleWidget->fxListVisible);
    }

    // A drop on the strip adds the plug-in and reveals a hidden list.
    void aDropOnTheStripRevealsTheList()
    {
        ChainWidget* strip = addStrip();
        ConsoleWidget* mixer = shownMixerStrip(strip);
        const auto data = browserDrag("Test Gain");
        // During a real drag Qt delivers a drop only to a widget that accepted the drag, so
        // acceptance is checked separately; the drop sent by hand below would arrive either way.
        QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, data.get(), Qt::LeftButton, Qt::NoModifier);
        deliver(mixer, &enter);
        QVERIFY(enter.isAccepted());
        drop(mixer, data.get(), QPoint(10, 10));
        QCOMPARE(strip->chain->plugins.size(), size_t(1));
        QCOMPARE(strip->consolePluginWidgets.size(), size_t(1));
        QVERIFY(mixer->fxListVisible);
        QVERIFY(mixer->fxConsole->isVisible());
    }

    // Without a running audio device the user is told and nothing is added.
    void aDropWithoutDeviceIsRefused()
    {
        ChainWidget* strip = addStrip();
        ConsoleWidget* mixer = shownMixerStrip(strip);
        // Takes the audio device away after the strips exist. cleanup() resets the same pointer
        // again, which does nothing once it is empty.
        driver.reset();
        const auto data = browserDrag("Test Gain");
        drop(mixer, data.get(), QPoint(10, 10));
        // The strip and its list each have their own drop handling, so both are tried, and the
        // message is expected twice.
        drop(mixer->fxConsole, data.get(), QPoint(10, 10));
        QVERIFY(strip->chain->plugins.empty());
        QVERIFY(!mixer->fxListVisible);
        QCOMPARE(takeMessageBoxes(), (QStringList{noAudioDriverText, noAudioDriverText}));
    }

    // ---- Automation ----

    // Automation moves the chain's volume and pan in the engine block on its own thread;
    // the strips' sliders follow on the GUI tick, and the chain keeps the exact pan.
    void automationMovesTheSlidersFromTheGuiTick()
    {
        ChainWidget* strip = addStrip();
        strip->setChainName("Automated");
        ConsoleWidget* mixer = shownMixerStrip(strip);
        auto* loop = static_cast<AutomationLoop*>(
            strip->chain->track->addLoop("Auto", "auto", 1, 2, Loop::automationLoop, {.lockEngine = true}));
        // Two points of equal value keep the curve flat, so the result does not depend on the
        // position the blocks reach. A curve value of 0.5 is expected to give a quarter of the
        // maximum gain.
        AutomationCurve* volume = loop->addCurve("Volume", chainTarget("Automated", AutomationTarget::volume));
        volume->setPoint(0.0, 0.5);
        volume->setPoint(1.0, 0.5);
        AutomationCurve* pan = loop->addCurve("Pan", chainTarget("Automated", AutomationTarget::pan));
        // Pan maps the curve's 0 to 1 onto -1 to 1: (0.7525 - 0.5) * 2 = 0.505. The slider can
        // show just 50, so the chain's exact value proves that the slider does not write its
        // rounded position back.
        pan->setPoint(0.0, 0.7525);
        pan->setPoint(1.0, 0.7525);
        context->songInfo.running = true;
        std::atomic<bool> done{false};
        // Plays the engine's part on its own thread while this one ticks the widgets. No test
        // macro may stand between here and the join: a failing one returns from the function, and
        // destroying a thread that is still joinable ends the process.
        std::thread audio([&] {
            for (int block = 0; block < 200; ++block)
                driver->runBlock(block % 2);
            done = true;
        });
        while (!done) {
            strip->updateMeterAndVolumeAndDraw();
            QCoreApplication::processEvents();
        }
        audio.join();
        // The last blocks may have changed the values after the final tick in the loop. With the
        // audio thread joined, one more tick brings the sliders up to date and leaves no move
        // pending, as the last check confirms.
        strip->updateMeterAndVolumeAndDraw();
        const float expectedGain = float(0.25 * AutomationTargetState::defaultMaximumGain);
        QCOMPARE(child<MyVolumeSlider>(mixer, "gainSlider")->gain(), expectedGain);
        QCOMPARE(child<MyVolumeSlider>(strip, "gainSlider")->gain(), expectedGain);
        QCOMPARE(child<QLabel>(mixer, "gainValue")->text(), QString("-6.0"));
        QCOMPARE(child<QLabel>(strip, "volumeLabel")->text(), QString("-6.0 dB"));
        QCOMPARE(child<QSlider>(mixer, "panSlider")->value(), 50);
        QCOMPARE(strip->chain->Pan, float((0.7525 - 0.5) * 2.0));
        QVERIFY(!strip->chain->mixerValuesMoved);
    }
};

// The class with Q_OBJECT is defined in this source file, so the generated moc code has to be
// included here, after the class.
CADENZIO_TEST_MAIN(TestConsoleWidget)
#include "tst_consolewidget.moc"
