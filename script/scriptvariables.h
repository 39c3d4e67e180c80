#pragma once

#include <QString>

#include <vector>

// One alias or script variable: its name without namespace, its value (or replacement
// text), the namespace it was defined in ("a::b::" or empty) and whether it is kept in
// the user's settings from one run to the next.
struct MyAlias {
    QString variable;
    QString replacement;
    QString namespaceString;
    bool persistent = false;
};

using ScriptVariableList = std::vector<MyAlias>;

// The global variables of all scripts (commands globalVariable and persistentVariable,
// and the persistent variables restored at start-up). GUI thread.
extern ScriptVariableList globalVariables;

// Sets the variable name in namespace to value in list, or in globalVariables when
// isGlobal. A quantization above 1e-4 rounds a numeric value down to a multiple of it
// (toward zero); a value that is no number is stored unchanged, with a debug line.
// persistent marks the variable persistent (a false argument never clears the mark).
// Returns true when the variable existed.
bool setScriptVariable(ScriptVariableList& list, const QString& name, const QString& value, bool isGlobal,
                       bool persistent, const QString& namespaceString, float quantization);
