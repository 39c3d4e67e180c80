#pragma once

#include <QByteArray>
#include <QString>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

// One compiled command of the script language: its action code from the keyword table,
// up to 16 argument texts with their number readings, and the flags that tell the
// stepper whether variables or inline expressions must be worked out before it runs.
// Commands from OSC, QML and script buttons reach the dispatcher in the same form. A
// compiled script's actions never change once compiled; the stepper runs a copy.
class MyScriptAction {
public:
    static constexpr int maxArguments = 16;

    // Reads the command word: sets code, commandName and lineNumber. True when the line
    // compiles to an action; false for "alias", "endScript", "doNothing" and for a word
    // that is not a command (code 0), which with reportUnknown is logged as an error
    // naming the word, sourceFileName and lineNumber (the error shows the console).
    bool parseCommandName(const QByteArray& word, const QString& sourceFileName, int32_t lineNumber,
                          bool reportUnknown);
    // Fills argument index from a token as written (quotes kept): its number reading,
    // whether that took the whole token, and the expression and variable flags.
    void setArgument(int index, const QByteArray& token);

    // One command line as a command word and its parameter line, compiled as a script
    // line is (parseCommandName without reporting an unknown word). Parameters past
    // maxArguments are dropped; droppedArguments, when given, says how many.
    static MyScriptAction fromCommandLine(const QString& command, const QString& parameters,
                                          int* droppedArguments = nullptr);

    // The tokens of one command line (the command word first), quotes kept, cut at blanks
    // and at the operator characters. The file name that the commands naming a script file
    // take (loadScriptDynamic, spawnScript, waitForScriptCompletion, killScript) is cut at
    // blanks only, so that "sub/x.cdzs" stays one argument; so is the address of
    // sendOscMessage when it starts with "/".
    static std::vector<std::string> tokenizeCommand(const std::string& line);

    int32_t code = -1;                              // -1 before the lookup; 0 for alias and unknown words
    std::array<QByteArray, maxArguments> arguments; // slots past argumentCount are empty
    std::array<float, maxArguments> values{};       // strtod of the text, 0 without a number
    std::array<bool, maxArguments> isNumber{};      // the reading took the whole text
    std::array<bool, maxArguments> wasQuoted{};     // run time: one pair of quotes was removed
    int32_t argumentCount = 0;
    QByteArray commandName;     // the command word as written
    bool hasExpression = false; // some argument is one of the operators & + - * / > < =
    bool hasVariables = false;  // some argument begins with "$" or "@"
    int32_t lineNumber = 0;     // source line, for messages
    // For a command that opens or divides a block (if, ifNot, else, while, for, forEach):
    // the program index of the command at which a skip over its block stops (its next
    // else or its endIf, its endWhile, its endFor or endForEach); -1 when the block has
    // no end. Set when the program is compiled.
    int32_t blockEnd = -1;
};
