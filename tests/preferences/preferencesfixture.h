#pragma once

// What the tests of the Preferences pages share: a main window in a folder of its own,
// started on the driver its port file names ("Null" unless told), and its Preferences
// dialog.

#include "mainwindow/windowtarno2.h"
#include "preferences/dialogpreferences.h"

#include "formfields.h"
#include "messageboxes.h"
#include "mainwindow/nulldriverwindow.h"

#include <QApplication>
#include <QHeaderView>
#include <QTableWidget>
#include <QTemporaryDir>

#include <memory>

class PreferencesFixture {
public:
    explicit PreferencesFixture(const char* driverName = "Null")
    {
        if (!makeDriverPortFile(folder.path(), driverName))
            return;
        window = std::make_unique<WindowTarno2>(qApp, folder.path() + "/");
        window->startEngine();
    }
    // The message boxes left open are closed with the window.
    ~PreferencesFixture()
    {
        takeMessageBoxes();
        window.reset();
    }
    PreferencesFixture(const PreferencesFixture&) = delete;
    PreferencesFixture& operator=(const PreferencesFixture&) = delete;

    // Opens the dialog as the menu does (built at the first opening) on the tab.
    DialogPreferences* open(int tab)
    {
        if (!window)
            return nullptr;
        window->on_actionPreferences_triggered();
        dialog()->setTab(tab);
        return dialog();
    }
    DialogPreferences* dialog() const { return window ? window->preferencesDialog : nullptr; }
    template <typename Widget>
    Widget* in(const char* name) const
    {
        return field<Widget>(*dialog(), name);
    }

    QTemporaryDir folder;
    std::unique_ptr<WindowTarno2> window;
};

// The header text of the first column that leaves the table's viewport or is narrower
// than the widest word of its header; empty when every column shows.
inline QString columnNotShown(const QTableWidget* table)
{
    const QHeaderView* header = table->horizontalHeader();
    const QFontMetrics metrics(header->font());
    for (int column = 0; column < table->columnCount(); ++column) {
        const QString text = table->horizontalHeaderItem(column)->text();
        if (header->sectionViewportPosition(column) + header->sectionSize(column) > table->viewport()->width())
            return QStringLiteral("%1 ends at %2 of %3")
                .arg(text)
                .arg(header->sectionViewportPosition(column) + header->sectionSize(column))
                .arg(table->viewport()->width());
        for (const QString& word : text.split(QLatin1Char(' ')))
            if (header->sectionSize(column) < metrics.horizontalAdvance(word))
                return QStringLiteral("%1 is %2 wide").arg(text).arg(header->sectionSize(column));
    }
    return QString();
}

// The base of the page tests: start() from init, stop() from cleanup; open() opens the
// dialog on a tab, in() finds its widgets.
class PreferencesTest : public QObject {
protected:
    void start(const char* driverName)
    {
        fixture = std::make_unique<PreferencesFixture>(driverName);
        window = fixture->window.get();
        window->show();
    }
    void stop()
    {
        dialog = nullptr;
        window = nullptr;
        fixture.reset();
    }
    DialogPreferences* open(int tab) { return dialog = fixture->open(tab); }
    template <typename Widget>
    Widget* in(const char* name)
    {
        return fixture->in<Widget>(name);
    }

    std::unique_ptr<PreferencesFixture> fixture;
    WindowTarno2* window = nullptr;
    DialogPreferences* dialog = nullptr;
};
