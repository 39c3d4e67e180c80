#pragma once

#include <QString>
#include <QStringList>

// The sub-folders every user folder holds.
extern const QStringList userSubfolderNames;

// The user folder, with forward slashes and a trailing "/": the "UserPath" setting when it
// names an existing folder, used as given; otherwise the Documents folder's "Cadenzio"
// sub-folder. The folder and its sub-folders are created when missing (a failure shows
// later, when files cannot be read or written there).
QString findUserFolder();
