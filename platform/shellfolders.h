#pragma once

#include <QString>

// The user's Documents folder (the "personal" shell folder), without a trailing "/";
// empty when the desktop does not name one.
QString documentsFolder();

// Where the user's programs keep their data (XDG_DATA_HOME, ~/.local/share), without a
// trailing "/"; empty when there is none.
QString applicationDataFolder();
