// Reading and writing a 10-minute stereo float WAV file (48 kHz), beside a plain read and
// a plain write of the same bytes: the conversion should cost less than the I/O itself.
#include "files/waveio.h"

#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// In frames, not samples or bytes: 28 800 000 frames, or 230 400 000 bytes as two channels of
// 4-byte floats.
constexpr int64_t tenMinutes = 10 * 60 * 48000;
constexpr qint64 plainBlockBytes = 1 << 20;

// The buffer and its file, made once for all the benchmarks.
struct TenMinuteFile {
    TenMinuteFile()
    {
        allocateStereoBuffer(buffer, tenMinutes);
        for (int64_t i = 0; i < tenMinutes; ++i) {
            buffer.channels[0][i] = float(std::sin(double(i) * 0.01));
            buffer.channels[1][i] = float(std::cos(double(i) * 0.013));
        }
        path = folder.filePath(QStringLiteral("ten-minutes.wav")).toStdString();
        WaveIO waveIO(buffer);
        waveIO.saveWave32BitFloat(path, 48000, 32);
    }
    // Only the buffer needs freeing by hand; the temporary folder then removes itself with the
    // files the benchmarks wrote into it.
    ~TenMinuteFile() { freeStereoBuffer(buffer); }

    QTemporaryDir folder;
    AudioBuffer buffer;
    std::string path;
};

TenMinuteFile& tenMinuteFile()
{
    // Built by the first call and kept until the program ends. Whoever calls first pays for
    // filling the buffer and writing the file, which is why main does so.
    static TenMinuteFile file;
    return file;
}

void setBytes(benchmark::State& state)
{
    // 8 bytes a frame, two channels of 4 bytes; file headers are not counted.
    state.SetBytesProcessed(int64_t(state.iterations()) * tenMinutes * 8);
}

// The whole file into memory of its size, as loadWave fills a buffer of that size.
void plainRead(benchmark::State& state)
{
    QFile file(QString::fromStdString(tenMinuteFile().path));
    std::vector<char> content(size_t(file.size()));
    for (auto _ : state) {
        file.open(QIODevice::ReadOnly);
        // got starts at 1 only to enter the loop. Once the vector is full the request is for 0
        // bytes, read returns 0 and the loop ends; an error, -1, ends it as well.
        for (qint64 at = 0, got = 1; got > 0; at += got)
            got = file.read(content.data() + at, std::min(plainBlockBytes, qint64(content.size()) - at));
        file.close();
        benchmark::DoNotOptimize(content.data());
    }
    setBytes(state);
}
BENCHMARK(plainRead)->Unit(benchmark::kMillisecond);

void loadWave(benchmark::State& state)
{
    AudioBuffer target;
    // Allocated once outside the loop, so that the passes time the loading and not this
    // allocation.
    allocateStereoBuffer(target, tenMinutes);
    WaveIO waveIO(target);
    for (auto _ : state)
        benchmark::DoNotOptimize(waveIO.loadWave(tenMinuteFile().path).ok());
    freeStereoBuffer(target);
    setBytes(state);
}
BENCHMARK(loadWave)->Unit(benchmark::kMillisecond);

void plainWrite(benchmark::State& state)
{
    const std::vector<char> block(plainBlockBytes, 1);
    const QString path = tenMinuteFile().folder.filePath(QStringLiteral("plain.raw"));
    for (auto _ : state) {
        // Local to the pass, so its destructor flushes and closes the file while the clock still
        // runs. WriteOnly truncates, so the file does not grow from pass to pass.
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        // Writes whole blocks only: 220 of them, 230 686 720 bytes, slightly more than the 230 400
        // 000 that setBytes reports.
        for (int64_t written = 0; written < tenMinutes * 8; written += plainBlockBytes)
            file.write(block.data(), plainBlockBytes);
    }
    setBytes(state);
}
BENCHMARK(plainWrite)->Unit(benchmark::kMillisecond);

void saveWave32BitFloat(benchmark::State& state)
{
    WaveIO waveIO(tenMinuteFile().buffer);
    const std::string path = tenMinuteFile().folder.filePath(QStringLiteral("saved.wav")).toStdString();
    for (auto _ : state)
        benchmark::DoNotOptimize(waveIO.saveWave32BitFloat(path, 48000, 32));
    setBytes(state);
}
BENCHMARK(saveWave32BitFloat)->Unit(benchmark::kMillisecond);

void saveWave32Bit(benchmark::State& state)
{
    // The same float buffer as in the benchmark above, so the two results differ by the sample
    // format written and not by the audio.
    WaveIO waveIO(tenMinuteFile().buffer);
    const std::string path = tenMinuteFile().folder.filePath(QStringLiteral("saved-int.wav")).toStdString();
    for (auto _ : state)
        benchmark::DoNotOptimize(waveIO.saveWave32Bit(path, 48000, 32));
    setBytes(state);
}
BENCHMARK(saveWave32Bit)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    tenMinuteFile(); // made before the clock runs
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
