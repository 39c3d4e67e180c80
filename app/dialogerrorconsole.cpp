/*
 * Shows log lines in a text view whose last block doubles as the command prompt. Messages are
 * added at the end and leave an empty block behind them; key presses reach the dialog through an
 * event filter on the view, which handles Return and the arrow keys before the view does. A
 * finished line goes into the history and on to the main window, whose output may add messages
 * while the key is still being handled.
 */
#include "app/dialogerrorconsole.h"

#include "mainwindow/windowtarno2.h"
#include "ui_dialogerrorconsole.h"

#include <QFontDatabase>
#include <QKeyEvent>
#include <QTextBlock>

#include <algorithm>

namespace {

const QColor errorColor(255, 0, 0);
const QColor warningColor(255, 170, 0);
const QColor lineColor(222, 222, 222);
const QColor typedColor(77, 154, 246);
constexpr int startPointSize = 11;
constexpr int smallestPointSize = 8;
constexpr int largestPointSize = 48;
constexpr int historySize = 50;
constexpr int maximumLineCount = 10000;

// Case matters: "error" in small letters does not count.
bool isErrorLine(const QString& line)
{
    return line.contains(QLatin1String("ERROR"));
}

bool isWarningLine(const QString& line)
{
    return line.contains(QLatin1String("WARNING: "));
}

QColor colorOfLine(const QString& line)
{
    // Errors are tested first, so a line that contains both words is red.
    if (isErrorLine(line))
        return errorColor;
    return isWarningLine(line) ? warningColor : lineColor;
}

bool isReturnKey(int key)
{
    return key == Qt::Key_Return || key == Qt::Key_Enter;
}

} // namespace

DialogErrorConsole::DialogErrorConsole(QWidget* parent)
    : MyQDialog(parent)
    , ui(std::make_unique<Ui::DialogErrorConsole>())
{
    ui->setupUi(this);
    setAlwaysOnTop(true);
    // Saved before the start size is applied, so resetFont returns to the form's size and not to
    // 11 points.
    defaultFont = ui->textEdit->font();
    QFont font = defaultFont;
    font.setPointSize(startPointSize);
    ui->textEdit->setFont(font);
    ui->textEdit->installEventFilter(this);
    // Lines are kept while the console is hidden: the oldest go once there are this many.
    ui->textEdit->document()->setMaximumBlockCount(maximumLineCount);
    connect(ui->checkBoxEnableCommandInput, &QCheckBox::stateChanged, this,
            &DialogErrorConsole::on_checkBoxEnableCommandInput_checkStateChanged);
}

DialogErrorConsole::~DialogErrorConsole() = default;

void DialogErrorConsole::appendMessage(const QString& line)
{
    // Only an error brings up a hidden console; other lines are added silently.
    const bool error = isErrorLine(line);
    if (error && !isVisible())
        show();
    QTextCursor cursor = ui->textEdit->textCursor();
    cursor.movePosition(QTextCursor::End);
    // After a message the cursor is already in an empty block and the next one fills it. If the
    // last block holds typed text, the message starts a new block instead of continuing that text.
    if (!ui->textEdit->document()->isEmpty() && !cursor.atBlockStart())
        cursor.insertBlock();
    QTextCharFormat format;
    format.setForeground(colorOfLine(line));
    cursor.insertText(line, format);
    // The document always ends in an empty block: the line where commands are typed.
    cursor.movePosition(QTextCursor::End);
    cursor.insertBlock();
    ui->textEdit->setTextCursor(cursor);
    ui->textEdit->ensureCursorVisible();
}

void DialogErrorConsole::setCommandInputVisible(bool visible)
{
    // Only the box is affected; commandInputEnabled keeps its value.
    ui->checkBoxEnableCommandInput->setVisible(visible);
}

void DialogErrorConsole::resetFont()
{
    ui->textEdit->setFont(defaultFont);
}

void DialogErrorConsole::setConsoleFont(const QFont& font)
{
    if (!QFontDatabase::hasFamily(font.family()))
        return;
    // Starts from the present font, so weight and style stay. A font sized in pixels reports -1
    // points and therefore keeps the size as well.
    QFont next = ui->textEdit->font();
    next.setFamily(font.family());
    if (font.pointSizeF() >= 2)
        next.setPointSizeF(font.pointSizeF());
    ui->textEdit->setFont(next);
}

void DialogErrorConsole::runCommandLine(const QString& line)
{
    const QString trimmed = line.trimmed();
    if (trimmed.isEmpty())
        return;
    // Compared with the newest entry only: typing a, a, b, a stores a, b, a.
    if (commandHistory.isEmpty() || commandHistory.last() != trimmed) {
        commandHistory.append(trimmed);
        if (commandHistory.size() > historySize)
            commandHistory.removeFirst();
    }
    // "play 3 loud" gives the command "play" and the arguments "3 loud"; a single word gives empty
    // arguments.
    const qsizetype blank = trimmed.indexOf(QLatin1Char(' '));
    const QString command = blank < 0 ? trimmed : trimmed.left(blank);
    const QString arguments = blank < 0 ? QString() : trimmed.mid(blank + 1);
    if (mainWindow)
        mainWindow->executeCommandScript(command, arguments, true);
}

bool DialogErrorConsole::eventFilter(QObject* watched, QEvent* event)
{
    // The conditions run from left to right, so the key handler sees only key presses in the text
    // view while input is enabled. Returning true keeps the key from the view.
    if (watched == ui->textEdit && event->type() == QEvent::KeyPress && commandInputEnabled
        && handleCommandKey(static_cast<QKeyEvent*>(event)))
        return true;
    return MyQDialog::eventFilter(watched, event);
}

// The command line is the last block of the text view; true when the key is consumed.
bool DialogErrorConsole::handleCommandKey(const QKeyEvent* key)
{
    const int code = key->key();
    // Typed text would otherwise take on the colour of the message before it.
    if (!key->text().isEmpty() && code != Qt::Key_Backspace && !isReturnKey(code))
        ui->textEdit->setTextColor(typedColor);
    if (code != Qt::Key_Up && code != Qt::Key_Down && !isReturnKey(code))
        return false;
    if (isReturnKey(code))
        historyIndex = -1;
    const bool inLastBlock = ui->textEdit->textCursor().block() == ui->textEdit->document()->lastBlock();
    // Away from the prompt these keys only bring the cursor back to it; Return runs nothing there.
    if (!inLastBlock) {
        ui->textEdit->moveCursor(QTextCursor::End);
        return true;
    }
    if (!isReturnKey(code)) {
        if (commandHistory.isEmpty())
            return false;
        showHistoryEntry(code);
        return true;
    }
    // Read before the command runs, because its messages would make another block the last one.
    const QString line = ui->textEdit->document()->lastBlock().text();
    // The view breaks the line at the cursor, so the cursor must be at the end or the typed line
    // would be split.
    ui->textEdit->moveCursor(QTextCursor::End);
    if (!line.trimmed().isEmpty())
        runCommandLine(line);
    return false; // the text view breaks the line
}

// With history a, b, c, Up shows c (index 0), then b, then a (index 2) and stays there. Down goes
// back the same way and from index 0 returns to -1, the line that was being typed.
void DialogErrorConsole::showHistoryEntry(int key)
{
    QTextDocument* document = ui->textEdit->document();
    // Saved only when browsing starts; later steps would overwrite it with a history entry.
    if (historyIndex == -1)
        pendingLine = document->lastBlock().text();
    const int newest = int(commandHistory.size()) - 1;
    historyIndex = key == Qt::Key_Up ? std::min(historyIndex + 1, newest) : std::max(historyIndex - 1, -1);
    const QString text = historyIndex == -1 ? pendingLine : commandHistory.at(newest - historyIndex);
    QTextCursor cursor(document->lastBlock());
    // Selects the whole block, so the insertion replaces the line shown.
    cursor.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
    QTextCharFormat format;
    format.setForeground(typedColor);
    cursor.insertText(text, format);
    ui->textEdit->setTextCursor(cursor);
}

// Connected by its name when setupUi runs, like the two font slots, so renaming the slot or the
// button breaks the link. The history is kept.
void DialogErrorConsole::on_pushButton_clicked()
{
    ui->textEdit->clear();
}

void DialogErrorConsole::on_pushButtonSmallerFont_clicked()
{
    changeFontSize(-1);
}

void DialogErrorConsole::on_pushButtonLargerFont_clicked()
{
    changeFontSize(+1);
}

void DialogErrorConsole::changeFontSize(int delta)
{
    QFont font = ui->textEdit->font();
    // The limits apply here only: a font set to 60 points elsewhere drops to 48 on the next click
    // of either button.
    font.setPointSize(std::clamp(font.pointSize() + delta, smallestPointSize, largestPointSize));
    ui->textEdit->setFont(font);
}

void DialogErrorConsole::on_checkBoxEnableCommandInput_checkStateChanged(int state)
{
    commandInputEnabled = state == Qt::Checked;
}
