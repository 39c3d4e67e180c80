#pragma once

#include <QString>

// The user's Documents folder (the "personal" shell folder), without a trailing "/";
// empty when the desktop does not name one.
QString documentsFolder();
