#pragma once

#include <QString>

// Whether a script may start programs (the script commands that run shell and system
// commands). Songs carry scripts that run on open and while playing, and a song may come
// from someone else: its scripts start a program only once the user has allowed it for
// that song folder. Scripts of the user's own Scripts folder always may. GUI thread.

// Asks the user whether the scripts of the song folder may start programs; replaceable
// so that tests can answer.
using ProgramPermissionQuestion = bool (*)(const QString& songFolder);
extern ProgramPermissionQuestion programPermissionQuestion;

// True for a script inside userScriptsFolder; otherwise the remembered answer for the
// script's folder, asked once and kept in the user's settings.
bool mayScriptStartPrograms(const QString& scriptPath, const QString& userScriptsFolder);
