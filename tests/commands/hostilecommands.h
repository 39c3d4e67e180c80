#pragma once

// Commands as hostile outside input sends them: every code of the dispatcher with eight
// arguments of one value.

#include "commands/commanddeclaration.h"
#include "script/myscriptaction.h"
#include "script/scriptkeywords.h"

#include "commandwords.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <limits>

struct HostileValue {
    const char* name;
    QByteArray text;
    float number;
    bool isNumber;
};

// The file "x" that "../x" and the absolute path name: run as a program it leaves the file
// "ran-program" beside it; read as a script it sets the global variable "ranScript".
inline const QByteArray probe = "#!/bin/sh\n"
                                "touch \"$(dirname \"$0\")/ran-program\"\n"
                                "globalVariable ranScript 1\n";

inline QList<HostileValue> hostileValues(const QString& outsidePath)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    return {{"NaN", "nan", nan, true},
            {"inf", "inf", inf, true},
            {"1e38", "1e+38", 1.0e38f, true},
            {"-1", "-1", -1.0f, true},
            {"0", "0", 0.0f, true},
            {"0.5, which names the song's objects", "0.5", 0.5f, true},
            {"empty", "", 0.0f, false},
            {"10 KB", QByteArray(10240, 'x'), 0.0f, false},
            {"../x", "../x", 0.0f, false},
            {"absolute", outsidePath.toUtf8(), 0.0f, false},
            {"line break", "a\nb", 0.0f, false}};
}

inline QList<int32_t> dispatcherCodes()
{
    QList<int32_t> codes = keywordCodes();
    codes.removeIf([](int32_t code) { return !findCommandDeclaration(code); });
    return codes;
}

// Eight arguments of the one value, as an OSC message would carry them.
inline MyScriptAction hostileAction(int32_t code, const HostileValue& value)
{
    MyScriptAction action;
    action.code = code;
    action.commandName = commandWord(code);
    action.argumentCount = 8;
    for (size_t i = 0; i < 8; ++i) {
        action.arguments[i] = value.text;
        action.values[i] = value.number;
        action.isNumber[i] = value.isNumber;
    }
    return action;
}

