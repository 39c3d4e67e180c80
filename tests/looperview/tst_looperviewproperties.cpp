#include "app/numberfunctions.h"
#include "dialogs/dialogloopproperties.h"
#include "dialogs/dialogmanymarkersselected.h"
#include "dialogs/dialogmarkerproperties.h"
#include "dialogs/dialogselectlooppropertieschanges.h"
#include "dialogs/dialogtrackproperties.h"
#include "engine/asiodevicemanager.h"
#include "engine/asiodriverstate.h"
#include "engine/enginetestwindow.h"
#include "engine/fxchain.h"
#include "looperview/myqopenglwidget.h"
#include "mainwindow/windowtarno2.h"
#include "model/enginelocks.h"
#include "model/eventmarker.h"
#include "model/loop.h"
#include "model/song.h"
#include "model/track.h"
#include "model/trackpropertiesdialog.h"

#include "formfields.h"
#include "testmain.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QMenu>
#include <QMutexLocker>
#include <QPushButton>
#include <QSlider>
#include <QTimer>

#include <functional>
#include <memory>
#include <vector>

namespace {

constexpr int32_t frames = 256;
constexpr double rate = 48000.0;

// Answers the next modal dialog of the type once it shows: answer edits it, then OK.
template <typename Dialog>
void answerNext(std::function<void(Dialog&)> answer)
{
    auto* timer = new QTimer;
    QObject::connect(timer, &QTimer::timeout, [timer, answer] {
        auto* dialog = qobject_cast<Dialog*>(QApplication::activeModalWidget());
        if (!dialog)
            return;
        timer->deleteLater();
        timer->stop();
        answer(*dialog);
        field<QDialogButtonBox>(*dialog, "buttonBox")->button(QDialogButtonBox::Ok)->click();
    });
    timer->start(10);
}

void setVolume(QWidget& dialog, int percent)
{
    auto* slider = field<QSlider>(dialog, "volumeSlider");
    slider->setSliderPosition(percent);
    slider->triggerAction(QAbstractSlider::SliderMove);
}

} // namespace

// The loop properties command of the looper view on a window's song: the edited loop
// takes what the dialog changed, the other selected loops what the user picks, and the
// engine plays what was written.
class TestLooperViewProperties : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<EngineTestWindow> fixture;
    WindowTarno2* window = nullptr;
    MyQOpenGLWidget* view = nullptr;
    FxChain* chain = nullptr;

    Loop* addLoop(const char* name, double start, double end, int type = Loop::recordLoop)
    {
        return chain->track->addLoop(name, QString::fromStdString(makeUniqueId()), start, end, type,
                                     {.sort = true, .lockEngine = true, .placeRow = true});
    }

    void select(const std::vector<Loop*>& loops, Loop* hovered)
    {
        view->clearSelection();
        for (Loop* loop : loops)
            view->addToSelection(loop);
        menuLoop = hovered;
    }

    Loop* hoveredLoopOf() const { return menuLoop; }

    // "Properties..." of the loop's context menu.
    void openLoopProperties(Loop* loop)
    {
        const std::unique_ptr<QMenu> menu = view->buildLoopMenu(loop);
        QVERIFY(menu);
        for (QAction* action : menu->actions()) {
            if (action->text() == "Properties...") {
                action->trigger();
                return;
            }
        }
        QFAIL("no Properties... entry");
    }

    Loop* menuLoop = nullptr;

    // The chain's left output over the first bar (2 seconds at 120 BPM), rendered offline.
    std::vector<float> renderFirstBar()
    {
        Song& song = window->songInfo;
        song.running = true;
        song.setPosition(0.0);
        AsioDeviceManager& renderer = window->asioDeviceManager;
        renderer.startOfflineRender(1.0, rate, frames);
        std::vector<float> left;
        while (renderer.offlineTick())
            left.insert(left.end(), chain->outputBuffers.channels[0], chain->outputBuffers.channels[0] + frames);
        renderer.endOfflineRender();
        song.running = false;
        return left;
    }

private Q_SLOTS:
    void initTestCase() { withoutJackServer(); }

    void init()
    {
        fixture = std::make_unique<EngineTestWindow>();
        window = fixture->window.get();
        view = window->looperView;
        // No driver runs: the engine takes the rate and block size of the offline render.
        asioDriverState.sampleRate = rate;
        asioDriverState.blockSize = frames;
        window->songInfo.setTempo(120.0);
        chain = window->addChain("Keys");
        QVERIFY(chain && chain->track);
    }

    void cleanup() { fixture.reset(); }

    // The dialog opened by the view on a loop that plays: the engine plays it at the new
    // volume.
    void theEnginePlaysWhatTheDialogWrote()
    {
        Loop* loop = addLoop("A", 1.0, 2.0);
        for (int32_t k = 0; k < loop->bufs.numSamples; ++k)
            loop->bufs.channels[0][k] = loop->bufs.channels[1][k] = 0.5f;
        loop->hasAudio = true;
        const std::vector<float> before = renderFirstBar();
        const auto loud = std::count_if(before.begin(), before.end(), [](float s) { return s == 0.5f; });
        QVERIFY2(loud > 90000, qPrintable(QString::number(loud)));

        select({loop}, loop);
        answerNext<DialogLoopProperties>([](DialogLoopProperties& dialog) { setVolume(dialog, 50); });
        openLoopProperties(hoveredLoopOf());
        QCOMPARE(loop->loopVolume, 0.5f);
        const std::vector<float> after = renderFirstBar();
        QCOMPARE(after.size(), before.size());
        for (size_t i = 0; i < before.size(); ++i) {
            if (after[i] != before[i] * 0.5f)
                QFAIL(qPrintable(QString("sample %1: %2 then %3").arg(i).arg(before[i]).arg(after[i])));
        }
    }

    // OK with three loops selected: the changed volume goes to the other two, the length
    // from each one's own start; the edited loop's start is its own.
    void theChangesGoToTheOtherSelectedLoops()
    {
        Loop* a = addLoop("A", 1.0, 3.0);
        Loop* b = addLoop("B", 10.0, 11.0);
        Loop* c = addLoop("C", 20.0, 22.0);
        c->loopFadeIn = 0.5f;
        select({a, b, c}, a);
        answerNext<DialogLoopProperties>([](DialogLoopProperties& dialog) {
            setVolume(dialog, 30);
            auto* length = field<QLineEdit>(dialog, "lineEditLoopLength");
            length->setText("4");
            emit length->editingFinished();
            answerNext<DialogSelectLoopPropertiesChanges>([](DialogSelectLoopPropertiesChanges&) {});
        });
        openLoopProperties(hoveredLoopOf());
        QCOMPARE(a->loopVolume, 0.3f);
        QCOMPARE(a->loopEnd, 5.0);
        for (Loop* other : {b, c})
            QCOMPARE(other->loopVolume, 0.3f);
        QCOMPARE(b->loopStart, 10.0);
        QCOMPARE(b->loopEnd, 14.0);
        QCOMPARE(c->loopEnd, 24.0);
        QCOMPARE(c->loopFadeIn, 0.5f); // not changed, not passed on
    }

    // The picked boxes alone; a loop that is not selected keeps its values.
    void pickedPropertiesAlone()
    {
        Loop* a = addLoop("A", 1.0, 2.0);
        Loop* b = addLoop("B", 3.0, 4.0);
        Loop* outside = addLoop("C", 5.0, 6.0);
        select({a, b}, a);
        answerNext<DialogLoopProperties>([](DialogLoopProperties& dialog) {
            setVolume(dialog, 20);
            field<QLineEdit>(dialog, "lineEditEnterScriptArguments")->setText("x y");
            answerNext<DialogSelectLoopPropertiesChanges>([](DialogSelectLoopPropertiesChanges& choice) {
                field<QCheckBox>(choice, "checkBoxEnterLoopScriptArguments")->setChecked(true);
            });
        });
        openLoopProperties(hoveredLoopOf());
        QCOMPARE(a->loopVolume, 0.2f);
        QCOMPARE(b->loopVolume, 1.0f);
        QCOMPARE(b->enterLoopScriptArguments, QString("x y"));
        QCOMPARE(outside->enterLoopScriptArguments, QString());
    }

    // Cancel writes nothing; a name edit renames the loop.
    void cancelWritesNothingAndOkRenames()
    {
        Loop* a = addLoop("A", 1.0, 2.0);
        select({a}, a);
        auto* timer = new QTimer;
        QObject::connect(timer, &QTimer::timeout, [timer] {
            auto* dialog = qobject_cast<DialogLoopProperties*>(QApplication::activeModalWidget());
            if (!dialog)
                return;
            timer->deleteLater();
            timer->stop();
            setVolume(*dialog, 10);
            dialog->reject();
        });
        timer->start(10);
        openLoopProperties(hoveredLoopOf());
        QCOMPARE(a->loopVolume, 1.0f);
        answerNext<DialogLoopProperties>(
            [](DialogLoopProperties& dialog) { field<QLineEdit>(dialog, "lineEditName")->setText("Verse"); });
        openLoopProperties(hoveredLoopOf());
        QCOMPARE(a->loopName, QString("Verse"));
    }

    // OK in the marker dialog with three markers selected: the changed activity goes to
    // the others, and the song structure loses the chord sheet's section that it reached.
    void markerChangesGoToTheOtherSelectedMarkers()
    {
        Song& song = window->songInfo;
        EventMarker* verse = song.addMarker("Verse", EventMarker::sectionMarker, 3.0, true);
        EventMarker* outro = song.addMarker("Outro", EventMarker::lyricsLineMarker, 9.0, true);
        EventMarker* stop = song.addMarker("Stop", EventMarker::stopMarker, 12.0, true);
        window->updateSongStructureView(true);
        QCOMPARE(window->sectionMarkers, (std::vector<EventMarker*>{verse, outro}));
        {
            const QMutexLocker lock(&engineMutex);
            for (EventMarker* marker : {verse, outro, stop}) {
                marker->selected = true;
                view->selectedMarkers.push_back(marker);
            }
        }
        answerNext<DialogMarkerProperties>([](DialogMarkerProperties& dialog) {
            field<QCheckBox>(dialog, "checkBoxActive")->setChecked(false);
            answerNext<DialogManyMarkersSelected>([](DialogManyMarkersSelected&) {});
        });
        QVERIFY(editMarkerProperties(verse, &window->songChains, window, false, &view->selectedMarkers));
        for (EventMarker* marker : {verse, outro, stop})
            QVERIFY2(!marker->active, qPrintable(marker->markerName));
        QCOMPARE(window->sectionMarkers, std::vector<EventMarker*>());
        QCOMPARE(stop->markerBar, 12.0);
    }

    // The track menu's "Properties..." shows the track's dialog, the same one each time.
    void theTrackMenuShowsTheTrackDialog()
    {
        const auto trigger = [this] {
            const std::unique_ptr<QMenu> menu = view->buildTrackMenu(chain);
            for (QAction* action : menu->actions()) {
                if (action->text() == "Properties...") {
                    action->trigger();
                    return true;
                }
            }
            return false;
        };
        QVERIFY(trigger());
        auto* dialog = qobject_cast<DialogTrackProperties*>(trackPropertiesDialog(chain->track).data());
        QVERIFY(dialog && dialog->isVisible());
        QCOMPARE(dialog->parentWidget(), window);
        dialog->hide();
        QVERIFY(trigger());
        QCOMPARE(trackPropertiesDialog(chain->track).data(), dialog);
        QVERIFY(dialog->isVisible());
    }
};

CADENZIO_TEST_MAIN(TestLooperViewProperties)
#include "tst_looperviewproperties.moc"
