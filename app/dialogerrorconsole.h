#pragma once

#include "app/myqdialog.h"

#include <QFont>
#include <QStringList>

#include <memory>

namespace Ui {
class DialogErrorConsole;
}

// The error and log console: the lines of the message log, errors in red. It comes up by
// itself when an error line arrives and, once enabled, runs typed command lines with a
// history. The main window holds one, without a parent; closing it only hides it.
// GUI thread only.
class DialogErrorConsole : public MyQDialog {
    Q_OBJECT

public:
    explicit DialogErrorConsole(QWidget* parent = nullptr);
    ~DialogErrorConsole() override;

    // Shows one formatted log line. A line naming an ERROR (in capitals) is red and shows
    // the console; any other line is grey. Lines are kept while the console is hidden.
    void appendMessage(const QString& line);

    // Shows or hides the check box that enables the command input (a preference).
    void setCommandInputVisible(bool visible);

    // The font of the text view: back to the form's own, or a family and a point size
    // (below 2 keeps the size); a family the font system lacks changes nothing.
    void resetFont();
    void setConsoleFont(const QFont& font);

    // Runs a typed line: "command arguments", split at the first blank; remembered in
    // the history of the last 50 distinct lines.
    void runCommandLine(const QString& line);

    bool eventFilter(QObject* watched, QEvent* event) override;

private Q_SLOTS:
    void on_pushButton_clicked();
    void on_pushButtonSmallerFont_clicked();
    void on_pushButtonLargerFont_clicked();

private:
    // Connected to stateChanged(int): Qt 6.4 has no checkStateChanged.
    void on_checkBoxEnableCommandInput_checkStateChanged(int state);

    bool handleCommandKey(const QKeyEvent* key);
    void showHistoryEntry(int key);
    void changeFontSize(int delta);

    std::unique_ptr<Ui::DialogErrorConsole> ui;
    QFont defaultFont;                // the text view's font as the form made it
    bool commandInputEnabled = false; // mirrors "Enable console command input"
    QStringList commandHistory;       // typed lines, oldest first, at most 50
    int historyIndex = -1;            // -1: the line being typed; k: k places before the newest
    QString pendingLine;              // the line being typed while the history is browsed
};
