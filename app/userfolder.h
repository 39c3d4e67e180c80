#pragma once

#include <QString>
#include <QStringList>

// The sub-folders every user folder holds.
extern const QStringList userSubfolderNames;

// The user folder, with forward slashes and a trailing "/": the "UserPath" setting when it
// names an existing folder, used as given; otherwise the Documents folder's "Cadenzio"
// sub-folder. The folder and its sub-folders are created when missing; when that folder
// cannot be created (a file in its place), the "Cadenzio" folder of the user's data
// location is taken instead, with an error line in the log. When neither can be created
// that is logged too, and saves then fail with their own error lines.
QString findUserFolder();
