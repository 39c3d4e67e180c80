#pragma once

#include <QTreeWidgetItem>

// The item of every browser tree: its column-0 text takes the configured tree-item font
// size (the main window's treeWidgetItemFontSize, in whole points).
class CustomTreeWidgetItem : public QTreeWidgetItem {
public:
    explicit CustomTreeWidgetItem(const QStringList& texts = QStringList());
};
