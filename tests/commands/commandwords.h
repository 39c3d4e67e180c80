#pragma once

// The command words of the dispatcher's range, for tests that go through every command.

#include "script/scriptkeywords.h"

#include <QByteArray>
#include <QList>

// Every code from 1 to 274 that a word produces, once, in the table's order.
inline QList<int32_t> keywordCodes()
{
    QList<int32_t> codes;
    for (const ScriptKeyword& keyword : scriptKeywords) {
        if (keyword.code >= 1 && keyword.code <= 274 && !codes.contains(keyword.code))
            codes.append(keyword.code);
    }
    return codes;
}

// The first word of the code.
inline QByteArray commandWord(int32_t code)
{
    for (const ScriptKeyword& keyword : scriptKeywords) {
        if (keyword.code == code)
            return QByteArray(keyword.word.data(), qsizetype(keyword.word.size()));
    }
    return QByteArray::number(code);
}
