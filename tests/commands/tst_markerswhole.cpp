// A marker reaches the audio block only whole: every command that makes one (and the
// scripts' function markers) sets it up before the song inserts it, in one hold of
// engineMutex. A reader that walks the markers under the lock, as the block does, never
// meets one whose destination, flags, track or script are still to come.
#include "model/enginelocks.h"
#include "model/eventmarker.h"
#include "model/song.h"
#include "script/myscript.h"
#include "script/scriptfunctions.h"

#include "commands/commandfixture.h"
#include "script/scriptfixture.h"
#include "testfiles.h"
#include "testmain.h"

#include <QDeadlineTimer>
#include <QMutexLocker>
#include <QTemporaryDir>

#include <atomic>
#include <functional>
#include <thread>

namespace {

using Complete = std::function<bool(const EventMarker&)>;

// How many markers each row makes while the reader walks the list.
constexpr int additions = 200;

// Walks the song's markers under engineMutex, as the block does, until stopped; counts the
// walks and the markers of the type that were not whole.
class MarkerReader {
public:
    // Returns once the reader walked the list a first time, so that it walks while the
    // markers are made rather than after them.
    MarkerReader(const Song& song, int type, Complete complete)
        : thread([this, &song, type, complete] {
            while (!stopped.load()) {
                const QMutexLocker locker(&engineMutex);
                for (const EventMarker* marker : song.markers) {
                    if (marker->markerType == type && !complete(*marker))
                        ++halfMade;
                }
                ++walks;
            }
        })
    {
        const QDeadlineTimer deadline(30000);
        while (walks.load() == 0 && !deadline.hasExpired())
            std::this_thread::yield();
    }
    ~MarkerReader() { stop(); }
    void stop()
    {
        stopped = true;
        if (thread.joinable())
            thread.join();
    }

    std::atomic<int> walks{0};
    std::atomic<int> halfMade{0};

private:
    std::atomic<bool> stopped{false};
    std::thread thread;
};

} // namespace

Q_DECLARE_METATYPE(Complete)

class TestMarkersWhole : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void aMarkerIsInsertedWhole_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<int>("type");
        QTest::addColumn<Complete>("complete");
        const Complete plain = [](const EventMarker& marker) { return !marker.deleteAfterUse; };
        const Complete removed = [](const EventMarker& marker) { return marker.deleteAfterUse; };
        QTest::newRow("addChangeTempoMarker")
            << "addChangeTempoMarker 3 140 5" << int(EventMarker::changeTempoMarker)
            << Complete([](const EventMarker& marker) { return marker.value1 == 5.0 && marker.value2 == 140.0; });
        QTest::newRow("addGoToMarker") << "addGoToMarker 3 2" << int(EventMarker::gotoMarker)
                                       << Complete([](const EventMarker& marker) { return marker.value1 == 2.0; });
        QTest::newRow("addJamMarker") << "addJamMarker 3 Keys 1 1" << int(EventMarker::jamMarker)
                                      << Complete([](const EventMarker& marker) {
                                             return marker.trackName == "Keys" && marker.value2 == 1.0
                                                    && marker.value3 == 1.0;
                                         });
        QTest::newRow("addPauseMarker") << "addPauseMarker 3" << int(EventMarker::pauseMarker) << plain;
        QTest::newRow("addScriptMarker") << "addScriptMarker 3 S s.cdzs \"a b\" 1" << int(EventMarker::scriptMarker)
                                         << Complete([](const EventMarker& marker) {
                                                return marker.trackName == "s.cdzs" && marker.scriptArguments == "a b"
                                                       && marker.deleteAfterUse;
                                            });
        QTest::newRow("addSectionMarker") << "addSectionMarker 3 Verse" << int(EventMarker::sectionMarker) << plain;
        QTest::newRow("addStopMarker") << "addStopMarker 3" << int(EventMarker::stopMarker) << plain;
        QTest::newRow("addTemporaryGoToMarker")
            << "addTemporaryGoToMarker 3 2 1" << int(EventMarker::temporaryGotoMarker)
            << Complete([](const EventMarker& marker) { return marker.value1 == 2.0 && marker.deleteAfterUse; });
        QTest::newRow("addTemporaryLockLoopMarker")
            << "addTemporaryLockLoopMarker Keys 3" << int(EventMarker::temporaryLockLoopMarker)
            << Complete([](const EventMarker& marker) { return marker.trackName == "Keys" && marker.deleteAfterUse; });
        QTest::newRow("addTemporaryPauseMarker")
            << "addTemporaryPauseMarker 3 1" << int(EventMarker::temporaryPauseMarker) << removed;
        QTest::newRow("addTemporaryScriptMarker")
            << "addTemporaryScriptMarker 3 S s.cdzs \"\" 1" << int(EventMarker::temporaryScriptMarker)
            << Complete(
                   [](const EventMarker& marker) { return marker.trackName == "s.cdzs" && marker.deleteAfterUse; });
        QTest::newRow("addTemporarySectionMarker")
            << "addTemporarySectionMarker 3 Verse 1" << int(EventMarker::temporarySectionMarker) << removed;
        QTest::newRow("addTemporaryStopMarker")
            << "addTemporaryStopMarker 3" << int(EventMarker::temporaryStopMarker) << plain;
        QTest::newRow("jumpTo") << "jumpTo 2" << int(EventMarker::temporaryGotoMarker)
                                << Complete([](const EventMarker& marker) {
                                       return marker.markerName == "jumpTo" && marker.value1 == 2.0
                                              && marker.deleteAfterUse;
                                   });
        QTest::newRow("addFunctionMarker")
            << "" << int(EventMarker::functionMarker) << Complete([](const EventMarker& marker) {
                   return marker.trackName == "f" && !marker.scriptKey.isEmpty() && marker.deleteAfterUse;
               });
    }
    void aMarkerIsInsertedWhole()
    {
        QFETCH(QString, line);
        QFETCH(int, type);
        QFETCH(Complete, complete);
        CommandFixture fixture;
        QVERIFY(fixture.window);
        Song& song = fixture.window->songInfo;
        QVERIFY(fixture.window->addChain("Keys"));
        QTemporaryDir scripts;
        writeFile(scripts.filePath(QStringLiteral("functions.cdzs")), "function f\nendFunction\n");
        const std::unique_ptr<MyScript> script = loadFixtureScript(QStringLiteral("functions.cdzs"), scripts.path());
        QVERIFY(script);
        MarkerReader reader(song, type, complete);
        // A busy machine may leave the reader without a turn through all the additions:
        // they go on until it walked the list while they were made.
        const int walksBefore = reader.walks;
        const QDeadlineTimer deadline(30000);
        int added = 0;
        for (; added < additions || (reader.walks == walksBefore && !deadline.hasExpired()); ++added) {
            if (line.isEmpty())
                QVERIFY(addFunctionMarker(song, script.get(), 3.0, "F", "f", "", false, true));
            else
                QVERIFY(fixture.run(line));
        }
        reader.stop();
        QVERIFY(reader.walks > walksBefore);
        int made = 0;
        {
            const QMutexLocker locker(&engineMutex);
            for (const EventMarker* marker : song.markers) {
                if (marker->markerType == type) {
                    QVERIFY(complete(*marker));
                    ++made;
                }
            }
        }
        QCOMPARE(made, added);
        QCOMPARE(reader.halfMade.load(), 0);
    }
};

CADENZIO_TEST_MAIN(TestMarkersWhole)
#include "tst_markerswhole.moc"
