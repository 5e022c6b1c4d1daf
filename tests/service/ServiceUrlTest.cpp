#include "support/TestMain.h"

#include "service/ServiceUrl.h"

class ServiceUrlTest : public QObject {
    Q_OBJECT
private slots:
    void noLineBreakReachesTheUrl_data();
    void noLineBreakReachesTheUrl();
};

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
    QTest::newRow("break inside") << "bay\n7"
                                  << "12\r34"
                                  << "charger=bay&pin=12";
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
