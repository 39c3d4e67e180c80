#pragma once

#include <QString>
#include <QStringList>

#include <vector>

// One alias or script variable: its name without namespace, its value (or replacement
// text), the namespace it was defined in ("a::b::" or empty) and whether it is kept in
// the user's settings from one run to the next. A name is one entry per namespace.
struct MyAlias {
    QString variable;
    QString replacement;
    QString namespaceString;
    bool persistent = false;

    // The entry's full name, namespaceString followed by variable, equals key.
    bool hasKey(QStringView key) const;
};

using ScriptVariableList = std::vector<MyAlias>;

// The global variables of all scripts (commands globalVariable and persistentVariable,
// and the persistent variables restored at start-up). Used under scriptSteppingMutex,
// by the thread that steps scripts.
extern ScriptVariableList globalVariables;

// What an entry holds, in bytes: its texts.
qint64 variableEntryBytes(const MyAlias& entry);
qint64 variableListBytes(const ScriptVariableList& list);

// Sets the variable name in namespace to value in list, or in globalVariables when
// isGlobal. A change that would pass the budget of the stepped script's tree, or of the
// global variables, is not made (scripttree.h: the tree stops). A quantization above 1e-4
// rounds a numeric value down to a multiple of it (toward zero); a value that is no number
// is stored unchanged, with a debug line. persistent marks the variable persistent (a
// false argument never clears the mark). Returns true when the variable existed.
bool setScriptVariable(ScriptVariableList& list, const QString& name, const QString& value, bool isGlobal,
                       bool persistent, const QString& namespaceString, float quantization);
// A number as scripts see it: 8 digits after the point, plain notation ("0.50000000").
QString scriptNumberText(float value);
// The same with a number, written with 8 decimals.
bool setScriptVariableFloat(ScriptVariableList& list, const QString& name, float value, bool isGlobal, bool persistent,
                            const QString& namespaceString, float quantization);

// The first depth entries of a namespace stack joined ("a::b::"); empty for depth 0.
QString namespacePrefix(const QStringList& namespaceStack, int depth);
// A name written "::x" means the top level: the leading "::" goes when depth is 0 or
// below, or when the name holds more than two ":" ("::a::b" is looked up as "a::b").
QString stripGlobalQualifier(const QString& name, int depth);

// Persistent variables live in the user's settings (organisation and application
// "Cadenzio"), one key per variable. Names may hold "/" and "\", which the settings would
// read as groups: they, and "%", are stored escaped as "%2F", "%5C" and "%25".
QString persistentVariableKey(const QString& name);
QString persistentVariableName(const QString& key);

// Command persistentVariable: the global variable, marked persistent, and its settings
// key with the value as given (before quantization).
void setPersistentVariable(const QString& name, const QString& value, const QString& namespaceString,
                           float quantization);
// Command removePersistentVariable: the settings key goes; the global variable stays
// until the program ends.
void removePersistentVariable(const QString& name);
// Every key of the settings becomes a global persistent variable at the top level (the
// main window's construction, before any script runs).
void restorePersistentVariables();
