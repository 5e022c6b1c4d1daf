/*
 * Reduces a page to its visible text in one forward pass, without building a tree. A body with
 * neither '<' nor '&' only has its white space collapsed; anything else goes through Reader, whose
 * main loop hands each position to the markup, reference or plain character step, and that step
 * moves the position on. Spaces and block boundaries are not written when met but remembered as
 * flags, and settled before the next visible character. Characters from references take the same
 * path as plain ones.
 */
#include "HtmlText.h"

#include <QHash>
#include <QStringList>

#include <algorithm>

namespace {

// Only ASCII white space collapses in HTML; a no-break space stays, as in a
// browser.
bool IsHtmlSpace(QChar c)
{
    return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r' || c == u'\f';
}

bool IsAsciiLetter(QChar c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}

bool IsDigit(QChar c, bool hex)
{
    return (c >= u'0' && c <= u'9') ||
        (hex && ((c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F')));
}

// Digits, '-' and ':' belong to a name, so h1 is read whole and an element such as title-bar is
// not taken for title.
bool IsNameChar(QChar c)
{
    return IsAsciiLetter(c) || (c >= u'0' && c <= u'9') || c == u'-' || c == u':';
}

// Unlike QString::trimmed, this leaves no-break spaces at the ends in place.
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
    // A run is only noted here and written before the next visible character, so leading and
    // trailing runs vanish: "  12 \n 5 " becomes "12 5".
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

// Elements whose content a browser never shows.
bool IsHidden(const QString& name)
{
    static const QStringList hidden{QStringLiteral("script"), QStringLiteral("style"),
        QStringLiteral("template"), QStringLiteral("title"), QStringLiteral("noscript")};
    return hidden.contains(name);
}

// Elements that begin and end a line of their own.
bool IsBlock(const QString& name)
{
    static const QStringList blocks{QStringLiteral("address"), QStringLiteral("article"),
        QStringLiteral("aside"), QStringLiteral("blockquote"), QStringLiteral("body"),
        QStringLiteral("caption"), QStringLiteral("center"), QStringLiteral("dd"),
        QStringLiteral("details"), QStringLiteral("dialog"), QStringLiteral("dir"),
        QStringLiteral("div"), QStringLiteral("dl"), QStringLiteral("dt"),
        QStringLiteral("fieldset"), QStringLiteral("figcaption"), QStringLiteral("figure"),
        QStringLiteral("footer"), QStringLiteral("form"), QStringLiteral("h1"),
        QStringLiteral("h2"), QStringLiteral("h3"), QStringLiteral("h4"), QStringLiteral("h5"),
        QStringLiteral("h6"), QStringLiteral("header"), QStringLiteral("hr"),
        QStringLiteral("html"), QStringLiteral("legend"), QStringLiteral("li"),
        QStringLiteral("main"), QStringLiteral("menu"), QStringLiteral("nav"), QStringLiteral("ol"),
        QStringLiteral("p"), QStringLiteral("pre"), QStringLiteral("section"),
        QStringLiteral("summary"), QStringLiteral("table"), QStringLiteral("td"),
        QStringLiteral("th"), QStringLiteral("tr"), QStringLiteral("ul")};
    return blocks.contains(name);
}

// The named references an answer may hold: HTML 4's, which is what error
// pages are written with. Any other stays as written.
const QHash<QString, char16_t>& NamedReferences()
{
    // Built on the first call and not changed afterwards, so iterators into it stay valid. Case
    // counts in the names: dagger is U+2020, Dagger U+2021.
    static const QHash<QString, char16_t> names = [] {
        QHash<QString, char16_t> table{{QStringLiteral("amp"), u'&'}, {QStringLiteral("lt"), u'<'},
            {QStringLiteral("gt"), u'>'}, {QStringLiteral("quot"), u'"'},
            {QStringLiteral("apos"), u'\''}, {QStringLiteral("OElig"), 0x152},
            {QStringLiteral("oelig"), 0x153}, {QStringLiteral("Scaron"), 0x160},
            {QStringLiteral("scaron"), 0x161}, {QStringLiteral("Yuml"), 0x178},
            {QStringLiteral("fnof"), 0x192}, {QStringLiteral("circ"), 0x2C6},
            {QStringLiteral("tilde"), 0x2DC}, {QStringLiteral("ensp"), 0x2002},
            {QStringLiteral("emsp"), 0x2003}, {QStringLiteral("thinsp"), 0x2009},
            {QStringLiteral("zwnj"), 0x200C}, {QStringLiteral("zwj"), 0x200D},
            {QStringLiteral("lrm"), 0x200E}, {QStringLiteral("rlm"), 0x200F},
            {QStringLiteral("ndash"), 0x2013}, {QStringLiteral("mdash"), 0x2014},
            {QStringLiteral("lsquo"), 0x2018}, {QStringLiteral("rsquo"), 0x2019},
            {QStringLiteral("sbquo"), 0x201A}, {QStringLiteral("ldquo"), 0x201C},
            {QStringLiteral("rdquo"), 0x201D}, {QStringLiteral("bdquo"), 0x201E},
            {QStringLiteral("dagger"), 0x2020}, {QStringLiteral("Dagger"), 0x2021},
            {QStringLiteral("bull"), 0x2022}, {QStringLiteral("hellip"), 0x2026},
            {QStringLiteral("permil"), 0x2030}, {QStringLiteral("prime"), 0x2032},
            {QStringLiteral("Prime"), 0x2033}, {QStringLiteral("lsaquo"), 0x2039},
            {QStringLiteral("rsaquo"), 0x203A}, {QStringLiteral("euro"), 0x20AC},
            {QStringLiteral("trade"), 0x2122}, {QStringLiteral("larr"), 0x2190},
            {QStringLiteral("uarr"), 0x2191}, {QStringLiteral("rarr"), 0x2192},
            {QStringLiteral("darr"), 0x2193}, {QStringLiteral("harr"), 0x2194},
            {QStringLiteral("minus"), 0x2212}, {QStringLiteral("le"), 0x2264},
            {QStringLiteral("ge"), 0x2265}, {QStringLiteral("ne"), 0x2260},
            {QStringLiteral("infin"), 0x221E}, {QStringLiteral("asymp"), 0x2248}};
        // U+00A0 to U+00FF, in order.
        static const char* const latin1[] = {"nbsp", "iexcl", "cent", "pound", "curren", "yen",
            "brvbar", "sect", "uml", "copy", "ordf", "laquo", "not", "shy", "reg", "macr", "deg",
            "plusmn", "sup2", "sup3", "acute", "micro", "para", "middot", "cedil", "sup1", "ordm",
            "raquo", "frac14", "frac12", "frac34", "iquest", "Agrave", "Aacute", "Acirc", "Atilde",
            "Auml", "Aring", "AElig", "Ccedil", "Egrave", "Eacute", "Ecirc", "Euml", "Igrave",
            "Iacute", "Icirc", "Iuml", "ETH", "Ntilde", "Ograve", "Oacute", "Ocirc", "Otilde",
            "Ouml", "times", "Oslash", "Ugrave", "Uacute", "Ucirc", "Uuml", "Yacute", "THORN",
            "szlig", "agrave", "aacute", "acirc", "atilde", "auml", "aring", "aelig", "ccedil",
            "egrave", "eacute", "ecirc", "euml", "igrave", "iacute", "icirc", "iuml", "eth",
            "ntilde", "ograve", "oacute", "ocirc", "otilde", "ouml", "divide", "oslash", "ugrave",
            "uacute", "ucirc", "uuml", "yacute", "thorn", "yuml"};
        // A name's place in the list gives its code: nbsp is 0xA0, iexcl 0xA1 and the last, yuml,
        // 0xFF. Leaving one out would shift all that follow it.
        char16_t code = 0xA0;
        for (const char* name : latin1)
            table.insert(QString::fromLatin1(name), code++);
        return table;
    }();
    return names;
}

// Reads the text of a page as a browser's innerText gives it for simple
// pages: markup and hidden elements gone, references resolved, white space
// collapsed, each block on a line of its own and every <br> a line break.
class Reader {
public:
    explicit Reader(const QString& html)
        : html_(html)
    {
        out_.reserve(html.size());
    }

    QString Text()
    {
        const qsizetype n = html_.size();
        while (i_ < n) {
            const QChar c = html_[i_];
            // A '<' opens markup only before a letter, '/', '!' or '?'; in "3 < 5" it is plain
            // text. The length test keeps a '<' at the very end from being looked past.
            if (c == u'<' && i_ + 1 < n &&
                (IsAsciiLetter(html_[i_ + 1]) || html_[i_ + 1] == u'/' || html_[i_ + 1] == u'!' ||
                    html_[i_ + 1] == u'?')) {
                Markup();
            } else if (c == u'&') {
                Reference();
            } else {
                Put(c);
                ++i_;
            }
        }
        return TrimmedHtmlSpace(out_);
    }

private:
    // What starts at '<': a comment, a declaration, or a tag.
    void Markup()
    {
        const QChar next = html_[i_ + 1];
        if (html_.mid(i_, 4) == QLatin1String("<!--")) {
            // A comment ends at "-->", not at the first '>', so tags inside it are skipped too.
            // One left open swallows the rest.
            const qsizetype end = html_.indexOf(QLatin1String("-->"), i_ + 4);
            i_ = end < 0 ? html_.size() : end + 3;
            return;
        }
        if (next == u'!' || next == u'?' ||
            (next == u'/' && (i_ + 2 >= html_.size() || !IsAsciiLetter(html_[i_ + 2])))) {
            const qsizetype end = html_.indexOf(u'>', i_ + 2);
            i_ = end < 0 ? html_.size() : end + 1;
            return;
        }
        const bool closing = next == u'/';
        qsizetype j = i_ + (closing ? 2 : 1);
        const qsizetype nameStart = j;
        while (j < html_.size() && IsNameChar(html_[j]))
            ++j;
        const QString name = html_.mid(nameStart, j - nameStart).toLower();
        // To the tag's end, past quoted values; a tag left open ends the page.
        QChar quote;
        // A '>' inside quotes does not end the tag: in <a title="x>y"> the second one does. A null
        // quote means outside quotes, and only the kind that opened a value closes it.
        while (j < html_.size() && (!quote.isNull() || html_[j] != u'>')) {
            if (quote.isNull() && (html_[j] == u'"' || html_[j] == u'\''))
                quote = html_[j];
            else if (html_[j] == quote)
                quote = QChar();
            ++j;
        }
        i_ = j < html_.size() ? j + 1 : j;
        if (j == html_.size())
            return;
        if (!closing && IsHidden(name)) {
            SkipTo(name);
            return;
        }
        if (name == QLatin1String("br")) {
            if (!closing)
                Break();
        } else if (name == QLatin1String("img")) {
            // Shows nothing, but stands between the spaces around it.
            Commit();
        } else if (IsBlock(name)) {
            // Set by opening and closing tags alike; as it is a flag, "</p><p>" still makes a
            // single line break.
            block_ = true;
            if (name == QLatin1String("pre"))
                pre_ = closing ? std::max(0, pre_ - 1) : pre_ + 1;
        }
    }

    // Past the end tag of a hidden element; one left open hides the rest.
    void SkipTo(const QString& name)
    {
        const QString end = QStringLiteral("</") + name;
        // Nothing inside is parsed, so a '<' or a quote in a script means nothing. The name must
        // be followed by '>', with at most white space between: "</scripts>" is passed over and
        // the search goes on.
        for (qsizetype at = html_.indexOf(end, i_, Qt::CaseInsensitive); at >= 0;
             at = html_.indexOf(end, at + 1, Qt::CaseInsensitive)) {
            qsizetype j = at + end.size();
            while (j < html_.size() && IsHtmlSpace(html_[j]))
                ++j;
            if (j < html_.size() && html_[j] == u'>') {
                i_ = j + 1;
                return;
            }
        }
        i_ = html_.size();
    }

    // A character reference; one that names nothing stays as written.
    void Reference()
    {
        const qsizetype n = html_.size();
        qsizetype j = i_ + 1;
        if (j < n && html_[j] == u'#') {
            ++j;
            const bool hex = j < n && (html_[j] == u'x' || html_[j] == u'X');
            if (hex)
                ++j;
            const qsizetype digitsStart = j;
            while (j < n && IsDigit(html_[j], hex))
                ++j;
            if (j == digitsStart) {
                Put(u'&');
                ++i_;
                return;
            }
            QStringView digits = QStringView(html_).mid(digitsStart, j - digitsStart);
            // Leading zeros go first so that the length test below counts only digits that matter:
            // "&#0000000065;" is still 'A'. One digit is kept, so "&#0;" parses as 0 and is
            // refused below.
            while (digits.size() > 1 && digits.front() == u'0')
                digits = digits.mid(1);
            bool fits = false;
            // The largest code point, 0x10FFFF, has six hex or seven decimal digits, so more than
            // eight cannot be valid; leaving them unparsed keeps fits false.
            const qulonglong code =
                digits.size() > 8 ? 0 : digits.toULongLong(&fits, hex ? 16 : 10);
            // References to no character read as U+FFFD, as in a browser.
            const bool valid =
                fits && code != 0 && code <= 0x10FFFF && !(code >= 0xD800 && code <= 0xDFFF);
            if (j < n && html_[j] == u';')
                ++j;
            i_ = j;
            if (!valid) {
                Put(QChar(QChar::ReplacementCharacter));
                return;
            }
            const char32_t ucs = char32_t(code);
            // Codes above U+FFFF become two surrogates: 0x1F600 is put as 0xD83D and 0xDE00. As
            // this goes through Put, "&#32;" collapses like a typed space.
            for (const QChar part : QString::fromUcs4(&ucs, 1))
                Put(part);
            return;
        }
        // Takes at most ten characters, ample for the table, whose longest names have six, so a
        // long word after '&' is not scanned to its end.
        while (j < n && j - i_ <= 10 && (IsAsciiLetter(html_[j]) || IsDigit(html_[j], false)))
            ++j;
        // The ';' is required here, so "a=1&copy=2" stays as written. For "&amp;" at position 0, j
        // is 4 and the three characters from 1 are looked up.
        const auto found = j < n && html_[j] == u';'
            ? NamedReferences().constFind(html_.mid(i_ + 1, j - i_ - 1))
            : NamedReferences().constEnd();
        if (found == NamedReferences().constEnd()) {
            Put(u'&');
            ++i_;
            return;
        }
        Put(QChar(*found));
        // Past the ';', so the result is not read again: "&amp;lt;" gives "&lt;".
        i_ = j + 1;
    }

    // White space outside pre only sets the flag; inside pre it is written like any visible
    // character, after what Commit owes.
    void Put(QChar c)
    {
        if (pre_ == 0 && IsHtmlSpace(c)) {
            space_ = true;
            return;
        }
        Commit();
        out_ += pre_ > 0 && c == u'\r' ? u'\n' : c;
    }

    // What waits before the next visible character: a line for a block, a
    // space for white space, neither at the start of a line.
    void Commit()
    {
        // The block goes first and cancels a waiting space, as a line starts without one. In
        // "<p>a</p> <p>b</p>" the first tag finds no output and adds nothing, b gets one line
        // break before it, and the last tag's flag is not settled, so no break trails.
        if (block_) {
            block_ = false;
            space_ = false;
            DropTrailingSpace();
            if (!out_.isEmpty() && !out_.endsWith(u'\n'))
                out_ += u'\n';
        }
        if (space_) {
            space_ = false;
            if (!out_.isEmpty() && !out_.endsWith(u'\n'))
                out_ += u' ';
        }
    }

    // Writes its line break at once, unlike a block, so two in a row leave an empty line. A
    // waiting block boundary is settled first: "<p>a</p><br>b" gives a, an empty line, then b.
    void Break()
    {
        space_ = false;
        if (block_)
            Commit();
        DropTrailingSpace();
        out_ += u'\n';
    }

    // Needed although spaces wait in a flag: an img or a pre may already have caused some to be
    // written.
    void DropTrailingSpace()
    {
        while (!out_.isEmpty() && (out_.back() == u' ' || out_.back() == u'\t'))
            out_.chop(1);
    }

    // Refers to the caller's string, which must outlive the Reader.
    const QString& html_;
    QString out_;
    qsizetype i_ = 0;
    bool space_ = false;
    bool block_ = false;
    int pre_ = 0;
};

} // namespace

// Text without '<' or '&' comes out the same either way; the short way just spares the Reader. An
// exception, such as memory running out, gives back the body unchanged, markup and all, instead of
// reaching the caller.
QString HtmlToPlainText(const QString& html)
{
    try {
        // The service normally answers a bare number.
        if (!html.contains(u'<') && !html.contains(u'&'))
            return CollapsedText(html);
        return Reader(html).Text();
    } catch (...) {
        return html;
    }
}
