#pragma once

#include "files/xmlfile.h"

#include <QString>

// Bars that come from files: a song document, a snapshot of one, a chord sheet. Every loop
// over bars, beats, samples or pixels trusts the song's bars to stay within
// Song::maximumBar either way, as the commands' bar arguments do, so a bar read from
// outside is checked before anything walks towards it.

// Whether the bar is a number between -Song::maximumBar and Song::maximumBar.
bool isBarWithinReach(double bar);

// Whether the bar attribute of an element read from a file can be taken: absent, starting
// with no number (the attribute's reader logs that and keeps its default) or a number
// within reach. A leading number that is not finite or lies beyond reach is logged naming
// the file (source), the attribute and the element, followed by what the caller does
// instead: by default it leaves the element out.
bool barAttributeWithinReach(const QString& source, const XmlNode* element, const char* name,
                             const QString& instead = QStringLiteral("the element is left out"));
