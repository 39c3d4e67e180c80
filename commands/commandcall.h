#pragma once

#include "script/scriptvariables.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <cstdint>

class MyScriptAction;

// One command of the dispatcher as its family reads it: the argument texts and numbers
// of the compiled action, and the caller's variables into which answers go. Arguments
// the caller did not give read as the empty text and 0.
class CommandCall {
public:
    CommandCall(const MyScriptAction& action, ScriptVariableList& variables, const QString& namespaceString,
                const QList<QByteArray>& oscAddressVector);

    int32_t code() const;
    int count() const;
    const MyScriptAction& action() const { return commandAction; }
    const QList<QByteArray>& oscAddresses() const { return addresses; }
    const QString& namespaceText() const { return namespaceString; }

    QByteArray bytes(int index) const;
    QString text(int index) const;
    // The number as the action carries it (a 32-bit float).
    float number(int index) const;
    // The number truncated toward zero; 0 for a value that is no finite number.
    int32_t integer(int index) const;
    // True when the number is not 0.
    bool flag(int index) const;
    // Every argument from index on, as texts.
    QStringList textsFrom(int index) const;
    // All arguments joined with single blanks.
    QString joinedTexts() const;

    // Answers, stored as local variables of the caller named by the text of argument
    // nameIndex: a number with 8 decimals, an integer in decimal, a text unchanged, a
    // tempo in the shortest form of at most 6 significant digits.
    void storeNumber(int nameIndex, float value);
    void storeInteger(int nameIndex, int64_t value);
    void storeText(int nameIndex, const QString& text);
    void storeTempo(int nameIndex, double tempo);

private:
    const MyScriptAction& commandAction;
    ScriptVariableList& variables;
    QString namespaceString;
    const QList<QByteArray>& addresses;
};
