/*
 * Compares two song documents together with the MIDI and WAV files recorded for them, and returns
 * a number of differences, 0 when none was counted. The documents are scanned line by line for
 * record loops, tempo and version; the loops are then paired by their order in each document, and
 * their ids lead to the files in the two Records folders. Differences in the number of files or
 * loops end the comparison early, since nothing could be paired after them. Each pair of files
 * adds its errors to the result, while the signature sums are gathered separately as a total and a
 * maximum. Thresholds, the test's name and the picture folder are settings of the comparer, read
 * during the run.
 */
#include "model/songcomparer.h"

#include "app/filehelpers.h"
#include "app/messagelog.h"
#include "app/midistatus.h"
#include "app/textclassification.h"
#include "files/midifile.h"
#include "files/waveio.h"
#include "model/audiobuffer.h"
#include "model/midievent.h"
#include "model/song.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPainter>
#include <QRegularExpression>
#include <QStringList>
#include <QTextStream>

#include <cmath>
#include <memory>
#include <vector>

namespace {

// A signature cell that differs by this much or less adds nothing to the sum, so slight
// differences spread over many cells cannot build up to an error.
constexpr float signatureCellTolerance = 0.02f;
// In bytes, and still accepted: 1200 against 1203 passes, 1200 against 1204 is an error.
constexpr qint64 midiSizeTolerance = 3;

// What the comparison reads of one song document.
struct SongLoops {
    // The four lists are filled independently, one entry per attribute found, so an index means
    // the same loop in all of them only while no record loop line lacks one of the attributes.
    QStringList names;
    QStringList ids;
    QStringList starts;
    QStringList ends;
    VersionNumber version;
    // Beats per minute; stays 0 when the document can't be opened or holds no tempo, and a
    // reference tempo of 0 makes compareAudioFiles compare without scaling.
    float tempo = 0.0f;
};

QString absolutePath(const QString& path)
{
    return QString::fromStdString(resolvePath(path.toStdString()));
}

// {folder of the document}/{document without extension}/Records/
QString recordsFolderOf(const QString& songPath)
{
    // completeBaseName cuts only the last extension: a document "take.1.xml" has its files in
    // "take.1/Records/".
    const QFileInfo info(songPath);
    return info.absolutePath() + QLatin1Char('/') + info.completeBaseName() + QStringLiteral("/Records/");
}

// A folder that doesn't exist counts as 0 files, so a song without recordings needs no special
// case. Subfolders and hidden files are left out.
int countFiles(const QString& folder)
{
    return int(QDir(folder).entryList(QDir::Files | QDir::NoDotAndDotDot).size());
}

// The value between the quotes of the first name="..." on the line. Nothing is returned when the
// attribute is absent, whereas an attribute written as "" gives an empty string. The name may also
// match the end of a longer attribute name; a caller who must exclude that puts a space in front.
std::optional<QString> attributeOnLine(const QString& line, const QString& name)
{
    // A plain search first spares most calls the building of a regular expression, as this runs
    // several times for every line of the document.
    if (!line.contains(name))
        return std::nullopt;
    const QRegularExpression pattern(QRegularExpression::escape(name) + QStringLiteral("=\"([^\"]*)\""));
    const QRegularExpressionMatch match = pattern.match(line);
    if (!match.hasMatch())
        return std::nullopt;
    return match.captured(1);
}

// Reads the document as text, not as XML: a loop is recognised only when its loopType stands on
// the same line as its other attributes. Version and tempo are taken from any line, a later one
// replacing an earlier one. A file that can't be opened gives empty lists.
SongLoops readSongLoops(const QString& path)
{
    SongLoops loops;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return loops;
    QTextStream stream(&file);
    QString line;
    while (stream.readLineInto(&line)) {
        // A line without loopType yields no value, which is unequal to any string, so it is passed
        // over.
        if (attributeOnLine(line, QStringLiteral("loopType")) == QStringLiteral("3")) {
            const std::pair<const char*, QStringList*> lists[] = {{"loopName", &loops.names},
                                                                  {"loopID", &loops.ids},
                                                                  {"loopStart", &loops.starts},
                                                                  {"loopEnd", &loops.ends}};
            for (const auto& [name, list] : lists) {
                if (const std::optional<QString> value = attributeOnLine(line, QString::fromLatin1(name)))
                    list->append(*value);
            }
        }
        // Looked up before the tempo, because the tempo's rounding depends on the version: it must
        // have been met on an earlier line or on this one.
        if (const std::optional<QString> version = attributeOnLine(line, QStringLiteral("version")))
            loops.version = versionNumber(version->toStdString());
        // The leading space keeps out attributes whose names merely end in "tempo".
        if (const std::optional<QString> tempo = attributeOnLine(line, QStringLiteral(" tempo"))) {
            loops.tempo = tempo->toFloat();
            // Songs older than 2.15.0 are judged at the tempo rounded to the sample grid, so that
            // the ratio of tempos in compareAudioFiles is formed from the rounded value.
            if (loops.version < versionNumber("2.15.0"))
                loops.tempo = float(roundTempoToSampleGrid(loops.tempo));
        }
    }
    return loops;
}

// Every line goes to the debug output; toLog sends it to the message log as well.
void report(const QString& line, bool toLog)
{
    qDebug().noquote() << line;
    if (toLog)
        logMessage(line);
}

// A WAV file's frames as the loop would hold them, with their statistics.
struct AudioFile {
    bool loaded = false;
    int32_t frames = 0;
    LevelStatistics statistics;
};

// Loads the file into a temporary buffer, measures it and frees the buffer, so only the numbers
// outlive the call. On failure frames stays 0, which compareAudioFiles turns into a difference of
// 100 percent.
AudioFile loadAudioFile(const QString& path)
{
    AudioFile result;
    AudioBuffer buffer;
    WaveIO wave(buffer);
    const FileReadResult<WavInfo> header = wave.readHeader(path.toStdString());
    // A blockAlign of 0 would make the frame count below a division by zero.
    if (!header.ok() || header.data.blockAlign == 0)
        return result;
    // The buffer is sized from the header before the samples are read: 400000 data bytes at 4
    // bytes a frame ask for 100000 frames.
    if (!allocateStereoBuffer(buffer, int64_t(header.data.presentDataSize / header.data.blockAlign)))
        return result;
    if (wave.loadWave(path.toStdString()).ok()) {
        result.loaded = true;
        result.frames = buffer.numSamples;
        WaveIO::levelStatistics(buffer, result.statistics);
    }
    // Reached whether or not the samples could be read, so a failed load gives its buffer back
    // too.
    freeStereoBuffer(buffer);
    return result;
}

struct MidiCounts {
    int events = 0;
    int noteOns = 0;
    int noteOffs = 0;
};

// The reader appends newly made events to the vector, and this function owns them: each is counted
// by its status and deleted in the same pass. Both files of a pair are read with the same fixed
// arguments, so the songs' own tempos don't influence the counts.
MidiCounts countMidiEvents(const QString& path)
{
    std::vector<MidiEvent*> events;
    MidiFile(events).read(path.toStdString(), 0.0, 4, 4, 0.0, Song::defaultTempo);
    MidiCounts counts;
    counts.events = int(events.size());
    for (MidiEvent* event : events) {
        counts.noteOns += event->status == MidiStatus::noteOn ? 1 : 0;
        counts.noteOffs += event->status == MidiStatus::noteOff ? 1 : 0;
        delete event;
    }
    return counts;
}

QString sixDigits(double value)
{
    return QString::number(value, 'g', 6);
}

} // namespace

// Both sums are set before any early return, so the caller finds 0 in them when the songs couldn't
// be paired. The result is the difference in file counts, or 1 for a missing document or unequal
// loop counts, or else the errors of all pairs and positions added up.
int SongComparer::compareSongs(const QString& testSong, const QString& referenceSong, float& totalSumError,
                               float& maxSumError)
{
    totalSumError = 0.0f;
    maxSumError = 0.0f;
    const QString testPath = absolutePath(testSong);
    const QString referencePath = absolutePath(referenceSong);
    const QString testRecords = recordsFolderOf(testPath);
    const QString referenceRecords = recordsFolderOf(referencePath);
    const int testFiles = countFiles(testRecords);
    const int referenceFiles = countFiles(referenceRecords);
    // Checked first because the pair comparisons count a missing file as no error; a recording
    // absent on one side shows up here. With 12 files against 10 the result is 2.
    if (testFiles != referenceFiles) {
        report(QStringLiteral("%1 and %2 have not the same nb of audio and MIDI Files!").arg(testPath, referencePath),
               true);
        return std::abs(testFiles - referenceFiles);
    }
    // Needed even after equal file counts: two missing documents without Records folders both
    // count 0 files and would pass the check above.
    for (const QString& path : {testPath, referencePath}) {
        if (!QFileInfo::exists(path)) {
            report(QStringLiteral("%1 does not exists!").arg(path), false);
            return 1;
        }
    }
    const SongLoops test = readSongLoops(testPath);
    const SongLoops reference = readSongLoops(referencePath);
    const auto countsDiffer = [&](const QStringList& a, const QStringList& b) {
        if (a.size() == b.size())
            return false;
        report(QStringLiteral("Nb loops differs in ") + testPath + QStringLiteral(" vs ") + referencePath
                   + QStringLiteral(" (") + QString::number(a.size()) + QStringLiteral(" vs ")
                   + QString::number(b.size()) + QStringLiteral(")"),
               true);
        return true;
    };
    // Every record loop line holds its id, start and end; lists of other lengths cannot
    // be paired.
    if (countsDiffer(test.ids, reference.ids) || countsDiffer(test.starts, reference.starts)
        || countsDiffer(test.ends, reference.ends))
        return 1;
    int errors = 0;
    for (qsizetype i = 0; i < test.ids.size(); ++i) {
        // Each side uses its own id, since the same loop may carry different ids in the two
        // documents.
        errors += compareMidiFiles(testRecords + test.ids[i] + QStringLiteral(".mid"),
                                   referenceRecords + reference.ids[i] + QStringLiteral(".mid"));
        // Starts at 0 for each loop, because compareAudioFiles leaves it untouched when one of the
        // files is missing.
        float sumError = 0.0f;
        errors += compareAudioFiles(testRecords + test.ids[i] + QStringLiteral(".wav"),
                                    referenceRecords + reference.ids[i] + QStringLiteral(".wav"), test.tempo,
                                    reference.tempo, sumError);
        totalSumError += sumError;
        maxSumError = std::max(maxSumError, sumError);
    }
    // Positions are compared as written, not as numbers: "4" and "4.0" differ. The lists have
    // equal lengths by now, but the names were not checked, hence the guarded index.
    const auto comparePositions = [&](const QStringList& a, const QStringList& b, const QString& what) {
        for (qsizetype i = 0; i < a.size(); ++i) {
            if (a[i] == b[i])
                continue;
            const QString name = i < test.names.size() ? test.names[i] : QString();
            report(name + what + testPath + QStringLiteral(" vs ") + referencePath + QStringLiteral(" (") + a[i]
                       + QStringLiteral(" vs ") + b[i] + QStringLiteral(")"),
                   true);
            ++errors;
        }
    };
    comparePositions(test.starts, reference.starts, QStringLiteral(": Loop starts differ in "));
    comparePositions(test.ends, reference.ends, QStringLiteral(": Loop ends differ in "));
    if (errors > 0)
        report(QStringLiteral("nbError = %1").arg(errors), false);
    return errors;
}

// Returns 0 to 2: one error for the size, one for the number of events. A loop without a MIDI file
// on either side has nothing to compare.
int SongComparer::compareMidiFiles(const QString& testPath, const QString& referencePath)
{
    if (!QFileInfo::exists(testPath) || !QFileInfo::exists(referencePath))
        return 0;
    int errors = 0;
    const qint64 testSize = QFileInfo(testPath).size();
    const qint64 referenceSize = QFileInfo(referencePath).size();
    if (std::abs(testSize - referenceSize) > midiSizeTolerance) {
        report(QStringLiteral("Error : %1 and %2 have different size (%3 vs %4)")
                   .arg(testPath, referencePath)
                   .arg(testSize)
                   .arg(referenceSize),
               false);
        ++errors;
    }
    const MidiCounts test = countMidiEvents(testPath);
    const MidiCounts reference = countMidiEvents(referencePath);
    if (test.events != reference.events) {
        report(QStringLiteral("%1 and %2 have different nbEvents (%3 vs %4)")
                   .arg(testPath, referencePath)
                   .arg(test.events)
                   .arg(reference.events),
               false);
        // The note counts only help to find the cause; they add no error of their own.
        report(QStringLiteral("File 1 : noteOn = %1, noteOff = %2").arg(test.noteOns).arg(test.noteOffs), false);
        report(QStringLiteral("File 2 : noteOn = %1, noteOff = %2").arg(reference.noteOns).arg(reference.noteOffs),
               false);
        ++errors;
    }
    return errors;
}

// Returns 0 to 6 errors: file size, signature, frames, mean, minimum and maximum are judged
// independently, so one failure doesn't hide the next.
int SongComparer::compareAudioFiles(const QString& testPath, const QString& referencePath, float testTempo,
                                    float referenceTempo, float& sumError)
{
    // The same bars last longer at a lower tempo, so the test's lengths are scaled to the
    // reference tempo. A test of 480000 bytes at 120 against 960000 bytes at 60 has ratio 2 and a
    // difference of 0 percent.
    const double ratio = referenceTempo > 0.0f ? double(testTempo) / double(referenceTempo) : 1.0;
    if (!QFileInfo::exists(testPath) || !QFileInfo::exists(referencePath))
        return 0;
    int errors = 0;
    const double testSize = double(QFileInfo(testPath).size()) * ratio;
    const qint64 referenceSize = QFileInfo(referencePath).size();
    // An empty reference counts as 100 percent off, which avoids dividing by zero.
    const double sizePercent =
        referenceSize == 0 ? 100.0 : std::fabs(testSize - double(referenceSize)) * 100.0 / double(referenceSize);
    if (sizePercent > sizeThreshold) {
        report(QStringLiteral("Error : %1 and %2 have different size (%3 vs %4 - diffPercent = %5, Threshold = %6)")
                   .arg(testPath, referencePath)
                   .arg(testSize, 0, 'f', 6)
                   .arg(referenceSize)
                   .arg(sizePercent, 0, 'f', 6)
                   .arg(double(sizeThreshold), 0, 'f', 6),
               false);
        ++errors;
    }
    const AudioFile test = loadAudioFile(testPath);
    const AudioFile reference = loadAudioFile(referencePath);
    errors += compareSignatures(test.statistics, reference.statistics, sumError);
    const double testFrames = double(test.frames) * ratio;
    const double framesPercent =
        reference.frames == 0 ? 100.0
                              : std::fabs(testFrames - double(reference.frames)) * 100.0 / double(reference.frames);
    if (framesPercent > nbSamplesThreshold) {
        report(QStringLiteral("%1 and %2 have different nbSamples (%3 vs %4 - diffPercent = %5, threshold = %6)")
                   .arg(testPath, referencePath)
                   .arg(testFrames, 0, 'f', 6)
                   .arg(reference.frames)
                   .arg(framesPercent, 0, 'f', 6)
                   .arg(double(nbSamplesThreshold), 0, 'f', 6),
               false);
        ++errors;
    }
    const float testMean = test.statistics.integralValue;
    const float referenceMean = reference.statistics.integralValue;
    // Outside offline mode the difference is weighted five times, making the check stricter: means
    // 0.001 apart count as 0.005. The reports below show the weighted value.
    const float meanDifference = std::fabs(testMean - referenceMean) * (offlineMode ? 1.0f : 5.0f);
    if (meanDifference > integralThreshold) {
        ++errors;
        report(QStringLiteral("%1 and %2 have different integralValues (%3 vs %4, diff = %5 vs Threshold = %6)")
                   .arg(testPath, referencePath)
                   .arg(double(testMean), 0, 'f', 6)
                   .arg(double(referenceMean), 0, 'f', 6)
                   .arg(double(meanDifference), 0, 'f', 6)
                   .arg(double(integralThreshold), 0, 'f', 6),
               false);
        const double million = 1000000.0;
        report(QStringLiteral("*1M :  %1 vs %2, diff = %3")
                   .arg(testMean * million, 0, 'f', 6)
                   .arg(referenceMean * million, 0, 'f', 6)
                   .arg(meanDifference * million, 0, 'f', 6),
               false);
        report(QStringLiteral("*1M :  %1 vs %2, diff = %3")
                   .arg(sixDigits(testMean * million), sixDigits(referenceMean * million),
                        sixDigits(meanDifference * million)),
               true);
    }
    // Minimum and maximum are levels, so they are compared directly, without the tempo ratio; a
    // difference equal to the threshold passes.
    const auto compareExtreme = [&](float a, float b, const char* what) {
        if (std::fabs(a - b) <= minMaxThreshold)
            return;
        report(QStringLiteral("%1 and %2 have different %3 (%4 vs %5, diff = %6 vs Threshold = %7)")
                   .arg(testPath, referencePath, QString::fromLatin1(what))
                   .arg(double(a), 0, 'f', 6)
                   .arg(double(b), 0, 'f', 6)
                   .arg(double(std::fabs(a - b)), 0, 'f', 6)
                   .arg(double(minMaxThreshold), 0, 'f', 6),
               false);
        ++errors;
    };
    compareExtreme(test.statistics.minValue, reference.statistics.minValue, "minValue");
    compareExtreme(test.statistics.maxValue, reference.statistics.maxValue, "maxValue");
    return errors;
}

// Adds up the cells that differ beyond the tolerance and returns 1 when the sum exceeds the
// threshold, else 0. The sum goes back to the caller either way.
int SongComparer::compareSignatures(const LevelStatistics& test, const LevelStatistics& reference, float& sumError)
{
    sumError = 0.0f;
    auto difference = std::make_unique<LevelStatistics>();
    for (int column = 0; column < LevelStatistics::columns; ++column) {
        for (int row = 0; row < LevelStatistics::rows; ++row) {
            const float d = std::fabs(test.signature[size_t(column)][size_t(row)]
                                      - reference.signature[size_t(column)][size_t(row)]);
            difference->signature[size_t(column)][size_t(row)] = d;
            // The factor comes to 10: a cell differing by 0.05 adds 0.5, one differing by 0.01
            // adds nothing.
            if (d > signatureCellTolerance)
                sumError += d * 100000.0f / 10000.0f;
        }
    }
    int result = 0;
    if (sumError > sumErrorThreshold) {
        report(QStringLiteral("Error : Signature sumError = ") + sixDigits(sumError)
                   + QStringLiteral(" higher than Threshold: ") + sixDigits(sumErrorThreshold),
               true);
        // However large the sum, the signature counts as a single error.
        result = 1;
    } else if (sumErrorThreshold > 2.0f * defaultSumErrorThreshold) {
        report(QStringLiteral("testsSumErrorThreshold has been set to more than twice the default value. You should "
                              "manually check this test!"),
               false);
    }
    // The picture is made for passing comparisons too, provided a folder is set and exists. It
    // stacks three bands of equal height: test, reference, difference.
    if (!imageFolder.isEmpty() && QDir(imageFolder).exists()) {
        QImage picture(LevelStatistics::columns, 3 * LevelStatistics::rows, QImage::Format_RGB32);
        QPainter painter(&picture);
        painter.drawImage(0, 0, createSignatureImage(test));
        painter.drawImage(0, LevelStatistics::rows, createSignatureImage(reference));
        painter.drawImage(0, 2 * LevelStatistics::rows, createSignatureImage(*difference));
        // Painting must end before the image is saved, while no painter is active on it.
        painter.end();
        picture.save(QDir(imageFolder).filePath(QStringLiteral("bitmap_") + testName + QStringLiteral(".bmp")));
    }
    return result;
}

// One pixel per cell, column to x and row to y, from black through blue to a pale blue: a value of
// 0.5 gives red and green 63 and blue 127, a value of 1 gives 127 and 255.
QImage SongComparer::createSignatureImage(const LevelStatistics& statistics)
{
    QImage image(LevelStatistics::columns, LevelStatistics::rows, QImage::Format_RGB32);
    for (int x = 0; x < LevelStatistics::columns; ++x) {
        for (int y = 0; y < LevelStatistics::rows; ++y) {
            const float v = statistics.signature[size_t(x)][size_t(y)];
            // The mask keeps the low eight bits, so each colour component stays within 0 to 255; a
            // value above 1 wraps round instead of staying at the brightest.
            const int half = int(v * 255.0f * 0.5f) & 0xFF;
            const int full = int(v * 255.0f) & 0xFF;
            image.setPixel(x, y, qRgba(half, half, full, 255));
        }
    }
    return image;
}
