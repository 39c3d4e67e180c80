#pragma once

#include "lyrics/chordsviewer.h"

#include <QTextCursor>

#include <vector>

// A chord, symbol or word of a sheet line as the bar mapping places it.
inline LineToken sheetToken(const QString& text, float bar, float charOffset = 0.0f, int charIndex = 0)
{
    LineToken token;
    token.text = text;
    token.bar = bar;
    token.charOffset = charOffset;
    token.charIndex = charIndex;
    return token;
}

// Gives line index of the sheet (made when missing) the data the bar mapping would have
// computed, so that readers of the sheet can be tested on exact bars.
inline void setSheetLine(ChordsViewer& sheet, int index, int kind, double firstBar, double endBar,
                         const std::vector<LineToken>& tokens = {})
{
    while (sheet.document.blockCount() <= index) {
        QTextCursor end(&sheet.document);
        end.movePosition(QTextCursor::End);
        end.insertBlock();
    }
    auto* data = new MyUserData(kind, nullptr);
    data->firstBar = firstBar;
    data->endBar = endBar;
    data->tokens = tokens;
    if (!tokens.empty())
        data->lastBar = tokens.back().bar;
    sheet.document.findBlockByNumber(index).setUserData(data);
    sheet.noteLineDataChanged();
}
