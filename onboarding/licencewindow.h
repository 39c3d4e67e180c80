#pragma once

#include <QString>

#include <vector>

class QDialog;
class QWidget;

// A library the program ships with, and where its licence text lies among the program's
// resources.
struct ShippedLibrary {
    QString name;         // "LAME"
    QString credit;       // the About box's line
    QString copyright;    // its copyright line
    QString licenceName;  // "GNU Lesser General Public License, version 2.1"
    QString licenceFile;  // the compiled-in licence text (":/External/Licences/...")
};

// The libraries the program links under a licence whose text it must carry, in the About
// box's order: Qt, SoundTouch, LAME, mpg123, the JACK client library. (rapidxml, compiled
// in, carries its short MIT notice: rapidXmlLicenceText.)
const std::vector<ShippedLibrary>& shippedLibraries();
// The library of that name, or null.
const ShippedLibrary* shippedLibrary(const QString& name);

// The text the licence window shows for the library: who holds the copyright, under which
// licence it comes, then the licence itself and the licence it incorporates (the LGPL
// version 3 is written as permissions added to the GPL version 3). Empty when a
// compiled-in text is missing.
QString licenceText(const ShippedLibrary& library);

// rapidxml's copyright line, the MIT permission grant and its condition, two line breaks
// apart.
QString rapidXmlLicenceText();

// Shows the library's licence in a licence window over parent; a missing licence text
// gives a message saying so instead. GUI thread.
void showLibraryLicence(QWidget* parent, const ShippedLibrary& library);

// A non-modal window (not a MyQDialog) showing text as plain text beside the information
// icon, with an Ok button: on top, sized to the screen (at most 760 x 800, at least
// 550 x 400), deleted when closed. Returns the window. GUI thread.
QDialog* showLicenceWindow(QWidget* parent, const QString& title, const QString& text);
