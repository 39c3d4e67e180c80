/*
 * Drives the error console of a real main window: which lines open it and in what colour, its font
 * buttons, and the command line typed into its last text block. init() builds a new window for
 * each test and borrows the console and its text field from it, and cleanup() deletes the window,
 * which ends both. Lines arrive either directly through appendMessage() or through the log, from
 * which drainLog() or updateTransportButtons() moves them on. Typed commands are unknown ones on
 * purpose, since the error they log shows that they ran.
 */
#include "app/dialogerrorconsole.h"
#include "app/messagelog.h"
#include "mainwindow/windowtarno2.h"

#include "logdrain.h"
#include "testmain.h"

#include <QCheckBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextEdit>

#include <thread>

namespace {

// Text colours expected for errors, plain lines and typed commands; the orange of warnings is
// written out where it is needed.
const QColor red(255, 0, 0);
const QColor grey(222, 222, 222);
const QColor blue(77, 154, 246);

// Looks at the first fragment only, so the block must contain text: an empty block has no fragment
// to take a colour from.
QColor colorOfBlock(const QTextBlock& block)
{
    return block.begin().fragment().charFormat().foreground().color();
}

} // namespace

class TestDialogErrorConsole : public QObject {
    Q_OBJECT

private:
    QTemporaryDir folder;
    WindowTarno2* window = nullptr;
    // The console is a member of the window and the text field is a child of the console, so
    // neither pointer may be used after cleanup().
    DialogErrorConsole* console = nullptr;
    QTextEdit* text = nullptr;

    QStringList drainLog() { return drainLogLines(window); }

    void enableCommandInput()
    {
        console->show();
        QVERIFY(QTest::qWaitForWindowExposed(console));
        console->findChild<QCheckBox*>("checkBoxEnableCommandInput")->setChecked(true);
        text->setFocus();
    }

    // Sends real key events, so the text passes through the console's key handling;
    // runCommandLine() is the direct way around it.
    void type(const QString& line)
    {
        QTest::keyClicks(text, line);
        QTest::keyClick(text, Qt::Key_Return);
    }

    // The command being typed stands in the last block; the blocks above hold log lines and
    // finished commands.
    QString commandLine() const { return text->document()->lastBlock().text(); }

private Q_SLOTS:
    void init()
    {
        // Also runs before each data row, so text and font size start from the form's state again.
        // Only the folder is shared between tests.
        window = new WindowTarno2(qApp, folder.path() + "/");
        window->startEngine();
        console = &window->errorConsole;
        // Widgets are found by their object names in the form; renaming one there makes the lookup
        // return null.
        text = console->findChild<QTextEdit*>("textEdit");
        QVERIFY(text);
    }
    void cleanup()
    {
        delete window;
        window = nullptr;
    }

    void theForm()
    {
        QCOMPARE(console->objectName(), QString("DialogErrorConsole"));
        QCOMPARE(console->windowTitle(), QString("Error console"));
        QVERIFY(console->alwaysOnTop);
        QVERIFY(!console->isVisible());
        QCOMPARE(text->font().pointSize(), 11);
        QCOMPARE(console->findChild<QPushButton*>("pushButton")->text(), QString("Clear Error/Log Console"));
    }

    // Lines logged while the console is hidden are kept for when it opens.
    void anErrorLineOpensTheConsoleInRed()
    {
        console->appendMessage("plain before");
        QVERIFY(!console->isVisible());
        console->appendMessage("ERROR: disk full");
        QVERIFY(console->isVisible());
        QTextDocument* document = text->document();
        // Two lines make three blocks, because the line break after the last one opens an empty
        // block. That block is where commands are typed.
        QCOMPARE(document->blockCount(), 3);
        QCOMPARE(document->firstBlock().text(), QString("plain before"));
        QCOMPARE(colorOfBlock(document->firstBlock()), grey);
        QCOMPARE(document->firstBlock().next().text(), QString("ERROR: disk full"));
        QCOMPARE(colorOfBlock(document->firstBlock().next()), red);
        QVERIFY(document->lastBlock().text().isEmpty());
    }

    // A warning is for the performer to notice, not an error to stop for: the console
    // stays as it is.
    void aWarningLeavesTheConsoleHidden()
    {
        // Discards what was logged while the window started, so that the next drain returns the
        // warning alone.
        drainLogLines(window);
        logWarning("3 blocks played as silence");
        QCOMPARE(drainLogLines(window), QStringList("WARNING: 3 blocks played as silence"));
        QVERIFY(!console->isVisible());
        // The last block is the empty one after the line break, so the warning is in the block
        // before it.
        const QTextBlock block = text->document()->lastBlock().previous();
        QCOMPARE(block.text(), QString("WARNING: 3 blocks played as silence"));
        QCOMPARE(colorOfBlock(block), QColor(255, 170, 0));
    }

    void linesWhileVisible_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<QColor>("color");
        QTest::newRow("plain") << "hello" << grey;
        // The mark is matched in upper case and anywhere in the line, as this row and the next
        // show together.
        QTest::newRow("error in lower case is plain") << "an error here" << grey;
        QTest::newRow("ERROR inside the text") << "plug-in ERROR 3" << red;
        QTest::newRow("warning") << "WARNING: 3 blocks played as silence" << QColor(255, 170, 0);
    }
    void linesWhileVisible()
    {
        QFETCH(QString, line);
        QFETCH(QColor, color);
        console->show();
        console->appendMessage("first");
        console->appendMessage(line);
        // Block 0 holds "first", so the line under test is block 1. The extra line in front shows
        // that the colour belongs to one line and does not spread.
        const QTextBlock block = text->document()->findBlockByNumber(1);
        QCOMPARE(block.text(), line);
        QCOMPARE(colorOfBlock(block), color);
        QCOMPARE(text->document()->blockCount(), 3);
    }

    void aLineTypedHalfwayStartsANewBlock()
    {
        console->show();
        text->moveCursor(QTextCursor::End);
        text->insertPlainText("half typed");
        // The cursor stands behind "half typed" in the same block. The message must open a block
        // of its own rather than continue that text.
        console->appendMessage("later");
        QCOMPARE(text->document()->firstBlock().text(), QString("half typed"));
        QCOMPARE(text->document()->findBlockByNumber(1).text(), QString("later"));
    }

    // A line logged while the console is hidden is there when an error opens it.
    void theLogReachesTheConsoleThroughTheMainWindow()
    {
        logMessage("Could not create Module");
        // Called here to move waiting log lines into the console. A plain line gets there without
        // opening it.
        window->updateTransportButtons();
        QVERIFY(!console->isVisible());
        // The second argument marks an error: the line gets the prefix "ERROR: ", and that opens
        // the console.
        logMessage("disk full", true);
        window->updateTransportButtons();
        QVERIFY(console->isVisible());
        QCOMPARE(text->toPlainText(), QString("Could not create Module\nERROR: disk full\n"));
    }

    void showErrorConsoleFromAnotherThread()
    {
        std::thread audio([this] { window->showErrorConsole(true); });
        audio.join();
        // The thread has ended but this one has processed no events yet. A console that is still
        // hidden shows that the call from the other thread only left a request, which the event
        // loop then carries out.
        QVERIFY(!console->isVisible());
        QTRY_VERIFY_WITH_TIMEOUT(console->isVisible(), slowMachineTimeoutMs);
    }

    void showErrorConsoleKeepsAMovedConsoleInPlace()
    {
        // The first opening is done before the move, so that any initial placement is over and the
        // second opening has a chosen place to keep.
        window->showErrorConsole(false);
        QVERIFY(QTest::qWaitForWindowExposed(console));
        const QRect place(120, 90, 700, 260);
        console->setGeometry(place);
        console->hide();
        window->showErrorConsole(true);
        QCOMPARE(console->geometry(), place);
    }

    void clearButton()
    {
        console->appendMessage("ERROR: one");
        console->findChild<QPushButton*>("pushButton")->click();
        QVERIFY(text->document()->isEmpty());
    }

    void fontButtonsStopAt8And48()
    {
        auto* smaller = console->findChild<QPushButton*>("pushButtonSmallerFont");
        auto* larger = console->findChild<QPushButton*>("pushButtonLargerFont");
        smaller->click();
        QCOMPARE(text->font().pointSize(), 10);
        // Ten more clicks from 10 would reach 0, but the size stops at 8.
        for (int i = 0; i < 10; ++i)
            smaller->click();
        QCOMPARE(text->font().pointSize(), 8);
        // Sixty clicks from 8 would reach 68, but the size stops at 48.
        for (int i = 0; i < 60; ++i)
            larger->click();
        QCOMPARE(text->font().pointSize(), 48);
    }

    void consoleFont()
    {
        console->setConsoleFont(QFont("DejaVu Sans", 20));
        QCOMPARE(text->font().family(), QString("DejaVu Sans"));
        QCOMPARE(text->font().pointSize(), 20);
        // The family is taken over but the size of 1 is not, so the text stays at 20 points.
        console->setConsoleFont(QFont("DejaVu Sans Mono", 1));
        QCOMPARE(text->font().family(), QString("DejaVu Sans Mono"));
        QCOMPARE(text->font().pointSize(), 20);
        // A family that is not installed has its size ignored as well: 20 stays, not 30.
        console->setConsoleFont(QFont("No Such Family Anywhere", 30));
        QCOMPARE(text->font().pointSize(), 20);
        // Back to the form's font, not to the 11 points the console starts with.
        console->resetFont();
        QCOMPARE(text->font(), QApplication::font(text));
    }

    void commandInputCheckBoxVisibility()
    {
        console->show();
        auto* box = console->findChild<QCheckBox*>("checkBoxEnableCommandInput");
        console->setCommandInputVisible(false);
        QVERIFY(!box->isVisible());
        console->setCommandInputVisible(true);
        QVERIFY(box->isVisible());
    }

    void aTypedCommandRunsInBlue()
    {
        enableCommandInput();
        QTest::keyClicks(text, "noSuchCommand 1 2");
        QCOMPARE(colorOfBlock(text->document()->lastBlock()), blue);
        QTest::keyClick(text, Qt::Key_Return);
        // The first word alone is reported as the command, without its arguments 1 and 2. The
        // error appears only after Return, not while typing.
        QCOMPARE(
            drainLog(),
            QStringList{"ERROR: Script command not supported: noSuchCommand (source: Command script line number: 1)"});
        QVERIFY(commandLine().isEmpty());
    }

    void withoutCommandInputNothingRuns()
    {
        console->show();
        text->setFocus();
        type("noSuchCommand");
        QCOMPARE(drainLog(), QStringList());
    }

    void returnInAnEarlierBlockOnlyMovesTheCursor()
    {
        enableCommandInput();
        console->appendMessage("ERROR: older line");
        QTextCursor cursor(text->document()->firstBlock());
        text->setTextCursor(cursor);
        QTest::keyClick(text, Qt::Key_Return);
        QCOMPARE(drainLog(), QStringList());
        // characterCount() includes the final block separator, so the last cursor position is one
        // less. Return has moved the cursor there without splitting the older line.
        QCOMPARE(text->textCursor().position(), text->document()->characterCount() - 1);
        QCOMPARE(text->document()->firstBlock().text(), QString("ERROR: older line"));
    }

    void historyBrowsing()
    {
        enableCommandInput();
        type("alpha");
        type("alpha");
        type("beta");
        // The three unknown commands have logged errors; these are drained before browsing starts.
        drainLog();
        QTest::keyClicks(text, "gam");
        // The history now holds alpha and beta. Leaving the unfinished "gam" with Up keeps it as a
        // draft, Up stops at the oldest entry, and Down past the newest brings the draft back and
        // stops there.
        QTest::keyClick(text, Qt::Key_Up);
        QCOMPARE(commandLine(), QString("beta"));
        QCOMPARE(colorOfBlock(text->document()->lastBlock()), blue);
        QTest::keyClick(text, Qt::Key_Up);
        QCOMPARE(commandLine(), QString("alpha")); // the repeat was stored once
        QTest::keyClick(text, Qt::Key_Up);
        QCOMPARE(commandLine(), QString("alpha"));
        QTest::keyClick(text, Qt::Key_Down);
        QCOMPARE(commandLine(), QString("beta"));
        QTest::keyClick(text, Qt::Key_Down);
        QCOMPARE(commandLine(), QString("gam"));
        QTest::keyClick(text, Qt::Key_Down);
        QCOMPARE(commandLine(), QString("gam"));
    }

    void historyKeepsTheLast50()
    {
        enableCommandInput();
        // 51 commands, one more than is kept, so command0 drops out and command1 is the oldest.
        // The blanks around each command are trimmed before it is stored.
        for (int i = 0; i < 51; ++i)
            console->runCommandLine(QString("  command%1  ").arg(i));
        for (int i = 0; i < 60; ++i)
            QTest::keyClick(text, Qt::Key_Up);
        QCOMPARE(commandLine(), QString("command1"));
        QTest::keyClick(text, Qt::Key_Down);
        QCOMPARE(commandLine(), QString("command2"));
    }

    void blankLinesAreNotCommands()
    {
        enableCommandInput();
        // Blanks alone count as no command, whether typed or passed directly: nothing is logged
        // and nothing enters the history, so Up finds nothing to show.
        type("   ");
        console->runCommandLine("");
        QCOMPARE(drainLog(), QStringList());
        QTest::keyClick(text, Qt::Key_Up);
        QCOMPARE(commandLine(), QString());
    }
};

CADENZIO_TEST_MAIN(TestDialogErrorConsole)
#include "tst_dialogerrorconsole.moc"
