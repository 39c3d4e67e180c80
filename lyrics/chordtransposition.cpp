/*
 * Rewrites a chord line in one pass from left to right, copying other characters as they are and
 * evening out each renamed chord's change of length in the blanks behind it.
 */
#include "lyrics/chordtransposition.h"

#include "app/numberfunctions.h"


namespace {

bool isBlankAt(const QString& text, qsizetype index)
{
    return index < text.size() && text[index] == QLatin1Char(' ');
}

} // namespace

QString transposeChordLine(const QString& text, int semitones)
{
    QString result;
    qsizetype i = 0;
    while (i < text.size()) {
        const QChar c = text[i];
        if (c < QLatin1Char('A') || c > QLatin1Char('G')) {
            result += c;
            ++i;
            continue;
        }
        qsizetype end = i;
        while (end < text.size() && text[end] != QLatin1Char(' '))
            ++end;
        const QString chord = text.mid(i, end - i);
        const QString moved = QString::fromStdString(transposeChordName(chord.toStdString(), semitones));
        result += moved;
        i = end;
        // Two blanks are required so that one remains as separator: up one semitone, "C  G"
        // becomes "C# G#", with the second chord still in column 3.
        if (moved.size() > chord.size() && isBlankAt(text, i) && isBlankAt(text, i + 1))
            ++i;
        else if (moved.size() < chord.size() && i < text.size())
            result += QLatin1Char(' ');
    }
    return result;
}
