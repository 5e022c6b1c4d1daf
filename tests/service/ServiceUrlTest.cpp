/*
 * Checks how a request URL for the charging service is put together from a base address, a charger
 * name, a PIN and a query command. Qt Test runs a _data method first and then the method of the
 * same name once per row, so the rows hold the inputs and the expected text. One table covers the
 * shape of the URL, the other the cutting of line breaks, and compiledInBase ties the overload
 * without a base to ServiceBaseUrl().
 */
#include "support/TestMain.h"

#include "service/ServiceUrl.h"

#include <QUrl>

class ServiceUrlTest : public QObject {
    Q_OBJECT
private slots:
    void build_data();
    void build();
    void compiledInBase();
    void noLineBreakReachesTheUrl_data();
    void noLineBreakReachesTheUrl();
};

void ServiceUrlTest::build_data()
{
    QTest::addColumn<QString>("base");
    QTest::addColumn<QString>("charger");
    QTest::addColumn<QString>("pin");
    QTest::addColumn<QString>("expected");

    QTest::newRow("https") << "https://charging.example.net/api.php"
                           << "demo"
                           << "1234"
                           << "https://charging.example.net/api.php?charger=demo&pin=1234&"
                              "whatisvoltage=ask";
    // The base already has a query, so the parameters join it with & instead of a second question
    // mark.
    QTest::newRow("base with a query")
        << "https://example.net:8443/v1/api.php?site=7"
        << "demo"
        << "1234"
        << "https://example.net:8443/v1/api.php?site=7&charger=demo&pin=1234&whatisvoltage=ask";
    // A base without a scheme is taken as a host name and completed with http, port 8091 and
    // /api.php.
    QTest::newRow("host name alone, as older builds gave it")
        << "charging.example.net"
        << "demo"
        << "1234"
        << "http://charging.example.net:8091/api.php?charger=demo&pin=1234&whatisvoltage=ask";
    // A raw & or = in the PIN would start another parameter and # would end the query, so they go
    // out as %26, %3D and %23.
    QTest::newRow("reserved characters encoded")
        << "http://localhost:8091/api.php" << QString::fromUtf8("Bay 1/ä") << "12&34=5#?+ %"
        << "http://localhost:8091/api.php?charger=Bay%201%2F%C3%A4&pin=12%2634%3D5%23%3F%2B%20%25&"
           "whatisvoltage=ask";
}

void ServiceUrlTest::build()
{
    QFETCH(QString, base);
    QFETCH(QString, charger);
    QFETCH(QString, pin);
    QFETCH(QString, expected);
    QCOMPARE(BuildServiceUrl(base, charger, pin, QStringLiteral("whatisvoltage=ask")), expected);
}

void ServiceUrlTest::compiledInBase()
{
    const QUrl base(ServiceBaseUrl());
    // Only the form of the base is checked, so the test holds for any http or https address.
    QVERIFY(base.isValid());
    QVERIFY(base.scheme() == QLatin1String("http") || base.scheme() == QLatin1String("https"));
    QCOMPARE(ServiceHost(), base.host());
    QCOMPARE(BuildServiceUrl(QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("stop=true")),
        BuildServiceUrl(ServiceBaseUrl(), QStringLiteral("a"), QStringLiteral("b"),
            QStringLiteral("stop=true")));
}

void ServiceUrlTest::noLineBreakReachesTheUrl_data()
{
    QTest::addColumn<QString>("charger");
    QTest::addColumn<QString>("pin");
    QTest::addColumn<QString>("query");
    QTest::newRow("plain") << "bay7"
                           << "1234"
                           << "charger=bay7&pin=1234";
    QTest::newRow("reserved characters encoded") << "bay 7&x"
                                                 << "1+2"
                                                 << "charger=bay%207%26x&pin=1%2B2";
    QTest::newRow("pasted with a break") << "bay7\n"
                                         << "1234\r\n"
                                         << "charger=bay7&pin=1234";
    // The text is cut at the break, not joined across it: the 7 and the 34 are dropped.
    QTest::newRow("break inside") << "bay\n7"
                                  << "12\r34"
                                  << "charger=bay&pin=12";
    // A break at the front is skipped instead of ending the text, so U+2029 before 1234 still
    // leaves 1234.
    QTest::newRow("unicode separators")
        << QString::fromUtf16(u"bay7\u2028x") << QString::fromUtf16(u"\u20291234\u0085")
        << "charger=bay7&pin=1234";
    QTest::newRow("vertical tab and form feed") << "bay7\v"
                                                << "\f1234"
                                                << "charger=bay7&pin=1234";
}

void ServiceUrlTest::noLineBreakReachesTheUrl()
{
    QFETCH(QString, charger);
    QFETCH(QString, pin);
    QFETCH(QString, query);
    QCOMPARE(BuildServiceUrl("host", charger, pin, "status"),
        "http://host:8091/api.php?" + query + "&status");
}

TOLVANE_CORE_TEST_MAIN(ServiceUrlTest)
#include "ServiceUrlTest.moc"
