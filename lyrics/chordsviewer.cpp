// The chords viewer's window: its form, columns, keys, kind buttons and the Format button.
#include "lyrics/chordsviewer.h"

#include "app/custommessagebox.h"
#include "app/modalloops.h"
#include "app/numberfunctions.h"
#include "app/textclassification.h"
#include "lyrics/autoformatpause.h"
#include "lyrics/barsarea.h"
#include "lyrics/myqtextedit.h"
#include "lyrics/songformatdialog.h"
#include "mainwindow/windowtarno2.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QShortcut>
#include <QTextBlock>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// Bounds for pointSize, enforced by the clamp in applyPointSizeToAll. The increase slot also hands
// the upper one to increaseTextSize, while the decrease slot passes no lower bound, so there the
// clamp is what holds the size at 6 or above.
constexpr float smallestPointSize = 6.0f;
constexpr float largestPointSize = 48.0f;

// The caller places the button in a layout. The object name is functional: connectSlotsByName
// pairs it with a slot called on_<name>_clicked, so renaming one without the other leaves the
// button dead. NoFocus keeps the keyboard focus, and with it the place where the user types, in
// the text column while buttons are clicked.
QPushButton* makeButton(QWidget* parent, const char* name, const QString& text, const QString& tip)
{
    auto* button = new QPushButton(text, parent);
    button->setObjectName(QLatin1String(name));
    button->setToolTip(tip);
    button->setFocusPolicy(Qt::NoFocus);
    return button;
}

QString kindTip(const char* kind)
{
    return QStringLiteral("Apply the %1 format to the current line or selection.").arg(QLatin1String(kind));
}

} // namespace

// Being a child of the viewer, the observer is deleted with it. It listens to contentsChange
// rather than contentsChanged because the former carries the position and length that locate the
// pasted lines.
DocumentObserver::DocumentObserver(QTextDocument* document, ChordsViewer* viewer)
    : QObject(viewer)
    , document(document)
    , viewer(viewer)
{
    connect(document, &QTextDocument::contentsChange, this, &DocumentObserver::onContentsChange);
}

// Pasted lines take the kind their colour tells (Lyrics when none).
void DocumentObserver::onContentsChange(int position, int, int charsAdded)
{
    if (!pasteDetected)
        return;
    // Cleared before any line is formatted: applying a kind can change the document and emit
    // contentsChange again, and with the flag still set this method would enter itself.
    pasteDetected = false;
    const QTextBlock first = document->findBlock(position);
    // With "a", a line break and "b" pasted at position 10, charsAdded is 3, so blocks are looked
    // up at 10 and 13 and both lines are covered. If the end lies past the document, last is
    // invalid, matches no block, and the loop runs to the final line.
    const QTextBlock last = document->findBlock(position + charsAdded);
    QTextCursor cursor(document);
    // Groups the kinds of all pasted lines into one undo step, and holds back change signals until
    // endEditBlock.
    cursor.beginEditBlock();
    for (QTextBlock block = first; block.isValid(); block = block.next()) {
        const int kind = ChordsViewer::detectedKind(block);
        viewer->applyLineKind(kind == LineNone ? LineLyrics : kind, block, &cursor);
        if (block == last)
            break;
    }
    cursor.endEditBlock();
}

ChordsViewer::ChordsViewer(QWidget* parent)
    : MyQDialog(parent)
{
    // The tutorials find the window by this name.
    setObjectName(QStringLiteral("ChordsViewer"));
    setWindowFlags(Qt::Window | Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint
                   | Qt::WindowCloseButtonHint);
    setAlwaysOnTop(true);
    resize(936, 769);
    // Has to come first: the code below uses the columns, the ruler and the named buttons it
    // creates.
    buildForm();
    document.setDocumentMargin(20);
    for (MyQTextEdit* column : {textEdit, textEditCenter, textEditRight}) {
        // One document behind three views: text, line data and undo history are shared, so an edit
        // in one column appears in the others. Only cursor, selection and scroll position belong
        // to a column.
        column->setDocument(&document);
        column->setMinimumWidth(200);
        column->setLineWrapMode(QTextEdit::NoWrap);
        column->setAcceptRichText(true);
        // Makes Qt emit customContextMenuRequested instead of opening the built-in menu; the
        // on_textEdit..., on_textEditCenter... and on_textEditRight... slots receive it by object
        // name.
        column->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(column, &QTextEdit::cursorPositionChanged, this, &ChordsViewer::updateLastActiveTextEdit);
        column->installEventFilter(this);
    }
    textEditCenter->setLinkedEditor(textEdit, 1);
    textEditRight->setLinkedEditor(textEditCenter, 2);
    // Matches the starting state of nbColumn = 1 and the checked first radio button; showColumns
    // is not called during construction.
    textEditCenter->hide();
    textEditRight->hide();
    widgetBarArea->setTextEdit(textEdit);
    observer = new DocumentObserver(&document, this);
    // The signal just arms the observer. The kinds are given at the next contentsChange, when the
    // position and length of the inserted text are known.
    for (MyQTextEdit* column : {textEdit, textEditCenter, textEditRight})
        connect(column, &MyQTextEdit::pasteActionTriggered, observer, &DocumentObserver::onPasteDetected);
    connect(&document, &QTextDocument::contentsChanged, this, &ChordsViewer::documentChanged);
    setWindowTitle(songTitle);
    auto* save = new QShortcut(QKeySequence(QStringLiteral("Ctrl+S")), this);
    connect(save, &QShortcut::activated, this, &ChordsViewer::on_saveButton_clicked);
    // The window filters its own key presses too, so Escape is handled by eventFilter before the
    // dialog's own key handling, also when no column has the focus.
    installEventFilter(this);
    // Searches the existing children by object name, so it must follow buildForm; a named widget
    // created later would not be connected.
    QMetaObject::connectSlotsByName(this);
    // Stays off until everything is built and connected, so highlightKindButton returns early if a
    // signal reaches it during construction.
    autoFormatEnabled = true;
}

ChordsViewer::~ChordsViewer()
{
    // The columns show the document, which goes before the child widgets would.
    delete textEdit;
    delete textEditCenter;
    delete textEditRight;
    // Switched off before the clear, because clear() still emits contentsChanged, which is
    // connected to documentChanged, and the columns are already deleted. The document is emptied
    // here in the body, while the members its lines refer to still exist.
    autoFormatEnabled = false;
    document.clear();
}

// Creates the widgets and names them but connects nothing; the constructor does that afterwards.
// The upper row holds tools, ruler and the three columns, the lower row the remaining buttons.
void ChordsViewer::buildForm()
{
    auto* layout = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    layout->addLayout(top);
    widgetTools = new QWidget(this);
    widgetTools->setObjectName(QStringLiteral("widgetTools"));
    widgetTools->setMinimumWidth(40);
    auto* tools = new QVBoxLayout(widgetTools);
    const std::pair<int, const char*> kinds[] = {{LineTitle, "Title"},     {LineAuthor, "Author"},
                                                 {LineChords, "Chords"},   {LineLyrics, "Lyrics"},
                                                 {LineComment, "Comment"}, {LineTab, "Tab"}};
    for (const auto& [kind, name] : kinds) {
        // Only the caption and the tip use the plural. The object name below stays
        // pushButtonComment, which on_pushButtonComment_clicked depends on.
        const QString caption = kind == LineComment ? QStringLiteral("Comments") : QLatin1String(name);
        QPushButton* button = makeButton(widgetTools, nullptr, caption, kindTip(kind == LineComment ? "Comments" : name));
        button->setObjectName(QStringLiteral("pushButton") + QLatin1String(name));
        tools->addWidget(button);
        // Keyed by line kind so that highlightKindButton can go from a line's stored kind straight
        // to its button. Kinds without an entry, such as LineBar, light no button.
        kindButtons[kind] = button;
    }
    QPushButton* toCursor = makeButton(
        widgetTools, "pushButtonPlayheadToCursor", QStringLiteral("Playhead\nto Cursor"),
        QStringLiteral("Set the Playhead and the Start Marker to the text cursor\u2019s bar.\nIf the song is playing, "
                       "only the Start Marker is updated."));
    QPushButton* toPlayhead =
        makeButton(widgetTools, "pushButtonCursorToPlayhead", QStringLiteral("Cursor to\nPlayhead"),
                   QStringLiteral("Move the text cursor to the bar where the Playhead is located."));
    for (QPushButton* button : {toCursor, toPlayhead}) {
        button->setMinimumHeight(48);
        tools->addWidget(button);
    }
    checkBoxAllBars = new QCheckBox(QStringLiteral("All Bars"), widgetTools);
    checkBoxAllBars->setObjectName(QStringLiteral("checkBoxAllBars"));
    checkBoxAllBars->setToolTip(QStringLiteral("Show all bar values.\nIf unchecked, only bars that change are shown."));
    checkBoxAllBars->setFocusPolicy(Qt::NoFocus);
    tools->addWidget(checkBoxAllBars);
    tools->addStretch();
    top->addWidget(widgetTools);
    widgetBarArea = new BarsArea(this);
    widgetBarArea->setObjectName(QStringLiteral("widgetBarArea"));
    widgetBarArea->setMinimumWidth(40);
    top->addWidget(widgetBarArea);
    textEdit = new MyQTextEdit(this);
    textEdit->setObjectName(QStringLiteral("textEdit"));
    textEditCenter = new MyQTextEdit(this);
    textEditCenter->setObjectName(QStringLiteral("textEditCenter"));
    textEditRight = new MyQTextEdit(this);
    textEditRight->setObjectName(QStringLiteral("textEditRight"));
    // Equal stretch divides the width evenly among the visible columns, while tools and ruler get
    // none. Hidden columns take no room, so showColumns needs only to change visibility.
    for (MyQTextEdit* column : {textEdit, textEditCenter, textEditRight})
        top->addWidget(column, 1);

    auto* bottom = new QHBoxLayout;
    layout->addLayout(bottom);
    QPushButton* example = makeButton(this, "pushButtonInsertExample", QStringLiteral("\u266A"),
                                      QStringLiteral("Insert a Song Example"));
    example->setFixedSize(20, 20);
    bottom->addWidget(example);
    auto* group = new QButtonGroup(this);
    group->setObjectName(QStringLiteral("buttonGroup"));
    radioButton = new QRadioButton(QStringLiteral("1"), this);
    radioButton->setObjectName(QStringLiteral("radioButton"));
    radioButton_2 = new QRadioButton(QStringLiteral("2"), this);
    radioButton_2->setObjectName(QStringLiteral("radioButton_2"));
    radioButton_3 = new QRadioButton(QStringLiteral("3 columns"), this);
    radioButton_3->setObjectName(QStringLiteral("radioButton_3"));
    for (QRadioButton* radio : {radioButton, radioButton_2, radioButton_3}) {
        radio->setFocusPolicy(Qt::NoFocus);
        group->addButton(radio);
        bottom->addWidget(radio);
    }
    // setChecked does not emit clicked, the signal the column slots answer to, so this sets the
    // mark without running showColumns.
    radioButton->setChecked(true);
    bottom->addWidget(makeButton(this, "configureLooper", QStringLiteral("Configure..."),
                                 QStringLiteral("Configure for display in Looper viiew")));
    QPushButton* image = makeButton(this, "insertImagePushButton", QStringLiteral("Insert image..."), QString());
    image->setMinimumWidth(90);
    bottom->addWidget(image);
    bottom->addWidget(makeButton(this, "saveButton", QStringLiteral("Save"), QStringLiteral("Save the song")));
    QPushButton* format = makeButton(
        this, "formatButton", QStringLiteral("Format"),
        QStringLiteral("<html><head/><body><p><span style=\" font-weight:700;\">Analyzes every line of the song and "
                       "applies the appropriate style: Titles, Authors, Comments, Tabs, Chords, and Lyrics.<br/>If a "
                       "line is already marked as a Title, Author, Comment, or Tab, that style is kept; all other lines "
                       "are analyzed and may be set as Chords or Lyrics, even if they were previously styled "
                       "differently.</span></p></body></html>"));
    format->setMaximumWidth(50);
    bottom->addWidget(format);
    QPushButton* down = makeButton(this, "pushButtonTransposeDown", QStringLiteral("\u25BC"),
                                   QStringLiteral("Transpose the chords 1 semi-tone down"));
    QPushButton* up = makeButton(this, "pushButtonTransposeUp", QStringLiteral("\u25B2"),
                                 QStringLiteral("Transpose the chords 1 semi-tone up"));
    for (QPushButton* button : {down, up}) {
        button->setFixedSize(32, 32);
        bottom->addWidget(button);
    }
    QPushButton* smaller =
        makeButton(this, "pushButtonDecreaseFont", QStringLiteral("A"), QStringLiteral("Decrease font size"));
    smaller->setFixedSize(26, 26);
    QFont small = smaller->font();
    small.setPointSize(6);
    smaller->setFont(small);
    QPushButton* larger =
        makeButton(this, "pushButtonIncreaseFont", QStringLiteral("A"), QStringLiteral("Increase font size"));
    larger->setMaximumSize(32, 32);
    QFont large = larger->font();
    large.setPointSize(10);
    larger->setFont(large);
    bottom->addWidget(smaller);
    bottom->addWidget(larger);
    bottom->addStretch();
    bottom->addWidget(makeButton(this, "pushButtonClose", QStringLiteral("Close"), QString()));
}

bool ChordsViewer::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::KeyPress)
        return MyQDialog::eventFilter(watched, event);
    const auto* key = static_cast<QKeyEvent*>(event);
    auto* column = qobject_cast<MyQTextEdit*>(watched);
    if (column && (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter)
        && key->modifiers() == Qt::ShiftModifier) {
        // QTextEdit would answer Shift+Return with a line separator inside the same block. A sheet
        // line is a block with its own kind and data, so a real block is inserted and the key
        // press is consumed.
        column->textCursor().insertBlock();
        return true;
    }
    if (key->key() == Qt::Key_Escape) {
        close();
        return true;
    }
    return MyQDialog::eventFilter(watched, event);
}

// ---- Lines ----

MyUserData* ChordsViewer::lineDataOf(const QTextBlock& block)
{
    return block.isValid() ? dynamic_cast<MyUserData*>(block.userData()) : nullptr;
}

bool ChordsViewer::lineText(int index, QString& text, const MyUserData*& data) const
{
    const QTextBlock block = document.findBlockByNumber(index);
    // On false, text and data keep whatever the caller had in them.
    if (!block.isValid())
        return false;
    text = block.text();
    data = lineDataOf(block);
    return true;
}

int ChordsViewer::lineType(int index) const
{
    const QTextBlock block = document.findBlockByNumber(index);
    if (!block.isValid())
        return -1;
    const MyUserData* data = lineDataOf(block);
    return data ? data->kind : detectedKind(block);
}

// ---- Buttons ----

void ChordsViewer::on_formatButton_clicked()
{
    splitSeparatorLines();
    QTextCursor cursor = textEdit->textCursor();
    const int position = cursor.position();
    const int scroll = textEdit->verticalScrollBar()->value();
    {
        // The enclosing braces matter: the pause ends with them, so the test of autoFormatEnabled
        // further down sees the restored value.
        const AutoFormatPause pause(this);
        QTextCursor edit(&document);
        edit.beginEditBlock();
        int index = 0;
        for (QTextBlock block = document.begin(); block.isValid(); block = block.next(), ++index) {
            // Kinds in this list are kept as they are. Lines detected as chords, lyrics, image or
            // nothing are classified afresh below.
            const int kind = detectedKind(block);
            if (kind == LineTitle || kind == LineAuthor || kind == LineComment || kind == LineTab || kind == LineBar
                || kind == LineSeparator)
                continue;
            const QString text = block.text();
            if (text.isEmpty())
                continue;
            // The place gives the default and the first matching test below replaces it, so a
            // first line starting with "[" becomes a comment unless the tablature, chord or image
            // test takes it. Skipped lines still count: when the second line is empty, the third
            // has index 2 and defaults to Lyrics, not Author.
            int found = index == 0 ? LineTitle : index == 1 ? LineAuthor : LineLyrics;
            std::vector<std::string> symbolList;
            for (const QString& symbol : symbols)
                symbolList.push_back(symbol.toStdString());
            if (isTablatureLine(text.toStdString()))
                found = LineTab;
            else if (isChordLine(text.toStdString(), symbolList))
                found = LineChords;
            else if (MyQTextEdit::blockHasImage(block))
                found = LineImage;
            else if (text.startsWith(QLatin1Char('[')))
                found = LineComment;
            else if (text.startsWith(QLatin1Char('{')))
                found = LineBar;
            applyLineKind(found, block, &edit);
        }
        refreshDocument();
        edit.endEditBlock();
    }
    if (mainWindow)
        mainWindow->toggleLyricsAndChordsAction(1);
    // characterCount includes the final block separator, so the last valid position is one less: a
    // sheet of "abc" counts 4 and allows position 3.
    cursor.setPosition(std::min(position, document.characterCount() - 1));
    textEdit->setTextCursor(cursor);
    // Restored after the cursor, since setTextCursor can scroll the view to make the cursor
    // visible.
    textEdit->verticalScrollBar()->setValue(scroll);
    if (autoFormatEnabled)
        highlightKindButton(cursor.blockNumber());
}

// Text pasted from other programs may separate its lines with U+2028 or U+2029.
void ChordsViewer::splitSeparatorLines()
{
    const AutoFormatPause pause(this);
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        const QString text = block.text();
        for (int i = 0; i < text.size(); ++i) {
            if (text[i] == QChar(0x2028) || text[i] == QChar(0x2029)) {
                QTextCursor cursor(block);
                cursor.setPosition(block.position() + i);
                // One character goes and one block separator comes, so later positions do not
                // shift. "A|B|C", with | for a separator, becomes "A" and "B|C"; the outer loop
                // then reaches the second block and splits it again.
                cursor.deleteChar();
                cursor.insertBlock();
                break; // the rest of the line is the next block, examined in turn
            }
        }
    }
}

void ChordsViewer::on_pushButtonTitle_clicked()
{
    applyTitleOrAuthor(LineTitle);
}

void ChordsViewer::on_pushButtonAuthor_clicked()
{
    applyTitleOrAuthor(LineAuthor);
}

void ChordsViewer::applyTitleOrAuthor(int kind)
{
    // Line numbers start at 0, so the first three lines are accepted and a selection starting on
    // the fourth is refused, with title and author unchanged.
    if (firstSelectedLine() > 2) {
        const QString what = kind == LineTitle ? QStringLiteral("Title") : QStringLiteral("Author");
        CustomMessageBox box(QStringLiteral("Invalid Position"),
                             QStringLiteral("%1 must be at the beginning of the song.").arg(what), this);
        box.setIcon(QMessageBox::Warning);
        box.setStandardButtons(QMessageBox::Ok);
        runModal(box);
        return;
    }
    // The reset must precede the formatting, or it would overwrite a title or author stored during
    // that pass. The window title is refreshed last to show the outcome.
    if (kind == LineTitle)
        songTitle = QStringLiteral("New");
    else
        songAuthor.clear();
    applyKindToSelectionUnformatted(kind);
    refreshMainWindowTitle();
}

int ChordsViewer::firstSelectedLine() const
{
    const QTextCursor cursor = textEdit->textCursor();
    // selectionStart is the lower end whichever way the user dragged, whereas the cursor's own
    // block is the end that moved. The left column's cursor is used, even if another column has
    // the focus.
    return cursor.hasSelection() ? document.findBlock(cursor.selectionStart()).blockNumber() : cursor.blockNumber();
}

void ChordsViewer::applyKindToSelectionUnformatted(int kind)
{
    const AutoFormatPause pause(this);
    applyKindToSelection(kind);
}

void ChordsViewer::on_checkBoxAllBars_stateChanged(int state)
{
    // The ruler does not watch this field, so the repaint has to be requested after setting it.
    widgetBarArea->showAllBars = state != Qt::Unchecked;
    widgetBarArea->update();
}

// Tools and ruler are shown only with a single column; with 2, the left and centre columns remain.
// The radio buttons are not updated here, so a caller other than their slots leaves them as they
// were.
void ChordsViewer::showColumns(int count)
{
    textEditCenter->setVisible(count >= 2);
    textEditRight->setVisible(count >= 3);
    widgetTools->setVisible(count == 1);
    widgetBarArea->setVisible(count == 1);
    nbColumn = count;
}

void ChordsViewer::on_saveButton_clicked()
{
    if (mainWindow)
        mainWindow->on_actionSave_triggered();
}

void ChordsViewer::on_pushButtonDecreaseFont_clicked()
{
    decreaseTextSize(pointSize);
    applyPointSizeToAll();
}

void ChordsViewer::on_pushButtonIncreaseFont_clicked()
{
    increaseTextSize(pointSize, largestPointSize);
    applyPointSizeToAll();
}

// Merges nothing but the size into each text fragment, so the colour and weight that tell a line's
// kind survive. A pointSize of 50 is first cut to 48. Empty lines have no fragments and are passed
// over, and the edit block makes the whole change one undo step.
void ChordsViewer::applyPointSizeToAll()
{
    pointSize = std::clamp(pointSize, smallestPointSize, largestPointSize);
    const AutoFormatPause pause(this);
    QTextCursor cursor(&document);
    cursor.beginEditBlock();
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            if (!fragment.isValid())
                continue;
            QTextCharFormat format;
            format.setFontPointSize(pointSize);
            cursor.setPosition(fragment.position());
            cursor.setPosition(fragment.position() + fragment.length(), QTextCursor::KeepAnchor);
            cursor.mergeCharFormat(format);
        }
    }
    cursor.endEditBlock();
}

void ChordsViewer::updateLastActiveTextEdit()
{
    // sender() names the column whose cursor moved; a direct call has no sender and does nothing.
    auto* column = qobject_cast<MyQTextEdit*>(sender());
    if (!column)
        return;
    // An edit in one column can also move the cursors of the others, as they share the document.
    // The focus test keeps those from being taken for the column in use.
    if (column->hasFocus())
        lastActiveTextEdit = column;
    const int line = column->textCursor().blockNumber();
    // Moves within a line skip the palette work. The line is recorded even if highlightKindButton
    // returned early during a pause; on_formatButton_clicked therefore highlights for itself once
    // its pause is over.
    if (line != lastCursorLine) {
        highlightKindButton(line);
        lastCursorLine = line;
    }
}

void ChordsViewer::highlightKindButton(int line)
{
    const QTextBlock block = document.findBlockByNumber(line);
    if (!autoFormatEnabled || !block.isValid())
        return;
    const MyUserData* data = lineDataOf(block);
    const int kind = data ? data->kind : LineNone;
    // Done before the lookup, so moving to a line without data, or of a kind without a button,
    // leaves no button lit.
    restoreButtonPalettes(kind);
    const auto found = kindButtons.find(kind);
    if (found == kindButtons.end())
        return;
    QPushButton* button = found->second;
    // try_emplace keeps the first palette saved. When the same kind is highlighted again the
    // button is already coloured, and saving that palette would lose the normal one.
    savedPalettes.try_emplace(button, button->palette());
    QPalette palette = button->palette();
    const QColor highlight = palette.color(QPalette::Highlight);
    palette.setColor(QPalette::Button, highlight);
    palette.setColor(QPalette::ButtonText, palette.color(QPalette::HighlightedText));
    button->setPalette(palette);
}

void ChordsViewer::restoreButtonPalettes(int except)
{
    for (const auto& [kind, button] : kindButtons) {
        const auto saved = savedPalettes.find(button);
        // The button about to be lit is skipped, which avoids restoring it just to recolour it.
        // Buttons that were never lit have no saved palette and are left alone.
        if (kind != except && saved != savedPalettes.end())
            button->setPalette(saved->second);
    }
}

void ChordsViewer::refreshMainWindowTitle()
{
    if (mainWindow)
        mainWindow->updateWindowTitle();
}
