/*
 * Tests the charger simulator at two levels. ChargerModel and the energy formatting are called
 * directly with made-up times, so hours of charging take no waiting. The rest starts the simulator
 * binary named by TOLVANE_SIMULATOR, reads the ports it announces, and talks to it over HTTP as a
 * charger or as a price feed. Price answers go through the same URL building, reading and checking
 * functions the program uses. Several tests also stop the process and compare its log with the
 * requests they made.
 */
#include "ChargerModel.h"
#include "service/prices/PriceCheck.h"
#include "service/prices/PriceFeed.h"
#include "service/prices/PriceSource.h"

#include <httplib.h>

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QProcess>
#include <QRegularExpression>
#include <QTest>
#include <QThread>

#include <signal.h>

#include <memory>

namespace {

using ms = std::chrono::milliseconds;

// Both the charger ID and the PIN hold an ampersand, and the ID a space too, so they survive in a
// query only when percent-encoded. Credentials is the encoded form of the ID "A&B C" and this PIN;
// the three have to change together.
const QString Pin = QStringLiteral("s3cr&t");
const char* const Credentials = "charger=A%26B%20C&pin=s3cr%26t";

// The simulator binary with a free port, its first line already read.
struct Simulator {
    QProcess process;
    int port = 0;
    int pricesPort = 0; // with --prices-port

    // Returns true once the announced ports are known, so a test can connect without guessing or
    // sleeping. Port 0 lets the system pick a free one, which keeps parallel runs apart. False
    // covers a missing binary, a failed start and an unexpected first line.
    bool Start(const QStringList& extra)
    {
        const QString binary = qEnvironmentVariable("TOLVANE_SIMULATOR");
        if (binary.isEmpty()) {
            qWarning("TOLVANE_SIMULATOR is not set");
            return false;
        }
        process.start(binary, QStringList{"--port", "0"} + extra);
        if (!process.waitForStarted())
            return false;
        // waitForReadyRead may return with part of a line, so the loop goes on until a whole one
        // is there. The one deadline of 10 seconds covers both lines together.
        QDeadlineTimer deadline(10'000);
        while (!process.canReadLine() && !deadline.hasExpired())
            process.waitForReadyRead(100);
        // readLine keeps the newline and the pattern demands it, so a line cut off by the deadline
        // does not match and leaves the port at 0.
        static const QRegularExpression first(R"(^listening on 127\.0\.0\.1:(\d+)\n$)");
        const auto match = first.match(QString::fromUtf8(process.readLine()));
        port = match.hasMatch() ? match.captured(1).toInt() : 0;
        // The second line is looked for when the option stands as an item of its own; written as
        // --prices-port=0 it would not be noticed here, and the line would stay in the output.
        if (extra.contains(QStringLiteral("--prices-port"))) {
            while (!process.canReadLine() && !deadline.hasExpired())
                process.waitForReadyRead(100);
            static const QRegularExpression second(R"(^prices on 127\.0\.0\.1:(\d+)\n$)");
            const auto prices = second.match(QString::fromUtf8(process.readLine()));
            pricesPort = prices.hasMatch() ? prices.captured(1).toInt() : 0;
            return port > 0 && pricesPort > 0;
        }
        return port > 0;
    }

    // A failed check returns from the test at once, so the process is ended here. Waiting after
    // the kill makes sure it is gone before the QProcess member is destroyed.
    ~Simulator()
    {
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished();
        }
    }
};

// All the prices the simulator's feed gives for the days, fetched as the
// program does: each URL the source asks, each further page read through.
PriceAnswer FetchPrices(
    int port, const QString& text, QDate first, QDate last, const QTimeZone& zone)
{
    // Gathers the answers into one. Its reason stays as set here unless a refusal returns its own
    // answer, so a source text that does not parse reports "no request".
    PriceAnswer all;
    all.reason = QStringLiteral("no request");
    const std::optional<PriceSource> source =
        ParsePriceSource(text + QStringLiteral("@http://127.0.0.1:%1").arg(port));
    if (!source)
        return all;
    httplib::Client client("127.0.0.1", port);
    // Qt has already encoded the target in full, so httplib has to send it as it stands.
    client.set_url_encode(false);
    client.set_read_timeout(10);
    QList<QUrl> urls = PriceRequestUrls(*source, first, last, zone);
    while (!urls.isEmpty()) {
        const QUrl url = urls.takeFirst();
        // Without scheme and authority just the path and query are left. Links to further pages
        // are therefore asked from this same client, whatever host they name.
        const auto result =
            client.Get(url.toString(QUrl::FullyEncoded | QUrl::RemoveScheme | QUrl::RemoveAuthority)
                           .toStdString());
        // A failed connection or a timeout gives a null result with no status to read; it is
        // turned into a refusal so that it ends the fetch like one.
        PriceAnswer one = result
            ? ReadPriceAnswer(*source, url, result->status, QByteArray::fromStdString(result->body))
            : PriceAnswer{PriceAnswer::Outcome::Refused, {}, QStringLiteral("no answer"), {}};
        // One refusal discards the prices gathered so far, so a caller can't mistake part of the
        // range for the whole.
        if (one.outcome == PriceAnswer::Outcome::Refused)
            return one;
        // Prices outweigh a missing day in either order. With today published and tomorrow not,
        // the outcome is Slots and the list holds today alone; NotPublished remains when no answer
        // had prices.
        if (one.outcome == PriceAnswer::Outcome::Slots) {
            all.outcome = PriceAnswer::Outcome::Slots;
            all.prices += one.prices;
        } else if (all.outcome != PriceAnswer::Outcome::Slots) {
            all.outcome = PriceAnswer::Outcome::NotPublished;
        }
        if (one.next.isValid())
            urls << one.next;
    }
    return all;
}

// The last day before today on which the zone's clocks went forward
// (spring) or back, so that the feed has published it.
QDate LastShiftDay(const QTimeZone& zone, bool spring)
{
    // The date in the asked zone, which can differ from the date where the test runs.
    const QDate today = QDateTime::currentDateTimeUtc().toTimeZone(zone).date();
    for (QDate day = today.addDays(-1); day > today.addYears(-2); day = day.addDays(-1)) {
        // Measures from one local midnight to the next: 82,800 seconds are 23 hours in spring,
        // 90,000 seconds are 25 hours in autumn, and an ordinary day gives 24.
        const qint64 hours =
            QDateTime(day, QTime(0, 0), zone).secsTo(QDateTime(day.addDays(1), QTime(0, 0), zone)) /
            3600;
        if (hours == (spring ? 23 : 25))
            return day;
    }
    // A null date, for a zone whose clocks did not change within the two years searched; the
    // caller checks for it.
    return {};
}

} // namespace

// Qt Test runs each private slot as a test and calls the slot of the same name ending in _data
// first to fill its table. A test that needs the binary starts a process of its own, so no meter,
// refusal count or publishing state carries over from one row to the next.
class SimulatorTest : public QObject {
    Q_OBJECT

private slots:
    void modelFollowsStartAndStop_data();
    void modelFollowsStartAndStop();
    void meterAcrossCharges_data();
    void meterAcrossCharges();
    void energyDisplay_data();
    void energyDisplay();
    void readingsAlwaysFitTheWidget();
    void servesTheWidgetsRequests();
    void misbehavingStops_data();
    void misbehavingStops();
    void stopOptionsOnTheCommandLine_data();
    void stopOptionsOnTheCommandLine();
    void stopsCleanlyOnSignal_data();
    void stopsCleanlyOnSignal();
    void energyReadingOverHttp_data();
    void energyReadingOverHttp();
    void energyFormat_data();
    void energyFormat();
    void severalChargersEachWithItsOwnMeter();
    void glitchedEnergyReadings();
    void pricesInEachFormat_data();
    void pricesInEachFormat();
    void tomorrowWaitsForPublishing_data();
    void tomorrowWaitsForPublishing();
    void stalePricesRepeatToday_data();
    void stalePricesRepeatToday();
    void pricesRefuseBadRequests();
};

// The rows fix the ramp's slope at 16 A in 5 s, or 3.2 A a second, in both directions. The energy
// column follows the area under that curve at 230 V, in the display's four characters.
void SimulatorTest::modelFollowsStartAndStop_data()
{
    // 16 A, 5 s from 0 to 16 A; events are "start@ms" or "stop@ms".
    QTest::addColumn<QString>("events");
    QTest::addColumn<qint64>("at");
    QTest::addColumn<QString>("current");
    QTest::addColumn<QString>("energy");

    // In milliseconds, like the event times and the time of the reading.
    const qint64 hour = 3'600'000;
    QTest::newRow("idle") << "" << qint64(10'000) << "0.0"
                          << "0.00";
    QTest::newRow("stop while idle") << "stop@1000" << qint64(2'000) << "0.0"
                                     << "0.00";
    // 2.5 s of the 5 s ramp give 8.0 A. The energy by then is about 0.0006 kWh, which still shows
    // as 0.00.
    QTest::newRow("half way up") << "start@0" << qint64(2'500) << "8.0"
                                 << "0.00";
    QTest::newRow("ramped up") << "start@0" << qint64(5'000) << "16.0"
                               << "0.00";
    // 3.68 kW for an hour, the ramp's missing half second made up after it.
    QTest::newRow("one hour") << "start@0" << hour + 2'500 << "16.0"
                              << "3.68";
    // Ten hours at 3.68 kW, less the 2.5 s lost to the ramp, are just under 36.8 kWh, and from ten
    // on one decimal is shown.
    QTest::newRow("ten hours") << "start@0" << 10 * hour << "16.0"
                               << "36.8";
    // About 110.4 kWh; from a hundred on the decimals are dropped to stay within four characters.
    QTest::newRow("thirty hours") << "start@0" << 30 * hour << "16.0"
                                  << "110";
    // The stop comes at one hour and 2.5 s, and the reading 2.5 s later, half way down the ramp.
    // The ramp has added about 0.002 kWh, too little to change 3.68.
    QTest::newRow("half way down") << "start@0 stop@3602500" << hour + 5'000 << "8.0"
                                   << "3.68";
    QTest::newRow("energy kept after stop") << "start@0 stop@3602500" << 20 * hour << "0.0"
                                            << "3.68";
    // The ramp down begins at the 8 A reached by then, not at 16 A: 1.25 s at 3.2 A a second take
    // off 4 A and leave 4.0 A.
    QTest::newRow("stop while ramping up") << "start@0 stop@2500" << qint64(3'750) << "4.0"
                                           << "0.00";
    // At 12.5 s the current has fallen to 8 A, and 1.25 s of rising from there give 12.0 A. The
    // four pieces of the curve add up to 162.5 ampere-seconds, at 230 V about 0.0104 kWh, shown as
    // 0.01.
    QTest::newRow("restart while ramping down")
        << "start@0 stop@10000 start@12500" << qint64(13'750) << "12.0"
        << "0.01";
    // The ramp goes on as if the second start had not come: 3.75 s give 12.0 A. Had it begun again
    // from zero, the reading would be 4.0 A.
    QTest::newRow("second start keeps charging") << "start@0 start@2500" << qint64(3'750) << "12.0"
                                                 << "0.00";
}

// Replays the events in order with their own times and then reads once. The model takes the time
// as an argument, so nothing here depends on the real clock.
void SimulatorTest::modelFollowsStartAndStop()
{
    QFETCH(QString, events);
    QFETCH(qint64, at);
    QFETCH(QString, current);
    QFETCH(QString, energy);

    ChargerModel model(16.0, ms(5'000));
    for (const QString& event : events.split(' ', Qt::SkipEmptyParts)) {
        const QStringList parts = event.split('@');
        const ms when(parts.at(1).toLongLong());
        if (parts.at(0) == "start")
            model.Start(when);
        else
            model.Stop(when);
    }

    QCOMPARE(QString::fromStdString(model.Reading(ChargerModel::Kind::Current, ms(at))), current);
    QCOMPARE(QString::fromStdString(model.Reading(ChargerModel::Kind::Energy, ms(at))), energy);
}

// Sets the running meter against the one cleared at each start, with the same events for both, so
// the reset flag alone accounts for the difference.
void SimulatorTest::meterAcrossCharges_data()
{
    // 16 A at 230 V is 3.68 kW; each ramp of 5 s costs or adds 2.5 s of it.
    QTest::addColumn<bool>("reset");
    QTest::addColumn<QString>("events");
    QTest::addColumn<qint64>("at");
    QTest::addColumn<QString>("energy");

    // The first charge lasts one hour and 2.5 s, the extra making up for the ramp, so it brings
    // 3.68 kWh by the stop. The second starts at two hours.
    const QString twoCharges = "start@0 stop@3602500 start@7200000";
    // As far into the second charge as the first one lasted, so it too has brought 3.68 kWh: 7.36
    // in all, or 3.68 when the start cleared the meter. The first charge's ramp down adds less
    // than 0.003.
    const qint64 secondHour = 7'200'000 + 3'602'500;
    QTest::newRow("kept between charges") << false << twoCharges << secondHour << "7.36";
    QTest::newRow("kept while idle")
        << false << "start@0 stop@3602500" << 20 * 3'600'000LL << "3.68";
    QTest::newRow("reset at the second start") << true << twoCharges << secondHour << "3.68";
    QTest::newRow("reset: kept after a stop")
        << true << "start@0 stop@3602500" << 20 * 3'600'000LL << "3.68";
    // One second into the second ramp the new energy is about 0.0001 kWh, so 0.00 shows that the
    // first charge's 3.68 is gone.
    QTest::newRow("reset: just after the start")
        << true << twoCharges << 7'200'000LL + 1'000 << "0.00";
    // The current already runs at 16 A and does not ramp again, yet the meter is cleared: one
    // second at 3.68 kW is about 0.001 kWh and shows as 0.00.
    QTest::newRow("reset: a start while charging")
        << true << "start@0 start@3602500" << 3'602'500LL + 1'000 << "0.00";
    QTest::newRow("a start while charging")
        << false << "start@0 start@3602500" << 3'602'500LL + 1'000 << "3.68";
}

// Replays events as modelFollowsStartAndStop does, but reads the energy alone.
void SimulatorTest::meterAcrossCharges()
{
    QFETCH(bool, reset);
    QFETCH(QString, events);
    QFETCH(qint64, at);
    QFETCH(QString, energy);

    ChargerModel model(16.0, ms(5'000));
    // Set before the first event, so the choice holds for each start that is replayed.
    model.ResetEnergyAtStart(reset);
    for (const QString& event : events.split(' ', Qt::SkipEmptyParts)) {
        const QStringList parts = event.split('@');
        const ms when(parts.at(1).toLongLong());
        if (parts.at(0) == "start")
            model.Start(when);
        else
            model.Stop(when);
    }
    QCOMPARE(QString::fromStdString(model.Reading(ChargerModel::Kind::Energy, ms(at))), energy);
}

// Covers the borders between the display's widths: two decimals below ten, one below a hundred,
// none above. The rounded figure decides the width, not the raw one.
void SimulatorTest::energyDisplay_data()
{
    QTest::addColumn<double>("kwh");
    QTest::addColumn<QString>("shown");

    // Plain printf formatting would give "-0.00", one character too many and with a sign the meter
    // has no use for.
    QTest::newRow("tiny negative") << -1e-9 << "0.00";
    QTest::newRow("two decimals") << 0.123 << "0.12";
    // With two decimals this would round to "10.00", five characters, so it has to move on to one
    // decimal.
    QTest::newRow("rounds up to ten") << 9.996 << "10.0";
    QTest::newRow("one decimal") << 99.94 << "99.9";
    // The same at the next border: "100.0" would be five characters.
    QTest::newRow("rounds up to a hundred") << 99.96 << "100";
    QTest::newRow("largest") << 9999.4 << "9999";
    // Rounded to a whole number this would be 10000, which no longer fits in four digits, so the
    // display starts again at zero. The row above, 9999.4, is still rounded down and stays.
    QTest::newRow("rolls over") << 9999.6 << "0.00";
    // What is left after taking off 10,000 is shown with the width that suits it: 1.5 becomes
    // 1.50.
    QTest::newRow("after roll-over") << 10001.5 << "1.50";
}

void SimulatorTest::energyDisplay()
{
    QFETCH(double, kwh);
    QFETCH(QString, shown);
    QCOMPARE(QString::fromStdString(FormatEnergy(kwh)), shown);
}

void SimulatorTest::readingsAlwaysFitTheWidget()
{
    // The largest current allowed, charging long enough for the meter to roll
    // over, then stopping; every reading on the way must fit.
    ChargerModel model(99.0, ms(5'000));
    model.Start(ms(0));
    // 99 A at 230 V are about 22.8 kW, so 500 hours bring some 11,385 kWh, past the 10,000 at
    // which the display rolls over.
    const qint64 stopAt = 500LL * 3'600'000;
    model.Stop(ms(stopAt));
    const qint64 checkpoints[] = {0, stopAt};
    // Each window is 10 s long, twice the ramp, and so takes in the whole ramp and the steady
    // state behind it. Steps of 7 ms give many values in between.
    for (const qint64 from : checkpoints) {
        for (qint64 t = from; t < from + 10'000; t += 7) {
            for (auto kind : {ChargerModel::Kind::Voltage, ChargerModel::Kind::Current,
                     ChargerModel::Kind::Power, ChargerModel::Kind::Energy}) {
                const std::string text = model.Reading(kind, ms(t));
                // Voltage has to have exactly three characters; the other kinds may have up to
                // four.
                const bool fits =
                    kind == ChargerModel::Kind::Voltage ? text.size() == 3 : text.size() <= 4;
                if (!fits)
                    QFAIL(qPrintable(QStringLiteral("\"%1\" at %2 ms")
                                         .arg(QString::fromStdString(text))
                                         .arg(t)));
            }
        }
    }
    // Goes through the whole charge in steps of about 37 s, some 48,600 readings. The odd 11 ms
    // keep the samples from falling on whole seconds.
    for (qint64 t = 0; t < stopAt; t += 37'011) {
        const std::string energy = model.Reading(ChargerModel::Kind::Energy, ms(t));
        QVERIFY2(energy.size() <= 4, energy.c_str());
        QVERIFY2(model.Reading(ChargerModel::Kind::Voltage, ms(t)).size() == 3, "voltage");
    }
}

// Goes through one session as the widget would have it: readings at rest, refused requests, a
// start, a stop, then a clean exit. The log is read last, when the process has ended and its
// output is complete.
void SimulatorTest::servesTheWidgetsRequests()
{
    Simulator simulator;
    QVERIFY(simulator.Start({"--charger", "A&B C", "--pin", Pin, "--ramp-ms", "300"}));
    httplib::Client client("127.0.0.1", simulator.port);
    // The targets are encoded by hand, some of them wrongly on purpose, so the client must not
    // touch them.
    client.set_url_encode(false);
    // Compared with the number of log lines at the end, so each request of this test has to go
    // through get.
    int requests = 0;

    const auto get = [&](const QString& target) {
        ++requests;
        auto result = client.Get(target.toStdString());
        if (!result)
            qWarning() << "no answer to" << target << httplib::to_string(result.error()).c_str();
        return result;
    };
    // An empty string stands for no answer or any status but 200; it equals no expected reading,
    // so the comparison that uses it fails.
    const auto reading = [&](const char* action) {
        auto result = get(QStringLiteral("/api.php?%1&%2").arg(Credentials, action));
        return result && result->status == 200 ? QString::fromStdString(result->body) : QString();
    };

    // A target that begins with a slash is sent whole; any other is a piece of query added to the
    // valid credentials.
    struct Case {
        const char* target;
        int status;
        QString body; // empty: only the length is checked
    };
    const QString base = QStringLiteral("/api.php?") + Credentials;
    const Case cases[] = {
        {"&whatiscurrent=ask", 200, "0.0"},
        {"&whatispower=ask", 200, "0.0"},
        {"&whatisenergy=ask", 200, "0.00"},
        {"&whatisvoltage=ask", 200, {}},
        {"&whatisfrequency=ask", 400, {}},
        {"", 400, {}},
        {"&whatisvoltage=yes", 400, {}},
        {"&start=true&stop=true", 400, {}},
        {"/api.php?charger=A%26B%20C&pin=wr0ng&start=true", 403, {}},
        // The same values unencoded make other parameters of them.
        {"/api.php?charger=A&B%20C&pin=s3cr%26t&whatisvoltage=ask", 403, {}},
        {"/api.php?charger=A%26B%20C&pin=s3cr&t&whatisvoltage=ask", 403, {}},
        {"/api.php?pin=s3cr%26t&whatisvoltage=ask", 403, {}},
        {"/index.php", 404, {}},
        // A refused start must not have started anything.
        {"&whatiscurrent=ask", 200, "0.0"},
    };
    for (const Case& c : cases) {
        const QString target = c.target[0] == '/' ? QString(c.target) : base + c.target;
        const auto result = get(target);
        QVERIFY2(result, qPrintable(target));
        QCOMPARE(result->status, c.status);
        QVERIFY(result->get_header_value("Content-Type").starts_with("text/html"));
        const QString body = QString::fromStdString(result->body);
        if (c.status != 200)
            QVERIFY2(body.size() > 4, qPrintable(target)); // shown by the widget as "?"
        else if (c.body.isEmpty())
            QVERIFY2(body.size() == 3 && body.toInt() > 200, qPrintable(body));
        else
            QCOMPARE(body, c.body);
    }

    // Sends the command, then polls the current until it reaches the wanted value, and demands
    // that it moves in one direction on the way. 500 rounds with 10 ms of sleep allow at least 5 s
    // for a ramp of 300 ms.
    const auto follow = [&](const char* command, const QString& until, bool rising) {
        const auto result = get(QStringLiteral("/api.php?%1&%2").arg(Credentials, command));
        QVERIFY(result);
        QCOMPARE(QString::fromStdString(result->body), QStringLiteral("OK"));
        // Begins at the far end of the ramp, so the first reading passes the direction check
        // whatever point the ramp has reached.
        QString last = rising ? "0.0" : "16.0";
        for (int i = 0; i < 500 && last != until; ++i) {
            const QString now = reading("whatiscurrent=ask");
            QVERIFY2(!now.isEmpty() && now.size() <= 4, qPrintable(now));
            QVERIFY2(rising ? now.toDouble() >= last.toDouble() : now.toDouble() <= last.toDouble(),
                qPrintable(last + " then " + now));
            last = now;
            QThread::msleep(10);
        }
        QCOMPARE(last, until);
    };

    follow("start=true", "16.0", true);
    // A failed QVERIFY inside the lambda returns from the lambda alone, so the test has to ask
    // whether it failed and stop here by itself.
    if (QTest::currentTestFailed())
        return;
    const double volts = reading("whatisvoltage=ask").toDouble();
    const double kw = reading("whatispower=ask").toDouble();
    // At 230 V the product is 3.68 kW. The margin of 0.1 takes up the rounding of the power as
    // shown and a small change of voltage between the two requests.
    QVERIFY2(qAbs(kw - volts * 16.0 / 1000) < 0.1, qPrintable(QString::number(kw)));
    follow("stop=true", "0.0", false);
    if (QTest::currentTestFailed())
        return;

    // Asks the process to end instead of killing it, as the exit code and the full log are checked
    // next.
    simulator.process.terminate();
    QVERIFY(simulator.process.waitForFinished(10'000));
    QCOMPARE(simulator.process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(simulator.process.exitCode(), 0);

    const QString log = QString::fromUtf8(simulator.process.readAllStandardOutput());
    // The part before the ampersand is searched for, so the PIN is found whether it was logged
    // plain or encoded.
    QVERIFY2(!log.contains("s3cr"), qPrintable(log));
    QVERIFY2(!log.contains("wr0ng"), qPrintable(log));
    const QStringList lines = log.split('\n', Qt::SkipEmptyParts);
    // The line that announces the port was read in Start, so what is left is one line for each
    // request, refused ones included.
    QCOMPARE(lines.size(), requests);
    static const QRegularExpression line(R"(^\d\d:\d\d:\d\d \S+ -> \S.*$)");
    for (const QString& l : lines)
        QVERIFY2(line.match(l).hasMatch(), qPrintable(l));
    // Among the cases above, one start is sent with a wrong PIN, and the log has to name it once
    // by command and reason.
    QVERIFY(lines.filter(QRegularExpression(R"( start -> 403 \(wrong PIN\)$)")).size() == 1);
}

void SimulatorTest::misbehavingStops_data()
{
    // outcomes: what each successive stop does, with charging started anew
    // before each one.
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QStringList>("outcomes");

    QTest::newRow("plain") << QStringList{} << QStringList{"stopped", "stopped"};
    // A count of zero has to behave as if the option were not given.
    QTest::newRow("refuse none") << QStringList{"--refuse-stop", "0"} << QStringList{"stopped"};
    // The count is used up by the stops: the first two are refused, and from the third on they
    // work.
    QTest::newRow("refuse two") << QStringList{"--refuse-stop", "2"}
                                << QStringList{"refused", "refused", "stopped", "stopped"};
    QTest::newRow("ignore") << QStringList{"--ignore-stop"} << QStringList{"ignored", "ignored"};
    // The refusals come first although --ignore-stop is given first; once the single refusal is
    // spent, the later stops are ignored. The row also uses the form with an equals sign.
    QTest::newRow("refuse, then ignore") << QStringList{"--ignore-stop", "--refuse-stop=1"}
                                         << QStringList{"refused", "ignored", "ignored"};
}

// Plays each outcome in turn against one running simulator, so the refusals left over carry from
// one stop to the next, and builds the log it expects along the way.
void SimulatorTest::misbehavingStops()
{
    QFETCH(QStringList, options);
    QFETCH(QStringList, outcomes);

    // No ramp: a stop that takes effect shows 0.0 a millisecond later.
    Simulator simulator;
    QVERIFY(simulator.Start(
        options + QStringList{"--charger", "A&B C", "--pin", Pin, "--ramp-ms", "0"}));
    httplib::Client client("127.0.0.1", simulator.port);
    client.set_url_encode(false);

    const auto get = [&](const char* action) {
        return client.Get(QStringLiteral("/api.php?%1&%2").arg(Credentials, action).toStdString());
    };
    const auto reading = [&](const char* action) {
        const auto result = get(action);
        return result && result->status == 200 ? QString::fromStdString(result->body) : QString();
    };

    // A stop turned away for its PIN must not use up a refusal.
    const auto wrongPin = client.Get("/api.php?charger=A%26B%20C&pin=wr0ng&stop=true");
    QVERIFY(wrongPin);
    QCOMPARE(wrongPin->status, 403);

    QStringList expectedLog;
    for (const QString& outcome : outcomes) {
        const auto start = get("start=true");
        QVERIFY(start && start->status == 200);
        // Also confirms that the charger is running before the stop, whether the stop before it
        // took effect or not.
        QTRY_COMPARE(reading("whatiscurrent=ask"), QStringLiteral("16.0"));

        const auto stop = get("stop=true");
        QVERIFY(stop);
        QVERIFY(stop->get_header_value("Content-Type").starts_with("text/html"));
        if (outcome == "refused") {
            QCOMPARE(stop->status, 500);
            QVERIFY(stop->body.size() > 4); // shown by the widget as "?"
            expectedLog << "stop -> 500 (refused)";
        } else {
            // An ignored stop gets the same status and body as one that works, so the client
            // learns the difference from the current alone.
            QCOMPARE(stop->status, 200);
            QCOMPARE(stop->body, std::string("OK"));
            expectedLog << (outcome == "ignored" ? "stop -> OK (ignored)" : "stop -> OK");
        }

        if (outcome == "stopped") {
            QTRY_COMPARE(reading("whatiscurrent=ask"), QStringLiteral("0.0"));
            continue;
        }
        // Still charging well past the moment a stop would have shown.
        QElapsedTimer since;
        since.start();
        // The body runs at least once, then repeats for 20 ms, far longer than the single
        // millisecond a stop needs here without a ramp.
        do {
            QCOMPARE(reading("whatiscurrent=ask"), QStringLiteral("16.0"));
        } while (since.elapsed() < 20);
        // 16 A at about 230 V are some 3.7 kW, so power has to agree with the current that
        // charging goes on.
        QVERIFY2(reading("whatispower=ask").toDouble() > 3.0, "power");
    }

    simulator.process.terminate();
    QVERIFY(simulator.process.waitForFinished(10'000));
    QCOMPARE(simulator.process.exitCode(), 0);
    const QString log = QString::fromUtf8(simulator.process.readAllStandardOutput());
    QVERIFY2(!log.contains("s3cr") && !log.contains("wr0ng"), qPrintable(log));
    QStringList stops;
    for (const QString& line : log.split('\n', Qt::SkipEmptyParts)) {
        // Cuts off the time before the first space, which can't be foretold, and keeps the command
        // with its result.
        if (line.contains(" stop -> "))
            stops << line.section(' ', 1);
    }
    // The wrong PIN comes first, as it was sent before any outcome; after it the order has to
    // match too.
    QCOMPARE(stops, QStringList{"stop -> 403 (wrong PIN)"} + expectedLog);
}

// Help exits with 0, a bad command line with 2. The rows cover both ways of giving a value, as the
// next argument and after an equals sign.
void SimulatorTest::stopOptionsOnTheCommandLine_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QStringList>("output"); // each found in stdout and stderr together

    // The newline and two spaces before each option tie it to the start of a help line, so a
    // mention within other text does not count.
    QTest::newRow("help") << QStringList{"--help"} << 0
                          << QStringList{"\n  --refuse-stop N ", "\n  --ignore-stop ",
                                 "\n  --reset-energy "};
    QTest::newRow("negative count")
        << QStringList{"--refuse-stop", "-1"} << 2 << QStringList{"bad value for --refuse-stop"};
    // The whole value must be a number; a leading 2 is not enough.
    QTest::newRow("not a number") << QStringList{"--refuse-stop=2x"} << 2
                                  << QStringList{"bad value for --refuse-stop"};
    QTest::newRow("count missing")
        << QStringList{"--refuse-stop"} << 2 << QStringList{"--refuse-stop needs a value"};
    QTest::newRow("flag with a value")
        << QStringList{"--ignore-stop=yes"} << 2 << QStringList{"--ignore-stop takes no value"};
    QTest::newRow("reset flag with a value")
        << QStringList{"--reset-energy=1"} << 2 << QStringList{"--reset-energy takes no value"};
    // 99 A is the limit that readingsAlwaysFitTheWidget relies on when it takes the largest
    // current.
    QTest::newRow("current above 99")
        << QStringList{"--current", "99.5"} << 2 << QStringList{"bad value for --current"};
    QTest::newRow("help for the meter and several chargers")
        << QStringList{"--help"} << 0
        << QStringList{
               "\n  --energy-format F ", "\n  --glitch-energy N:TEXT ", "\n  --charger ID:PIN "};
    QTest::newRow("a format printf would take, but not this")
        << QStringList{"--energy-format", "%s"} << 2
        << QStringList{"bad value for --energy-format"};
    QTest::newRow("a glitch without its reading")
        << QStringList{"--glitch-energy", "3"} << 2 << QStringList{"bad value for --glitch-energy"};
    // Readings are counted from 1, so 0 names none of them.
    QTest::newRow("a glitch before the first reading")
        << QStringList{"--glitch-energy=0:1.0"} << 2
        << QStringList{"bad value for --glitch-energy"};
    QTest::newRow("help for the prices")
        << QStringList{"--help"} << 0
        << QStringList{"\n  --prices-port P ", "\n  --prices-zone Z ",
               "\n  --prices-tomorrow-after S ", "\n  --prices-stale ",
               "/control/publish-tomorrow"};
    QTest::newRow("a zone the system does not know")
        << QStringList{"--prices-port", "0", "--prices-zone", "Europe/Atlantis"} << 2
        << QStringList{"bad value for --prices-zone"};
    QTest::newRow("a zone outside the zone files")
        << QStringList{"--prices-zone", "../../etc/passwd"} << 2
        << QStringList{"bad value for --prices-zone"};
    QTest::newRow("publishing before the start")
        << QStringList{"--prices-tomorrow-after", "-5"} << 2
        << QStringList{"bad value for --prices-tomorrow-after"};
    QTest::newRow("stale flag with a value")
        << QStringList{"--prices-stale=no"} << 2 << QStringList{"--prices-stale takes no value"};
    // The PINs differ but the ID is the same, and the ID is what picks the charger in a request.
    QTest::newRow("the same charger twice") << QStringList{"--charger", "A:1", "--charger", "A:2"}
                                            << 2 << QStringList{"bad value for --charger"};
}

// Each row has to make the program exit on its own. If a bad value were accepted, the simulator
// would go on serving and the wait would fail after 10 s.
void SimulatorTest::stopOptionsOnTheCommandLine()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);
    QFETCH(QStringList, output);

    QProcess process;
    // Puts both streams into one, so a row does not have to say where its text is printed.
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(qEnvironmentVariable("TOLVANE_SIMULATOR"), arguments);
    QVERIFY(process.waitForFinished(10'000));
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(process.exitCode(), exitCode);
    const QString text = QString::fromUtf8(process.readAll());
    for (const QString& expected : output)
        QVERIFY2(text.contains(expected), qPrintable(text));
}

void SimulatorTest::stopsCleanlyOnSignal_data()
{
    QTest::addColumn<int>("signal");
    QTest::addColumn<QStringList>("options");
    QTest::newRow("Ctrl-C") << SIGINT << QStringList{};
    QTest::newRow("SIGTERM") << SIGTERM << QStringList{};
    QTest::newRow("SIGTERM with the price feed") << SIGTERM << QStringList{"--prices-port", "0"};
}

// Sends the signal straight after the ports are announced and expects an ordinary exit.
void SimulatorTest::stopsCleanlyOnSignal()
{
    QFETCH(int, signal);
    QFETCH(QStringList, options);
    Simulator simulator;
    QVERIFY(simulator.Start(options));
    // At once, while the server may still be getting ready.
    QCOMPARE(::kill(static_cast<pid_t>(simulator.process.processId()), signal), 0);
    QVERIFY(simulator.process.waitForFinished(10'000));
    // A process that the signal itself ended would be reported as CrashExit, so this shows that
    // the signal was handled.
    QCOMPARE(simulator.process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(simulator.process.exitCode(), 0);
}

// The same charge is run with both kinds of meter; they part at the second start.
void SimulatorTest::energyReadingOverHttp_data()
{
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<bool>("reset");
    QTest::newRow("meter") << QStringList{} << false;
    QTest::newRow("reset at each start") << QStringList{"--reset-energy"} << true;
}

// Charges until the meter shows something, stops, and starts again to see whether the reading was
// kept or cleared.
void SimulatorTest::energyReadingOverHttp()
{
    QFETCH(QStringList, options);
    QFETCH(bool, reset);

    // The highest current, at once: 0.01 kWh in under two seconds.
    Simulator simulator;
    QVERIFY(simulator.Start(options +
        QStringList{"--charger", "A&B C", "--pin", Pin, "--current", "99", "--ramp-ms", "0"}));
    httplib::Client client("127.0.0.1", simulator.port);
    client.set_url_encode(false);
    const auto get = [&](const char* action) {
        const auto result =
            client.Get(QStringLiteral("/api.php?%1&%2").arg(Credentials, action).toStdString());
        return result && result->status == 200 ? QString::fromStdString(result->body) : QString();
    };
    const auto energy = [&] { return get("whatisenergy=ask").toDouble(); };

    QCOMPARE(get("start=true"), QStringLiteral("OK"));
    // 99 A at 230 V are 22.77 kW, shown as 22.8; the first two digits are compared, which leaves
    // room for a small change in voltage.
    QTRY_COMPARE(get("whatispower=ask").left(2), QStringLiteral("22"));
    QTRY_VERIFY_WITH_TIMEOUT(energy() >= 0.01, 30'000);
    QCOMPARE(get("stop=true"), QStringLiteral("OK"));
    // The meter has to stand still before it is read as a fixed value, so the current must be at
    // zero first.
    QTRY_COMPARE(get("whatiscurrent=ask"), QStringLiteral("0.0"));
    const double charged = energy();
    QVERIFY(charged >= 0.01);
    QCOMPARE(energy(), charged); // no current, no change

    QCOMPARE(get("start=true"), QStringLiteral("OK"));
    // Read right after the start. From a cleared meter it takes about 0.8 s at this power until
    // 0.005 kWh rounds up to 0.01, so a prompt reading lies below the earlier one.
    const double after = energy();
    if (reset)
        QVERIFY2(after < charged, qPrintable(QString::number(after)));
    else
        QVERIFY2(after >= charged, qPrintable(QString::number(after)));
    QCOMPARE(get("stop=true"), QStringLiteral("OK"));
}

// A format is a percent sign, a point or a comma, one digit for the decimals and an f, with
// nothing after it. The mark chosen is also the decimal sign printed: %,3f turns 8.3 into 8,300.
void SimulatorTest::energyFormat_data()
{
    QTest::addColumn<QString>("format"); // as --energy-format takes it; empty: not at all
    QTest::addColumn<double>("kwh");
    QTest::addColumn<QString>("shown"); // empty: the format is refused

    QTest::newRow("three decimals") << "%.3f" << 1237.3 << "1237.300";
    QTest::newRow("a comma") << "%,3f" << 8.3 << "8,300";
    // With a format given, the limit of four characters no longer holds.
    QTest::newRow("one decimal, five characters") << "%.1f" << 1237.34 << "1237.3";
    QTest::newRow("whole") << "%.0f" << 12.6 << "13";
    QTest::newRow("whole, no comma to write") << "%,0f" << 12.4 << "12";
    // The roll-over at 10,000 stays with a format too: 10001.5 leaves 1.5.
    QTest::newRow("rolls over like the display") << "%.2f" << 10001.5 << "1.50";
    QTest::newRow("the display's") << "" << 1237.3 << "1237";
    QTest::newRow("a string") << "%s" << 1.0 << "";
    QTest::newRow("two digits of decimals") << "%.10f" << 1.0 << "";
    QTest::newRow("an integer") << "%d" << 1.0 << "";
    QTest::newRow("a unit after it") << "%.3fkWh" << 1.0 << "";
    QTest::newRow("no mark") << "%3f" << 1.0 << "";
}

void SimulatorTest::energyFormat()
{
    QFETCH(QString, format);
    QFETCH(double, kwh);
    QFETCH(QString, shown);
    // Left at its default when the row has no format, which gives the display's own changing
    // width.
    EnergyFormat parsed;
    if (!format.isEmpty()) {
        const std::optional<EnergyFormat> got = ParseEnergyFormat(format.toStdString());
        // An empty expected text stands for refusal, so parsing has to succeed exactly when a text
        // is expected. A refused row ends here, with nothing to format.
        QCOMPARE(got.has_value(), !shown.isEmpty());
        if (!got)
            return;
        parsed = *got;
    }
    QCOMPARE(QString::fromStdString(FormatEnergy(kwh, parsed)), shown);
}

// Starts one of three chargers and checks that the others' meters, PINs and log lines stay apart.
void SimulatorTest::severalChargersEachWithItsOwnMeter()
{
    Simulator simulator;
    QVERIFY(simulator.Start({"--charger", "A:1111", "--charger", "B:2222", "--charger", "C",
        "--pin", "3333", "--current", "99", "--ramp-ms", "0", "--energy-format", "%.3f"}));
    httplib::Client client("127.0.0.1", simulator.port);
    // Gives the body for status 200 and otherwise the status as text, so a refusal can be compared
    // as "403" like any reading.
    const auto get = [&](const char* charger, const char* pin, const char* action) {
        const auto result = client.Get(QStringLiteral("/api.php?charger=%1&pin=%2&%3")
                                           .arg(charger, pin, action)
                                           .toStdString());
        return !result              ? QStringLiteral("no answer")
            : result->status == 200 ? QString::fromStdString(result->body)
                                    : QString::number(result->status);
    };
    QCOMPARE(get("A", "1111", "start=true"), QStringLiteral("OK"));
    // With three decimals the meter leaves 0.000 at half a watt-hour, which 22.8 kW bring in less
    // than a tenth of a second.
    QTRY_VERIFY(get("A", "1111", "whatisenergy=ask").toDouble() > 0);
    // B and C never started: their meters stand still.
    QCOMPARE(get("B", "2222", "whatiscurrent=ask"), QStringLiteral("0.0"));
    QCOMPARE(get("B", "2222", "whatisenergy=ask"), QStringLiteral("0.000"));
    QCOMPARE(get("C", "3333", "whatisenergy=ask"), QStringLiteral("0.000"));
    // Each with its own PIN; an ID alone takes --pin's.
    QCOMPARE(get("B", "1111", "whatisenergy=ask"), QStringLiteral("403"));
    QCOMPARE(get("A", "3333", "whatisenergy=ask"), QStringLiteral("403"));
    // An ID that does not exist gets the same status as a wrong PIN; the two are told apart in the
    // log alone.
    QCOMPARE(get("D", "3333", "whatisenergy=ask"), QStringLiteral("403"));
    QCOMPARE(get("A", "1111", "stop=true"), QStringLiteral("OK"));
    QTRY_COMPARE(get("A", "1111", "whatiscurrent=ask"), QStringLiteral("0.0"));

    // A killed process writes out nothing more, so the lines looked for below must have left it as
    // they were logged.
    simulator.process.kill();
    simulator.process.waitForFinished();
    const QString log = QString::fromUtf8(simulator.process.readAll());
    // With several chargers the ID stands in brackets before the command.
    QVERIFY2(log.contains(" [A] start -> OK\n"), qPrintable(log));
    QVERIFY2(log.contains(" [B] whatisenergy -> 403 (wrong PIN)\n"), qPrintable(log));
    QVERIFY2(log.contains(" whatisenergy -> 403 (unknown charger)\n"), qPrintable(log));
}

// Each option names a reading by its number and the text to give in its place, here the second and
// the fourth.
void SimulatorTest::glitchedEnergyReadings()
{
    Simulator simulator;
    QVERIFY(simulator.Start({"--charger", "demo:1234", "--glitch-energy", "2:0.0",
        "--glitch-energy", "4:9999", "--energy-format", "%,2f"}));
    httplib::Client client("127.0.0.1", simulator.port);
    const auto get = [&](const char* action) {
        const auto result = client.Get(
            QStringLiteral("/api.php?charger=demo&pin=1234&%1").arg(action).toStdString());
        return result ? QString::fromStdString(result->body) : QString();
    };
    // Counted from each accepted start.
    QCOMPARE(get("whatisenergy=ask"), QStringLiteral("0,00"));
    // Still the plain figure, though it is the second reading: before the first start the count
    // has not begun.
    QCOMPARE(get("whatisenergy=ask"), QStringLiteral("0,00"));
    // No stop comes between the two starts, so the second round shows that a start while charging
    // begins the count anew as well.
    for (int start = 0; start < 2; ++start) {
        QCOMPARE(get("start=true"), QStringLiteral("OK"));
        QStringList readings;
        for (int i = 0; i < 5; ++i)
            readings << get("whatisenergy=ask");
        // The index counts from 0, so this is the second reading. The text comes out as given,
        // with a point although the format prints a comma.
        QCOMPARE(readings[1], QStringLiteral("0.0"));
        QCOMPARE(readings[3], QStringLiteral("9999"));
        // The comma marks the readings that went through the format, which tells them from both
        // glitches.
        for (const int plain : {0, 2, 4})
            QVERIFY2(readings[plain].contains(u','), qPrintable(readings.join(u' ')));
    }
}

// The minutes are the length of one price slot, from which the number of slots in a day is worked
// out.
void SimulatorTest::pricesInEachFormat_data()
{
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("zone");
    QTest::addColumn<int>("minutes");

    QTest::newRow("energy-charts") << "energy-charts:DE-LU"
                                   << "Europe/Berlin" << 15;
    QTest::newRow("nordpool") << "nordpool:SE3:SEK"
                              << "Europe/Stockholm" << 15;
    QTest::newRow("energidataservice") << "energidataservice:DK1:EUR"
                                       << "Europe/Copenhagen" << 15;
    QTest::newRow("octopus") << "octopus:AGILE-24-10-01:C"
                             << "Europe/London" << 30;
}

// Whole local days through the program's own readers and checks, the days
// the clocks change included.
void SimulatorTest::pricesInEachFormat()
{
    QFETCH(QString, source);
    QFETCH(QString, zone);
    QFETCH(int, minutes);
    Simulator simulator;
    // The feed is given the same zone the days are counted in, so its idea of today agrees with
    // the test's.
    QVERIFY(simulator.Start({"--prices-port", "0", "--prices-zone", zone}));
    const QTimeZone tz(zone.toUtf8());
    const QDate today = QDateTime::currentDateTimeUtc().toTimeZone(tz).date();
    const QDate spring = LastShiftDay(tz, true);
    const QDate autumn = LastShiftDay(tz, false);
    QVERIFY(spring.isValid() && autumn.isValid());
    // With quarter hours the shift days have 92 and 100 slots, with half hours 46 and 50. Today
    // gets 0, meaning the number is not compared, as today may itself be a shift day.
    const QList<std::pair<QDate, int>> days = {
        {today, 0}, {spring, 23 * 60 / minutes}, {autumn, 25 * 60 / minutes}};
    for (const auto& [day, count] : days) {
        const PriceAnswer answer = FetchPrices(simulator.pricesPort, source, day, day, tz);
        QVERIFY2(answer.outcome == PriceAnswer::Outcome::Slots, qPrintable(answer.reason));
        const QList<PriceSlot> prices = SlotsOfDay(answer.prices, day, tz);
        // Nothing was dropped by picking out the day, so the feed sent no slot from outside the
        // day asked for.
        QCOMPARE(prices.size(), answer.prices.size());
        if (count > 0)
            QCOMPARE(prices.size(), count);
        const std::optional<QString> problem = CheckPriceDay(prices, day, tz);
        QVERIFY2(!problem, qPrintable(day.toString(Qt::ISODate) + ": " + problem.value_or("")));
        QCOMPARE(prices.first().start.secsTo(prices.first().end), minutes * 60);
    }
    // Several days in one request where the format allows it.
    const PriceAnswer week =
        FetchPrices(simulator.pricesPort, source, today.addDays(-6), today, tz);
    QVERIFY2(week.outcome == PriceAnswer::Outcome::Slots, qPrintable(week.reason));
    // Yesterday is picked from the middle of the range and has to be a full day in itself.
    QVERIFY(!CheckPriceDay(SlotsOfDay(week.prices, today.addDays(-1), tz), today.addDays(-1), tz));
    QVERIFY(CheckNotRepeated(
                SlotsOfDay(week.prices, today, tz), SlotsOfDay(week.prices, today.addDays(-1), tz))
                .has_value() == false);
}

// Each source is told to publish through the control path; waiting for the timer is tried with one
// source, as it costs real time.
void SimulatorTest::tomorrowWaitsForPublishing_data()
{
    QTest::addColumn<QString>("source");
    QTest::addColumn<bool>("byControl"); // else by --prices-tomorrow-after

    QTest::newRow("energy-charts, told") << "energy-charts:DE-LU" << true;
    QTest::newRow("nordpool, told") << "nordpool:DE-LU:EUR" << true;
    QTest::newRow("energidataservice, told") << "energidataservice:DK1" << true;
    QTest::newRow("octopus, told") << "octopus:AGILE-24-10-01:C" << true;
    QTest::newRow("energy-charts, after a second") << "energy-charts:DE-LU" << false;
}

// Follows tomorrow's prices from unpublished to published. No --prices-zone is given, so the
// simulator's default has to agree with the Berlin days used here.
void SimulatorTest::tomorrowWaitsForPublishing()
{
    QFETCH(QString, source);
    QFETCH(bool, byControl);
    Simulator simulator;
    QStringList options{"--prices-port", "0"};
    if (!byControl)
        options << "--prices-tomorrow-after"
                << "1";
    QVERIFY(simulator.Start(options));
    const QTimeZone zone("Europe/Berlin");
    const QDate today = QDateTime::currentDateTimeUtc().toTimeZone(zone).date();
    const QDate tomorrow = today.addDays(1);
    const auto fetch = [&](QDate first, QDate last) {
        return FetchPrices(simulator.pricesPort, source, first, last, zone);
    };

    // In the timed row tomorrow appears one second after the start, so this request and the next
    // have to be answered before that.
    QCOMPARE(fetch(tomorrow, tomorrow).outcome, PriceAnswer::Outcome::NotPublished);
    // Asked together, today comes alone, as from a real server at noon.
    const PriceAnswer both = fetch(today, tomorrow);
    QCOMPARE(both.outcome, PriceAnswer::Outcome::Slots);
    // The prices are passed on without SlotsOfDay, so slots of another day would not be hidden
    // from the check.
    QVERIFY(!CheckPriceDay(both.prices, today, zone));

    if (byControl) {
        httplib::Client client("127.0.0.1", simulator.pricesPort);
        const auto told = client.Post("/control/publish-tomorrow", "", "text/plain");
        QVERIFY(told);
        QCOMPARE(told->status, 200);
    }
    // Each try fetches again, so the timed row passes as soon as its second is over, and the told
    // rows usually on the first try.
    QTRY_COMPARE_WITH_TIMEOUT(fetch(tomorrow, tomorrow).outcome, PriceAnswer::Outcome::Slots, 5000);
    const PriceAnswer published = fetch(today, tomorrow);
    QVERIFY(!CheckPriceDay(SlotsOfDay(published.prices, tomorrow, zone), tomorrow, zone));
    // New prices have to differ from today's; otherwise they would look like the stale feed tested
    // below.
    QVERIFY(!CheckNotRepeated(
        SlotsOfDay(published.prices, tomorrow, zone), SlotsOfDay(published.prices, today, zone)));
    // The day after is never known.
    QCOMPARE(fetch(tomorrow.addDays(1), tomorrow.addDays(1)).outcome,
        PriceAnswer::Outcome::NotPublished);
}

void SimulatorTest::stalePricesRepeatToday_data()
{
    QTest::addColumn<QString>("source");
    QTest::newRow("energy-charts") << "energy-charts:DE-LU";
    QTest::newRow("nordpool") << "nordpool:DE-LU:EUR";
    QTest::newRow("energidataservice") << "energidataservice:DK1";
    QTest::newRow("octopus") << "octopus:AGILE-24-10-01:C";
}

// Fetches yesterday, today and tomorrow together, so that a repeated day can be set beside an
// ordinary pair of days.
void SimulatorTest::stalePricesRepeatToday()
{
    QFETCH(QString, source);
    Simulator simulator;
    // Zero seconds publish tomorrow at once, so the test needs no wait and no control request.
    QVERIFY(
        simulator.Start({"--prices-port", "0", "--prices-stale", "--prices-tomorrow-after", "0"}));
    const QTimeZone zone("Europe/Berlin");
    const QDate today = QDateTime::currentDateTimeUtc().toTimeZone(zone).date();
    const QDate tomorrow = today.addDays(1);
    const PriceAnswer answer =
        FetchPrices(simulator.pricesPort, source, today.addDays(-1), tomorrow, zone);
    QVERIFY2(answer.outcome == PriceAnswer::Outcome::Slots, qPrintable(answer.reason));
    const QList<PriceSlot> dayBefore = SlotsOfDay(answer.prices, today.addDays(-1), zone);
    const QList<PriceSlot> current = SlotsOfDay(answer.prices, today, zone);
    const QList<PriceSlot> next = SlotsOfDay(answer.prices, tomorrow, zone);
    // A whole, well-formed day: only its figures give it away.
    QVERIFY(!CheckPriceDay(next, tomorrow, zone));
    // Here a value is the wanted result: it holds the complaint that tomorrow repeats today. The
    // next line shows that today does not repeat yesterday, so the check doesn't object to just
    // any pair.
    QVERIFY(CheckNotRepeated(next, current).has_value());
    QVERIFY(!CheckNotRepeated(current, dayBefore));
}

// Malformed, missing or too wide parameters have to give 400, and paths the feed does not serve
// 404.
void SimulatorTest::pricesRefuseBadRequests()
{
    Simulator simulator;
    QVERIFY(simulator.Start({"--prices-port", "0"}));
    httplib::Client client("127.0.0.1", simulator.pricesPort);
    struct Case {
        const char* target;
        int status;
    };
    // In the tariff row the path names product X but the tariff code holds Y, which counts as not
    // found. The last row asks for a charger reading, which the prices port does not serve.
    const Case cases[] = {
        {"/price?bzn=DE-LU", 400},
        {"/price?bzn=DE-LU&start=2026-06-15T00:00:00Z&end=2026-06-14T00:00:00Z", 400},
        // More than a month at once.
        {"/price?bzn=DE-LU&start=2026-01-01T00:00:00Z&end=2026-03-01T00:00:00Z", 400},
        {"/api/DayAheadPrices?date=15.06.2026&deliveryArea=SE3&currency=SEK", 400},
        // Nothing that would break the answer's JSON is echoed into it.
        {"/api/DayAheadPrices?date=2026-06-15&deliveryArea=SE3%22,%22x&currency=SEK", 400},
        {"/dataset/DayAheadPrices?start=2026-06-15T00:00&end=2026-06-16T00:00", 400},
        {"/v1/products/X/electricity-tariffs/E-1R-Y-C/standard-unit-rates/"
         "?period_from=2026-06-15T00:00:00Z&period_to=2026-06-16T00:00:00Z",
            404},
        {"/api.php?charger=demo&pin=1234&whatisvoltage=ask", 404},
    };
    for (const Case& c : cases) {
        const auto result = client.Get(c.target);
        QVERIFY2(result, c.target);
        QCOMPARE(result->status, c.status);
    }
    // Tomorrow stays unpublished without the control path's POST.
    const auto get = client.Get("/control/publish-tomorrow");
    QVERIFY(get);
    // The path answers a GET as if it did not exist, so merely opening it publishes nothing.
    QCOMPARE(get->status, 404);
}

QTEST_GUILESS_MAIN(SimulatorTest)
#include "SimulatorTest.moc"
