/*
 * Runs a table of edits against a freshly opened song and checks that each one sets
 * songInfo.modified, then checks actions that must leave the flag clear. Qt Test calls init() and
 * cleanup() around every data row, so each edit gets its own session and Scene and no flag leaks
 * into the next row. An Edit receives the Scene and drives the real widgets, mostly by object
 * name; everyEditMarksTheSong() then reads the flag. Rows that first add a plug-in or save a
 * preset clear the flag again, so that only the step under test can set it.
 */
#include "dialogs/songinfodialog.h"
#include "engine/pluginfx.h"
#include "mainwindow/windowtarno2form.h"
#include "widgets/chainwidget.h"
#include "widgets/chooseinput.h"
#include "widgets/consolewidget.h"
#include "widgets/pluginwidget.h"

#include "songsession.h"
#include "testmain.h"

#include <QAbstractSlider>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTimer>

#include <functional>

namespace {

// What an edit reaches: the window with a saved song of two chains ("Bass" holds the
// plug-in "Test Gain"), Bass's chain strip, its mixer strip and its plug-in slot.
struct Scene {
    // Nothing here is owned: the pointers hold only until cleanup() resets the session, and init()
    // fills them again for the next row.
    WindowTarno2* window = nullptr;
    ChainWidget* strip = nullptr;
    ConsoleWidget* mixerStrip = nullptr;
    PluginWidget* slot = nullptr;

    // findChild() searches the whole subtree and gives null unless both type and object name
    // match. Asking for a base class such as QAbstractButton accepts whatever concrete button the
    // form uses.
    template <typename Widget>
    Widget* inStrip(const char* name) const
    {
        return strip->findChild<Widget*>(QLatin1String(name));
    }
    // The chain strip and the mixer strip share names such as "gainSlider" and "muteButton", so
    // the widget the search starts from decides which one is driven.
    template <typename Widget>
    Widget* inMixerStrip(const char* name) const
    {
        return mixerStrip->findChild<Widget*>(QLatin1String(name));
    }
    // The slot is taken in init(), so it still means the song's own plug-in after a row has added
    // a second one.
    template <typename Widget>
    Widget* inSlot(const char* name) const
    {
        return slot->findChild<Widget*>(QLatin1String(name));
    }
};

using Edit = std::function<void(Scene&)>;

// Accepts the next modal dialog through the OK button of its button box once it shows.
void acceptNextDialogBox()
{
    // The timer has no parent and must outlive this function, because the dialog only opens after
    // it returns; the timer deletes itself once it has clicked OK.
    auto* timer = new QTimer;
    QObject::connect(timer, &QTimer::timeout, [timer] {
        QWidget* modal = QApplication::activeModalWidget();
        auto* buttons = modal ? modal->findChild<QDialogButtonBox*>() : nullptr;
        // No dialog yet, or one without an OK button: the timer repeats, so the next tick looks
        // again 10 ms later.
        if (!buttons || !buttons->button(QDialogButtonBox::Ok))
            return;
        buttons->button(QDialogButtonBox::Ok)->click();
        // Deletion is deferred because this code runs inside the timer's own timeout signal.
        timer->deleteLater();
    });
    timer->start(10);
}

// Takes ownership of the menu, which keeps its actions alive until the triggered one has finished.
// The text must match exactly, and only the first match is triggered.
void triggerMenuEntry(std::unique_ptr<QMenu> menu, const QString& text)
{
    for (QAction* action : menu->actions()) {
        if (action->text() == text) {
            action->trigger();
            return;
        }
    }
    QFAIL(qPrintable("no menu entry " + text));
}

// triggerAction() follows the path of a user's page step, with actionTriggered() before the value
// changes. The slider has to stand above its minimum, or the step changes nothing.
void stepSlider(QAbstractSlider* slider)
{
    QVERIFY(slider);
    slider->triggerAction(QAbstractSlider::SliderPageStepSub);
}

// Opens the song settings through the window's own slot and looks up a child in the dialog. A
// missing dialog or child gives null, which the callers' qobject_cast passes on to stepSlider(),
// where the row fails.
QWidget* songSettingsSlider(Scene& scene, const char* name)
{
    scene.window->on_actionSet_tempo_triggered();
    return scene.window->songInfoDialog ? scene.window->songInfoDialog->findChild<QWidget*>(QLatin1String(name))
                                        : nullptr;
}

} // namespace

// Lets a std::function travel through addColumn() and QFETCH. The macro specialises a Qt template,
// so it has to stand outside the anonymous namespace.
Q_DECLARE_METATYPE(Edit)

// A saved song is modified by every edit of its chains, their mixer strips, their plug-ins
// and its settings: the title's "*", the question at closing and the backup depend on it.
class TestSongModified : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<SongSession> session;
    Scene scene;

private Q_SLOTS:
    void init()
    {
        session = std::make_unique<SongSession>();
        // The song is opened from a copy in the session's folder, so nothing a row does can change
        // the test data.
        const QString path = session->path("Songs/twochains.xml");
        QVERIFY(QFile::copy(QStringLiteral(CADENZIO_TEST_DATA "/songdocuments/twochains.xml"), path));
        WindowTarno2* window = session->window.get();
        QVERIFY(window->openSong(path, false, false));
        FxChain* bass = window->songChains.at(0);
        scene = {window, bass->chainWidget, bass->chainWidget->consoleWidget, nullptr};
        QVERIFY(scene.strip && scene.mixerStrip);
        // Checked before front(), which must not be called on an empty list.
        QCOMPARE(scene.strip->pluginWidgets.size(), size_t(1));
        scene.slot = scene.strip->pluginWidgets.front();
        // The starting point of every test: opening a song must not count as an edit, or all rows
        // would pass without doing anything.
        QVERIFY(!window->songInfo.modified);
    }
    void cleanup()
    {
        session.reset();
        // Objects given to deleteLater() wait for an event loop that does not run between rows;
        // this destroys them now instead of during a later test.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    void everyEditMarksTheSong_data()
    {
        QTest::addColumn<Edit>("edit");
        // The chain strip.
        QTest::newRow("plug-in dropped on the strip")
            << Edit([](Scene& s) { QVERIFY(s.strip->dropPlugin("Test Gain Plain", 0, s.strip)); });
        QTest::newRow("plug-in added at the end")
            << Edit([](Scene& s) { QVERIFY(s.strip->addPlugin("Test Tone", -1, true, false, false)); });
        QTest::newRow("fader") << Edit([](Scene& s) { stepSlider(s.inStrip<QAbstractSlider>("gainSlider")); });
        QTest::newRow("fader menu: reset")
            << Edit([](Scene& s) { triggerMenuEntry(s.strip->createVolumeMenu(), "Reset to 0 db"); });
        QTest::newRow("mute") << Edit([](Scene& s) { s.inStrip<QAbstractButton>("muteButton")->click(); });
        QTest::newRow("solo") << Edit([](Scene& s) { s.inStrip<QAbstractButton>("soloButton")->click(); });
        // setText() does not emit returnPressed(), so the signal that ends typing is sent by hand.
        QTest::newRow("name") << Edit([](Scene& s) {
            auto* name = s.inStrip<QLineEdit>("lineEditName");
            name->setText("Bass guitar");
            Q_EMIT name->returnPressed();
        });
        // Accepting the dialog without changing a port already counts as an edit.
        QTest::newRow("inputs and outputs") << Edit([](Scene& s) {
            s.inStrip<QAbstractButton>("selectAudioButton")->click();
            QVERIFY(s.strip->ioDialog);
            s.strip->ioDialog->accept();
        });
        // The strip may be gone after this; the check that follows reads only the window.
        QTest::newRow("track deleted") << Edit([](Scene& s) { s.strip->closeWindow(); });
        // The plug-in slot.
        QTest::newRow("plug-in switched off")
            << Edit([](Scene& s) { s.inSlot<QAbstractButton>("activeButton")->click(); });
        QTest::newRow("plug-in removed") << Edit(
            [](Scene& s) { s.inSlot<QAbstractButton>("removePluginButton")->click(); });
        // A second plug-in gives the first one a place to move down to. Adding it is an edit too,
        // hence the cleared flag.
        QTest::newRow("plug-in moved") << Edit([](Scene& s) {
            QVERIFY(s.strip->addPlugin("Test Gain Plain", -1, true, false, false));
            s.window->songInfo.setModified(false);
            s.inSlot<QAbstractButton>("moveDownButton")->click();
        });
        QTest::newRow("plug-in sidechain chosen") << Edit([](Scene& s) {
            // Has to be armed before the click, which opens the modal dialog.
            acceptNextDialogBox();
            s.inSlot<QAbstractButton>("sideChainButton")->click();
        });
        QTest::newRow("plug-in parameter turned in its editor") << Edit([](Scene& s) {
            // The tone generator is a single component: its probe keeps the host's handler.
            PluginWidget* tone = s.strip->addPlugin("Test Tone", -1, true, false, false);
            QVERIFY(tone && tone->plugin);
            s.window->songInfo.setModified(false);
            VST3::IComponentHandler* handler = probeOf(*tone->plugin)->componentHandler;
            QVERIFY(handler);
            // In VST3 an editor reports a turned control this way: the parameter's id, then its
            // normalized value between 0 and 1.
            handler->performEdit(5, 0.25);
        });
        // The mixer strip.
        QTest::newRow("mixer fader") << Edit(
            [](Scene& s) { stepSlider(s.inMixerStrip<QAbstractSlider>("gainSlider")); });
        QTest::newRow("mixer pan") << Edit([](Scene& s) { stepSlider(s.inMixerStrip<QAbstractSlider>("panSlider")); });
        QTest::newRow("mixer pan menu: reset") << Edit([](Scene& s) {
            // Moves the pan off centre first, so that the reset has something to change.
            s.mixerStrip->setPan(0.5f, false);
            triggerMenuEntry(s.mixerStrip->createPanMenu(), "Reset to center");
        });
        QTest::newRow("mixer mute") << Edit([](Scene& s) { s.inMixerStrip<QAbstractButton>("muteButton")->click(); });
        QTest::newRow("mixer solo") << Edit([](Scene& s) { s.inMixerStrip<QAbstractButton>("soloButton")->click(); });
        QTest::newRow("mixer monitoring while playing")
            << Edit([](Scene& s) { s.inMixerStrip<QAbstractButton>("monitorModePlayButton")->click(); });
        QTest::newRow("mixer monitoring while stopped")
            << Edit([](Scene& s) { s.inMixerStrip<QAbstractButton>("monitorModePauseButton")->click(); });
        QTest::newRow("mixer monitoring menu") << Edit([](Scene& s) {
            std::unique_ptr<QMenu> menu = s.mixerStrip->createMonitorPauseMenu();
            menu->actions().at(2)->trigger();
        });
        QTest::newRow("mixer track hidden in the looper view")
            << Edit([](Scene& s) { s.inMixerStrip<QCheckBox>("trackVisibleCheckBox")->click(); });
        QTest::newRow("mixer preset saved") << Edit([](Scene& s) { s.window->handlePresetAction("A", "Save"); });
        // Preset B is saved first so there is something to delete, and the flag that saving sets
        // is cleared.
        QTest::newRow("mixer preset deleted") << Edit([](Scene& s) {
            s.window->handlePresetAction("B", "Save");
            s.window->songInfo.setModified(false);
            s.window->handlePresetAction("B", "Delete");
        });
        // The song settings.
        QTest::newRow("metronome always on") << Edit([](Scene& s) { s.window->ui->metronomeAlwasyOnButton->click(); });
        QTest::newRow("song settings: play metronome volume") << Edit([](Scene& s) {
            stepSlider(
                qobject_cast<QAbstractSlider*>(songSettingsSlider(s, "metronomePlayAudioVolumeHorizontalSlider")));
        });
        QTest::newRow("song settings: record metronome volume") << Edit([](Scene& s) {
            stepSlider(
                qobject_cast<QAbstractSlider*>(songSettingsSlider(s, "metronomeRecordAudioVolumeHorizontalSlider")));
        });
        QTest::newRow("song settings: merged metronome volume") << Edit([](Scene& s) {
            stepSlider(qobject_cast<QAbstractSlider*>(songSettingsSlider(s, "mergedAudioVolumeHorizontalSlider")));
        });
        QTest::newRow("song settings: OK") << Edit([](Scene& s) {
            // Called only to open the dialog; the slider it returns is not needed.
            songSettingsSlider(s, "mergedAudioVolumeHorizontalSlider");
            QVERIFY(s.window->songInfoDialog);
            auto* buttons = s.window->songInfoDialog->findChild<QDialogButtonBox*>();
            QVERIFY(buttons && buttons->button(QDialogButtonBox::Ok));
            buttons->button(QDialogButtonBox::Ok)->click();
        });
    }
    void everyEditMarksTheSong()
    {
        QFETCH(Edit, edit);
        edit(scene);
        // A failed QVERIFY inside an edit or helper leaves only that function, so the failure is
        // picked up here before the flag is judged.
        if (QTest::currentTestFailed())
            return;
        QVERIFY(scene.window->songInfo.modified);
    }

    // Looking is no edit: the strips refreshing from the chains, a plug-in's editor and
    // the meters leave a saved song as it is.
    void refreshesLeaveTheSongAlone()
    {
        // These calls may set sliders and buttons from the chain's values; a signal handler that
        // took such a change for a user's edit would show up here.
        scene.strip->refreshDisplay(true);
        scene.mixerStrip->refreshFromChain();
        scene.strip->updateMeterAndVolumeAndDraw();
        scene.strip->updatePluginMidiAssigned();
        QVERIFY(!scene.window->songInfo.modified);
    }

    // A persistent chain belongs to no song: editing it leaves the song as it is.
    void persistentChainsLeaveTheSongAlone()
    {
        ChainWidget* keys = scene.window->addChainStrip(scene.window->persistentChains, "Keys");
        QVERIFY(keys && keys->chain);
        // Creating the strip is not under test, so whatever it did to the flag is wiped first.
        scene.window->songInfo.setModified(false);
        // The same kind of call marks the song in the row "plug-in added at the end"; only the
        // chain's list differs.
        QVERIFY(keys->addPlugin("Test Gain", -1, true, false, false));
        keys->editVolume(0.5f);
        QVERIFY(!scene.window->songInfo.modified);
    }
};

CADENZIO_TEST_MAIN(TestSongModified)
#include "tst_songmodified.moc"
