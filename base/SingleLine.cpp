/*
 * Reduces text to one of its lines; SingleLine and HasLineBreak both ask IsLineBreak, so they
 * agree on where a line ends.
 */
#include "SingleLine.h"

bool IsLineBreak(QChar c)
{
    switch (c.unicode()) {
    case 0x000A: // LF
    case 0x000B: // VT
    case 0x000C: // FF
    case 0x000D: // CR
    case 0x001C: // file, group and record separators
    case 0x001D:
    case 0x001E:
    case 0x0085: // NEL
    case 0x2028: // line separator
    case 0x2029: // paragraph separator
        return true;
    default:
        return false;
    }
}

bool HasLineBreak(const QString& text)
{
    for (const QChar c : text)
        if (IsLineBreak(c))
            return true;
    return false;
}

QString SingleLine(const QString& text)
{
    if (!HasLineBreak(text))
        return text;
    QString firstNonEmpty;
    qsizetype start = 0;
    const qsizetype n = text.size();
    // Runs one step past the last character to cut a final line that has no break: in "  \nbay7"
    // the blanks are set aside at i = 2 and "bay7" is returned at i = 7.
    for (qsizetype i = 0; i <= n; ++i) {
        if (i < n && !IsLineBreak(text[i]))
            continue;
        const QString line = text.mid(start, i - start);
        start = i + 1;
        if (line.isEmpty())
            continue;
        if (!line.trimmed().isEmpty())
            return line;
        if (firstNonEmpty.isEmpty())
            firstNonEmpty = line;
    }
    return firstNonEmpty;
}
