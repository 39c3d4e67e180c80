#pragma once

// Shared by the file-format tests: buffers, files on disk and the message log.

#include "logreader.h"
#include "model/audiobuffer.h"

#include <QApplication>
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QStringList>
#include <QTemporaryDir>

#include <cstdint>
#include <string>

// What every file test case holds: a folder of its own for the files it writes and a
// reader of the message log, which receives the readers' complaints.
class FileTestFixture {
public:
    // From initTestCase; false when the folder could not be made.
    bool start() { return folder.isValid(); }

    QString path(const QString& name) const { return folder.filePath(name); }

private:
    QTemporaryDir folder;
    ScopedLogReader logReader;
};

// A stereo buffer that frees itself.
class ScopedStereoBuffer {
public:
    explicit ScopedStereoBuffer(int64_t frames) { allocateStereoBuffer(buffer, frames); }
    ~ScopedStereoBuffer() { freeStereoBuffer(buffer); }
    ScopedStereoBuffer(const ScopedStereoBuffer&) = delete;
    ScopedStereoBuffer& operator=(const ScopedStereoBuffer&) = delete;

    float* left() const { return buffer.channels[0]; }
    float* right() const { return buffer.channels[1]; }
    void fill(float value)
    {
        for (int i = 0; i < buffer.numSamples; ++i)
            left()[i] = right()[i] = value;
    }

    AudioBuffer buffer;
};

inline std::string utf8(const QString& path)
{
    return path.toStdString();
}

inline QByteArray fileBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

inline bool writeBytes(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// The lines logged since the last call.
inline QStringList takeLogLines()
{
    return messageLog().takeAll();
}

inline QByteArray littleEndian16(int value)
{
    return QByteArray(1, char(value & 0xFF)) + char((value >> 8) & 0xFF);
}

inline QByteArray littleEndian32(uint32_t value)
{
    return littleEndian16(int(value & 0xFFFF)) + littleEndian16(int(value >> 16));
}

// Runs sox (the independent reference for WAV files); false when it is not installed
// or fails.
inline bool runSox(const QStringList& arguments, QByteArray* output = nullptr)
{
    const QString sox = QStandardPaths::findExecutable(QStringLiteral("sox"));
    if (sox.isEmpty())
        return false;
    QProcess process;
    process.start(sox, arguments);
    if (!process.waitForFinished(30000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return false;
    if (output)
        *output = process.readAllStandardOutput();
    return true;
}
