#include "app/numberfunctions.h"
#include "dialogs/dialogautomationcurve.h"
#include "dialogs/dialogloopproperties.h"
#include "dialogs/dialogmarkerproperties.h"
#include "dialogs/dialogshowbpm.h"
#include "engine/fxchain.h"
#include "looperview/myqopenglwidget.h"
#include "mainwindow/nulldriverwindow.h"
#include "mainwindow/windowtarno2.h"
#include "model/automationloop.h"
#include "model/enginelocks.h"
#include "model/eventmarker.h"
#include "model/loop.h"
#include "model/song.h"
#include "model/track.h"
#include "model/undoaction.h"
#include "widgets/chainwidget.h"

#include "commands/commandfixture.h"
#include "formfields.h"
#include "model/modelfixture.h"
#include "messageboxes.h"
#include "testmain.h"

#include <QAbstractButton>
#include <QAction>
#include <QDialogButtonBox>
#include <QInputDialog>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QMouseEvent>
#include <QMutexLocker>
#include <QSlider>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeView>

#include <functional>
#include <memory>
#include <set>

// Whatever the model takes out of the song or deletes, the looper view and the window let
// go of at once: a selection, hover or current item left pointing at a freed loop, marker
// or track is written through by the next click, read by Delete and drawn by the painter.
// Each case looks for references to anything no longer in the song, then takes the user's
// next steps (Delete, a click), which reach whatever was left.

namespace {

// A window on the Null driver whose song has a track "Keys" with the record loops "A"
// (bars 1 to 2) and "B" (2 to 3) and a section marker "Verse" at bar 5.
struct Scene {
    Scene()
        : window(makeNullDriverWindow(folder.path()))
    {
        if (!window)
            return;
        view = window->looperView;
        chain = window->addChain(QStringLiteral("Keys"));
        a = addLoop("A", 1.0, 2.0);
        b = addLoop("B", 2.0, 3.0);
        marker = window->songInfo.addMarker(QStringLiteral("Verse"), EventMarker::sectionMarker, 5.0, true);
        window->updateSongStructureView(true);
    }
    ~Scene()
    {
        // A strip owns its chain: strips go before the window.
        while (window && !window->songChains.empty() && window->songChains.back()->chainWidget)
            delete window->songChains.back()->chainWidget;
    }
    bool ready() const { return window && chain && chain->track && a && b && marker; }

    Loop* addLoop(const char* name, double start, double end, int type = Loop::recordLoop)
    {
        return chain && chain->track ? chain->track->addLoop(name, QString::fromStdString(makeUniqueId()), start, end,
                                                             type, {.sort = true, .lockEngine = true, .placeRow = true})
                                     : nullptr;
    }

    // Runs a command line as an OSC message or a script line reaches the window.
    bool run(const QString& line)
    {
        MyScriptAction action = CommandFixture::compile(line);
        return window->executeActionForScriptAndOSC(variables, {}, &action, QString());
    }

    // The view selects, hovers and holds as current the loop and the marker, and selects
    // and hovers the track, as clicks and moves of the pointer do.
    void pointAt(Loop* loop, EventMarker* selectedMarker)
    {
        view->clearSelection();
        if (loop) {
            view->addToSelection(loop);
            view->hoveredLoop = view->currentLoop = loop;
        }
        if (selectedMarker) {
            QMutexLocker locker(&engineMutex);
            selectedMarker->selected = true;
            view->selectedMarkers.push_back(selectedMarker);
            view->hoveredMarker = view->hoveredMarkerDestination = view->currentMarker = selectedMarker;
        }
        view->setSelectedChain(chain, false);
        view->hoveredChain = chain;
    }

    // The user's next steps: Delete reads every selected item and unselects it; a click
    // starts a gesture with what the pointer hovers.
    void nextSteps()
    {
        view->deleteLoopsAndMarkersPressed(true, true);
        const QPointF at = view->pointer;
        for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
            QMouseEvent click(type, at, view->mapToGlobal(at), Qt::LeftButton,
                              type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
            view->event(&click);
        }
    }

    // The references of the view and the window that point at something no longer in the
    // song (compared as addresses, never followed).
    QStringList referencesOutsideTheSong() const
    {
        std::set<const void*> inSong{nullptr};
        for (const FxChain* songChain : window->songChains) {
            inSong.insert(songChain);
            for (const Loop* loop : songChain->track ? songChain->track->loops : std::vector<Loop*>())
                inSong.insert(loop);
        }
        for (const EventMarker* songMarker : window->songInfo.markers)
            inSong.insert(songMarker);
        QStringList kept;
        const auto check = [&](const char* name, const void* pointer) {
            if (!inSong.count(pointer))
                kept << name;
        };
        for (const Loop* loop : view->selectedLoops)
            check("selectedLoops", loop);
        for (const EventMarker* selected : view->selectedMarkers)
            check("selectedMarkers", selected);
        for (const EventMarker* section : window->sectionMarkers)
            check("sectionMarkers", section);
        check("hoveredLoop", view->hoveredLoop);
        check("currentLoop", view->currentLoop);
        check("loopBeingDrawn", view->loopBeingDrawn);
        check("hoveredMarker", view->hoveredMarker);
        check("hoveredMarkerDestination", view->hoveredMarkerDestination);
        check("currentMarker", view->currentMarker);
        check("selectedChain", view->getSelectedChain());
        check("hoveredChain", view->hoveredChain);
        return kept;
    }

    QTemporaryDir folder;
    std::unique_ptr<WindowTarno2> window;
    MyQOpenGLWidget* view = nullptr;
    FxChain* chain = nullptr;
    Loop* a = nullptr;
    Loop* b = nullptr;
    EventMarker* marker = nullptr;
    ScriptVariableList variables;
};

// Once a modal widget of the type shows, hands it to work, once.
template <typename Shown>
void whenModalShows(std::function<void(Shown&)> work)
{
    auto* timer = new QTimer;
    QObject::connect(timer, &QTimer::timeout, [timer, work] {
        auto* shown = qobject_cast<Shown*>(QApplication::activeModalWidget());
        if (!shown)
            return;
        timer->stop();
        timer->deleteLater();
        work(*shown);
    });
    timer->start(10);
}

// Triggers the menu's entry of that text, as a click does.
void triggerEntry(QMenu* menu, const QString& text)
{
    QVERIFY(menu);
    for (QAction* action : menu->actions()) {
        if (action->text() == text) {
            action->trigger();
            return;
        }
    }
    QFAIL(qPrintable("no entry " + text));
}

// The entry at that path ("Lock loop/Lock audio loop") of a menu and its submenus.
QAction* entryAt(const QMenu* menu, const QString& path)
{
    const QString first = path.section(QLatin1Char('/'), 0, 0);
    const QString rest = path.section(QLatin1Char('/'), 1);
    for (QAction* action : menu->actions()) {
        if (action->text() != first)
            continue;
        if (rest.isEmpty())
            return action;
        return action->menu() ? entryAt(action->menu(), rest) : nullptr;
    }
    return nullptr;
}

// Once a menu pops up, does work while it is open, then clicks its entry at path.
void whenMenuShows(const QString& path, std::function<void()> work)
{
    auto* timer = new QTimer;
    QObject::connect(timer, &QTimer::timeout, [timer, path, work] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!menu)
            return;
        timer->stop();
        timer->deleteLater();
        work();
        QAction* entry = entryAt(menu, path);
        // Closed first, so that a missing entry fails the test instead of hanging it; the
        // menu's event loop ends once this returns.
        menu->close();
        QVERIFY2(entry, qPrintable("no entry " + path));
        entry->trigger();
    });
    timer->start(10);
}

void clickButton(QWidget& dialog, QDialogButtonBox::StandardButton button)
{
    field<QDialogButtonBox>(dialog, "buttonBox")->button(button)->click();
}

// Answers the next modal message box with Yes once it shows.
void answerNextBoxYes()
{
    QTimer::singleShot(0, [] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (box)
            box->button(QMessageBox::Yes)->click();
        else
            answerNextBoxYes();
    });
}

} // namespace

class TestLooperViewDeletions : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // A new song and an opened one delete every loop, marker and track of the song before.
    void aNewOrOpenedSongLeavesNothingBehind_data()
    {
        QTest::addColumn<bool>("open");
        QTest::newRow("new song") << false;
        QTest::newRow("opened song") << true;
    }
    void aNewOrOpenedSongLeavesNothingBehind()
    {
        QFETCH(bool, open);
        Scene scene;
        QVERIFY(scene.ready());
        const QString other = scene.folder.filePath("Other.xml");
        if (open) {
            QVERIFY(scene.window->saveSong(other, false, false, false));
            scene.marker = scene.window->songInfo.addMarker("Chorus", EventMarker::sectionMarker, 9.0, true);
        }
        scene.pointAt(scene.a, scene.marker);
        if (open)
            QVERIFY(scene.window->openSongFile(other, false, false));
        else
            QVERIFY(scene.window->newSong(true));
        QCOMPARE(scene.referencesOutsideTheSong(), QStringList());
        scene.nextSteps();
    }

    // Undoing the addition of a marker deletes it.
    void anUndoneMarkerIsForgotten()
    {
        Scene scene;
        QVERIFY(scene.ready());
        EventMarker* added = scene.window->songInfo.addMarker("Bridge", EventMarker::sectionMarker, 7.0, true);
        scene.window->songInfo.undoList.pushMarkerAction(UndoAction::addMarker, added, 0.0);
        scene.window->updateSongStructureView(true);
        scene.pointAt(nullptr, added);
        scene.view->undoOne();
        QCOMPARE(int(scene.window->songInfo.markers.size()), 1);
        QCOMPARE(scene.referencesOutsideTheSong(), QStringList());
        scene.nextSteps();
        QCOMPARE(int(scene.window->songInfo.markers.size()), 1);
    }

    // Undoing the addition of a loop takes it off its track into the history, which frees
    // it as soon as a new edit cuts the redo branch.
    void anUndoneLoopIsForgotten()
    {
        Scene scene;
        QVERIFY(scene.ready());
        Loop* added = scene.addLoop("C", 3.0, 4.0);
        scene.window->songInfo.undoList.pushLoopAction(UndoAction::addLoop, added, QString(), 0.0);
        scene.pointAt(added, nullptr);
        scene.view->undoOne();
        QCOMPARE(int(scene.chain->track->loops.size()), 2);
        QCOMPARE(scene.referencesOutsideTheSong(), QStringList());
        EventMarker* next = scene.window->songInfo.addMarker("Next", EventMarker::stopMarker, 9.0, true);
        scene.window->songInfo.undoList.pushMarkerAction(UndoAction::addMarker, next, 0.0);
        scene.nextSteps();
        QCOMPARE(int(scene.chain->track->loops.size()), 2);
    }

    // Undoing a cut merges the parts again, and redoing a merge too: the second part is
    // deleted.
    void aMergedPartIsForgotten_data()
    {
        QTest::addColumn<bool>("redoOfAMerge");
        QTest::newRow("undo of a cut") << false;
        QTest::newRow("redo of a merge") << true;
    }
    void aMergedPartIsForgotten()
    {
        QFETCH(bool, redoOfAMerge);
        Scene scene;
        QVERIFY(scene.ready());
        Track* track = scene.chain->track;
        if (redoOfAMerge) {
            scene.view->clearSelection();
            scene.view->addToSelection(scene.a);
            scene.view->addToSelection(scene.b);
            scene.view->mergeSelectedLoops();
            QCOMPARE(int(track->loops.size()), 1);
            scene.view->undoOne();
        } else {
            // As the view's cut tool does.
            Loop* part = track->cutLoopAt(scene.a, 1.5, "Part", true);
            QVERIFY(part);
            scene.window->songInfo.undoList.pushLoopPairAction(UndoAction::cutLoop, scene.a, part, part->loopName, 0.0);
        }
        const int parts = int(track->loops.size());
        QCOMPARE(parts, redoOfAMerge ? 2 : 3);
        Loop* second = track->loops[1];
        QCOMPARE(float(second->loopStart), redoOfAMerge ? 2.0f : 1.5f);
        scene.pointAt(second, nullptr);
        if (redoOfAMerge)
            scene.view->redoOne();
        else
            scene.view->undoOne();
        QCOMPARE(int(track->loops.size()), parts - 1);
        QCOMPARE(scene.referencesOutsideTheSong(), QStringList());
        scene.nextSteps();
    }

    // A strip closed, and "Delete track..." of the looper view's track menu, delete the
    // chain with its track and loops.
    void aDeletedTrackIsForgotten_data()
    {
        QTest::addColumn<bool>("fromTheTrackMenu");
        QTest::newRow("strip closed") << false;
        QTest::newRow("Delete track...") << true;
    }
    void aDeletedTrackIsForgotten()
    {
        QFETCH(bool, fromTheTrackMenu);
        Scene scene;
        QVERIFY(scene.ready());
        scene.pointAt(scene.b, nullptr);
        if (fromTheTrackMenu) {
            std::unique_ptr<QMenu> menu = scene.view->buildTrackMenu(scene.chain);
            QVERIFY(menu);
            QAction* entry = nullptr;
            for (QAction* action : menu->actions()) {
                if (action->text() == QLatin1String("Delete track..."))
                    entry = action;
            }
            QVERIFY(entry);
            answerNextBoxYes();
            entry->trigger();
        } else {
            scene.chain->chainWidget->closeWindow();
        }
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(scene.window->songChains.empty());
        QCOMPARE(scene.referencesOutsideTheSong(), QStringList());
        scene.nextSteps();
    }

    // Commands keep running while a dialog is open (OSC, script lines, learned controls):
    // one that deletes what the dialog edits leaves the dialog nothing to write into. The
    // dialog, answered after the deletion, tells the user and changes nothing: no write
    // into the loop the deletion parked in the undo history (nor into freed memory, which
    // AddressSanitizer reports), no undo record.
    void aDialogOpenWhileItsObjectIsDeletedChangesNothing_data()
    {
        QTest::addColumn<QString>("way");
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("told");
        const QString loopProperties =
            QStringLiteral("The loop was deleted while its properties were open; nothing was changed.");
        const QString markerProperties =
            QStringLiteral("The marker was deleted while its properties were open; nothing was changed.");
        const QString curve =
            QStringLiteral("The loop was deleted while its automation curve was being edited; nothing was changed.");
        QTest::newRow("loop properties, OK, all loops deleted") << "loop properties"
                                                                << "deleteAllLoops" << loopProperties;
        QTest::newRow("loop properties, OK, track deleted") << "loop properties"
                                                            << "deleteTrack Keys 1" << loopProperties;
        QTest::newRow("loop properties, Apply") << "loop properties, Apply"
                                                << "deleteAllLoops" << loopProperties;
        QTest::newRow("loop rename") << "rename"
                                     << "deleteAllLoops"
                                     << "The loop was deleted while its new name was asked for; nothing was changed.";
        QTest::newRow("new marker") << "add marker"
                                    << "deleteAllMarkers" << markerProperties;
        QTest::newRow("marker properties") << "marker properties"
                                           << "deleteAllMarkers" << markerProperties;
        QTest::newRow("automation curve, all loops deleted") << "automation curve"
                                                             << "deleteAllLoops" << curve;
        QTest::newRow("automation curve, track deleted") << "automation curve"
                                                         << "deleteTrack Keys 1" << curve;
        QTest::newRow("tempo of a loop") << "BPM"
                                         << "deleteAllLoops"
                                         << "The loop was deleted while its tempo was shown; nothing was changed.";
    }
    void aDialogOpenWhileItsObjectIsDeletedChangesNothing()
    {
        QFETCH(QString, way);
        QFETCH(QString, command);
        QFETCH(QString, told);
        Scene scene;
        QVERIFY(scene.ready());
        auto* automation = static_cast<AutomationLoop*>(scene.addLoop("Curves", 3.0, 4.0, Loop::automationLoop));
        QVERIFY(automation);
        takeMessageBoxes();
        Song& song = scene.window->songInfo;
        int recordsAfterDeletion = -1;
        // The event loop goes on after the command (a closed strip goes then), before the
        // user answers the dialog.
        const auto deleteMeanwhile = [&] {
            QVERIFY(scene.run(command));
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            recordsAfterDeletion = song.undoList.size();
        };
        if (way.startsWith("loop properties")) {
            const bool apply = way.endsWith("Apply");
            whenModalShows<DialogLoopProperties>([&](DialogLoopProperties& dialog) {
                auto* volume = field<QSlider>(dialog, "volumeSlider");
                volume->setSliderPosition(50);
                volume->triggerAction(QAbstractSlider::SliderMove);
                field<QLineEdit>(dialog, "lineEditName")->setText("Verse");
                deleteMeanwhile();
                clickButton(dialog, apply ? QDialogButtonBox::Apply : QDialogButtonBox::Ok);
                if (apply)
                    dialog.reject();
            });
            triggerEntry(scene.view->buildLoopMenu(scene.a).get(), "Properties...");
        } else if (way == "rename") {
            whenModalShows<QInputDialog>([&](QInputDialog& dialog) {
                dialog.setTextValue("Verse");
                deleteMeanwhile();
                dialog.accept();
            });
            scene.view->renameLoop(scene.a, nullptr);
        } else if (way == "add marker" || way == "marker properties") {
            whenModalShows<DialogMarkerProperties>([&](DialogMarkerProperties& dialog) {
                field<QLineEdit>(dialog, "lineEditName")->setText("Intro");
                field<QLineEdit>(dialog, "lineEditBar")->setText("7");
                deleteMeanwhile();
                clickButton(dialog, QDialogButtonBox::Ok);
            });
            if (way == "add marker")
                triggerEntry(scene.view->buildMarkerAreaMenu(4.0, 4.0).get(), "Add Stop Marker");
            else
                QVERIFY(!editMarkerProperties(scene.marker, &scene.window->songChains, scene.window.get(), false));
        } else if (way == "automation curve") {
            whenModalShows<DialogAutomationCurve>([&](DialogAutomationCurve& dialog) {
                auto* tree = field<QTreeView>(dialog, "treeView");
                dialog.selectTargetPath(tree, {"Global", "Volume"});
                Q_EMIT tree->clicked(tree->currentIndex());
                deleteMeanwhile();
                clickButton(dialog, QDialogButtonBox::Ok);
                dialog.reject();
            });
            scene.view->openAutomationEditor(automation, nullptr);
        } else {
            DialogShowBPM dialog(scene.window.get(), scene.a);
            dialog.setBpm(60.0f);
            whenModalShows<QMessageBox>([&](QMessageBox& question) {
                deleteMeanwhile();
                question.button(QMessageBox::Yes)->click();
            });
            QTimer::singleShot(0, &dialog, [&dialog] {
                field<QPushButton>(dialog, "pushButtonSetLoopBPM")->click();
                dialog.reject();
            });
            dialog.exec();
        }
        QVERIFY2(recordsAfterDeletion >= 0, "the dialog never showed");
        QCOMPARE(takeMessageBoxes(), QStringList{told});
        QCOMPARE(song.undoList.size(), recordsAfterDeletion);
        QCOMPARE(scene.referencesOutsideTheSong(), QStringList());
        if (command == "deleteAllLoops") {
            // The loops live on in the history, as they were.
            QCOMPARE(scene.a->loopVolume, 1.0f);
            QCOMPARE(scene.a->loopName, QString("A"));
            QCOMPARE(scene.a->loopEnd, 2.0);
            QVERIFY(automation->curves.empty());
            QVERIFY(scene.chain->track->loops.empty());
        }
        if (command == "deleteAllMarkers")
            QVERIFY(song.markers.empty());
    }

    // A context menu runs its own event loop: what it was opened on may go before an entry
    // is clicked, and the entry then changes nothing, neither the song nor the history
    // where a deleted object is parked.
    void aMenuEntryWhoseObjectWentChangesNothing_data()
    {
        QTest::addColumn<QString>("on");
        QTest::addColumn<QString>("entry");
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("told");
        const QString loop = QStringLiteral("The loop was deleted while its menu was open; nothing was changed.");
        const QString marker = QStringLiteral("The marker was deleted while its menu was open; nothing was changed.");
        const QString track = QStringLiteral("The track was deleted while its menu was open; nothing was changed.");
        QTest::newRow("Delete loop") << "record loop"
                                     << "Delete loop"
                                     << "deleteAllLoops" << loop;
        QTest::newRow("Clear loop") << "record loop"
                                    << "Clear loop MIDI and audio data..."
                                    << "deleteAllLoops" << loop;
        QTest::newRow("mute, track deleted") << "record loop"
                                             << "Mute loop.../Mute loop while recording"
                                             << "deleteTrack Keys 1" << loop;
        QTest::newRow("lock, track deleted") << "record loop"
                                             << "Lock loop/Lock loop (audio and MIDI)"
                                             << "deleteTrack Keys 1" << loop;
        QTest::newRow("link to a deleted loop")
            << "play loop"
            << "Link to/B"
            << "deleteLoop B"
            << "The loop was deleted while the menu to link to it was open; nothing was changed.";
        QTest::newRow("Disable loop") << "automation loop"
                                      << "Disable loop"
                                      << "deleteAllLoops" << loop;
        QTest::newRow("Delete Curve, loop deleted") << "curve"
                                                    << "Delete Curve..."
                                                    << "deleteAllLoops" << loop;
        QTest::newRow("Delete Curve, curve deleted")
            << "curve"
            << "Delete Curve..."
            << "curve removed" << "The curve was deleted while its menu was open; nothing was changed.";
        QTest::newRow("Delete Marker") << "marker"
                                       << "Delete Marker"
                                       << "deleteAllMarkers" << marker;
        QTest::newRow("Active") << "marker"
                                << "Active"
                                << "deleteAllMarkers" << marker;
        QTest::newRow("lock all loops of a deleted track") << "track"
                                                           << "Lock all loops (audio and MIDI)"
                                                           << "deleteTrack Keys 1" << track;
        QTest::newRow("select the loops of a deleted track") << "track"
                                                             << "Select all loops in this track"
                                                             << "deleteTrack Keys 1" << track;
    }
    void aMenuEntryWhoseObjectWentChangesNothing()
    {
        QFETCH(QString, on);
        QFETCH(QString, entry);
        QFETCH(QString, command);
        QFETCH(QString, told);
        Scene scene;
        QVERIFY(scene.ready());
        Loop* play = scene.addLoop("P", 3.0, 4.0, Loop::playLoop);
        auto* automation = static_cast<AutomationLoop*>(scene.addLoop("Curves", 4.0, 5.0, Loop::automationLoop));
        QVERIFY(play && automation);
        automation->setActive(true);
        AutomationCurve* curve =
            automation->addCurve(QStringLiteral("Volume"), ModelFixture::chainTarget(QStringLiteral("Keys"), 0));
        QVERIFY(curve);
        scene.view->setSelectedChain(scene.chain, false);
        if (on == "curve")
            scene.view->hoveredCurve = curve;
        const Loop* playLink = nullptr;
        QString playName;
        takeMessageBoxes();
        Song& song = scene.window->songInfo;
        int recordsAfterDeletion = -1;
        whenMenuShows(entry, [&] {
            if (command == "curve removed")
                automation->removeCurve(QStringLiteral("Volume"));
            else
                QVERIFY(scene.run(command));
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            recordsAfterDeletion = song.undoList.size();
            if (command == "deleteLoop B") {
                playLink = play->recordLink;
                playName = play->loopName;
            }
        });
        if (on == "record loop")
            scene.view->execLoopContextMenu(scene.a);
        else if (on == "play loop")
            scene.view->execLoopContextMenu(play);
        else if (on == "automation loop" || on == "curve")
            scene.view->execLoopContextMenu(automation);
        else if (on == "marker")
            scene.view->showMarkerMenu(scene.marker);
        else
            scene.view->showTrackMenu(scene.chain);
        QVERIFY2(recordsAfterDeletion >= 0, "the menu never showed");
        QCOMPARE(takeMessageBoxes(), QStringList{told});
        QCOMPARE(song.undoList.size(), recordsAfterDeletion);
        QCOMPARE(scene.referencesOutsideTheSong(), QStringList());
        if (command == "deleteAllLoops") {
            // The loops live on in the history, as they were.
            QCOMPARE(scene.a->LockedState, 0);
            QVERIFY(!scene.a->muteWhileRecordingButNotPlaying);
            QVERIFY(automation->active);
            QVERIFY(scene.chain->track->loops.empty());
        }
        if (command == "deleteLoop B") {
            QCOMPARE(play->recordLink, playLink);
            QCOMPARE(play->loopName, playName);
        }
        if (command == "deleteAllMarkers")
            QVERIFY(song.markers.empty());
    }
};

CADENZIO_TEST_MAIN(TestLooperViewDeletions)
#include "tst_looperviewdeletions.moc"
