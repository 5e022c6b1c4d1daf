#include "HtmlText.h"

#include <QGuiApplication>
#include <QRegularExpression>
#include <QTextDocument>

namespace {

constexpr qsizetype MaxTags = 1024; // about 18 ms of parsing at worst

// Only ASCII white space collapses in HTML; a no-break space stays, as in a
// browser.
bool IsHtmlSpace(QChar c)
{
    return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r' || c == u'\f';
}

QString TrimmedHtmlSpace(const QString& text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && IsHtmlSpace(text[begin]))
        ++begin;
    while (end > begin && IsHtmlSpace(text[end - 1]))
        --end;
    return text.mid(begin, end - begin);
}

// Text without markup reads as a browser shows body text: runs of white
// space become one space.
QString CollapsedText(const QString& text)
{
    QString out;
    out.reserve(text.size());
    bool space = false;
    for (QChar c : text) {
        if (IsHtmlSpace(c)) {
            space = true;
            continue;
        }
        if (space && !out.isEmpty())
            out += u' ';
        space = false;
        out += c;
    }
    return out;
}

// The rich text parser loses the text after a <title> in a head, and need
// not know every element a browser keeps hidden; they go before it sees
// them. One left open hides the rest of the page, as in a browser.
QString WithoutHiddenElements(const QString& html)
{
    static const QRegularExpression hidden(
        QStringLiteral(
            "<!--.*?(?:-->|\\z)"
            "|<(script|style|template|title)(?=[\\s/>])(?:[^>]*>(?:.*?</\\1\\s*>|.*)|.*)"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption);
    QString out = html;
    out.replace(hidden, QString());
    return out;
}

// The rich text parser knows HTML 4 only: it runs newer block elements
// into the text around them, and takes any '<' for the start of a tag.
QString WithKnownMarkup(const QString& html)
{
    static const QRegularExpression newerBlock(
        QStringLiteral("<(/?)(?:article|aside|details|dialog|figcaption|figure|footer|header|"
                       "main|nav|section|summary)(?=[\\s/>])"),
        QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression loneLessThan(QStringLiteral("<(?![A-Za-z/!?])"));
    QString out = html;
    out.replace(newerBlock, QStringLiteral("<\\1div"));
    out.replace(loneLessThan, QStringLiteral("&lt;"));
    return out;
}

// A browser turns references to no character (NUL, surrogates, beyond
// U+10FFFF) into U+FFFD, and reads any number of leading zeros; the rich
// text parser would emit NUL or '?' and gives up on long numbers. So each
// reference is rewritten in the short form it reads right.
QString WithPlainNumericReferences(const QString& html)
{
    static const QRegularExpression reference(
        QStringLiteral("&#(?:[xX]([0-9a-fA-F]+)|([0-9]+));?"));
    if (!html.contains(QStringLiteral("&#")))
        return html;
    QString out;
    out.reserve(html.size());
    qsizetype last = 0;
    auto it = reference.globalMatch(html);
    while (it.hasNext()) {
        const QRegularExpressionMatch match = it.next();
        const bool hex = match.capturedLength(1) > 0;
        QStringView digits = hex ? match.capturedView(1) : match.capturedView(2);
        while (digits.size() > 1 && digits.front() == u'0')
            digits = digits.mid(1);
        bool fits = false;
        const qulonglong code = digits.size() > 8 ? 0 : digits.toULongLong(&fits, hex ? 16 : 10);
        const bool valid =
            fits && code != 0 && code <= 0x10FFFF && !(code >= 0xD800 && code <= 0xDFFF);
        out += QStringView(html).mid(last, match.capturedStart() - last);
        if (valid)
            out += QStringLiteral("&#x%1;").arg(code, 0, 16);
        else
            out += QChar(QChar::ReplacementCharacter);
        last = match.capturedEnd();
    }
    out += QStringView(html).mid(last);
    return out;
}

bool IsBlockBoundary(QChar c)
{
    // U+FDD0 and U+FDD1 mark where a frame (a table, for instance) begins and ends.
    return c == QChar::ParagraphSeparator || c == QChar(0xFDD0) || c == QChar(0xFDD1);
}

// Blocks each take a line of their own, empty blocks none, and every <br>
// one line break, as innerText has it.
QString LinesOf(const QString& raw)
{
    QString out;
    out.reserve(raw.size());
    bool blockPending = false;
    bool afterBlockBreak = false;
    auto dropTrailingSpace = [&out] {
        while (!out.isEmpty() && (out.back() == u' ' || out.back() == u'\t'))
            out.chop(1);
    };
    auto flushBlock = [&] {
        if (!blockPending)
            return;
        blockPending = false;
        dropTrailingSpace();
        if (!out.isEmpty() && !afterBlockBreak) {
            out += u'\n';
            afterBlockBreak = true;
        }
    };
    for (QChar c : raw) {
        if (IsBlockBoundary(c)) {
            blockPending = true;
        } else if (c == QChar::LineSeparator) {
            flushBlock();
            dropTrailingSpace();
            out += u'\n';
            afterBlockBreak = false;
        } else if (c == QChar::ObjectReplacementCharacter) {
            // An image: innerText shows nothing for it.
        } else {
            flushBlock();
            out += c;
            if (c != u' ' && c != u'\t')
                afterBlockBreak = false;
        }
    }
    return TrimmedHtmlSpace(out);
}

} // namespace

QString HtmlToPlainText(const QString& html)
{
    try {
        // The service normally answers a bare number; spare it the parser.
        if (!html.contains(u'<') && !html.contains(u'&'))
            return CollapsedText(html);
        // The rich text parser slows down with the square of unclosed
        // nesting; a page with this many tags is no reading to show anyway.
        if (html.count(u'<') > MaxTags)
            return html;
        // The rich text parser needs fonts, which only a GUI application has.
        if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
            return html;
        QTextDocument document;
        document.setHtml(WithPlainNumericReferences(WithKnownMarkup(WithoutHiddenElements(html))));
        return LinesOf(document.toRawText());
    } catch (...) {
        return html;
    }
}
