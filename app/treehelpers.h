#pragma once

#include <QString>
#include <QStringList>

class QTreeWidget;
class QTreeWidgetItem;

// The browsers' trees (songs, scripts, interfaces, playlists, chains of other songs) are
// rebuilt often. Their fill functions share one protocol: they remember the selection as
// item paths (in the caller's list) and the scroll position, rebuild the tree with
// CustomTreeWidgetItem items, and restore both. GUI thread.

// Sets a browser tree up for a fill and empties it: single selection, items dragged out
// of it (the window takes the drops), none dropped onto it, one column, the headers.
void prepareBrowserTree(QTreeWidget* tree, const QStringList& headers);

// The search of the browsers: an item whose column-0 text contains text (case ignored) is
// kept whole with all its children and counts 1; otherwise each child is filtered, the
// children without a match are deleted, and the children's matches are summed. An item
// left at 0 is for its parent to remove.
int filterTreeItem(QTreeWidgetItem* item, const QString& text);

// "/Rock/Song1.xml": the column-0 texts from the top, each after a "/"; empty for null.
QString treeItemFullPath(const QTreeWidgetItem* item);

// The file path of an item: texts joined by "/" up from the nearest item (itself or an
// ancestor) whose text contains the marker (".xml"), so an item inside a song gives the
// song's path ("Gigs/Live.xml"); without such an item the folder path with a trailing "/".
QString treeItemPath(const QTreeWidgetItem* item, const QString& fileMarker);

// Selects every item of the subtree whose full path and the path end one with the other
// (case ignored); returns the first match, or null.
QTreeWidgetItem* selectTreeItemsByPath(QTreeWidgetItem* item, const QString& path);

// Replaces paths by the full paths of the tree's selected items (nothing for no tree).
void selectedTreeItemPaths(QTreeWidget* tree, QStringList& paths);

// Lists the files of folder matching filter ("*.xml") whose names contain search (case
// ignored), and with recurse its sub-folders down to depth 16, skipping a song's side
// folder, the new-song autosave folder and folders named in excluded; a folder shows only
// when it holds a listed file, and every file of a folder whose name contains search shows.
// With sortByDate the newest come first, otherwise they come by name (case ignored). A
// relative folder counts from home. fileCount receives the number of file items made; the
// result is the number of files matching filter, search aside. depth, parent and
// includeAll serve the recursion.
int fillFileTree(const QString& home, int& fileCount, QTreeWidget* tree, const QString& folder,
                 const QStringList& headers, const QString& search, bool keepSelection, QStringList& remembered,
                 bool sortByDate, const QStringList& excluded, const QString& filter, bool recurse, int depth = 0,
                 QTreeWidgetItem* parent = nullptr, bool includeAll = false);

// Lists the song lines (see files/playlistfile.h) of a playlist file found in
// home/subFolder that contain search. An unreadable file leaves the tree as it was.
// Returns 0.
int fillPlaylistTree(const QString& home, QTreeWidget* tree, const QString& subFolder, const QString& playlistFile,
                     const QStringList& headers, const QString& search, bool keepSelection, QStringList& remembered);

// Lists the names that contain search, in order; itemCount receives how many. Returns the
// number of names.
int fillSongChainTree(QTreeWidget* tree, const QStringList& names, const QStringList& headers, const QString& search,
                      bool keepSelection, QStringList& remembered, int& itemCount);
