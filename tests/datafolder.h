#pragma once

// The program's paths count from its data folder, never from the process's current
// folder: helpers that set the one and move the other away for the length of a test.

#include "app/filehelpers.h"

#include <QDir>
#include <QString>
#include <QTemporaryDir>

// The folder relative paths ("./Tracks", bare file names) count from, for as long as the
// object lives; afterwards they count from the current folder again.
struct DataFolder {
    explicit DataFolder(const QString& path) { setDataFolder(path); }
    ~DataFolder() { setDataFolder(QString()); }
    DataFolder(const DataFolder&) = delete;
    DataFolder& operator=(const DataFolder&) = delete;
};

// An empty folder of its own is the current folder for as long as the object lives, so a
// test shows that nothing is read from or written to the current folder.
struct CurrentFolderElsewhere {
    CurrentFolderElsewhere() { QDir::setCurrent(folder.path()); }
    ~CurrentFolderElsewhere() { QDir::setCurrent(previous); }
    CurrentFolderElsewhere(const CurrentFolderElsewhere&) = delete;
    CurrentFolderElsewhere& operator=(const CurrentFolderElsewhere&) = delete;
    bool isEmpty() const { return QDir(folder.path()).isEmpty(); }

    QString previous = QDir::currentPath();
    QTemporaryDir folder;
};
