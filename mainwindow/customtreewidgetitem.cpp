/*
 * Gives a new item its column-0 font size from the main window; while mainWindow is null the font
 * stays unchanged.
 */
#include "mainwindow/customtreewidgetitem.h"

#include "mainwindow/windowtarno2.h"

CustomTreeWidgetItem::CustomTreeWidgetItem(const QStringList& texts)
    : QTreeWidgetItem(texts)
{
    if (!mainWindow)
        return;
    QFont itemFont = font(0);
    itemFont.setPointSize(int(mainWindow->treeWidgetItemFontSize));
    setFont(0, itemFont);
}
