// HtmlToPlainText on arbitrary answers: it must neither crash nor hang,
// text without markup reads as a browser shows it, and the visible text
// never starts or ends with white space.

#include "service/HtmlText.h"

#include <QCoreApplication>
#include <QString>
#include <QStringList>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

bool IsHtmlSpace(QChar c)
{
    return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r' || c == u'\f';
}

// Words between runs of HTML white space, one space apart.
QString CollapsedReference(const QString& text)
{
    QStringList words;
    QString word;
    for (QChar c : text) {
        if (!IsHtmlSpace(c)) {
            word += c;
            continue;
        }
        if (!word.isEmpty())
            words << word;
        word.clear();
    }
    if (!word.isEmpty())
        words << word;
    return words.join(u' ');
}

[[noreturn]] void Fail(const char* what, const QString& html, const QString& text)
{
    std::fprintf(stderr, "%s\ninput: %s\noutput: %s\n", what, html.toUtf8().constData(),
        text.toUtf8().constData());
    std::abort();
}

// Never destroyed: at exit Qt's own globals may already be gone.
QCoreApplication* app = nullptr;

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    // As the command line runs it: no display.
    app = new QCoreApplication(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QString html = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    const QString text = HtmlToPlainText(html);

    if (!html.contains(u'<') && !html.contains(u'&')) {
        if (text != CollapsedReference(html))
            Fail("plain text is not collapsed as a browser shows it", html, text);
        return 0;
    }
    // The visible text is trimmed.
    if (!text.isEmpty() && (IsHtmlSpace(text.front()) || IsHtmlSpace(text.back())))
        Fail("visible text starts or ends with white space", html, text);

    // Hidden state in the parser would show as a second answer that differs.
    static unsigned counter = 0;
    if (counter++ % 16 == 0 && HtmlToPlainText(html) != text)
        Fail("the same answer reads differently the second time", html, text);
    return 0;
}
