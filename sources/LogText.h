#pragma once

// Text from files and users inside log messages. A message stays one line:
// control characters are shown escaped (a line break as \n); and a quoted
// name or key stays short, cut with "…", so that a file holding a name of
// megabytes cannot freeze the console that lays the line out.

#include <QString>

// `text` with every control character escaped (\n, \r, \t, or \xNN).
QString EscapedText(const QString &text);
// EscapedText, cut to QuotedTextLength characters (escapes counted) with
// "…" when longer.
QString QuotedText(const QString &text);

constexpr int QuotedTextLength = 120;
