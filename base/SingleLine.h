#pragma once

#include <QString>

// Whether a character ends a line anywhere text is shown or read back: CR,
// LF, VT, FF, the information separators that some readers split on, NEL
// and the Unicode line and paragraph separators.
bool IsLineBreak(QChar c);
bool HasLineBreak(const QString& text);

// Text as one line: text without a line break is returned as it is;
// otherwise the first line with more than blanks in it (the first
// non-empty one when all are blank), without its break and nothing else
// trimmed. A paste of "bay7\n" becomes "bay7", "\n bay7 \n" becomes " bay7 ".
QString SingleLine(const QString& text);
