#pragma once

#include "app/midiassignment.h"
#include "app/myqdialog.h"

#include <QStringList>

#include <vector>

class QLineEdit;
class QTableWidget;
class QTextBrowser;
class QTreeWidget;
class QTreeWidgetItem;

// The script manager: the scripts of the data folder's "Scripts" as a searchable tree,
// running the selected one with an argument line, new scripts from the template
// "defaultScriptHeader.cdzs", turning a script into a marker, a button or a link, reloading
// the resident scripts, a mirror of the message console, and the table of script links.
// The main window keeps one, without parent, non-modal; closing only hides it. A row of the
// link table stands for the link as listed when the table was filled: its edit, key and
// unlearn actions find that link again in the window's list when they apply, since MIDI,
// OSC, scripts, song loads and the hot-plug poll replace the list while their dialogs and
// questions are up. GUI thread.
class DialogManageScripts : public MyQDialog {
    Q_OBJECT

public:
    explicit DialogManageScripts(QWidget* parent = nullptr);

    // The link table and the tree again (the tree restoring its selection).
    void refresh();
    void fillScriptTree(bool restoreSelection);
    // The absolute path of an item's script file or folder.
    QString selectedScriptPath(const QTreeWidgetItem* item) const;
    // The template of new scripts in the data folder, written first when missing (an
    // existing one is the user's and is never rewritten); empty when it cannot be made.
    QString ensureDefaultScriptHeader();
    // A console line, red when it holds "ERROR"; nothing while the dialog is hidden.
    void appendConsoleMessage(const QString& text);
    // Rebuilds the link table from the window's assignments: one row per script link,
    // keeping the user's sort and the scroll position.
    void refreshLinkTable();

    // The name asked for a new script, replaceable so that tests answer it; false when
    // cancelled.
    using ScriptNamePrompt = bool (*)(QWidget* parent, QString& name);
    static ScriptNamePrompt scriptNamePrompt;

    QStringList rememberedSelection;
    int shortcutColumn = -1; // the "Shortcut" column of the link table, found at each fill

public Q_SLOTS:
    void on_treeWidgetScriptBrowser_itemDoubleClicked(QTreeWidgetItem* item, int column);
    void on_pushButtonRunScript_clicked();
    void on_pushButtonEditScript_clicked();
    void on_pushButtonScriptMarker_clicked();
    void on_pushButtonCreateUIButton_clicked();
    void on_pushButtonLinkToMidiOrKeyboardEvent_clicked();
    void on_pushButtonNewScript_clicked();
    void on_pushButtonReloadAllScripts_clicked();
    void on_pushButtonClearMessage_clicked();
    void on_lineEditFilter_textChanged(const QString& text);
    void on_lineEditFilter_returnPressed();
    // The link table: a click on a Shortcut cell changes the key of the link's script;
    // the row buttons edit or remove a link.
    void on_manageScriptsTableWidget_cellClicked(int row, int column);
    void scriptEditButtonClick(bool checked);
    void scriptUnlearnButtonClick(bool checked);

private:
    void buildForm();
    void runItem(const QTreeWidgetItem* item);
    // The first selected item's path, or empty.
    QString firstSelectedPath() const;
    // Fills one row for the link at index n of the listed assignments.
    void addLinkRow(int n);
    // The list index a row button carries, or -1 for another sender.
    int senderItemNumber() const;
    // The link listed at index n; false out of range.
    bool listedLink(int n, MidiAssignment& link) const;
    // After a change of a link: table, song mark and MyConf.xml.
    void linkChanged();

    // The window's assignments as the link table shows them (copies).
    std::vector<MidiAssignment> listedAssignments;
    QLineEdit* lineEditScriptArguments = nullptr;
    QLineEdit* lineEditFilter = nullptr;
    QTreeWidget* treeWidgetScriptBrowser = nullptr;
    QTextBrowser* textBrowserMessage = nullptr;
    QTableWidget* manageScriptsTableWidget = nullptr;
};
