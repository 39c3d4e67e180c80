#pragma once

#include <QTextBlock>
#include <QTextEdit>

// One column of the chord sheet. The columns work like pages: a linked column shows, as a
// grey band with page labels, the part of the text that the column before it already
// shows. Typing and pasting keep the sheet plain text (tabs become six blanks, foreign
// formatting is dropped unless it comes from a word processor), and lines holding an
// image stay centred while text lines stay left-aligned. GUI thread.
class MyQTextEdit : public QTextEdit {
    Q_OBJECT

public:
    explicit MyQTextEdit(QWidget* parent = nullptr);

    // Links this column to the one before it; its scrolling moves this column's page
    // border, so this column repaints with it.
    void setLinkedEditor(QTextEdit* editor, int index);

    bool currentBlockHasImage() const;
    static bool blockHasImage(const QTextBlock& block);
    static void setCurrentBlockAlignment(QTextEdit* editor, Qt::Alignment alignment);
    static void setBlockAlignment(QTextEdit* editor, const QTextBlock& block, Qt::Alignment alignment);
    // Where the previous column's visible part ends, in this viewport's pixels.
    int pageBorder() const;

    QTextEdit* linkedEditor = nullptr;
    int pageIndex = 0;

Q_SIGNALS:
    void pasteActionTriggered();

protected Q_SLOTS:
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

protected:
    void insertFromMimeData(const QMimeData* source) override;

private:
    void splitLine(QKeyEvent* event);
};
