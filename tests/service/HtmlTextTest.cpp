/*
 * Checks HtmlToPlainText against a table of HTML inputs and the exact text expected for each.
 * plainText_data fills two columns, and plainText runs once per row, fetching both and comparing,
 * so a new case needs only a new row. The rows cover white space, hidden elements, character
 * references, line breaks around blocks, and markup that is broken or never closed. The rows are
 * independent and share no state.
 */
#include "service/HtmlText.h"
#include "support/TestMain.h"

#include <QCoreApplication>
#include <QTest>

class HtmlTextTest : public QObject {
    Q_OBJECT
private slots:
    void plainText_data();
    void plainText();
};

void HtmlTextTest::plainText_data()
{
    QTest::addColumn<QString>("html");
    QTest::addColumn<QString>("text");

    // Joined with + below so the expected text shows where a no-break space must survive while
    // ordinary white space collapses.
    const QString nbsp(QChar(0x00A0));

    QTest::newRow("bare number") << "230"
                                 << "230";
    QTest::newRow("number and line break") << "230\n"
                                           << "230";
    QTest::newRow("white space around a bare number") << " \t230\r\n"
                                                      << "230";
    QTest::newRow("white space in plain text collapses") << "a \n\n b"
                                                         << "a b";
    QTest::newRow("body with spaces") << "<body> 230 </body>"
                                      << "230";
    QTest::newRow("empty") << ""
                           << "";
    QTest::newRow("only white space") << " \n "
                                      << "";
    QTest::newRow("empty body") << "<html><body></body></html>"
                                << "";
    // Title, style and script text is dropped in both head and body; the < inside the script must
    // not start a tag.
    QTest::newRow("full page")
        << "<!DOCTYPE html>\n<html><head><title>Charger</title>"
           "<meta charset=\"utf-8\"><style>body { color: red }</style>"
           "<script>var limit = 1 < 2;</script></head>\n"
           "<body><script type=\"text/javascript\">document.write('x')</script>"
           "<style>p {}</style>7.4</body></html>"
        << "7.4";
    QTest::newRow("title without body tag") << "<head><title>T</title></head>12"
                                            << "12";
    // With no end tag the script runs to the end of the input, so only the 5 before it remains.
    QTest::newRow("unclosed script hides the rest") << "5<script>if (a < b) {"
                                                    << "5";
    // The closed comment vanishes with the markup inside it, and the open one takes the rest.
    QTest::newRow("comments") << "<!-- <p>old</p> -->1<!-- open"
                              << "1";
    // Named, decimal and hexadecimal forms: 230 is æ, hexadecimal 41 is A, and a capital X is
    // accepted as well.
    QTest::newRow("entities")
        << "a &amp; b &lt;c&gt; &quot;d&quot; &#230; &#x41;&#X42; &euro;&hellip;"
        << "a & b <c> \"d\" æ AB €…";
    QTest::newRow("no-break spaces are kept")
        << "&nbsp;1&nbsp;2&#160;" << nbsp + "1" + nbsp + "2" + nbsp;
    QTest::newRow("unknown entity stays as written") << "x &bogus; y"
                                                     << "x &bogus; y";
    // Leading zeros do not count, so 65 gives A and hexadecimal 42 gives B. The last reference
    // ends at the first non-digit: 67 gives C and the x stays.
    QTest::newRow("long and unterminated references") << "&#0000000000065;&#x00000042&#67x"
                                                      << "ABCx";
    // Zero, a lone surrogate and a value just above 10FFFF name no character, so each becomes
    // U+FFFD.
    QTest::newRow("references to no character")
        << "a&#0;b&#xD800;c&#x110000;d" << QString::fromUtf8("a\uFFFDb\uFFFDc\uFFFDd");
    QTest::newRow("escaped markup is text") << "&lt;script&gt;x&lt;/script&gt;"
                                            << "<script>x</script>";
    QTest::newRow("blocks on their own lines")
        << "<div>one </div><div> two</div><p>three</p><h1>four</h1><ul><li>five<li>six</ul>"
        << "one\ntwo\nthree\nfour\nfive\nsix";
    QTest::newRow("empty blocks take no line") << "<div>a</div><div></div><hr><div>b</div>"
                                               << "a\nb";
    // Unlike block ends, breaks do not merge: the two in a row leave one empty line.
    QTest::newRow("every br breaks") << "a<br>b<br><br>c"
                                     << "a\nb\n\nc";
    QTest::newRow("inline elements stay on the line") << "<b>7</b> <i>kW</i><span>!</span>"
                                                      << "7 kW!";
    // The spaces on either side of it both stay, as in a browser.
    QTest::newRow("image shows nothing") << "x <img src=\"a.png\" alt=\"A\"> y"
                                         << "x  y";
    QTest::newRow("nginx error page")
        << "<html>\r\n<head><title>502 Bad Gateway</title></head>\r\n<body>\r\n"
           "<center><h1>502 Bad Gateway</h1></center>\r\n<hr><center>nginx</center>\r\n"
           "</body>\r\n</html>\r\n"
        << "502 Bad Gateway\nnginx";
    QTest::newRow("apache error page")
        << "<!DOCTYPE HTML PUBLIC \"-//IETF//DTD HTML 2.0//EN\">\n<html><head>\n"
           "<title>404 Not Found</title>\n</head><body>\n<h1>Not Found</h1>\n"
           "<p>The requested URL was not found on this server.</p>\n<hr>\n"
           "<address>Apache Server at host Port 8091</address>\n</body></html>\n"
        << "Not Found\nThe requested URL was not found on this server.\n"
           "Apache Server at host Port 8091";
    QTest::newRow("upper case tags")
        << "<HTML><HEAD><TITLE>T</TITLE><SCRIPT>x()</SCRIPT><STYLE>b{}</STYLE></HEAD>"
           "<BODY><P>Error</P><DIV>No&nbsp;PIN</DIV></BODY></HTML>"
        << "Error\nNo" + nbsp + "PIN";
    QTest::newRow("mixed case script") << "<ScRiPt type=x>bad()</sCrIpT >ok"
                                       << "ok";
    // A tag name must match as a whole: scripts is not script and header is not head.
    QTest::newRow("similar tag names are not hidden") << "<scripts>a</scripts><header>b</header>"
                                                      << "a\nb";
    QTest::newRow("newer block elements") << "<MAIN><section>a</section><footer>b</footer></MAIN>"
                                          << "a\nb";
    // The unmatched end tags lose no text, and the unfinished tag at the end does not show.
    QTest::newRow("malformed markup") << "<p>a<b>b</p>c</i></div><div"
                                      << "ab\nc";
    // Read in one pass, however much markup: none of it ever shows.
    QTest::newRow("many tags") << QStringLiteral("<b>").repeated(50000) + QStringLiteral("7")
                               << "7";
    QTest::newRow("a quoted > stays in its tag") << "<a title=\"a>b\" href='c>d'>7</a>"
                                                 << "7";
    // The quote is never closed, so the > after x counts as part of the value.
    QTest::newRow("a tag left open ends the page") << "7<a href=\"x>8"
                                                   << "7";
    QTest::newRow("pre keeps its white space") << "<pre> a\n  b</pre>c"
                                               << "a\n  b\nc";
    QTest::newRow("table cells on lines of their own")
        << "<table><tr><th>kW</th><td>7.4</td></tr></table>"
        << "kW\n7.4";
    // As a browser lays them out: the <br> after a block is a line of its own.
    QTest::newRow("br before and after a block") << "a<br><div>b</div><br>c"
                                                 << "a\nb\n\nc";
    QTest::newRow("noscript hidden") << "<noscript>Enable it</noscript>1"
                                     << "1";
    // An end tag without a name is dropped up to its >, so only the 2 is left.
    QTest::newRow("declarations and bogus end tags") << "<?xml version=\"1.0\"?></ 1>2</>"
                                                     << "2";
    QTest::newRow("reference without a semicolon or digits") << "&amp &#; &#x;"
                                                             << "&amp &#; &#x;";
    // Above FFFF, so the QString needs a surrogate pair, two UTF-16 units, for one character.
    QTest::newRow("reference beyond the basic plane")
        << "&#x1F50C;" << QString::fromUtf8("\U0001F50C");
    // The literals are split because a c right after the escape would be read as a third
    // hexadecimal digit.
    QTest::newRow("control characters stay for the caller") << "<b>\x1b"
                                                               "c</b>"
                                                            << "\x1b"
                                                               "c";
    // A < followed by a space opens no tag, so the text stays as written.
    QTest::newRow("lone angle brackets") << "1 < 2 > 0"
                                         << "1 < 2 > 0";
}

void HtmlTextTest::plainText()
{
    QFETCH(QString, html);
    QFETCH(QString, text);
    QCOMPARE(HtmlToPlainText(html), text);
}

TOLVANE_CORE_TEST_MAIN(HtmlTextTest)
#include "HtmlTextTest.moc"
