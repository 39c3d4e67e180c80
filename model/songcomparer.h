#pragma once

#include "files/levelstatistics.h"

#include <QImage>
#include <QString>

// The built-in regression test's comparison of a test song with a reference song: the
// record loops' positions as written in the two documents, and for every record loop its
// MIDI file (event counts) and its WAV file (size, frames, mean level, extremes and the
// 500 x 20 level signature) in the songs' "Records" folders, within tolerances. Every
// difference counts one error and writes one line to the debug output, the important ones
// to the message log too. GUI thread.
class SongComparer {
public:
    // The tolerances' defaults; a script's 0 chooses these.
    static constexpr float defaultSizeThreshold = 0.0002f;    // percent of the reference's size
    static constexpr float defaultNbSamplesThreshold = 0.01f; // percent of its frames
    static constexpr float defaultIntegralThreshold = 0.05f;  // mean level
    static constexpr float defaultMinMaxThreshold = 0.15f;    // extreme samples
    static constexpr float defaultSumErrorThreshold = 400.0f; // signature sum error

    // Number of errors; 0: equal within the tolerances. totalSumError and maxSumError
    // gather the signatures' sum errors over the loops.
    int compareSongs(const QString& testSong, const QString& referenceSong, float& totalSumError, float& maxSumError);
    // Errors between two WAV files; a missing file counts none. The test's size and
    // frame count are scaled by testTempo / referenceTempo first.
    int compareAudioFiles(const QString& testPath, const QString& referencePath, float testTempo, float referenceTempo,
                          float& sumError);
    // Errors between two MIDI files (size within 3 bytes, same number of events); a
    // missing file counts none.
    int compareMidiFiles(const QString& testPath, const QString& referencePath);
    // 1 when the signatures' summed differences above 0.02 (times 10) pass the threshold.
    // Saves the test, reference and difference signatures as one picture
    // "bitmap_<testName>.bmp" in imageFolder, when that folder exists.
    int compareSignatures(const LevelStatistics& test, const LevelStatistics& reference, float& sumError);
    // The signature as a 500 x 20 picture: blue = level, red and green = half of it.
    static QImage createSignatureImage(const LevelStatistics& statistics);

    float sizeThreshold = defaultSizeThreshold;
    float nbSamplesThreshold = defaultNbSamplesThreshold;
    float integralThreshold = defaultIntegralThreshold;
    float minMaxThreshold = defaultMinMaxThreshold;
    float sumErrorThreshold = defaultSumErrorThreshold;
    bool offlineMode = false; // the mean levels are compared without the factor 5
    QString testName;         // names the signature picture
    QString imageFolder;      // where the signature picture goes; none when empty
};
