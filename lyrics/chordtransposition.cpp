#include "lyrics/chordtransposition.h"

#include "app/numberfunctions.h"

#include <array>
#include <utility>

namespace {

// The spellings the note tables lack, as the notes they sound.
QString enharmonicRoot(const QString& root)
{
    static const std::array<std::pair<QString, QString>, 4> spellings{{{QStringLiteral("Cb"), QStringLiteral("B")},
                                                                        {QStringLiteral("E#"), QStringLiteral("F")},
                                                                        {QStringLiteral("Fb"), QStringLiteral("E")},
                                                                        {QStringLiteral("B#"), QStringLiteral("C")}}};
    for (const auto& [spelled, note] : spellings) {
        if (root == spelled)
            return note;
    }
    return root;
}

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
        qsizetype rootLength = 1;
        if (i + 1 < text.size() && (text[i + 1] == QLatin1Char('#') || text[i + 1] == QLatin1Char('b')))
            rootLength = 2;
        const QString root = text.mid(i, rootLength);
        const QString moved =
            QString::fromStdString(canonicalNoteName(enharmonicRoot(root).toStdString(), semitones));
        result += moved;
        i += rootLength;
        while (i < text.size() && text[i] != QLatin1Char(' '))
            result += text[i++];
        if (moved.size() > root.size() && isBlankAt(text, i) && isBlankAt(text, i + 1))
            ++i;
        else if (moved.size() < root.size() && i < text.size())
            result += QLatin1Char(' ');
    }
    return result;
}
