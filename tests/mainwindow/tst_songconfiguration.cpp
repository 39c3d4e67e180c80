#include "commands/shortcutentry.h"
#include "mainwindow/windowtarno2form.h"

#include "songsession.h"
#include "testmain.h"

#include <QAction>
#include <QDir>
#include <QFile>

namespace {

QKeySequence keyOf(const WindowTarno2& w, int32_t id)
{
    const ShortcutEntry* entry = w.findShortcutById(id);
    return entry ? entry->activeKey : QKeySequence("Unregistered");
}

void giveKey(WindowTarno2& w, int32_t id, const char* key, bool songSpecific)
{
    ShortcutEntry* entry = w.findShortcutById(id);
    entry->activeKey = QKeySequence(key);
    entry->songSpecific = songSpecific;
    entry->applyKey();
}

} // namespace

// The user's keys and learned assignments in MyConf.xml's "Preferences" element and in
// the song's "songConf.xml".
class TestSongConfiguration : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // A key the user gave replaces the default and is back after a restart; a key changed
    // back to its default is not written.
    void userKeysSurviveARestart()
    {
        SongSession session;
        WindowTarno2& w = *session.window;
        giveKey(w, 49, "Shift+T", false); // "Tap tempo", default "="
        giveKey(w, 15, "F9", false);      // a menu action
        const QString conf = session.path("conf/MyConf.xml");
        QDir(session.folder.path()).mkpath("conf");
        QVERIFY(w.saveConf(conf));
        const QByteArray saved = fileBytes(conf);
        QVERIFY2(saved.contains("<UserShortcut shortcutId=\"49\" shortcutName=\"Tap tempo\" defaultKey=\"=\" "
                                "activeKey=\"Shift+T\"/>"),
                 saved.constData());
        QVERIFY(!saved.contains("shortcutId=\"17\""));

        WindowTarno2 restarted(qApp, session.folder.path() + "/");
        QVERIFY(restarted.readConf(conf));
        QCOMPARE(keyOf(restarted, 49), QKeySequence("Shift+T"));
        QCOMPARE(restarted.findShortcutById(15)->action->shortcut(), QKeySequence("F9"));
        QVERIFY(restarted.findShortcutById(15)->action->font().italic());
        // Both entries of command 2 take the key.
        giveKey(restarted, 2, "F10", false);
        QVERIFY(restarted.saveConf(conf));
        WindowTarno2 third(qApp, session.folder.path() + "/");
        QVERIFY(third.readConf(conf));
        const int keyed =
            int(std::count_if(third.myShortcutVector.begin(), third.myShortcutVector.end(),
                              [](const ShortcutEntry* e) { return e->activeKey == QKeySequence("F10"); }));
        QCOMPARE(keyed, 2);
    }

    // The per-track commands exist when the user keys are read: their keys come back.
    void trackKeysSurviveARestart()
    {
        SongSession session;
        WindowTarno2& w = *session.window;
        const QString conf = session.path("MyConf.xml");
        QVERIFY(w.saveConf(conf));
        WindowTarno2 second(qApp, session.folder.path() + "/");
        QVERIFY(second.readConf(conf));
        QCOMPARE(keyOf(second, 5096), QKeySequence("Alt+1"));
        giveKey(second, 5096, "Alt+F1", false);
        QVERIFY(second.saveConf(conf));
        WindowTarno2 third(qApp, session.folder.path() + "/");
        QVERIFY(third.readConf(conf));
        QCOMPARE(keyOf(third, 5096), QKeySequence("Alt+F1"));
    }

    // The song's own keys go to its songConf.xml, come back when it opens, and leave when
    // it closes: the command then has its own key again and stays registered.
    void songKeysComeAndGoWithTheSong()
    {
        SongSession session;
        WindowTarno2& w = *session.window;
        const QString song = session.path("Songs/Live.xml");
        QVERIFY(w.saveSong(song, true, true, true));
        const QByteArray empty = fileBytes(session.path("Songs/Live/songConf.xml"));
        QVERIFY2(empty.contains("type=\"Song configuration\""), empty.constData());
        QVERIFY(empty.contains("<SongSpecificShortcuts/>"));

        giveKey(w, 49, "Shift+T", true);
        giveKey(w, 48, "F6", false); // the program's own key stays out of the song
        QVERIFY(w.saveSong(song, true, true, true));
        const QByteArray saved = fileBytes(session.path("Songs/Live/songConf.xml"));
        QVERIFY2(saved.contains("shortcutId=\"49\""), saved.constData());
        QVERIFY(!saved.contains("shortcutId=\"48\""));

        QVERIFY(w.newSong(true));
        QCOMPARE(keyOf(w, 49), QKeySequence("="));
        QVERIFY(!w.findShortcutById(49)->songSpecific);
        QCOMPARE(keyOf(w, 48), QKeySequence("F6"));

        QVERIFY(w.openSong(song, false, false));
        QCOMPARE(keyOf(w, 49), QKeySequence("Shift+T"));
        QVERIFY(w.findShortcutById(49)->songSpecific);
        // The program's key under the song's key returns when the song closes.
        QVERIFY(w.newSong(true));
        QCOMPARE(keyOf(w, 49), QKeySequence("="));
        giveKey(w, 49, "F4", false);
        QVERIFY(w.openSong(song, false, false));
        QCOMPARE(keyOf(w, 49), QKeySequence("Shift+T"));
        QVERIFY(w.newSong(true));
        QCOMPARE(keyOf(w, 49), QKeySequence("F4"));
    }

    // MyConf.xml written while a song keys the same command (at exit, after a MIDI learn)
    // keeps the program's key; after a restart with the song open both are in force.
    void programAndSongKeysOfOneCommandSurviveASaveWithTheSongOpen()
    {
        SongSession session;
        WindowTarno2& w = *session.window;
        const QString song = session.path("Songs/Live.xml");
        giveKey(w, 49, "Shift+T", true);
        QVERIFY(w.saveSong(song, true, true, true));
        QVERIFY(w.newSong(true));
        giveKey(w, 49, "F4", false);
        QVERIFY(w.openSong(song, false, false));
        QCOMPARE(keyOf(w, 49), QKeySequence("Shift+T"));
        const QString conf = session.path("MyConf.xml");
        QVERIFY(w.saveConf(conf));
        QVERIFY(w.saveSong(song, true, true, true));

        QVERIFY(w.newSong(true));
        QCOMPARE(keyOf(w, 49), QKeySequence("F4"));

        WindowTarno2 restarted(qApp, session.folder.path() + "/");
        QVERIFY(restarted.readConf(conf));
        QCOMPARE(keyOf(restarted, 49), QKeySequence("F4"));
        QVERIFY(w.openSong(song, false, false));
        QCOMPARE(keyOf(w, 49), QKeySequence("Shift+T"));
    }

    // The song folder is the file's name without its suffix, whatever dots its folders
    // have.
    void theFileLiesInTheSongFolder()
    {
        SongSession session;
        WindowTarno2& w = *session.window;
        QVERIFY(QDir(session.folder.path()).mkpath("Set.list"));
        QVERIFY(w.saveSong(session.path("Set.list/Live.v2.xml"), true, true, true));
        QVERIFY(QFile::exists(session.path("Set.list/Live.v2/songConf.xml")));
        QVERIFY(!QFile::exists(session.path("Set/songConf.xml")));
    }

    // A songConf.xml that cannot be written fails the save, and the user is told.
    void aFailedSongConfigurationFailsTheSave()
    {
        SongSession session;
        WindowTarno2& w = *session.window;
        const QString song = session.path("Songs/Live.xml");
        QVERIFY(QDir(session.folder.path()).mkpath("Songs/Live/songConf.xml"));
        w.songInfo.setModified(true);
        QVERIFY(!w.saveSong(song, true, true, true));
        QVERIFY(w.songInfo.modified);
        QCOMPARE(SongAnswers::messages.size(), 1);
        QVERIFY(SongAnswers::messages[0].startsWith("Save failed: "));
        QVERIFY(w.projectFilePath != song);
    }

    // Missing, damaged or empty: the song opens without its own keys.
    void aBrokenSongConfigurationAddsNothing_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("damaged") << QByteArray("<Cadenzio><SongSpecificShortcuts>");
        QTest::newRow("without its element")
            << QByteArray("<Cadenzio><UserShortcut shortcutId=\"49\" activeKey=\"F3\"/></Cadenzio>");
    }
    void aBrokenSongConfigurationAddsNothing()
    {
        QFETCH(QByteArray, content);
        SongSession session;
        WindowTarno2& w = *session.window;
        const QString song = session.path("Songs/Live.xml");
        QVERIFY(w.saveSong(song, true, true, true));
        QFile file(session.path("Songs/Live/songConf.xml"));
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(content);
        file.close();
        QVERIFY(w.openSong(song, false, false));
        QCOMPARE(keyOf(w, 49), QKeySequence("="));
    }
};

CADENZIO_TEST_MAIN(TestSongConfiguration)
#include "tst_songconfiguration.moc"
