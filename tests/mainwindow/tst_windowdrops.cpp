// Drops on the main window, as Qt delivers them: chain strips moved in their rack, songs,
// chain files and plug-ins from the browsers, files from the desktop as file URLs, and a
// plug-in slot dragged between strips with the mouse.
#include "app/myqrubberband.h"
#include "app/programpermission.h"
#include "mainwindow/customtabwidget.h"
#include "mainwindow/windowtarno2form.h"
#include "widgets/chainwidget.h"
#include "widgets/pluginwidget.h"

#include "chainnames.h"
#include "displaygrab.h"
#include "songsession.h"
#include "testmain.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QScrollArea>
#include <QSettings>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <QUrl>

#include <memory>

namespace {

QString fixture(const QString& folder, const QString& name)
{
    return QStringLiteral(CADENZIO_TEST_DATA "/") + folder + "/" + name;
}

void writeFile(const QString& path, const QByteArray& content)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(content);
}

void copyFile(const QString& from, const QString& to)
{
    writeFile(to, fileBytes(from));
}

// What a file manager puts on the clipboard of a drag: the files' URLs, and as text the
// same URLs, percent-encoded, one a line.
std::unique_ptr<QMimeData> desktopDrag(const QStringList& paths)
{
    auto data = std::make_unique<QMimeData>();
    QList<QUrl> urls;
    QStringList lines;
    for (const QString& path : paths) {
        urls.append(QUrl::fromLocalFile(path));
        lines.append(urls.last().toString(QUrl::FullyEncoded));
    }
    data->setUrls(urls);
    data->setText(lines.join("\r\n"));
    return data;
}

// The item data a browser tree's drag carries, made by a tree as Qt makes it.
std::unique_ptr<QMimeData> treeItemDrag(const QString& text)
{
    QTreeWidget tree;
    tree.addTopLevelItem(new QTreeWidgetItem(QStringList{text}));
    return std::unique_ptr<QMimeData>(tree.model()->mimeData({tree.model()->index(0, 0)}));
}

std::unique_ptr<QMimeData> chainStripDrag(const QString& name)
{
    auto data = std::make_unique<QMimeData>();
    data->setData(chainDragFormat, name.toUtf8());
    return data;
}

QObject* dragSource = nullptr;
QObject* testDragSource(const QDropEvent*)
{
    return dragSource;
}

QStringList askedFolders;
bool permissionAnswer = true;
bool answerPermission(const QString& folder)
{
    askedFolders.append(folder);
    return permissionAnswer;
}

void deliver(QObject* target, QEvent* event)
{
    target->event(event);
}

// A mono 16-bit WAV of a rising ramp at 48 kHz.
QByteArray rampWav(int frames)
{
    QByteArray samples;
    for (int i = 0; i < frames; ++i) {
        const qint16 value = qint16(i * 30000 / frames);
        samples.append(char(value & 0xff));
        samples.append(char((value >> 8) & 0xff));
    }
    auto littleEndian = [](quint32 value, int bytes) {
        QByteArray text;
        for (int i = 0; i < bytes; ++i)
            text.append(char(value >> (8 * i)));
        return text;
    };
    auto le32 = [&](quint32 value) { return littleEndian(value, 4); };
    auto le16 = [&](quint16 value) { return littleEndian(value, 2); };
    return "RIFF" + le32(36 + quint32(samples.size())) + "WAVEfmt " + le32(16) + le16(1) + le16(1) + le32(48000)
           + le32(96000) + le16(2) + le16(16) + "data" + le32(quint32(samples.size())) + samples;
}

// A Standard MIDI File of one track with one quarter note (middle C).
QByteArray oneNoteMidi()
{
    const QByteArray track = QByteArray::fromHex("00903C64"
                                                 "8360803C00"
                                                 "00FF2F00");
    QByteArray file = QByteArray::fromHex("4D546864000000060001000101E0");
    file += "MTrk";
    file += QByteArray::fromHex(QByteArray::number(track.size(), 16).rightJustified(8, '0'));
    file += track;
    return file;
}

QByteArray chainFile(const QString& name)
{
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<Cadenzio type=\"ChainFx\">\n\t<ChainInfo Name=\""
           + name.toUtf8() + "\" Volume=\"0.5\"/>\n</Cadenzio>\n";
}

} // namespace

class TestWindowDrops : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<SongSession> session;
    WindowTarno2* window = nullptr;
    std::unique_ptr<QTemporaryDir> desktop; // a folder outside the user folder

    Ui::WindowTarno2& ui() { return *window->ui; }

    bool enter(const QMimeData* data, const QPoint& at, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QDragEnterEvent event(at, Qt::CopyAction, data, Qt::LeftButton, modifiers);
        deliver(window, &event);
        return event.isAccepted();
    }
    void drop(const QMimeData* data, const QPoint& at, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QDropEvent event(QPointF(at), Qt::CopyAction, data, Qt::LeftButton, modifiers);
        deliver(window, &event);
    }
    // Enters and drops at one place, as a drag that does not move.
    bool dragAndDrop(const QMimeData* data, const QPoint& at, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        if (!enter(data, at, modifiers))
            return false;
        drop(data, at, modifiers);
        return true;
    }
    // A point of the widget (its centre by default) in the window's coordinates.
    QPoint inWindow(const QWidget* widget, QPoint at = QPoint(-1, -1))
    {
        if (at.x() < 0)
            at = widget->rect().center();
        return widget->mapTo(window, at);
    }
    bool showWindow()
    {
        window->resize(1200, 850);
        window->move(0, 0);
        window->show();
        return QTest::qWaitForWindowExposed(window);
    }
    void showTab(int index)
    {
        ui().tabWidgetMain->setCurrentIndex(index);
        QCoreApplication::processEvents();
    }

private Q_SLOTS:
    void init()
    {
        session = std::make_unique<SongSession>();
        window = session->window.get();
        desktop = std::make_unique<QTemporaryDir>();
        dragSource = nullptr;
        WindowTarno2::dropSource = &testDragSource;
        QSettings(QStringLiteral("Cadenzio"), QStringLiteral("Cadenzio")).remove(QStringLiteral("ProgramPermission"));
        programPermissionQuestion = &answerPermission;
        askedFolders.clear();
        permissionAnswer = true;
        session->log();
    }
    void cleanup()
    {
        session.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // --- From the desktop ---

    // The drop's URLs are decoded into absolute paths (a space written %20, several files
    // in one drag): the song opens from where it lies, and the project path names it.
    void aDesktopSongOpensFromItsUrl()
    {
        const QString song = desktop->filePath("My Songs/Old times.xml");
        copyFile(fixture("songdocuments", "old.xml"), song);
        copyFile(fixture("songdocuments", "old.xml"), desktop->filePath("second.xml"));
        const auto data = desktopDrag({song, desktop->filePath("second.xml")});
        QVERIFY(data->text().contains("My%20Songs/Old%20times.xml\r\nfile:///"));
        QVERIFY(dragAndDrop(data.get(), QPoint(20, 20)));
        QCOMPARE(window->projectFilePath, song);
        QCOMPARE(chainNames(window->songChains), QStringList{"Drums"});
        QVERIFY(askedFolders.isEmpty()); // a song without plug-ins or scripts starts nothing
    }

    // Songs and chain files by their exact ".xml", projects by ".alk"; what the looper view
    // takes (audio and MIDI) and capitals are not the window's.
    void whatTheWindowAccepts_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("song") << "Song.xml" << true;
        QTest::newRow("project") << "Gig.alk" << true;
        QTest::newRow("capitals") << "SONG.XML" << false;
        QTest::newRow("wav") << "Take.wav" << false;
        QTest::newRow("midi") << "Take.mid" << false;
    }
    void whatTheWindowAccepts()
    {
        QFETCH(QString, name);
        QFETCH(bool, accepted);
        const auto data = desktopDrag({desktop->filePath(name)});
        QCOMPARE(enter(data.get(), QPoint(20, 20)), accepted);
    }

    // A song from outside the user folder that loads plug-ins opens only where its song
    // folder is trusted as its scripts would be: asked once, remembered; refused, the
    // current song stays and the log says why.
    void anUntrustedSongAsksFirst_data()
    {
        QTest::addColumn<bool>("allowed");
        QTest::newRow("allowed") << true;
        QTest::newRow("refused") << false;
    }
    void anUntrustedSongAsksFirst()
    {
        QFETCH(bool, allowed);
        window->addChain("Current");
        window->songInfo.setModified(false);
        const QString song = desktop->filePath("Gift/twochains.xml");
        copyFile(fixture("songdocuments", "twochains.xml"), song);
        permissionAnswer = allowed;
        QVERIFY(dragAndDrop(desktopDrag({song}).get(), QPoint(20, 20)));
        QCOMPARE(askedFolders, QStringList{QDir(desktop->path()).canonicalPath() + "/Gift/twochains"});
        if (allowed) {
            QCOMPARE(chainNames(window->songChains), QStringList({"Bass", "Lead"}));
        } else {
            QCOMPARE(chainNames(window->songChains), QStringList{"Current"});
            QVERIFY(!session->log().filter("was not opened").isEmpty());
        }
        // The answer is remembered for the folder.
        QVERIFY(window->newSong(true));
        QVERIFY(dragAndDrop(desktopDrag({song}).get(), QPoint(20, 20)));
        QCOMPARE(askedFolders.size(), 1);
        QCOMPARE(window->songChains.empty(), !allowed);
    }

    // The user's own songs are trusted.
    void aSongOfTheUserFolderOpensUnasked()
    {
        const QString song = session->path("Songs/twochains.xml");
        copyFile(fixture("songdocuments", "twochains.xml"), song);
        permissionAnswer = false;
        QVERIFY(dragAndDrop(desktopDrag({song}).get(), QPoint(20, 20)));
        QVERIFY(askedFolders.isEmpty());
        QCOMPARE(chainNames(window->songChains), QStringList({"Bass", "Lead"}));
    }

    // A chain file becomes a new chain; Alt alone over the song rack shares it under the
    // file's name; over the persistent rack it stays plain.
    void aDesktopChainFile_data()
    {
        QTest::addColumn<int>("tab");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<bool>("shared");
        QTest::newRow("song rack") << 0 << int(Qt::NoModifier) << false;
        QTest::newRow("song rack, Alt") << 0 << int(Qt::AltModifier) << true;
        QTest::newRow("song rack, Alt and Shift") << 0 << int(Qt::AltModifier | Qt::ShiftModifier) << false;
        QTest::newRow("persistent rack, Alt") << 2 << int(Qt::AltModifier) << false;
    }
    void aDesktopChainFile()
    {
        QFETCH(int, tab);
        QFETCH(int, modifiers);
        QFETCH(bool, shared);
        showTab(tab);
        const QString path = desktop->filePath("Chains/Warm Pad.xml");
        writeFile(path, chainFile("Pad"));
        QVERIFY(dragAndDrop(desktopDrag({path}).get(), QPoint(20, 20), Qt::KeyboardModifiers(modifiers)));
        std::vector<FxChain*>& rack = tab == 2 ? window->persistentChains : window->songChains;
        QCOMPARE(chainNames(rack), QStringList{"Pad"});
        FxChain* chain = rack[0];
        QVERIFY(chain->chainWidget);
        QCOMPARE(chain->Volume, 0.5f);
        QCOMPARE(chain->isShared, shared);
        QCOMPARE(chain->sharedName, shared ? QString("Warm Pad") : QString());
        QVERIFY(askedFolders.isEmpty());
    }

    // A project file, or the folder that holds it, replaces the song with the project.
    void aDesktopProject_data()
    {
        QTest::addColumn<bool>("asFolder");
        QTest::newRow("file") << false;
        QTest::newRow("folder") << true;
    }
    void aDesktopProject()
    {
        QFETCH(bool, asFolder);
        window->addChain("Old");
        window->songInfo.setModified(false);
        const QString file = desktop->filePath(asFolder ? "Gig.alk/Gig project.alk" : "Live set.alk");
        copyFile(fixture("alkprojects", "routed.alk"), file);
        const QString dropped = asFolder ? desktop->filePath("Gig.alk") : file;
        QVERIFY(dragAndDrop(desktopDrag({dropped}).get(), QPoint(20, 20)));
        QCOMPARE(chainNames(window->songChains), QStringList({"Guitar", "Keys", "Master track", "Master track 2"}));
        QCOMPARE(window->songInfo.tempo, 96.5);
        // It loads plug-ins: its folder was asked about.
        QCOMPARE(askedFolders, QStringList{QFileInfo(file).absoluteDir().canonicalPath()});
    }

    // Audio and MIDI files dropped onto the looper view become loops, found by their
    // decoded URLs (a file name with a space and a percent sign).
    void audioAndMidiOntoTheLooperView_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("wav") << "My take 100%.wav";
        QTest::newRow("midi") << "My riff 100%.mid";
    }
    void audioAndMidiOntoTheLooperView()
    {
        QFETCH(QString, name);
        const QString path = desktop->filePath(name);
        writeFile(path, name.endsWith(".wav") ? rampWav(24000) : oneNoteMidi());
        const auto data = desktopDrag({path, desktop->filePath("other.wav")});
        QVERIFY(data->text().contains("100%25"));
        QVERIFY(!enter(data.get(), QPoint(20, 20))); // not the window's
        QDragEnterEvent viewEnter(QPoint(50, 20), Qt::CopyAction, data.get(), Qt::LeftButton, Qt::NoModifier);
        deliver(window->looperView, &viewEnter);
        QVERIFY(viewEnter.isAccepted());
        QDropEvent viewDrop(QPointF(50, 20), Qt::CopyAction, data.get(), Qt::LeftButton, Qt::NoModifier);
        deliver(window->looperView, &viewDrop);
        QCOMPARE(window->songChains.size(), size_t(1));
        const std::vector<Loop*>& loops = window->songChains[0]->track->loops;
        QCOMPARE(loops.size(), size_t(1));
        if (name.endsWith(".wav")) {
            QVERIFY(loops[0]->hasAudio);
        } else {
            QCOMPARE(loops[0]->midiEvents.size(), size_t(2));
            QCOMPARE(loops[0]->midiEvents[0]->note, 60);
        }
    }

    // --- Chain strips moved in their rack ---

    // The dragged strip goes before the strip whose left half it is dropped on; onto the
    // left half of the strip right after it, nothing moves; past the last strip, to the end.
    void aChainStripMovesToTheDropPlace_data()
    {
        QTest::addColumn<int>("tab");
        QTest::addColumn<int>("dragged");
        QTest::addColumn<int>("onto");
        QTest::addColumn<bool>("rightHalf");
        QTest::addColumn<QStringList>("order");
        QTest::newRow("last to the front") << 0 << 2 << 0 << false << QStringList({"C", "A", "B"});
        QTest::newRow("onto the next strip") << 0 << 0 << 1 << false << QStringList({"A", "B", "C"});
        QTest::newRow("onto its own left half") << 0 << 1 << 1 << false << QStringList({"A", "B", "C"});
        QTest::newRow("first after the second") << 0 << 0 << 1 << true << QStringList({"B", "A", "C"});
        QTest::newRow("first to the end") << 0 << 0 << 2 << true << QStringList({"B", "C", "A"});
        QTest::newRow("persistent rack") << 2 << 2 << 0 << false << QStringList({"C", "A", "B"});
    }
    void aChainStripMovesToTheDropPlace()
    {
        QFETCH(int, tab);
        QFETCH(int, dragged);
        QFETCH(int, onto);
        QFETCH(bool, rightHalf);
        QFETCH(QStringList, order);
        QVERIFY(showWindow());
        showTab(tab);
        std::vector<FxChain*>& rack = tab == 2 ? window->persistentChains : window->songChains;
        for (const char* name : {"A", "B", "C"})
            QVERIFY(window->addChainStrip(rack, name));
        window->layoutChainRack(rack, 1);
        window->songInfo.setModified(false);
        ChainWidget* source = rack[size_t(dragged)]->chainWidget;
        ChainWidget* target = rack[size_t(onto)]->chainWidget;
        dragSource = source;
        window->chainDragActive = true;
        window->setDragIndicator(source->chain->Name, source->geometry(), QPoint());
        const auto data = chainStripDrag(source->chain->Name);
        const QPoint at(rightHalf ? target->width() * 3 / 4 : target->width() / 4, 10);
        QVERIFY(dragAndDrop(data.get(), inWindow(target, at)));
        QCOMPARE(chainNames(rack), order);
        const bool moved = order != QStringList({"A", "B", "C"});
        QCOMPARE(window->songInfo.modified, moved);
        if (moved) {
            QVERIFY(!window->chainDragActive);
            // The strips stand in the new order.
            QVERIFY(rack[0]->chainWidget->x() < rack[1]->chainWidget->x());
            QVERIFY(rack[1]->chainWidget->x() < rack[2]->chainWidget->x());
        }
    }

    // Without a chain drag of the window's own, a strip's data is not taken.
    void aStrayChainDragIsRefused()
    {
        dragSource = ui().chainAera;
        const auto data = chainStripDrag("A");
        QVERIFY(!enter(data.get(), QPoint(20, 20)));
    }

    // --- From the browsers ---

    // A plug-in from the plug-in browser makes a chain named after it where it is dropped:
    // the song rack, the persistent rack, the mixer (always the song rack); elsewhere
    // nothing.
    void aBrowserPluginOntoTheRacks_data()
    {
        QTest::addColumn<int>("tab");
        QTest::addColumn<QString>("zone");
        QTest::addColumn<QStringList>("songChains");
        QTest::addColumn<QStringList>("persistentChains");
        QTest::newRow("song rack") << 0 << "chainAeraScroll" << QStringList{"Test Gain"} << QStringList();
        QTest::newRow("persistent rack") << 2 << "chainAeraScrollPersistent" << QStringList()
                                         << QStringList{"Test Gain"};
        QTest::newRow("mixer, persistent tab") << 2 << "consoleAera" << QStringList{"Test Gain"} << QStringList();
        QTest::newRow("browser") << 0 << "pluginTreeWidget" << QStringList() << QStringList();
    }
    void aBrowserPluginOntoTheRacks()
    {
        QFETCH(int, tab);
        QFETCH(QString, zone);
        QFETCH(QStringList, songChains);
        QFETCH(QStringList, persistentChains);
        QVERIFY(showWindow());
        if (!ui().consoleAera->isVisible())
            window->on_actionConsole_triggered();
        if (!ui().pluginTreeWidget->isVisible())
            window->on_actionPlugin_chain_and_song_browser_triggered();
        showTab(tab);
        auto* target = window->findChild<QWidget*>(zone);
        QVERIFY(target && target->isVisible());
        dragSource = ui().pluginTreeWidget;
        const auto data = treeItemDrag("Test Gain");
        QVERIFY(dragAndDrop(data.get(), inWindow(target)));
        QCOMPARE(chainNames(window->songChains), songChains);
        QCOMPARE(chainNames(window->persistentChains), persistentChains);
        for (const FxChain* chain : window->songChains) {
            QCOMPARE(pluginNames(chain), QStringList{"Test Gain"});
            QVERIFY(chain->chainWidget);
        }
    }

    // A plug-in name from another tree is not a drop for the window.
    void onlyThePluginBrowserDropsPlugins()
    {
        dragSource = ui().songTreeWidget;
        QVERIFY(!enter(treeItemDrag("Test Gain").get(), QPoint(20, 20)));
        dragSource = ui().pluginTreeWidget;
        QVERIFY(enter(treeItemDrag("Test Gain").get(), QPoint(20, 20)));
    }

    // The selected chain of the chain browser becomes a chain named after the item; Alt
    // shares it under the item's path.
    void aChainFromTheChainBrowser_data()
    {
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<bool>("shared");
        QTest::newRow("plain") << int(Qt::NoModifier) << false;
        QTest::newRow("Alt") << int(Qt::AltModifier) << true;
    }
    void aChainFromTheChainBrowser()
    {
        QFETCH(int, modifiers);
        QFETCH(bool, shared);
        writeFile(session->path("FxChains/Synths/Pad.xml"), chainFile("Inside name"));
        QTreeWidget* tree = ui().chainTreeWidget;
        tree->clear();
        auto* folder = new QTreeWidgetItem(QStringList{"Synths"});
        tree->addTopLevelItem(folder);
        auto* item = new QTreeWidgetItem(QStringList{"Pad.xml"});
        folder->addChild(item);
        item->setSelected(true);
        dragSource = tree;
        QVERIFY(dragAndDrop(treeItemDrag("Pad.xml").get(), QPoint(20, 20), Qt::KeyboardModifiers(modifiers)));
        QCOMPARE(chainNames(window->songChains), QStringList{"Pad"});
        QCOMPARE(window->songChains[0]->Volume, 0.5f);
        QCOMPARE(window->songChains[0]->isShared, shared);
        QCOMPARE(window->songChains[0]->sharedName, shared ? QString("Synths/Pad") : QString());
    }

    // A song of the song browser (the item the drag started from, selected by the press)
    // opens as a double click would open it, from the folder it lies in.
    void aSongFromTheSongBrowser_data()
    {
        QTest::addColumn<QString>("place");
        QTest::newRow("top level") << "old.xml";
        QTest::newRow("in a folder") << "Live/Deep.xml";
    }
    void aSongFromTheSongBrowser()
    {
        QFETCH(QString, place);
        copyFile(fixture("songdocuments", "old.xml"), session->path("Songs/" + place));
        window->fillSongBrowser(false);
        QTreeWidget* tree = ui().songTreeWidget;
        const QString name = QFileInfo(place).fileName();
        const QList<QTreeWidgetItem*> items = tree->findItems(name, Qt::MatchExactly | Qt::MatchRecursive);
        QCOMPARE(items.size(), 1);
        tree->clearSelection();
        items[0]->setSelected(true);
        dragSource = tree;
        QVERIFY(dragAndDrop(treeItemDrag(name).get(), QPoint(20, 20)));
        QCOMPARE(chainNames(window->songChains), QStringList{"Drums"});
        QVERIFY2(window->projectFilePath.endsWith("Songs/" + place), qPrintable(window->projectFilePath));
    }

    // --- A plug-in slot dragged with the mouse ---

    // The indicator follows the pointer, centred above it.
    void theIndicatorFollowsASlotDrag()
    {
        FxChain* keys = window->addChain("Keys");
        QVERIFY(keys->chainWidget->addPlugin("Test Gain", -1, true, false, false));
        window->startDragIndicator(keys->chainWidget->pluginWidgets[0], QPoint());
        const QRect size = window->dragIndicatorRect;
        QMouseEvent move(QEvent::MouseMove, QPointF(300, 200), QPointF(300, 200), Qt::NoButton, Qt::LeftButton,
                         Qt::NoModifier);
        deliver(window, &move);
        QVERIFY(window->dragIndicatorBand->isVisibleTo(window));
        QCOMPARE(window->dragIndicatorBand->pos(), QPoint(300 - size.width() / 2, int(200 - size.height() * 1.5)));
    }

    // Released over another strip, a plug-in like the dragged one joins it; with Shift it
    // takes the dragged one's settings; released over its own strip without Shift it moves.
    void aSlotReleasedOverAStrip_data()
    {
        QTest::addColumn<bool>("ownStrip");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<QStringList>("keys");
        QTest::addColumn<QStringList>("bass");
        QTest::addColumn<bool>("settingsCopied");
        QTest::newRow("other strip") << false << int(Qt::NoModifier) << QStringList({"Test Gain", "Test Gain Aux"})
                                     << QStringList({"Test Gain Plain", "Test Gain"}) << false;
        QTest::newRow("other strip, Shift")
            << false << int(Qt::ShiftModifier) << QStringList({"Test Gain", "Test Gain Aux"})
            << QStringList({"Test Gain Plain", "Test Gain"}) << true;
        QTest::newRow("own strip") << true << int(Qt::NoModifier) << QStringList({"Test Gain Aux", "Test Gain"})
                                   << QStringList{"Test Gain Plain"} << false;
        QTest::newRow("own strip, Shift")
            << true << int(Qt::ShiftModifier) << QStringList({"Test Gain", "Test Gain Aux", "Test Gain"})
            << QStringList{"Test Gain Plain"} << true;
    }
    void aSlotReleasedOverAStrip()
    {
        QFETCH(bool, ownStrip);
        QFETCH(int, modifiers);
        QFETCH(QStringList, keys);
        QFETCH(QStringList, bass);
        QFETCH(bool, settingsCopied);
        QVERIFY(showWindow());
        showTab(0);
        FxChain* keysChain = window->addChain("Keys");
        FxChain* bassChain = window->addChain("Bass");
        QVERIFY(keysChain->chainWidget->addPlugin("Test Gain", -1, true, false, false));
        QVERIFY(keysChain->chainWidget->addPlugin("Test Gain Aux", -1, true, false, false));
        QVERIFY(bassChain->chainWidget->addPlugin("Test Gain Plain", -1, true, false, false));
        for (FxChain* chain : {keysChain, bassChain})
            chain->chainWidget->refreshDisplay(true);
        window->layoutChainRack(window->songChains, 1);
        QCoreApplication::processEvents();
        PluginFx* dragged = keysChain->plugins[0];
        {
            QMutexLocker locker(&engineMutex);
            QVERIFY(dragged->setParameterNormalized(0, 0.75));
        }
        window->startDragIndicator(keysChain->chainWidget->pluginWidgets[0], QPoint());
        // Below the last slot of the target strip: the end of its list.
        ChainWidget* target = (ownStrip ? keysChain : bassChain)->chainWidget;
        const PluginWidget* lastSlot = target->pluginWidgets.back();
        const QPoint local = lastSlot->mapTo(target, QPoint(lastSlot->width() / 2, lastSlot->height() + 4));
        const QPoint global = target->mapToGlobal(local);
        // The release finds its strip through the display's stacking of windows.
        DisplayGrab grab;
        window->raise();
        const auto ownWidgetAtRelease = [this, global] {
            const QWidget* widget = QApplication::widgetAt(global);
            return widget && widget->window() == window;
        };
        QTRY_VERIFY_WITH_TIMEOUT(ownWidgetAtRelease(), slowMachineTimeoutMs);
        QMouseEvent release(QEvent::MouseButtonRelease, QPointF(window->mapFromGlobal(global)), QPointF(global),
                            Qt::LeftButton, Qt::NoButton, Qt::KeyboardModifiers(modifiers));
        deliver(window, &release);
        QCOMPARE(pluginNames(keysChain), keys);
        QCOMPARE(pluginNames(bassChain), bass);
        QVERIFY(!window->pluginDragActive);
        const PluginFx* added = ownStrip ? (settingsCopied ? keysChain->plugins[2] : nullptr) : bassChain->plugins[1];
        if (added) {
            QVERIFY(added != dragged);
            QMutexLocker locker(&engineMutex);
            QCOMPARE(added->getParamNormalized(0) == 0.75, settingsCopied);
        }
    }
};

CADENZIO_TEST_MAIN(TestWindowDrops)
#include "tst_windowdrops.moc"
