#pragma once

#include <QSet>
#include <QString>
#include <QStringList>

// Finding VST 3 plug-ins on disk for the catalogue's scan (PluginCatalogue::scan). On
// Linux the shortcuts of plug-in folders are symbolic links: links to folders are walked
// like folders, and a link named "*.lnk" is followed as a shortcut to its target. GUI thread.

// Receives the scan's progress, 0 to 100; null until the preferences dialog installs its
// function, and every report is skipped while it is null.
using ScanProgressFunction = void (*)(int);
extern ScanProgressFunction scanProgress;

// Collects the plug-in paths below folder into out: entries with the extension (exactly,
// such as ".vst3") that are files or bundles, searching on in folders of that extension
// that are not bundles, and with followShortcuts in every other folder that is not a
// bundle and in shortcut targets. folderIndex of folderCount sets the progress reported (10 to 50). visited holds
// the folders walked so far in this walk: a folder reached again through a link is not
// walked twice, so linked folders that lead back up end the walk instead of looping.
void walkPluginFolder(int folderCount, int folderIndex, const QString& folder, const QString& extension,
                      QStringList& out, bool followShortcuts, QSet<QString>& visited);

// True when the folder is a bundle: it holds Contents/<architecture>-linux/<its name
// without extension>.so, readable.
bool isPluginBundle(const QString& path);

// True for a link that cannot be opened as a file (a link to a folder, or one leading
// nowhere); such entries are treated as folders.
bool isUnopenableReparsePoint(const QString& path);

// The target of a shortcut (a symbolic link); ok is false and the text empty when the
// link leads nowhere.
QString resolveShortcut(const QString& path, bool& ok);
