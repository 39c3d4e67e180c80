#include "app/stagedsave.h"
#include "app/unreadablefiles.h"
#include "model/eventmarker.h"
#include "model/songpaths.h"

#include "songsession.h"
#include "testmain.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>

#include <cstdio>
#include <cstring>
#include <functional>

namespace {

FxChain* chainNamed(const std::vector<FxChain*>& chains, const QString& name)
{
    for (FxChain* chain : chains) {
        if (chain->Name == name)
            return chain;
    }
    return nullptr;
}

Loop* loopNamed(FxChain* chain, const QString& name, int type)
{
    for (Loop* loop : chain ? chain->track->loops : std::vector<Loop*>()) {
        if (loop->loopName == name && loop->loopType == type)
            return loop;
    }
    return nullptr;
}

void writeBytes(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(bytes), bytes.size());
}

void appendLittle(QByteArray& bytes, uint32_t value, int size)
{
    for (int i = 0; i < size; ++i)
        bytes.append(char((value >> (8 * i)) & 0xff));
}

// A valid WAV file of 64-bit float samples, a kind this build does not load: the ramp of
// addAudioLoop over frames.
QByteArray doubleWav(int32_t frames)
{
    QByteArray data;
    for (int32_t i = 0; i < frames; ++i) {
        for (const double sample : {double(i) / frames, -double(i) / frames}) {
            char raw[8];
            std::memcpy(raw, &sample, 8);
            data.append(raw, 8);
        }
    }
    QByteArray bytes("RIFF");
    appendLittle(bytes, uint32_t(36 + data.size()), 4);
    bytes.append("WAVEfmt ");
    appendLittle(bytes, 16, 4);
    appendLittle(bytes, 3, 2); // IEEE float
    appendLittle(bytes, 2, 2);
    appendLittle(bytes, 48000, 4);
    appendLittle(bytes, 48000 * 16, 4);
    appendLittle(bytes, 16, 2);
    appendLittle(bytes, 64, 2);
    bytes.append("data");
    appendLittle(bytes, uint32_t(data.size()), 4);
    return bytes + data;
}

// The ramp of addAudioLoop (scaled by gain) in both channels, sample by sample; a message
// naming the first sample that differs, or empty.
QString rampDifference(const Loop* loop, float gain)
{
    const int32_t frames = loop->bufs.numSamples;
    for (int32_t i = 0; i < frames; ++i) {
        const float expected = gain * float(i) / float(frames);
        if (loop->bufs.channels[0][i] != expected || loop->bufs.channels[1][i] != -expected)
            return QString("%1: sample %2 is %3, not %4").arg(loop->loopName).arg(i).arg(loop->bufs.channels[0][i]).arg(expected);
    }
    return {};
}

void fillRamp(Loop* loop, float gain)
{
    const QMutexLocker locker(&engineMutex);
    const int32_t frames = loop->bufs.numSamples;
    for (int32_t i = 0; i < frames; ++i) {
        loop->bufs.channels[0][i] = gain * float(i) / float(frames);
        loop->bufs.channels[1][i] = -gain * float(i) / float(frames);
    }
    loop->invalidatePeaks(0, frames);
    loop->hasAudio = true;
}

// How a case damages a saved song: the file it damages (relative to the song folder), or
// the document text it changes.
struct Damage {
    QString file;       // "Records/<id>.wav" and the like; empty for a document change
    QByteArray bytes;   // what the file becomes
    QByteArray was;     // for a document change: the text replaced ...
    QByteArray becomes; // ... and what replaces it
};

} // namespace

// What the user made is never lost: files the program could not read are kept through
// every save, a save is one step, a save asks before replacing what another program
// changed, and names fit the file system.
class TestKeptWork : public QObject {
    Q_OBJECT

private:
    // The rich song saved as Songs/Live.xml; its take on track "Drums".
    struct SavedSong {
        SongSession session;
        WindowTarno2& w = *session.window;
        QString path = session.path("Songs/Live.xml");
        QString folder = session.path("Songs/Live");
        QString takeId;
        QString sweepId;

        SavedSong()
        {
            session.buildRichSong();
            takeId = loopNamed(chainNamed(w.songChains, "Drums"), "Take", Loop::recordLoop)->loopID;
            sweepId = loopNamed(chainNamed(w.songChains, "Keys"), "Sweep", Loop::automationLoop)->loopID;
            w.saveSong(path, true, true, true);
        }
        ~SavedSong() { w.songInfo.setModified(false); }
        Loop* take() { return loopNamed(chainNamed(w.songChains, "Drums"), "Take", Loop::recordLoop); }
        bool reopen()
        {
            return w.newSong(true) && w.openSong(path, false, false);
        }
    };

private Q_SLOTS:
    void init() { SongAnswers::install(); }

    void whatCouldNotBeReadIsKept_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("damaged WAV") << "damaged WAV";
        QTest::newRow("64-bit float WAV") << "64-bit WAV";
        QTest::newRow("damaged MIDI") << "damaged MIDI";
        QTest::newRow("damaged automation data") << "damaged automation";
        QTest::newRow("loop beyond reach") << "far loop";
        QTest::newRow("loop id that names no file") << "unsafe id";
    }

    // Each kind of file the reader refuses, and each loop it leaves out, stays as it was
    // through a save of the changed song (which says which files it kept), is copied by a
    // Save As into the new song folder, and keeps its place in the song: a damaged take
    // mended brings its audio back, sample by sample.
    void whatCouldNotBeReadIsKept()
    {
        QFETCH(QString, kind);
        SavedSong song;
        QVERIFY(QFileInfo::exists(song.path));
        const QString wav = "Records/" + song.takeId + ".wav";
        const QByteArray goodWav = fileBytes(song.folder + "/" + wav);
        QVERIFY(!goodWav.isEmpty());
        const int32_t frames = song.take()->bufs.numSamples;
        Damage damage;
        if (kind == "damaged WAV")
            damage = {wav, QByteArray("JUNK") + goodWav.mid(4), {}, {}};
        else if (kind == "64-bit WAV")
            damage = {wav, doubleWav(frames), {}, {}};
        else if (kind == "damaged MIDI")
            damage = {"Records/" + song.takeId + ".mid", "MTxx" + fileBytes(song.folder + "/Records/" + song.takeId + ".mid").mid(4), {}, {}};
        else if (kind == "damaged automation")
            damage = {"Records/" + song.sweepId + ".xml", "<Cadenzio><Automation", {}, {}};
        else if (kind == "far loop")
            damage = {{}, {}, "loopStart=\"1.000000\" loopEnd=\"2.000000\"", "loopStart=\"60001.000000\" loopEnd=\"60002.000000\""};
        else
            damage = {{}, {}, "loopID=\"" + song.takeId.toUtf8() + "\"", "loopID=\"" + song.takeId.toUtf8() + "/..\""};
        if (damage.file.isEmpty()) {
            QByteArray document = fileBytes(song.path);
            QCOMPARE(document.count(damage.was), 1);
            writeBytes(song.path, document.replace(damage.was, damage.becomes));
        } else {
            writeBytes(song.folder + "/" + damage.file, damage.bytes);
        }
        // The files the song can no longer read: the damaged one, or those of the loop left
        // out (none for an id that cannot name them).
        QStringList kept{damage.file};
        if (kind == "far loop")
            kept = {wav, "Records/" + song.takeId + ".mid"};
        else if (kind == "unsafe id")
            kept.clear();
        QMap<QString, QByteArray> before;
        for (const QString& file : kept)
            before[file] = fileBytes(song.folder + "/" + file);

        QVERIFY(song.reopen());
        song.w.songInfo.addMarker("Bridge", EventMarker::sectionMarker, 7.0, true);
        SongAnswers::messages.clear();
        QVERIFY(song.w.saveSong(song.path, true, true, true));
        for (const QString& file : kept)
            QVERIFY2(fileBytes(song.folder + "/" + file) == before[file], qPrintable(file));
        const QString told = SongAnswers::messages.join('\n');
        QVERIFY2(told.contains("Files kept as they were") == !kept.isEmpty(), qPrintable(told));
        for (const QString& file : kept)
            QVERIFY2(told.contains(file), qPrintable(told));
        const QByteArray document = fileBytes(song.path);
        QVERIFY(document.contains("markerName=\"Bridge\""));
        if (damage.file.isEmpty())
            QVERIFY(document.contains(damage.becomes));
        else
            QVERIFY(document.contains("loopID=\"" + song.takeId.toUtf8() + "\""));

        // Save As to another folder takes the kept files along, and they stay kept there
        // when the first folder goes.
        const QString other = song.session.path("Songs/Other.xml");
        QVERIFY(song.w.saveSong(other, true, true, true));
        for (const QString& file : kept)
            QVERIFY2(fileBytes(song.session.path("Songs/Other/") + file) == before[file], qPrintable(file));
        QVERIFY(QDir(song.folder).removeRecursively());
        QVERIFY(song.w.saveSong(other, true, true, true));
        for (const QString& file : kept)
            QVERIFY2(fileBytes(song.session.path("Songs/Other/") + file) == before[file], qPrintable(file));

        if (kind == "damaged WAV") {
            // Mended, the take comes back whole.
            writeBytes(song.session.path("Songs/Other/") + wav, goodWav);
            QVERIFY(song.w.newSong(true) && song.w.openSong(other, false, false));
            QVERIFY(song.take() && song.take()->hasAudio);
            const QString difference = rampDifference(song.take(), 1.0f);
            QVERIFY2(difference.isEmpty(), qPrintable(difference));
        }
    }

    // New audio in a loop whose file could not be read is saved; the unreadable bytes stay
    // beside it.
    void newContentKeepsTheUnreadableFileBeside()
    {
        SavedSong song;
        const QString wav = song.folder + "/Records/" + song.takeId + ".wav";
        const QByteArray damaged = "JUNK" + fileBytes(wav).mid(4);
        writeBytes(wav, damaged);
        QVERIFY(song.reopen());
        QVERIFY(!song.take()->hasAudio);
        fillRamp(song.take(), 0.5f);
        QVERIFY(song.w.saveSong(song.path, true, true, true));
        QCOMPARE(fileBytes(wav + ".damaged"), damaged);
        QVERIFY(song.reopen());
        const QString difference = rampDifference(song.take(), 0.5f);
        QVERIFY2(difference.isEmpty(), qPrintable(difference));
    }

    void aSaveIsOneStep_data()
    {
        QTest::addColumn<int>("renames");
        for (int renames = 1; renames <= 10; ++renames)
            QTest::addRow("stopped after rename %d", renames) << renames;
    }

    // A save killed after any rename leaves the old song or the new one whole: opened
    // again, the document's tempo and every take's samples are all of one of them.
    void aSaveIsOneStep()
    {
        QFETCH(int, renames);
        SavedSong song;
        QVERIFY(song.reopen());
        fillRamp(song.take(), 0.25f);
        auto* second = addAudioLoop(chainNamed(song.w.songChains, "Drums")->track, "Second", 5.0, 6.0);
        fillRamp(second, 0.75f);
        int seen = 0;
        StagedSave::afterRename = [&](int count) {
            seen = count;
            return count < renames;
        };
        const auto restore = qScopeGuard([] { StagedSave::afterRename = {}; });
        song.w.saveSong(song.path, true, true, false);
        StagedSave::afterRename = {};
        QVERIFY(seen >= std::min(renames, 3));

        QVERIFY(song.reopen());
        Loop* secondRead = loopNamed(chainNamed(song.w.songChains, "Drums"), "Second", Loop::recordLoop);
        const bool isNew = secondRead != nullptr;
        const QString difference = rampDifference(song.take(), isNew ? 0.25f : 1.0f);
        QVERIFY2(difference.isEmpty(), qPrintable(difference));
        if (secondRead) {
            const QString secondDifference = rampDifference(secondRead, 0.75f);
            QVERIFY2(secondDifference.isEmpty(), qPrintable(secondDifference));
        }
        // Before the document's rename (rename 2) the old song stays.
        QCOMPARE(isNew, renames >= 2);
        // Nothing of the save is left aside once the song was opened and saved again.
        QVERIFY(song.w.saveSong(song.path, true, true, false));
        QCOMPARE(QDir(song.folder).entryList({".saving-*"}, QDir::Dirs | QDir::Hidden), QStringList());
    }

    void aSaveAsksBeforeReplacingWhatAnotherProgramChanged_data()
    {
        QTest::addColumn<QMessageBox::StandardButton>("answer");
        QTest::addColumn<bool>("asked");
        QTest::newRow("asked, No") << QMessageBox::No << true;
        QTest::newRow("asked, Yes") << QMessageBox::Yes << true;
        QTest::newRow("not asked") << QMessageBox::Yes << false;
    }

    // A second program that re-recorded the take and saved: this song's save says so and
    // names the files it would replace; only Yes replaces them.
    void aSaveAsksBeforeReplacingWhatAnotherProgramChanged()
    {
        QFETCH(QMessageBox::StandardButton, answer);
        QFETCH(bool, asked);
        SavedSong song;
        QVERIFY(song.reopen());
        // The other instance re-recorded the take and saved, through files renamed into
        // place as the program saves them.
        const QString wav = song.folder + "/Records/" + song.takeId + ".wav";
        QByteArray newerTake = fileBytes(wav);
        newerTake[newerTake.size() - 1] = char(newerTake.back() ^ 0x55);
        QByteArray newerDocument = fileBytes(song.path);
        newerDocument.replace("tempo=\"95.500000\"", "tempo=\"88.0\"");
        for (const auto& [path, bytes] : {std::pair{wav, newerTake}, std::pair{song.path, newerDocument}}) {
            writeBytes(path + ".new", bytes);
            QVERIFY(::rename(QFile::encodeName(path + ".new").constData(), QFile::encodeName(path).constData()) == 0);
        }
        song.w.songInfo.setTempo(140.0);
        SongAnswers::questions.clear();
        SongAnswers::buttons = {answer};
        song.session.log();
        const bool saved = song.w.saveSong(song.path, true, true, asked);
        const bool replaced = asked && answer == QMessageBox::Yes;
        QCOMPARE(saved, replaced);
        const QString told = asked ? SongAnswers::questions.join('\n') : song.session.log().join('\n');
        QVERIFY2(told.contains("The song was changed on disk by another program since it was opened"), qPrintable(told));
        QVERIFY2(told.contains(QDir::cleanPath(song.path)) && told.contains(song.takeId + ".wav"), qPrintable(told));
        QCOMPARE(fileBytes(song.path) == newerDocument, !replaced);
        QCOMPARE(fileBytes(wav) == newerTake, !replaced);
        // Its own save is no change by another program.
        if (replaced) {
            SongAnswers::questions.clear();
            QVERIFY(song.w.saveSong(song.path, true, true, true));
            QCOMPARE(SongAnswers::questions, QStringList());
        }
    }

    // A song whose name takes nearly all a file name may (82 characters of 3 bytes) is
    // backed up like any other: the backup's name fits the file system and the next
    // opening offers it.
    void aLongNameKeepsItsBackup()
    {
        SongSession session;
        WindowTarno2& w = *session.window;
        session.buildRichSong();
        const QString name = QString(82, QChar(0x266B)); // 246 bytes in UTF-8
        const QString path = session.path("Songs/" + name + ".xml");
        QVERIFY(w.saveSong(path, true, true, true));
        const QString backup = w.backupFileName(path);
        QVERIFY2(QFileInfo(backup).fileName().toUtf8().size() <= 255, qPrintable(backup));
        fillRamp(loopNamed(chainNamed(w.songChains, "Drums"), "Take", Loop::recordLoop), 0.5f);
        w.songInfo.setModified(true);
        w.autoSave();
        QVERIFY2(QFileInfo(backup).isFile(), qPrintable(backup));
        QFile file(backup);
        QVERIFY(file.open(QIODevice::ReadWrite));
        QVERIFY(file.setFileTime(QDateTime::currentDateTime().addSecs(60), QFileDevice::FileModificationTime));
        file.close();
        QVERIFY(w.newSong(true));
        SongAnswers::buttons = {QMessageBox::Yes};
        QVERIFY(w.openSong(path, true, true));
        const QString difference =
            rampDifference(loopNamed(chainNamed(w.songChains, "Drums"), "Take", Loop::recordLoop), 0.5f);
        QVERIFY2(difference.isEmpty(), qPrintable(difference));
        w.songInfo.setModified(false);
    }
};

CADENZIO_TEST_MAIN(TestKeptWork)
#include "tst_keptwork.moc"
