#pragma once

// The readers take paths: each fuzz input goes to a scratch file of this process first.

#include <QDir>
#include <QString>

#include <cstdint>
#include <cstdio>
#include <string>
#include <unistd.h>

// The input as a file for as long as the object lives.
class FuzzInputFile {
public:
    FuzzInputFile(const uint8_t* data, size_t size)
        : path((QDir::tempPath() + QStringLiteral("/cadenzio-fuzz-%1.bin").arg(getpid())).toStdString())
    {
        if (std::FILE* file = std::fopen(path.c_str(), "wb")) {
            std::fwrite(data, 1, size, file);
            std::fclose(file);
        }
    }
    ~FuzzInputFile() { std::remove(path.c_str()); }
    FuzzInputFile(const FuzzInputFile&) = delete;
    FuzzInputFile& operator=(const FuzzInputFile&) = delete;

    const std::string path;
};
