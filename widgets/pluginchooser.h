#pragma once

#include <QString>

#include <memory>

class PluginCatalogue;
class QMenu;
class QObject;

// The menu of every active plug-in of the catalogue, three ways: "Category", "Name" (flat
// up to 50 names, else grouped by first character, "#" for what is no letter or digit) and
// "Vendor". Each entry's text is a plug-in name. Read from the catalogue at each call.
// GUI thread.
std::unique_ptr<QMenu> buildPluginChooserMenu(const PluginCatalogue& catalogue);

// Runs that menu at the mouse cursor, holding the chooser (the strip that adds the plug-in)
// while it is open; the chosen name, empty when nothing was chosen.
QString choosePluginFromCatalogue(PluginCatalogue* catalogue, QObject* chooser);
