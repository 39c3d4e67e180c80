/*
 * Builds the chooser menu from small catalogues and compares its entries, in order, with what is
 * expected. Records go in through addRecord(), buildPluginChooserMenu() makes the menu, and two
 * helpers walk its submenus by title.
 */
#include "widgets/pluginchooser.h"

#include "engine/pluginfixtures.h"
#include "testmain.h"

#include "engine/plugincatalogue.h"

#include <QAction>
#include <QMenu>

namespace {

QStringList entries(const QMenu* menu)
{
    QStringList texts;
    for (const QAction* action : menu->actions())
        texts.append(action->text());
    return texts;
}

// Returns null for a missing title and also for an entry that opens no submenu. entries()
// dereferences its argument, so a title passed on to it must be that of a submenu.
const QMenu* submenu(const QMenu* menu, const QString& title)
{
    for (const QAction* action : menu->actions()) {
        if (action->text() == title)
            return action->menu();
    }
    return nullptr;
}

} // namespace

class TestPluginChooser : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void threeWaysToEveryActivePlugin()
    {
        PluginCatalogue catalogue;
        addRecord(catalogue, "Reverb", true, {}, "Acme", {"Fx", "Reverb"});
        addRecord(catalogue, "Piano", true, {}, "Keys Inc", {"Instrument"});
        // Shares its vendor and a category with "Reverb", so the checks on "Acme" and "Fx" would
        // show it if inactive plug-ins were listed.
        addRecord(catalogue, "Hidden", false, {}, "Acme", {"Fx"});
        const auto menu = buildPluginChooserMenu(catalogue);
        QCOMPARE(entries(menu.get()), (QStringList{"Category", "Name", "Vendor"}));
        const QMenu* categories = submenu(menu.get(), "Category");
        QCOMPARE(entries(categories), (QStringList{"Fx", "Instrument", "Reverb"}));
        QCOMPARE(entries(submenu(categories, "Reverb")), QStringList{"Reverb"});
        QCOMPARE(entries(submenu(categories, "Fx")), QStringList{"Reverb"});
        QCOMPARE(entries(submenu(menu.get(), "Name")), (QStringList{"Piano", "Reverb"}));
        QCOMPARE(entries(submenu(submenu(menu.get(), "Vendor"), "Acme")), QStringList{"Reverb"});
    }

    // The three top entries must still be submenus when there is nothing to list.
    void anEmptyCatalogueGivesEmptyMenus()
    {
        PluginCatalogue catalogue;
        const auto menu = buildPluginChooserMenu(catalogue);
        for (const char* title : {"Category", "Name", "Vendor"})
            QVERIFY(entries(submenu(menu.get(), title)).isEmpty());
    }

    // Up to 50 names the list is flat; the 51st groups the names by first character.
    void namesAreGroupedAboveFifty_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<bool>("grouped");
        QTest::newRow("fifty") << 50 << false;
        QTest::newRow("fifty-one") << 51 << true;
    }
    void namesAreGroupedAboveFifty()
    {
        QFETCH(int, count);
        QFETCH(bool, grouped);
        PluginCatalogue catalogue;
        const QStringList special{"alpha", "Apex", "9 Band", "(Bracket)", "_Under"};
        for (const QString& name : special)
            addRecord(catalogue, name, true);
        // Counting starts after the five special names, so a count of 51 adds 46 names, "Zeta 05"
        // to "Zeta 50".
        for (int i = int(special.size()); i < count; ++i)
            addRecord(catalogue, QString("Zeta %1").arg(i, 2, 10, QChar('0')), true);
        const auto menu = buildPluginChooserMenu(catalogue);
        const QMenu* names = submenu(menu.get(), "Name");
        if (!grouped) {
            QCOMPARE(names->actions().size(), count);
            return;
        }
        // Names that start with neither a letter nor a digit share "#", and a digit gets its own
        // group.
        QCOMPARE(entries(names), (QStringList{"#", "9", "A", "Z"}));
        QCOMPARE(entries(submenu(names, "#")), (QStringList{"(Bracket)", "_Under"}));
        // Case is ignored both in grouping and in sorting: "alpha" comes before "Apex" because l
        // precedes p.
        QCOMPARE(entries(submenu(names, "A")), (QStringList{"alpha", "Apex"}));
        QCOMPARE(entries(submenu(names, "9")), QStringList{"9 Band"});
        QCOMPARE(submenu(names, "Z")->actions().size(), count - 5);
    }
};

CADENZIO_TEST_MAIN(TestPluginChooser)
#include "tst_pluginchooser.moc"
