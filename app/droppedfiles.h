#pragma once

#include <QStringList>

class QMimeData;

// The local files a drag from the desktop carries, in order: its URLs that name local
// files, decoded (percent-encoding resolved, absolute paths kept absolute). A drag that
// carries no URLs but text is read as one URL or absolute path per line. Other URLs
// (remote ones) are left out. GUI thread.
QStringList droppedFilePaths(const QMimeData* data);
