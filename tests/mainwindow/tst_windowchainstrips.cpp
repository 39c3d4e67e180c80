#include "mainwindow/windowtarno2form.h"
#include "widgets/chainwidget.h"
#include "widgets/consolewidget.h"
#include "widgets/pluginwidget.h"

#include "chainnames.h"
#include "messageboxes.h"
#include "songsession.h"
#include "testmain.h"

#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QScrollArea>
#include <QScrollBar>

#include <algorithm>

namespace {

QString fixture(const QString& name)
{
    return QStringLiteral(CADENZIO_TEST_DATA "/songdocuments/") + name;
}

// The strips that are children of the rack widget, left to right (then top to bottom).
std::vector<ChainWidget*> stripsIn(QWidget* rack)
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    std::vector<ChainWidget*> strips;
    for (ChainWidget* strip : rack->findChildren<ChainWidget*>(Qt::FindDirectChildrenOnly))
        strips.push_back(strip);
    std::sort(strips.begin(), strips.end(), [](const ChainWidget* a, const ChainWidget* b) {
        return a->y() != b->y() ? a->y() < b->y() : a->x() < b->x();
    });
    return strips;
}

// The names the strips of the rack show, in their places' order.
QStringList stripNames(QWidget* rack)
{
    QStringList names;
    for (const ChainWidget* strip : stripsIn(rack))
        names.append(strip->findChild<QLineEdit*>("lineEditName")->text());
    return names;
}

// The names the mixer strips show, left to right.
QStringList mixerNames(QWidget* mixer)
{
    std::vector<ConsoleWidget*> strips;
    for (ConsoleWidget* strip : mixer->findChildren<ConsoleWidget*>(Qt::FindDirectChildrenOnly))
        strips.push_back(strip);
    std::sort(strips.begin(), strips.end(), [](const QWidget* a, const QWidget* b) { return a->x() < b->x(); });
    QStringList names;
    for (const ConsoleWidget* strip : strips)
        names.append(strip->findChild<QLabel*>("labelChainName")->text());
    return names;
}

QStringList slotNames(const std::vector<PluginWidget*>& list)
{
    QStringList names;
    for (const PluginWidget* slot : list)
        names.append(slot->plugin->Name);
    return names;
}

} // namespace

// Every way the window makes, loads, copies or removes a chain keeps its rack's strips and
// the mixer strips in step with the chain list.
class TestWindowChainStrips : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<SongSession> session;
    WindowTarno2* window = nullptr;

    // A song fixture copied into the session folder, where opening it may write beside it.
    QString song(const QString& name)
    {
        const QString path = session->path("Songs/" + name);
        QFile::copy(fixture(name), path);
        return path;
    }

    QWidget* songRack() { return window->getChainRackWidget(); }
    QWidget* persistentRack() { return window->ui->chainAeraPersistent; }
    QWidget* mixer() { return window->getConsoleAreaWidget(); }

private Q_SLOTS:
    void init()
    {
        session = std::make_unique<SongSession>();
        window = session->window.get();
    }
    void cleanup()
    {
        session.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // Added chains stand in the song rack in order, each with its mixer strip, and a name
    // the rack has already is counted up.
    void addedChainsGetStrips()
    {
        FxChain* first = window->addChain("New");
        FxChain* second = window->addChain("New");
        FxChain* bass = window->addChain("Bass");
        QVERIFY(first && second && bass);
        QCOMPARE(chainNames(window->songChains), QStringList({"New", "New 2", "Bass"}));
        QCOMPARE(stripNames(songRack()), QStringList({"New", "New 2", "Bass"}));
        QCOMPARE(mixerNames(mixer()), QStringList({"New", "New 2", "Bass"}));
        QCOMPARE(stripsIn(songRack())[2]->chain, bass);
        QVERIFY(stripNames(persistentRack()).isEmpty());
    }

    // A song's chains get their strips as written, with a slot pair per plug-in; the song
    // is not modified by getting them.
    void anOpenedSongShowsItsChains()
    {
        QVERIFY(window->openSong(song("twochains.xml"), false, false));
        QCOMPARE(stripNames(songRack()), QStringList({"Bass", "Lead"}));
        QCOMPARE(mixerNames(mixer()), QStringList({"Bass", "Lead"}));
        const std::vector<ChainWidget*> strips = stripsIn(songRack());
        QCOMPARE(strips[0]->chain, window->songChains[0]);
        QCOMPARE(strips[0]->pluginWidgets.size(), size_t(1));
        QCOMPARE(strips[0]->consolePluginWidgets.size(), size_t(1));
        QCOMPARE(strips[0]->pluginWidgets[0]->plugin, window->songChains[0]->plugins[0]);
        QCOMPARE(strips[0]->pluginWidgets[0]->twin, strips[0]->consolePluginWidgets[0]);
        QVERIFY(strips[1]->pluginWidgets.empty());
        QVERIFY(!window->songInfo.modified);
    }

    // Opening a song adds its strips after the ones there; the next song replaces them all,
    // no strip outliving its chain.
    void anotherSongReplacesTheStrips()
    {
        window->addChain("Old");
        QVERIFY(window->openSong(song("twochains.xml"), false, false));
        QCOMPARE(stripNames(songRack()), QStringList({"Old", "Bass", "Lead"}));
        QVERIFY(window->newSong(true));
        QVERIFY(window->openSong(song("old.xml"), false, false));
        QCOMPARE(stripNames(songRack()), QStringList({"Drums"}));
        QCOMPARE(mixerNames(mixer()), QStringList({"Drums"}));
    }

    // The copy stands after its source, named apart, with copies of the plug-ins in its
    // slots.
    void aDuplicateStandsAfterItsSource()
    {
        QVERIFY(window->openSong(song("twochains.xml"), false, false));
        FxChain* copy = window->duplicateTrack(window->songChains[0]);
        QVERIFY(copy);
        QCOMPARE(stripNames(songRack()), QStringList({"Bass", "Bass 2", "Lead"}));
        QCOMPARE(mixerNames(mixer()), QStringList({"Bass", "Bass 2", "Lead"}));
        ChainWidget* strip = stripsIn(songRack())[1];
        QCOMPARE(strip->chain, copy);
        QCOMPARE(strip->pluginWidgets.size(), size_t(1));
        QCOMPARE(strip->pluginWidgets[0]->plugin, copy->plugins[0]);
        QCOMPARE(copy->plugins[0]->Name, QString("Test Gain"));
    }

    // A chain the engine moves in the list moves with its strips, laid out at the timer's
    // next tick, after the hold of the move.
    void aReorderedRackIsLaidOutAgain()
    {
        for (const char* name : {"Keys", "Bass", "Lead"})
            window->addChain(name);
        {
            QMutexLocker locker(&engineMutex);
            moveChainToIndex(window->songChains, window->songChains[2], 0, false);
            QCOMPARE(stripNames(songRack()), QStringList({"Keys", "Bass", "Lead"}));
        }
        QTRY_COMPARE(stripNames(songRack()), QStringList({"Lead", "Keys", "Bass"}));
        QCOMPARE(mixerNames(mixer()), QStringList({"Lead", "Keys", "Bass"}));
    }

    // Closing a strip takes its chain and mixer strip away; a chain deleted without its
    // strip takes the strip along.
    void removedChainsLeaveNoStrip()
    {
        QVERIFY(window->openSong(song("twochains.xml"), false, false));
        window->addChain("Keys");
        stripsIn(songRack())[1]->closeWindow();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCOMPARE(chainNames(window->songChains), QStringList({"Bass", "Keys"}));
        QCOMPARE(stripNames(songRack()), QStringList({"Bass", "Keys"}));
        QCOMPARE(mixerNames(mixer()), QStringList({"Bass", "Keys"}));
        FxChain* bass = window->songChains[0];
        {
            QMutexLocker locker(&engineMutex);
            window->songChains.erase(window->songChains.begin());
        }
        delete bass;
        QCOMPARE(stripNames(songRack()), QStringList({"Keys"}));
        QCOMPARE(mixerNames(mixer()), QStringList({"Keys"}));
        QVERIFY(window->newSong(true));
        QVERIFY(window->songChains.empty());
        QVERIFY(stripNames(songRack()).isEmpty());
        QVERIFY(mixerNames(mixer()).isEmpty());
    }

    // "Delete track..." goes through the window: asked first, the answer No keeps the
    // chain; closed directly, the strip goes with its chain and the strips after it close
    // the gap once it is gone.
    void closingAChainWindowClosesTheGap()
    {
        for (const char* name : {"Keys", "Bass", "Lead"})
            window->addChain(name);
        const int stripWidth = stripsIn(songRack())[0]->width();
        answerNextBox(QMessageBox::No);
        window->closeChainWindow(window->songChains[1], true, false);
        QCOMPARE(chainNames(window->songChains), QStringList({"Keys", "Bass", "Lead"}));

        window->closeChainWindow(window->songChains[1], true, true);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCOMPARE(chainNames(window->songChains), QStringList({"Keys", "Lead"}));
        QTRY_COMPARE_WITH_TIMEOUT(window->songChains[1]->chainWidget->x(), stripWidth, slowMachineTimeoutMs);
        QCOMPARE(mixerNames(mixer()), QStringList({"Keys", "Lead"}));
        QVERIFY(window->songInfo.modified);
    }

    // The strip's own "Delete track..." asks, then takes the chain away.
    void theStripMenuDeletesThroughTheWindow()
    {
        window->addChain("Keys");
        window->addChain("Bass");
        ChainWidget* strip = window->songChains[0]->chainWidget;
        std::unique_ptr<QMenu> menu = strip->createPluginAreaMenu();
        QAction* remove = nullptr;
        for (QAction* action : menu->actions())
            remove = action->text() == "Delete track..." ? action : remove;
        QVERIFY(remove);
        answerNextBox(QMessageBox::Yes);
        remove->trigger();
        menu.reset(); // the strip's child, as it is once run: it goes before its strip
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCOMPARE(chainNames(window->songChains), QStringList({"Bass"}));
        QTRY_COMPARE_WITH_TIMEOUT(window->songChains[0]->chainWidget->x(), 0, slowMachineTimeoutMs);
    }

    // The mixer area is as wide as its strips: with more of them than the window shows,
    // it scrolls as far as the last one.
    void theMixerAreaReachesItsLastStrip()
    {
        window->resize(1000, 700);
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window));
        for (int i = 0; i < 24; ++i)
            window->addChain(QString("Track %1").arg(i + 1));
        const ConsoleWidget* last = window->songChains.back()->chainWidget->consoleWidget;
        QVERIFY(last);
        QTRY_VERIFY_WITH_TIMEOUT(mixer()->width() >= last->x() + last->width(), slowMachineTimeoutMs);
        QVERIFY(mixer()->minimumWidth() >= last->x() + last->width());
        QScrollBar* scroll = window->ui->consoleAera->horizontalScrollBar();
        QTRY_VERIFY_WITH_TIMEOUT(scroll->maximum() > 0, slowMachineTimeoutMs);
        scroll->setValue(scroll->maximum());
        const QPoint lastRight = last->mapTo(window->ui->consoleAera->viewport(), QPoint(last->width() - 1, 0));
        QVERIFY2(lastRight.x() < window->ui->consoleAera->viewport()->width(),
                 qPrintable(QString::number(lastRight.x())));
    }

    // Persistent chains stand in their own rack, without mixer strips, and go when it is
    // cleared.
    void persistentChainsHaveTheirRack()
    {
        window->showChainMenu("Add new chain", true);
        window->showChainMenu("Add new chain", true);
        QCOMPARE(stripNames(persistentRack()), QStringList({"New", "New 2"}));
        QVERIFY(stripNames(songRack()).isEmpty());
        QVERIFY(mixerNames(mixer()).isEmpty());
        const QString file = session->path("persistent.xml");
        QVERIFY(window->savePersistentChains(file));
        window->clearPersistentChains();
        QVERIFY(window->persistentChains.empty());
        QVERIFY(stripNames(persistentRack()).isEmpty());
        window->openPersistentChains(file);
        QCOMPARE(stripNames(persistentRack()), QStringList({"New", "New 2"}));
        QCOMPARE(stripsIn(persistentRack())[1]->chain, window->persistentChains[1]);
    }

    // A plug-in from the browser makes a chain named after it, its strip holding the
    // plug-in's slot; a second one is numbered.
    void aBrowserPluginMakesAStrip()
    {
        QVERIFY(window->asioDeviceManager.selectDriver("Null"));
        QVERIFY(window->createChainWithPlugin("Test Gain"));
        QVERIFY(window->createChainWithPlugin("Test Gain"));
        QCOMPARE(stripNames(songRack()), QStringList({"Test Gain", "Test Gain2"}));
        const ChainWidget* strip = stripsIn(songRack())[1];
        QCOMPARE(strip->pluginWidgets.size(), size_t(1));
        QCOMPARE(strip->pluginWidgets[0]->plugin->Name, QString("Test Gain"));
    }

    // A slot dragged within its strip moves its plug-in, twins in step.
    void aSlotDragWithinItsStripMoves()
    {
        FxChain* chain = window->addChain("Keys");
        ChainWidget* strip = chain->chainWidget;
        for (const char* name : {"Test Gain", "Test Gain Aux", "Test Empty State"})
            QVERIFY(strip->addPlugin(name, -1, true, false, false));
        strip->refreshDisplay(true);
        window->startDragIndicator(strip->pluginWidgets[2], QPoint());
        window->finishPluginDrag(strip, 0, false);
        const QStringList order{"Test Empty State", "Test Gain", "Test Gain Aux"};
        QCOMPARE(pluginNames(chain), order);
        QCOMPARE(slotNames(strip->pluginWidgets), order);
        QCOMPARE(slotNames(strip->consolePluginWidgets), order);
        QVERIFY(!window->pluginDragActive);
        QCOMPARE(strip->chain->plugins.size(), size_t(3));
    }

    // Over another strip the dragged plug-in stays where it is and a plug-in like it is
    // added at the index, active as the dragged one; a copy (Shift) takes its settings.
    void aSlotDragOntoAnotherStripAddsOneLikeIt_data()
    {
        QTest::addColumn<bool>("copy");
        QTest::newRow("move") << false;
        QTest::newRow("copy") << true;
    }
    void aSlotDragOntoAnotherStripAddsOneLikeIt()
    {
        QFETCH(bool, copy);
        FxChain* source = window->addChain("Keys");
        FxChain* target = window->addChain("Bass");
        QVERIFY(source->chainWidget->addPlugin("Test Gain", -1, false, false, false));
        QVERIFY(target->chainWidget->addPlugin("Test Gain Aux", -1, true, false, false));
        PluginFx* dragged = source->plugins[0];
        double untouched = 0.0;
        {
            QMutexLocker locker(&engineMutex);
            untouched = dragged->getParamNormalized(0);
            QVERIFY(dragged->setParameterNormalized(0, 0.75));
        }
        QVERIFY(untouched != 0.75);
        window->startDragIndicator(source->chainWidget->pluginWidgets[0], QPoint());
        window->finishPluginDrag(target->chainWidget, 0, copy);
        QCOMPARE(pluginNames(source), QStringList({"Test Gain"}));
        QCOMPARE(pluginNames(target), QStringList({"Test Gain", "Test Gain Aux"}));
        QCOMPARE(slotNames(target->chainWidget->pluginWidgets), QStringList({"Test Gain", "Test Gain Aux"}));
        PluginFx* added = target->plugins[0];
        QVERIFY(added != dragged);
        QVERIFY(!added->isActive());
        QMutexLocker locker(&engineMutex);
        QCOMPARE(added->getParamNormalized(0), copy ? 0.75 : untouched);
    }

    // A plug-in removed while it was dragged is not used when the drag ends.
    void aDragWhosePluginWentAddsNothing()
    {
        FxChain* source = window->addChain("Keys");
        FxChain* target = window->addChain("Bass");
        QVERIFY(source->chainWidget->addPlugin("Test Gain", -1, true, false, false));
        window->startDragIndicator(source->chainWidget->pluginWidgets[0], QPoint());
        source->chainWidget->removePluginWidget(source->chainWidget->pluginWidgets[0]);
        window->finishPluginDrag(target->chainWidget, 0, true);
        QVERIFY(target->plugins.empty());
        QVERIFY(target->chainWidget->pluginWidgets.empty());
        QVERIFY(!window->pluginDragActive);
    }

    // A script's plug-in goes through the strip, which shows it.
    void aScriptPluginGetsItsSlots()
    {
        FxChain* chain = window->addChain("Keys");
        QVERIFY(!window->addPlugin("Keys", "Test Gain", false).isEmpty());
        QCOMPARE(chain->plugins.size(), size_t(1));
        QCOMPARE(chain->chainWidget->pluginWidgets.size(), size_t(1));
        QCOMPARE(chain->chainWidget->consolePluginWidgets.size(), size_t(1));
    }
};

CADENZIO_TEST_MAIN(TestWindowChainStrips)
#include "tst_windowchainstrips.moc"
