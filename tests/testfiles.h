#pragma once

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>

// A fixture file written whole (its folder made when missing), and a file's bytes as the code under test left them
// (empty when it cannot be read).
inline void writeFile(const QString& path, const QByteArray& content)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(content);
}

inline QByteArray fileContent(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}
