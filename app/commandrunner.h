#pragma once

#include <string>

#include <cstdint>

// The process handling behind the script commands execShellCommand and execSystemCommand.
// Both block the calling thread (the GUI thread) until the started program has ended.
// On success they return true and leave the output text alone; on failure the output
// text says why. The exit code of every program waited for is kept for the script
// variable "lastProcessExitCode".

// Runs the command through /bin/sh -c, passed exactly as written (quotes and all).
bool runShellCommand(const std::string& command, std::string& result);

// Starts a program directly: the program is the first word, or the text between a leading
// pair of double quotes; the rest (leading blanks skipped) is split into arguments by the
// usual quoting rules. No shell sees the line.
bool runCommand(const std::string& commandLine, std::string& result);

// The exit code of the last program that ran to its end; kept when a program fails to start.
uint32_t lastExitCode();
