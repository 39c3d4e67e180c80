/*
 * Builds the plug-in menu from catalogue queries and runs it at the cursor. Categories and vendors
 * share one routine that differs by the mode number handed to the catalogue, while names get their
 * own, which splits a long list by first character. The text of the chosen entry is the result.
 */
#include "widgets/pluginchooser.h"

#include "app/modalloops.h"
#include "engine/plugincatalogue.h"

#include <QAction>
#include <QCoreApplication>
#include <QCursor>
#include <QMap>
#include <QMenu>

namespace {

constexpr int flatNameListLimit = 50;
// These numbers are passed to the catalogue's queries to say which field is collected or matched.
constexpr int namesMode = 0;
constexpr int vendorsMode = 1;
constexpr int categoriesMode = 2;

QString tr(const char* text)
{
    return QCoreApplication::translate("PluginChooser", text);
}

// One submenu per key (category or vendor) with the names the catalogue gives for it.
void addGroups(const PluginCatalogue& catalogue, QMenu* parent, int mode)
{
    QStringList keys;
    catalogue.collectDistinct(mode, keys);
    for (const QString& key : keys) {
        QMenu* group = parent->addMenu(key);
        QStringList names;
        catalogue.collectNamesBy(mode, key, names);
        for (const QString& name : names)
            group->addAction(tr(name.toUtf8().constData()));
    }
}

// The name must not be empty, since its first character is read unchecked. "reverb" gives "R",
// "3band" gives "3" and "_test" gives "#".
QString groupKey(const QString& name)
{
    const QChar first = name.at(0).toUpper();
    return first.isLetterOrNumber() ? QString(first) : QStringLiteral("#");
}

void addNames(const PluginCatalogue& catalogue, QMenu* parent)
{
    QStringList names;
    catalogue.collectDistinct(namesMode, names);
    // 50 names still make a flat list; the 51st switches to groups.
    if (names.size() <= flatNameListLimit) {
        for (const QString& name : names)
            parent->addAction(name);
        return;
    }
    QMap<QString, QMenu*> groups;
    for (const QString& name : names) {
        if (name.isEmpty())
            continue;
        const QString key = groupKey(name);
        // The reference points into the map, so storing a new submenu through it registers it for
        // later names with that key. Submenus appear in the order their keys first occur in the
        // names, not in the map's order.
        QMenu*& group = groups[key];
        if (!group)
            group = parent->addMenu(key);
        group->addAction(name);
    }
}

} // namespace

std::unique_ptr<QMenu> buildPluginChooserMenu(const PluginCatalogue& catalogue)
{
    auto menu = std::make_unique<QMenu>();
    addGroups(catalogue, menu->addMenu(tr("Category")), categoriesMode);
    addNames(catalogue, menu->addMenu(tr("Name")));
    addGroups(catalogue, menu->addMenu(tr("Vendor")), vendorsMode);
    return menu;
}

QString choosePluginFromCatalogue(PluginCatalogue* catalogue, QObject* chooser)
{
    if (!catalogue)
        return {};
    const std::unique_ptr<QMenu> menu = buildPluginChooserMenu(*catalogue);
    const QAction* chosen = runModalMenu(*menu, QCursor::pos(), {chooser});
    // The menu owns its actions, so the text is copied out while the menu is still alive.
    return chosen ? chosen->text() : QString();
}
