#pragma once

#include <QString>

#include <string>
#include <vector>

class QPushButton;

// Text functions shared by the whole program: trimming with one fixed set of white-space
// characters, the tokenizer of the script language and the command dispatcher, splitting
// outside double quotes, regular-expression replacement for scripts, number tests and
// path texts. 8-bit texts are UTF-8. All are re-entrant and keep no state.

// Blank, line feed, carriage return, tab, form feed and vertical tab: every trim uses these.
extern const std::string whitespaceChars;

std::string trimLeft(const std::string& text);
std::string trimRight(const std::string& text);
std::string trimString(const std::string& text);
std::string stripNulChars(const std::string& text);

// True and the text without its first and last character when it has at least two and
// both are double quotes; otherwise false and the text unchanged.
bool unquote(std::string& text);

// Splits at the delimiter outside double quotes; every piece is trimmed. A delimiter
// gives a piece even when it is empty, and with keepDelimiter is followed by a piece of
// its own; a trailing delimiter leaves no empty piece after it.
std::vector<std::string> splitOnChar(const std::string& text, char delimiter, bool keepDelimiter);

// Cuts a command line into tokens at tabs and blanks and, unless whitespaceOnly, at the
// operators & + - * / < > = (each kept as a token of its own). Quoted text is never cut;
// without keepQuotes the enclosing quotes are removed. A token starting with "//" begins
// a comment that ends the token's handling.
std::vector<std::string> tokenizeCommandLine(const std::string& line, bool keepQuotes, bool whitespaceOnly);

// Replaces every match of an ECMAScript-style pattern, with "$1", "$&", "$`", "$'" and
// "$$" in the replacement. A malformed pattern, or one too costly to match, leaves the
// error's description in output and writes "Regex error: " and it to standard error.
void regexReplace(const std::string& input, std::string& output, const std::string& pattern,
                  const std::string& replacement);

bool lessCaseInsensitive(const std::string& a, const std::string& b);

// A decimal number: digits with at most one "." and an optional leading "-" (12, -0.5, .5, 5.).
bool isNumberText(const std::string& text);
// Not empty, digits 0-9 only.
bool isDigitsText(const std::string& text);

// The path with a case-insensitively matching prefix replaced by newPrefix.
QString replacePathPrefix(const QString& prefix, const QString& path, const QString& newPrefix);

// The text after the last "." of the whole text; empty without a ".".
std::string fileExtension(const std::string& name);

// "./" and the rest of the path when it begins with the folder (exact); otherwise the path.
std::string makeDotRelativePath(const std::string& folder, const std::string& path);

// The canonical path of an existing file or folder, or empty text (reported on standard error).
std::string finalPathName(const std::string& path);

// The value in decimal, "0"-padded in front of everything to the width (-5 at 3 gives 0-5).
std::string zeroPaddedNumber(int value, int width);

// Sets the button's text with line breaks so that it fits the button's width.
void setButtonTextWrapped(QPushButton* button, const QString& text);
