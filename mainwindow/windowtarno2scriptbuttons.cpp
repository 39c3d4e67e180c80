// The script buttons: pairs of twins in the panel beside the looper view and in the
// Script Buttons window, their context menu, "MyScriptWidgets.xml", the stop-script menu
// and the menu entries of the script manager and the script buttons.
#include "mainwindow/windowtarno2.h"

#include "app/custommessagebox.h"
#include "app/filehelpers.h"
#include "app/messagelog.h"
#include "app/modalloops.h"
#include "app/unreadablefiles.h"
#include "mainwindow/windowtarno2form.h"
#include "platform/desktopservices.h"
#include "script/dialogmanagescripts.h"
#include "script/dialogscriptbutton.h"
#include "script/myscriptbutton.h"
#include "script/myscriptengine.h"
#include "script/scriptloaders.h"

#include <QAction>
#include <QCursor>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFrame>
#include <QMenu>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// The index into scriptWidgetsExtras: 0 for the program's file, 1 for the song's.
// readScriptWidgets and saveScriptWidgets both go through it, so what one file holds besides its
// buttons does not end up in the other.
int kindOf(bool songSpecific)
{
    return songSpecific ? 1 : 0;
}

// Either character is enough, so a lone carriage return is caught as well as a Windows line end.
bool hasLineBreak(const QString& text)
{
    return text.contains(QLatin1Char('\n')) || text.contains(QLatin1Char('\r'));
}

// A line break would end the command line early; an odd number of double quotes leaves a
// quoted file name open, so its argument swallows what follows.
bool isSafeButtonText(const ScriptButtonRecord& settings, bool isACommand)
{
    if (hasLineBreak(settings.filename) || hasLineBreak(settings.arguments))
        return false;
    // Only a command's quotes are counted: the arguments "a b" c hold two and pass, "a b c hold
    // one and are refused.
    return !isACommand || settings.arguments.count(QLatin1Char('"')) % 2 == 0;
}

// The script a button names, as a path: relative names count from the scripts folder.
QString buttonScriptPath(const QString& dataFolder, const QString& filename)
{
    // With the data folder D, the name a.cdzs gives D/./Scripts/a.cdzs. Callers that compare paths
    // have to canonicalize the result first, as editScriptOfButton does.
    if (QDir::isRelativePath(filename))
        return dataFolder + QStringLiteral("/./Scripts/") + filename;
    return filename;
}

// The file must come in canonical form already; the folder is brought to it here, so links and
// ".." cannot distort the comparison. A folder that does not exist has an empty canonical path and
// is ruled out, since the bare "/" left as prefix would match any absolute Unix path. The added
// slash keeps /d/Scripts2/x.txt from counting as inside /d/Scripts.
bool isInsideCanonicalFolder(const QString& canonicalFile, const QString& folder)
{
    const QString canonicalFolder = QFileInfo(folder).canonicalFilePath();
    return !canonicalFolder.isEmpty() && canonicalFile.startsWith(canonicalFolder + QLatin1Char('/'));
}

} // namespace

// --- The pairs ---

MyScriptButton* WindowTarno2::createScriptButton(const ScriptButtonRecord& settings, bool songSpecific, bool isACommand)
{
    auto* button = new MyScriptButton;
    button->setContextMenuPolicy(Qt::CustomContextMenu);
    button->takeRecord(settings);
    button->songSpecific = songSpecific;
    button->isACommand = isACommand;
    MyScriptButton::applyAppearance(button, true);
    // The button is also the context object, so the connection ends with it and the captured
    // pointer is not used after its deletion.
    connect(button, &QPushButton::clicked, button, [button] { MyScriptButton::run(button); });
    connect(button, &QWidget::customContextMenuRequested, this, [this, button] { showScriptButtonMenu(button); });
    if (songSpecific)
        songInfo.setModified(true);
    return button;
}

// Positions 0, 1 and 2 are the top, middle and bottom groups of the panel. Any other value gives
// null, which callers must check: such a button has no place in the panel.
QBoxLayout* WindowTarno2::scriptButtonGroup(int position) const
{
    QBoxLayout* const groups[3] = {ui->verticalLayoutTop, ui->verticalLayoutMiddle, ui->verticalLayoutBottom};
    return position >= 0 && position < 3 ? groups[position] : nullptr;
}

// Builds both twins from one record, lists them in scriptButtons and links them to each other. On
// false nothing was created. Nothing is written to disk here.
bool WindowTarno2::addUIScriptButton(const ScriptButtonRecord& settings, bool songSpecific, bool isACommand)
{
    if (!ui || !ui->verticalFrameForScript)
        return false;
    if (!isSafeButtonText(settings, isACommand)) {
        logMessage(QStringLiteral("The script button \"%1\" is refused: its file or arguments hold a line break "
                                  "or an unclosed double quote")
                       .arg(settings.buttonLabel),
                   true);
        return false;
    }
    MyScriptButton* panelCopy = createScriptButton(settings, songSpecific, isACommand);
    if (QBoxLayout* group = scriptButtonGroup(settings.position))
        group->addWidget(panelCopy);
    // This flag tells the twins apart: saveScriptWidgets writes only the copies where it is false,
    // so a pair is stored once.
    panelCopy->inButtonsWindow = false;
    MyScriptButton::applyAppearance(panelCopy, false);
    scriptButtons.push_back(panelCopy);
    MyScriptButton* windowCopy = createScriptButton(settings, songSpecific, isACommand);
    windowCopy->inButtonsWindow = true;
    buttonsWindow.addButton(settings.position, windowCopy);
    scriptButtons.push_back(windowCopy);
    MyScriptButton::applyAppearance(windowCopy, false);
    // Both directions are used: the context menu goes from a window copy to its panel copy, while
    // editing and deleting go from the panel copy to the window copy.
    panelCopy->twinButton = windowCopy;
    windowCopy->twinButton = panelCopy;
    return true;
}

void WindowTarno2::deleteScriptButtonPair(MyScriptButton* panelCopy)
{
    // Read before the loop, because the first round deletes the panel copy and its twinButton with
    // it.
    MyScriptButton* windowCopy = panelCopy->twinButton;
    for (MyScriptButton* copy : {panelCopy, windowCopy}) {
        if (!copy)
            continue;
        // Taken off the list before the delete, so that scriptButtons never holds a pointer to a
        // deleted button.
        scriptButtons.erase(std::remove(scriptButtons.begin(), scriptButtons.end(), copy), scriptButtons.end());
        delete copy;
    }
}

// --- The button menu ---

// A song load may delete the button while the menu, the dialog or the question is up.
void WindowTarno2::showScriptButtonMenu(MyScriptButton* button)
{
    // Whichever twin was clicked, the menu works on the panel copy. The QPointer turns null when
    // that button is deleted, which a plain pointer would not show after the menu closes.
    const QPointer<MyScriptButton> panelCopy = button && button->inButtonsWindow ? button->twinButton : button;
    if (!panelCopy)
        return;
    QMenu menu(this);
    const QAction* edit = menu.addAction(tr("Edit script button..."));
    const QAction* editScript = menu.addAction(tr("Edit script..."));
    const QAction* remove = menu.addAction(tr("Delete script button..."));
    const QAction* chosen = runModalMenu(menu, QCursor::pos());
    if (!panelCopy)
        return;
    if (chosen == edit) {
        // Noted before the dialog opens, since afterwards the panel copy may hold the new position
        // and its old group could no longer be found.
        const int oldPosition = panelCopy->position;
        DialogScriptButton dialog(this, panelCopy);
        if (runModal(dialog) == QDialog::Accepted)
            applyScriptButtonEdit(panelCopy, oldPosition);
    } else if (chosen == editScript) {
        editScriptOfButton(panelCopy);
    } else if (chosen == remove) {
        // The order of the two conditions matters: panelCopy is tested only once the question has
        // been answered, because the button may go while the box is up.
        if (showModalQuestionBox(this, tr("Message"),
                                 tr("Are you sure you want to delete this button. This can not be undone!"),
                                 QMessageBox::Yes | QMessageBox::No, QMessageBox::NoButton)
                == QMessageBox::Yes
            && panelCopy)
            deleteScriptButtonPair(panelCopy);
    }
}

// Expects the panel copy to hold the new settings already. It moves both twins if the position
// changed, brings the window copy up to date and saves the file. Going from position 0 to 2, the
// panel copy leaves the top group and joins the bottom one.
void WindowTarno2::applyScriptButtonEdit(MyScriptButton* panelCopy, int oldPosition)
{
    MyScriptButton* windowCopy = panelCopy->twinButton;
    if (panelCopy->position != oldPosition) {
        if (QBoxLayout* group = scriptButtonGroup(oldPosition))
            group->removeWidget(panelCopy);
        if (QBoxLayout* group = scriptButtonGroup(panelCopy->position)) {
            group->addWidget(panelCopy);
            panelCopy->show();
        } else {
            // A position without a group leaves the button hidden but still in scriptButtons, so
            // it is still saved.
            panelCopy->hide();
        }
        MyScriptButton::applyAppearance(panelCopy, false);
        if (windowCopy) {
            // The window copy still holds its old row, which the move reads.
            windowCopy->position = oldPosition;
            buttonsWindow.moveButton(windowCopy, panelCopy->position);
        }
    }
    if (windowCopy) {
        windowCopy->copySettingsFrom(*panelCopy);
        MyScriptButton::applyAppearance(windowCopy, false);
    }
    // Only the file of the button's own kind is rewritten, the song's or the program's.
    saveScriptWidgets(scriptWidgetsPath(panelCopy->songSpecific), panelCopy->songSpecific);
}

bool WindowTarno2::editScriptOfButton(const MyScriptButton* button)
{
    if (!button || button->isACommand)
        return false;
    const QString path = buttonScriptPath(dataFolder, button->filename);
    const QString suffix = QFileInfo(path).suffix().toLower();
    // Empty when the file does not exist, so a missing script is refused below. For an existing
    // one, links and ".." are resolved, and the folder test judges where the path really leads.
    const QString canonical = QFileInfo(path).canonicalFilePath();
    const bool isScriptFile = suffix == QLatin1String("cdzs") || suffix == QLatin1String("txt");
    const bool inScriptsFolder = !canonical.isEmpty()
                                 && (isInsideCanonicalFolder(canonical, dataFolder + QStringLiteral("/Scripts"))
                                     || isInsideCanonicalFolder(canonical, factoryFolder + QStringLiteral("/Scripts")));
    if (!isScriptFile || !inScriptsFolder) {
        logMessage(QStringLiteral("\"%1\" is not opened: only .cdzs and .txt scripts of the Scripts folder are "
                                  "edited from a button")
                       .arg(path),
                   true);
        return false;
    }
    // Opens the canonical path, the one the folder test was made on, rather than the name the
    // button holds.
    return localFileOpener(canonical);
}

void WindowTarno2::on_verticalFrameForScript_customContextMenuRequested(const QPoint&)
{
    QMenu menu(this);
    const QAction* add = menu.addAction(tr("Add a script button..."));
    if (runModalMenu(menu, QCursor::pos()) == add)
        openNewScriptButtonDialog();
}

void WindowTarno2::on_actionAdd_a_script_button_triggered()
{
    openNewScriptButtonDialog();
}

void WindowTarno2::openNewScriptButtonDialog()
{
    DialogScriptButton dialog(this, QString(), QString());
    runModal(dialog);
}

// --- The panel and the windows ---

void WindowTarno2::showScriptButtonPanel(bool show)
{
    // The panel and the check mark of its menu entry are set together so that they cannot
    // disagree.
    ui->verticalFrameForScript->setVisible(show);
    ui->actionScript_buttons->setChecked(show);
}

void WindowTarno2::on_actionShow_Buttons_Window_triggered()
{
    buttonsWindow.show();
}

void WindowTarno2::on_actionManage_scripts_triggered()
{
    // The dialog is made on first use and kept. The log connection belongs in this branch only:
    // made on every call, it would show each log line several times.
    if (!manageScriptsDialog) {
        manageScriptsDialog = new DialogManageScripts(nullptr);
        connect(this, &WindowTarno2::logLineReady, manageScriptsDialog, &DialogManageScripts::appendConsoleMessage);
    } else {
        manageScriptsDialog->refresh();
    }
    manageScriptsDialog->setModal(false);
    manageScriptsDialog->show();
}

// --- Stopping scripts ---

void WindowTarno2::on_stopScriptPushButton_customContextMenuRequested(const QPoint&)
{
    QMenu menu(this);
    for (const QString& id : scriptEngine.runningScriptIds(true)) {
        const bool manual = scriptEngine.isManualStopMode(id);
        QString text = tr("Stop ") + scriptEngine.scriptDisplayName(id);
        if (manual)
            text += tr(" (must be stopped manually)");
        QAction* entry = menu.addAction(text);
        // The choice is found again by this id, as the entry's text is translated and may carry
        // the manual-stop remark.
        entry->setData(id);
        if (manual) {
            QFont font = entry->font();
            font.setItalic(true);
            entry->setFont(font);
        }
    }
    if (!menu.isEmpty()) {
        if (const QAction* chosen = runModalMenu(menu, QCursor::pos()))
            scriptEngine.requestStopScript(chosen->data().toString());
    }
    // The list is asked for anew, since scripts may have ended while the menu was open. This also
    // hides the button when there was nothing to list.
    if (scriptEngine.runningScriptIds(true).isEmpty())
        ui->stopScriptPushButton->hide();
}

// --- "MyScriptWidgets.xml" ---

QString WindowTarno2::scriptWidgetsPath(bool songSpecific) const
{
    const QString path = songSpecific ? songSpecificFilePath(QStringLiteral("./MyScriptWidgets.xml"))
                                      : QDir(confFolder).filePath(QStringLiteral("MyScriptWidgets.xml"));
    return QString::fromStdString(resolvePath(path.toStdString()));
}

bool WindowTarno2::readScriptWidgets(const QString& path, bool songSpecific)
{
    // Resolved the same way as in saveScriptWidgets, because the resolved path is the key under
    // which a damaged file is remembered.
    const QString resolved = QString::fromStdString(resolvePath(path.toStdString()));
    ScriptWidgetsContent content;
    const XmlFileState state = readScriptWidgetsFile(resolved, content);
    if (state == XmlFileState::Damaged)
        damagedScriptWidgetsFiles.insert(resolved);
    // A file that could not be parsed leaves the present buttons and the kept extras as they are.
    if (state != XmlFileState::Parsed)
        return false;
    for (const ScriptButtonRecord& record : content.buttons)
        addUIScriptButton(record, songSpecific, isScriptCommand(record.filename));
    // Only the rest of the content is kept. saveScriptWidgets appends the live buttons to a copy
    // of it, so records left here would be written a second time.
    content.buttons.clear();
    scriptWidgetsExtras[kindOf(songSpecific)] = std::move(content);
    ui->scrollAreaScriptButton->verticalScrollBar()->setStyleSheet(
        QStringLiteral("QScrollBar:vertical { width: 7px; }"));
    return true;
}

// Starts from what the file held besides buttons and adds the panel copies of the wanted kind, in
// scriptButtons order. True does not always mean a write: a damaged file with no buttons to
// replace it is left alone and also gives true.
bool WindowTarno2::saveScriptWidgets(const QString& path, bool songSpecific)
{
    const QString resolved = QString::fromStdString(resolvePath(path.toStdString()));
    ScriptWidgetsContent content = scriptWidgetsExtras[kindOf(songSpecific)];
    for (const MyScriptButton* button : scriptButtons) {
        if (!button->inButtonsWindow && button->songSpecific == songSpecific)
            content.buttons.push_back(button->record());
    }
    if (damagedScriptWidgetsFiles.contains(resolved)) {
        // The user may still mend the damaged file: it is replaced only by buttons made since.
        if (content.buttons.empty()) {
            reportKeptFile(resolved);
            return true;
        }
        // If the damaged file cannot be set aside, nothing is written and its mark stays, so the
        // next save tries again. Once it is set aside the mark goes, and later saves write
        // directly.
        if (!setAsideUnreadableFile(resolved))
            return false;
        damagedScriptWidgetsFiles.remove(resolved);
    }
    if (writeScriptWidgetsFile(resolved, content))
        return true;
    qDebug("Error saving script widgets file %s", qUtf8Printable(resolved));
    return false;
}
