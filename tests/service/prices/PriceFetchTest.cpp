/*
 * Runs the price sources' request and answer code against a local HTTP server in place of the real
 * ones. Each row names a source, and the local base address is appended to it, so the URLs built
 * from it lead to handlers that answer from stored files. The test works through a queue of URLs,
 * adds any further page an answer names, and gathers the slots. These are then cut to the asked
 * day, counted and checked.
 */
#include "support/HttpTestServer.h"
#include "support/TestMain.h"

#include "service/RequestRunner.h"
#include "service/prices/PriceCheck.h"
#include "service/prices/PriceFeed.h"
#include "service/prices/PriceSource.h"

#include <QFile>

#include <memory>

namespace {

const QTimeZone Berlin("Europe/Berlin");
const QTimeZone London("Europe/London");

// A file that cannot be opened ends the whole test program through qFatal, so the handlers need no
// failure path.
std::string Fixture(const char* name)
{
    QFile file(QStringLiteral(PRICE_FIXTURES "/") + QString::fromLatin1(name));
    if (!file.open(QIODevice::ReadOnly))
        qFatal("no fixture %s", name);
    return file.readAll().toStdString();
}

// Serves each built-in source's answer for 2026-03-29 as its real server
// would: the request's path and parameters decide.
void Serve(HttpTestServer& server)
{
    server.server().Get("/price", [](const httplib::Request& req, httplib::Response& res) {
        if (req.get_param_value("bzn") == "DE-LU")
            res.set_content(Fixture("energy-charts-spring.json"), "application/json");
        else
            res.status = 404;
    });
    server.server().Get(
        "/api/DayAheadPrices", [](const httplib::Request& req, httplib::Response& res) {
            // The next day is not published yet: no content.
            if (req.get_param_value("date") == "2026-03-29" &&
                req.get_param_value("deliveryArea") == "SE3")
                res.set_content(Fixture("nordpool-spring.json"), "application/json");
            else
                res.status = 204;
        });
    server.server().Get(
        "/dataset/DayAheadPrices", [](const httplib::Request& req, httplib::Response& res) {
            // Compared after the server has decoded the parameter, so the JSON must match
            // character for character, spaces included.
            if (req.get_param_value("filter") == R"({"PriceArea":["DK1"]})")
                res.set_content(Fixture("energidataservice-spring.json"), "application/json");
            else
                res.status = 400;
        });
    // Read here, so the server must be started before Serve is called; copied into the handler,
    // which runs after Serve has returned.
    const int port = server.port();
    server.server().Get(
        R"(/v1/products/AGILE-24-10-01/electricity-tariffs/E-1R-AGILE-24-10-01-C/standard-unit-rates/)",
        [port](const httplib::Request& req, httplib::Response& res) {
            std::string body = Fixture(
                req.get_param_value("page") == "2" ? "octopus-page2.json" : "octopus-page1.json");
            const std::string here = "127.0.0.1:" + std::to_string(port);
            // The stored pages link to port 1. Host, colon and that port are 11 characters, which
            // are replaced while the slash stays; the search goes on behind the new text.
            for (size_t at = body.find("127.0.0.1:1/"); at != std::string::npos;
                 at = body.find("127.0.0.1:1/", at))
                body.replace(at, 11, here), at += here.size();
            res.set_content(body, "application/json");
        });
}

// Owned by the test and the callback together, so an answer that comes after the test has given up
// still has a place to be written.
struct Got {
    bool done = false;
    ServiceAnswer answer;
};

} // namespace

class PriceFetchTest : public QObject {
    Q_OBJECT
private slots:
    void fetchesFromTheBaseGiven_data();
    void fetchesFromTheBaseGiven();
};

void PriceFetchTest::fetchesFromTheBaseGiven_data()
{
    QTest::addColumn<QString>("source");
    QTest::addColumn<QDate>("day");
    QTest::addColumn<QTimeZone>("zone");
    QTest::addColumn<int>("requests");
    QTest::addColumn<int>("prices");

    const QDate spring(2026, 3, 29);
    // Berlin's clocks go forward on this day: 23 hours of 4 quarter hours make 92 prices.
    QTest::newRow("energy-charts") << "energy-charts:DE-LU" << spring << Berlin << 1 << 92;
    QTest::newRow("nordpool, the next day not yet published")
        << "nordpool:SE3:SEK" << spring << Berlin << 2 << 92;
    QTest::newRow("energidataservice")
        << "energidataservice:DK1:EUR" << spring << Berlin << 1 << 92;
    // A plain day of 24 hours in half-hour slots makes 48 prices; the second request is the link
    // to page two.
    QTest::newRow("octopus, two pages")
        << "octopus:AGILE-24-10-01:C" << QDate(2026, 6, 15) << London << 2 << 48;
}

void PriceFetchTest::fetchesFromTheBaseGiven()
{
    QFETCH(QString, source);
    QFETCH(QDate, day);
    QFETCH(QTimeZone, zone);
    QFETCH(int, requests);
    QFETCH(int, prices);

    HttpTestServer server;
    QVERIFY(server.Start() > 0);
    Serve(server);
    const std::optional<PriceSource> parsed =
        ParsePriceSource(source + QStringLiteral("@") + server.BaseUrl());
    QVERIFY(parsed);
    RequestRunner runner;
    runner.SetTimeLimit(std::chrono::seconds(10));

    QList<QUrl> queue = PriceRequestUrls(*parsed, day, day.addDays(1), zone);
    QList<PriceSlot> kept;
    int asked = 0;
    int notPublished = 0;
    while (!queue.isEmpty()) {
        const QUrl url = queue.takeFirst();
        // Checked for further pages as well, so a link that leads to another host fails before it
        // is requested.
        QCOMPARE(url.host(), QStringLiteral("127.0.0.1"));
        auto got = std::make_shared<Got>();
        runner.Get(url.toString(QUrl::FullyEncoded), [got](const ServiceAnswer& answer) {
            got->answer = answer;
            got->done = true;
        });
        QTRY_VERIFY(got->done);
        ++asked;
        QVERIFY2(got->answer.ok, qPrintable(got->answer.reason));
        const PriceAnswer answer =
            ReadPriceAnswer(*parsed, url, got->answer.status, got->answer.document.toUtf8());
        QVERIFY2(answer.outcome != PriceAnswer::Outcome::Refused, qPrintable(answer.reason));
        if (answer.outcome == PriceAnswer::Outcome::NotPublished)
            ++notPublished;
        kept += answer.prices;
        if (!answer.next.isEmpty())
            queue << answer.next;
    }
    QCOMPARE(asked, requests);
    QCOMPARE(notPublished, source.startsWith(u"nordpool") ? 1 : 0);
    // The requests cover the following day too, so its slots have to be dropped before the count.
    const QList<PriceSlot> ofDay = SlotsOfDay(kept, day, zone);
    QCOMPARE(ofDay.size(), prices);
    QCOMPARE(CheckPriceDay(ofDay, day, zone), std::nullopt);
}

TOLVANE_CORE_TEST_MAIN(PriceFetchTest)
#include "PriceFetchTest.moc"
