// Playlist files: which lines are songs, reading them with a search, the song path of a
// line (kept inside the Songs folder) and the file name of a new playlist.
#include "files/playlistfile.h"

#include "filetestsupport.h"
#include "testmain.h"

#include <sys/stat.h>
#include <unistd.h>

// Checks the playlist functions with tables of input and expected result. In the tables for paths
// and names an empty result stands for a refusal. Only the file tests touch the disk, inside the
// fixture's folder; the others pass strings straight to the functions.
class TestPlaylistFile : public QObject {
    Q_OBJECT

private:
    FileTestFixture fixture;

    // Returns the full path, or an empty string if the file cannot be opened. The local QFile
    // closes when the function returns, so the content is on disk before the caller reads it.
    QString writePlaylist(const QString& name, const QByteArray& content)
    {
        QFile file(fixture.path(name));
        if (!file.open(QIODevice::WriteOnly))
            return QString();
        file.write(content);
        return file.fileName();
    }

private Q_SLOTS:
    void initTestCase() { QVERIFY(fixture.start()); }
    void init() { takeLogLines(); }

    void songLines_data()
    {
        // The rows fix the rule: ".xml" in any case and at any place in the line makes it a song,
        // so text may follow it, as in "Take.Xml (encore)". The dot is required.
        QTest::addColumn<QString>("line");
        QTest::addColumn<bool>("song");
        QTest::newRow("file name") << "Opening.xml" << true;
        QTest::newRow("capitals") << "Live/Ballad.XML" << true;
        QTest::newRow("mixed case inside") << "Take.Xml (encore)" << true;
        QTest::newRow("empty") << "" << false;
        QTest::newRow("note") << "Set one, after the break" << false;
        QTest::newRow("other extension") << "Ballad.wav" << false;
        QTest::newRow("xml without the dot") << "Notes on xml" << false;
    }
    void songLines()
    {
        QFETCH(QString, line);
        QFETCH(bool, song);
        QCOMPARE(isPlaylistSongLine(line), song);
    }

    // Lines come back as written, whatever their line ends, in file order, repeats kept.
    void linesOfAText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("search");
        QTest::addColumn<QStringList>("songs");
        // Windows line ends, an empty line, a note, a repeated song and a last line without a line
        // end, all in one text.
        const QString gig = "Opening.xml\r\n\r\nnote without a song\r\nLive/Ballad.XML\r\nOpening.xml";
        QTest::newRow("all songs") << gig << "" << QStringList{"Opening.xml", "Live/Ballad.XML", "Opening.xml"};
        QTest::newRow("search any case") << gig << "bALLAD" << QStringList{"Live/Ballad.XML"};
        // The word does occur in the text, but in a line that is no song: the search narrows down
        // the songs and does not bring notes back.
        QTest::newRow("search in a note only") << gig << "without" << QStringList{};
        QTest::newRow("unix line ends") << "a.xml\nb.xml\n"
                                        << "" << QStringList{"a.xml", "b.xml"};
        QTest::newRow("empty text") << ""
                                    << "" << QStringList{};
    }
    void linesOfAText()
    {
        QFETCH(QString, text);
        QFETCH(QString, search);
        QFETCH(QStringList, songs);
        QCOMPARE(playlistSongLines(text, search), songs);
    }

    void readingAFile()
    {
        // The literal is stored as UTF-8 bytes, which the reader has to decode: the accented name
        // is compared with a string made by fromUtf8.
        const QString path = writePlaylist("Gig.txt", QByteArray("Ouverture.xml\nÉté/Chanson.xml\nnote\n"));
        const FileReadResult<QStringList> read = readPlaylistSongs(path, QString());
        QVERIFY(read.ok());
        QCOMPARE(read.data, (QStringList{"Ouverture.xml", QString::fromUtf8("Été/Chanson.xml")}));
        // The search ignores case beyond ASCII as well: a small accented letter finds the capital
        // one.
        QCOMPARE(readPlaylistSongs(path, QString::fromUtf8("été")).data,
                 QStringList{QString::fromUtf8("Été/Chanson.xml")});
        QCOMPARE(takeLogLines(), QStringList());
    }

    // A missing playlist is no fault to log; a FIFO in its place is refused, not waited on.
    void unreadableFiles()
    {
        const FileReadResult<QStringList> missing = readPlaylistSongs(fixture.path("missing.txt"), QString());
        QVERIFY(!missing.ok());
        QVERIFY(missing.inaccessible);
        QCOMPARE(takeLogLines(), QStringList());
        const QString fifo = fixture.path("fifo.txt");
        // Opening a FIFO for reading normally blocks until a writer appears. None ever does here,
        // so a reader that opened it in the plain way would hang the test.
        QCOMPARE(mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
        const FileReadResult<QStringList> pipe = readPlaylistSongs(fifo, QString());
        QVERIFY(!pipe.ok());
        QVERIFY(pipe.data.isEmpty());
        const QStringList lines = takeLogLines();
        QCOMPARE(lines.size(), 1);
        // Only the beginning of the line is compared, up to the file name; the reason that follows
        // is left open.
        QVERIFY2(lines.first().startsWith("ERROR: Cannot read playlist file \"" + fifo + "\""),
                 qPrintable(lines.first()));
    }

    void songPaths_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("path");
        QTest::newRow("file name") << "Opening.xml"
                                   << "./Songs/Opening.xml";
        QTest::newRow("subfolder") << "Live/Ballad.XML"
                                   << "./Songs/Live/Ballad.XML";
        // Backslashes count as separators, so playlists written on Windows find their songs. For
        // the same reason "..\\..\\secret.xml" below counts as climbing out.
        QTest::newRow("windows separator") << "Live\\Ballad.xml"
                                           << "./Songs/Live/Ballad.xml";
        // ".." is worked out before the path is judged: "Live/.." cancels out and leaves
        // Opening.xml inside the folder. With a second ".." the path ends one level above Songs
        // and is refused.
        QTest::newRow("climbs back inside") << "Live/../Opening.xml"
                                            << "./Songs/Opening.xml";
        QTest::newRow("parent folder") << "../MyConf.xml"
                                       << "";
        QTest::newRow("climbs out from a subfolder") << "Live/../../MyConf.xml"
                                                     << "";
        QTest::newRow("windows climb") << "..\\..\\secret.xml"
                                       << "";
        QTest::newRow("absolute") << "/etc/song.xml"
                                  << "";
        // A drive is no root here: the line names a folder "C:" inside the songs.
        QTest::newRow("drive written on Windows") << "C:\\Songs\\Live.xml"
                                                  << "./Songs/C:/Songs/Live.xml";
        // The empty part between two slashes is dropped from the result.
        QTest::newRow("empty component") << "Rock//Live.xml"
                                         << "./Songs/Rock/Live.xml";
    }
    void songPaths()
    {
        QFETCH(QString, line);
        QFETCH(QString, path);
        QCOMPARE(songPathInSongsFolder(line), path);
        const QStringList lines = takeLogLines();
        // A refusal gives an empty path and exactly one log line that quotes the line as written;
        // an accepted path logs nothing.
        if (path.isEmpty())
            QCOMPARE(lines, QStringList{"ERROR: Song path \"" + line + "\" leaves the Songs folder: not opened"});
        else
            QCOMPARE(lines, QStringList());
    }

    void newPlaylistNames_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("fileName");
        QTest::newRow("plain") << "Gig"
                               << "Gig.txt";
        QTest::newRow("with its extension") << "Gig.txt"
                                            << "Gig.txt";
        // The extension is recognised in lower case only. "Gig.TXT" counts as a bare name and gets
        // ".txt" added.
        QTest::newRow("extension in capitals") << "Gig.TXT"
                                               << "Gig.TXT.txt";
        // Two dots are refused when they are the whole name or a path part, not inside a longer
        // name.
        QTest::newRow("dots inside") << "Tour 2024..final"
                                     << "Tour 2024..final.txt";
        QTest::newRow("empty") << ""
                               << "";
        // Nothing is left in front of the extension, so there is no name to use.
        QTest::newRow("only the extension") << ".txt"
                                            << "";
        QTest::newRow("parent folder") << "../Gig"
                                       << "";
        QTest::newRow("two dots") << ".."
                                  << "";
        QTest::newRow("subfolder") << "Tour/Gig"
                                   << "";
        QTest::newRow("absolute") << "/tmp/Gig"
                                  << "";
        // Backslashes are refused here, whereas songPathInSongsFolder turns them into slashes: a
        // new playlist is a single name, never a path.
        QTest::newRow("windows separator") << "..\\Gig"
                                           << "";
        // A leading dot is refused even without any separator in the name.
        QTest::newRow("hidden") << ".Gig"
                                << "";
    }
    void newPlaylistNames()
    {
        QFETCH(QString, typed);
        QFETCH(QString, fileName);
        QCOMPARE(playlistFileName(typed), fileName);
    }
};

// The .moc include that follows supplies the meta-object code for the class above and must come
// after it.
CADENZIO_TEST_MAIN(TestPlaylistFile)
#include "tst_playlistfile.moc"
