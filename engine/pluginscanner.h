#pragma once

#include <QDeadlineTimer>
#include <QSet>
#include <QString>
#include <QStringList>

// Finding VST 3 plug-ins on disk for the catalogue's scan (PluginCatalogue::scan). On
// Linux the shortcuts of plug-in folders are symbolic links: links to folders are walked
// like folders, and a link named "*.lnk" is followed as a shortcut to its target, as long
// as the folder they lead to lies inside the plug-in folders the user named (a link to "/"
// would walk the whole disk and load every module of every program on it). A link to a
// bundle or a module file is one plug-in wherever it leads. GUI thread.

// What one walk of the plug-in folders may reach, and has reached: folders inside the
// named ones only (by their real paths, so no link leads out), never the kernel's
// pseudo-file systems (/proc, /sys, /dev), each folder once however many links lead to
// it, and nothing after the deadline. Each folder refused for leading out, and the
// deadline, are logged once.
class PluginWalk {
public:
    // told: another walk of the same folders tells what this one would (a walk for another
    // kind of file); this one says nothing.
    enum class Lines { told, quiet };

    PluginWalk(const QStringList& namedFolders, QDeadlineTimer deadline, Lines lines = Lines::told);

    // Whether the folder (reached by that path) is to be walked; a folder admitted once is
    // not admitted again.
    bool enter(const QString& folder);
    // True once the deadline stopped the walk.
    bool ranOutOfTime() const { return outOfTime; }

private:
    bool isInsideNamedFolders(const QString& realPath) const;

    QStringList roots; // the named folders' real paths
    QSet<QString> visited;
    QDeadlineTimer deadline;
    Lines lines;
    bool outOfTime = false;
};

// Receives the scan's progress, 0 to 100; null until the preferences dialog installs its
// function, and every report is skipped while it is null.
using ScanProgressFunction = void (*)(int);
extern ScanProgressFunction scanProgress;

// Collects the plug-in paths below folder into out: entries with the extension (exactly,
// such as ".vst3") that are files or bundles, searching on in folders of that extension
// that are not bundles, and with followShortcuts in every other folder that is not a
// bundle and in shortcut targets. folderIndex of folderCount sets the progress reported
// (10 to 50). Only the folders walk admits are walked: linked folders that lead back up end
// the walk instead of looping, and those that lead out of the named folders are left.
void walkPluginFolder(int folderCount, int folderIndex, const QString& folder, const QString& extension,
                      QStringList& out, bool followShortcuts, PluginWalk& walk);

// True when the folder is a bundle: it holds Contents/<architecture>-linux/<its name
// without extension>.so, readable.
bool isPluginBundle(const QString& path);

// True for a link that cannot be opened as a file (a link to a folder, or one leading
// nowhere); such entries are treated as folders.
bool isUnopenableReparsePoint(const QString& path);

// The target of a shortcut (a symbolic link); ok is false and the text empty when the
// link leads nowhere.
QString resolveShortcut(const QString& path, bool& ok);
