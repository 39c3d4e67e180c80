#pragma once

#include "app/fileaccess.h"

#include <QHash>
#include <QString>
#include <QStringList>


// The state of a song's files (size, modification time, inode) as the program last read or
// wrote them, so that a save finds what another program (a second instance on a shared
// folder, a sync tool) changed since: the document, and the files of its song folder and
// of the folder's "Records". GUI thread.
class SongFileStamps {
public:
    // Takes the stamps of the files of the document at documentPath as they are now.
    void take(const QString& documentPath);
    void clear();
    // Of targets (the places a save of documentPath writes or deletes), those changed since
    // the stamps were taken for that document: present now, absent then or different, and
    // not as this program last saved them. Nothing when the stamps are of another
    // document (a first save, Save As).
    QStringList changedSince(const QString& documentPath, const QStringList& targets) const;

private:
    QString document;
    QHash<QString, FileStamp> stamps; // by absolute path
};
