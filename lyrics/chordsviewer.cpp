#include "lyrics/chordsviewer.h"

#include <QTextBlock>

ChordsViewer::ChordsViewer(QWidget* parent)
    : QWidget(parent)
{
}

bool ChordsViewer::readDefaultSongFormat(const QString& path)
{
    return false;
}

int ChordsViewer::lineType(int index) const
{
    const QTextBlock block = document.findBlockByNumber(index);
    return block.isValid() ? block.userState() : -1;
}

bool ChordsViewer::lineText(int index, QString& text, const MyUserData*& data) const
{
    const QTextBlock block = document.findBlockByNumber(index);
    if (!block.isValid())
        return false;
    text = block.text();
    data = index >= 0 && size_t(index) < lineData.size() ? &lineData[size_t(index)] : nullptr;
    return true;
}

bool ChordsViewer::chordAtBar(double bar, QString& text) const
{
    const KaraokeElement* found = nullptr;
    double spanEnd = 0.0;
    for (const MyUserData& line : lineData) {
        if (line.kind != chordLineKind)
            continue;
        for (const KaraokeElement& chord : line.elements) {
            if (chord.bar > bar) {
                // The first chord after bar ends the span of the one before it.
                spanEnd = chord.bar;
                return takeChord(found, bar, spanEnd, text);
            }
            found = &chord;
            spanEnd = line.endBar;
        }
    }
    return takeChord(found, bar, spanEnd, text);
}

bool ChordsViewer::takeChord(const KaraokeElement* chord, double bar, double spanEnd, QString& text)
{
    if (!chord || (bar >= spanEnd && bar != double(chord->bar)))
        return false;
    text = chord->text;
    return true;
}

void ChordsViewer::setLineData(std::vector<MyUserData> data)
{
    lineData = std::move(data);
    ++lineDataChanges;
}
