/*
 * Runs the price fetcher against an HTTP server inside the test program, with a history file in a
 * temporary directory and a clock moved by hand. A test sets the server's answer, starts the
 * fetcher and runs the event loop until the fetch has been dealt with. It then compares what the
 * history file holds, what the fetcher offers as slots, and which signals and next fetch time
 * followed. Begin has to come before Start, because it builds the history, the fetcher and the
 * source that Start is given.
 */
#include "support/HttpTestServer.h"
#include "support/TestClock.h"
#include "support/TestMain.h"

#include "charge/history/ChargeHistory.h"
#include "charge/prices/PriceFetcher.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>

#include <memory>
#include <mutex>

namespace {

const QString File = QStringLiteral("history.sqlite");
// Expected times are written and compared in this zone, whatever zone the computer is set to.
const QTimeZone Berlin("Europe/Berlin");
// The day of the fixtures.
const QDate Day(2026, 6, 15);
// Quarter-hourly fetches begin at 12:05.
constexpr int Offset = 5 * 60;

// A missing fixture ends the whole run here, so that it cannot pass for an empty answer of the
// server.
std::string Fixture(const QString& name)
{
    QFile file(QStringLiteral(PRICE_FIXTURES "/") + name + QStringLiteral(".json"));
    if (!file.open(QIODevice::ReadOnly))
        qFatal("no fixture %s", qPrintable(name));
    return file.readAll().toStdString();
}

// The fixture of a day repeated, its second day made a cent per MWh dearer:
// two days that pass every check.
std::string TwoDays()
{
    QJsonObject answer =
        QJsonDocument::fromJson(QByteArray::fromStdString(Fixture("energy-charts-repeated")))
            .object();
    QJsonArray prices = answer.value(QStringLiteral("price")).toArray();
    // Index 96 is the first quarter hour of the second day, as a day of 24 hours has 96 of them.
    // Without the added 0.01 both days would be equal, and the answer would be refused as a
    // repetition.
    for (qsizetype i = 96; i < prices.size(); ++i)
        prices[i] = prices[i].toDouble() + 0.01;
    answer.insert(QStringLiteral("price"), prices);
    return QJsonDocument(answer).toJson(QJsonDocument::Compact).toStdString();
}

// What the energy-charts server of the test answers, set by the test.
struct Answer {
    // The server answers on a thread of its own while the test changes the answer, so status and
    // body are written and read together under this lock.
    std::mutex mutex;
    int status = 200;
    std::string body;

    void Set(int newStatus, std::string newBody)
    {
        const std::lock_guard lock(mutex);
        status = newStatus;
        body = std::move(newBody);
    }
};

// An empty name gives an empty body, "two days" the answer built above, and another name the
// fixture with "energy-charts-" before it.
std::string Body(const QString& name)
{
    return name == QLatin1String("two days") ? TwoDays()
        : name.isEmpty()                     ? std::string()
                                             : Fixture(QStringLiteral("energy-charts-") + name);
}

// A time on the market's clock, which is not the computer's.
QDateTime Local(const QString& dayAndTime)
{
    // The character between date and time is skipped, not checked: "2026-06-15 13:00" is cut into
    // its first ten characters and what follows the eleventh.
    return QDateTime(QDate::fromString(dayAndTime.left(10), Qt::ISODate),
        QTime::fromString(dayAndTime.mid(11), QStringLiteral("HH:mm")), Berlin);
}

QString LocalText(const QDateTime& utc)
{
    return utc.toTimeZone(Berlin).toString(QStringLiteral("yyyy-MM-dd HH:mm"));
}

// A feed on the test's server, the history file, and the clock.
struct Setup {
    // Members are destroyed in reverse order, so the directory goes last, after the history and
    // the server.
    TestSupport::TempWorkDir dir;
    HttpTestServer server;
    std::shared_ptr<Answer> answer = std::make_shared<Answer>();
    TestClock clock;
    std::unique_ptr<ChargeHistory> history;
    // Declared after the clock and the history it is built on, so it is destroyed before them.
    std::unique_ptr<PriceFetcher> fetcher;
    std::optional<PriceSource> source;

    bool Begin(const QString& at, const QString& base = {})
    {
        // The handler holds its own share of the answer and reads it at each request, so a later
        // Set takes effect without registering the path again.
        server.server().Get(
            "/price", [answer = answer](const httplib::Request&, httplib::Response& res) {
                const std::lock_guard lock(answer->mutex);
                res.status = answer->status;
                res.set_content(answer->body, "application/json");
            });
        if (server.Start() <= 0)
            return false;
        // The server's address is read only after Start has succeeded. A base given by the caller
        // replaces it, which lets a test point the fetcher at a place where nothing listens.
        source = ParsePriceSource(
            QStringLiteral("energy-charts:DE-LU@") + (base.isEmpty() ? server.BaseUrl() : base));
        MoveTo(at);
        return source && Restart() && history->SetPriceFeed(Day, PriceSourceText(*source), nullptr);
    }

    // SetWall is given the distance from the clock's present time in milliseconds, not the time
    // itself: from 13:00 to 13:30 it is 1800000, and going back makes it negative.
    void MoveTo(const QString& at) { clock.SetWall(clock.NowUtc().msecsTo(Local(at))); }

    // As after a restart of the program: the file as it was left.
    bool Restart()
    {
        // The fetcher works on the history object, so it has to go before that object is replaced.
        // On the first call both are still null and this does nothing.
        fetcher.reset();
        history = std::make_unique<ChargeHistory>(File);
        fetcher = std::make_unique<PriceFetcher>(clock, *history);
        fetcher->SetNoonOffset(Offset);
        // This is real time: the test's clock jumps, and a short interval lets the fetcher notice
        // a jump well within the time a QTRY check waits.
        fetcher->SetCheckEveryMs(20);
        fetcher->Runner().SetTimeLimit(std::chrono::seconds(10));
        return true;
    }

    // Counts the slots in the file over four local days, from the day before the fixtures to two
    // days after, so that slots wrongly kept beside the expected two days would show up too.
    qsizetype Kept()
    {
        return history
            ->Prices(PriceSourceText(*source), DayStartUtc(Day.addDays(-1), Berlin),
                DayStartUtc(Day.addDays(3), Berlin))
            .size();
    }
};

} // namespace

// Qt Test runs a slot once for each row of the slot with the same name and "_data"; the names of
// the columns there must match those in QFETCH.
class PriceFetcherTest : public QObject {
    Q_OBJECT
private slots:
    void nextFetch_data();
    void nextFetch();
    void fetchIsCheckedBeforeItIsKept_data();
    void fetchIsCheckedBeforeItIsKept();
    void fetchesAsScheduled();
    void restartUsesWhatIsKept();
};

void PriceFetcherTest::nextFetch_data()
{
    QTest::addColumn<QString>("now");
    QTest::addColumn<bool>("tomorrowKnown");
    QTest::addColumn<QString>("next");

    QTest::newRow("morning: hourly") << "2026-06-15 09:10" << false << "2026-06-15 10:10";
    // An hour later would be 12:30, but the first fetch after noon comes earlier and wins.
    QTest::newRow("before noon: at 12:00 and the offset")
        << "2026-06-15 11:30" << false << "2026-06-15 12:05";
    QTest::newRow("at noon: a quarter later") << "2026-06-15 12:05" << false << "2026-06-15 12:20";
    // The quarters are counted from 12:05, so they fall on 12:20, 12:35, 12:50 and 13:05, not on
    // the full hour.
    QTest::newRow("afternoon: the next quarter")
        << "2026-06-15 13:00" << false << "2026-06-15 13:05";
    QTest::newRow("tomorrow known: hourly") << "2026-06-15 13:00" << true << "2026-06-15 14:00";
    QTest::newRow("late evening: a quarter past midnight at most")
        << "2026-06-15 23:55" << false << "2026-06-16 00:05";
    // The clocks go forward on this day, so noon is only eleven hours after midnight. Adding 12
    // hours and 5 minutes to midnight would give 13:05.
    QTest::newRow("the day of 23 hours") << "2026-03-29 11:30" << false << "2026-03-29 12:05";
}

void PriceFetcherTest::nextFetch()
{
    QFETCH(QString, now);
    QFETCH(bool, tomorrowKnown);
    QFETCH(QString, next);
    QCOMPARE(LocalText(NextPriceFetch(Local(now).toUTC(), tomorrowKnown, Offset, Berlin)), next);
}

void PriceFetcherTest::fetchIsCheckedBeforeItIsKept_data()
{
    QTest::addColumn<QString>("at");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("body"); // a fixture, "two days", or none
    QTest::addColumn<bool>("unreachable");
    QTest::addColumn<int>("kept");
    QTest::addColumn<QString>("problem"); // part of it; empty: none
    QTest::addColumn<QString>("missingSince");
    QTest::addColumn<QString>("next");

    // One day is 96 quarter hours. The prices are missing from the next midnight on, and the
    // quarter-hourly fetches go on.
    QTest::newRow("today, tomorrow not yet published")
        << "2026-06-15 13:00" << 200 << "normal" << false << 96 << ""
        << "2026-06-16 00:00"
        << "2026-06-15 13:05";
    QTest::newRow("today and tomorrow")
        << "2026-06-15 13:00" << 200 << "two days" << false << 192 << ""
        << "2026-06-17 00:00"
        << "2026-06-15 14:00";
    // The whole answer is refused, today's prices included. With nothing kept, prices are missing
    // from the present moment on.
    QTest::newRow("tomorrow repeats today: nothing kept")
        << "2026-06-15 13:00" << 200 << "repeated" << false << 0 << "repeat the day before"
        << "2026-06-15 13:00"
        << "2026-06-15 13:05";
    // An answer without prices yet is no problem to report, only a reason to ask again.
    QTest::newRow("not published") << "2026-06-15 09:00" << 200 << "unpublished" << false << 0 << ""
                                   << "2026-06-15 09:00"
                                   << "2026-06-15 10:00";
    QTest::newRow("server error") << "2026-06-15 11:30" << 503 << "" << false << 0 << "HTTP 503"
                                  << "2026-06-15 11:30"
                                  << "2026-06-15 12:05";
    QTest::newRow("no server") << "2026-06-15 13:00" << 200 << "" << true << 0
                               << "connection refused"
                               << "2026-06-15 13:00"
                               << "2026-06-15 13:05";
    // The body "\x01" is a mark which the test replaces by JSON that breaks off inside a number.
    QTest::newRow("cut short") << "2026-06-15 13:00" << 200 << "\x01" << false << 0
                               << "price server"
                               << "2026-06-15 13:00"
                               << "2026-06-15 13:05";
}

void PriceFetcherTest::fetchIsCheckedBeforeItIsKept()
{
    QFETCH(QString, at);
    QFETCH(int, status);
    QFETCH(QString, body);
    QFETCH(bool, unreachable);
    QFETCH(int, kept);
    QFETCH(QString, problem);
    QFETCH(QString, missingSince);
    QFETCH(QString, next);

    Setup s;
    QVERIFY(s.Begin(at, unreachable ? QStringLiteral("http://127.0.0.1:1") : QString()));
    s.answer->Set(
        status, body == QLatin1String("\x01") ? std::string(R"({"unix_seconds":[17)") : Body(body));
    // Both spies are in place before Start, so a signal sent during that call is counted as well.
    QSignalSpy arrived(s.fetcher.get(), &PriceFetcher::PricesArrived);
    QSignalSpy problems(s.fetcher.get(), &PriceFetcher::ProblemChanged);
    s.fetcher->Start(*s.source);
    // The history is still empty and the answer cannot have been taken in yet, so Start alone
    // offers no slots.
    QVERIFY(
        s.fetcher->Slots(DayStartUtc(Day, Berlin), DayStartUtc(Day.addDays(2), Berlin)).isEmpty());
    // The next fetch lies in the future only once the present one is finished, well or badly, so
    // this waits for both outcomes.
    QTRY_VERIFY(s.fetcher->NextFetch() > s.clock.NowUtc());
    QCOMPARE(s.Kept(), kept);
    QCOMPARE(s.fetcher->Slots(DayStartUtc(Day, Berlin), DayStartUtc(Day.addDays(2), Berlin)).size(),
        kept);
    // The signal comes once for a whole answer, not once for each day or slot.
    QCOMPARE(arrived.size(), kept ? 1 : 0);
    QCOMPARE(problems.size(), problem.isEmpty() ? 0 : 1);
    QVERIFY2(problem.isEmpty() ? s.fetcher->LastProblem().reason.isEmpty()
                               : s.fetcher->LastProblem().reason.contains(problem),
        qPrintable(s.fetcher->LastProblem().reason));
    if (!problem.isEmpty())
        QCOMPARE(s.fetcher->LastProblem().utc, s.clock.NowUtc());
    QCOMPARE(LocalText(s.fetcher->MissingSince()), missingSince);
    QCOMPARE(LocalText(s.fetcher->NextFetch()), next);
}

// The timer follows the clock: hourly in the morning, then each quarter
// hour from 12:05 until tomorrow's prices came, then hourly, asking only
// for the days still missing.
void PriceFetcherTest::fetchesAsScheduled()
{
    struct Step {
        const char* at;
        const char* body; // what the server answers from now on
        int requests; // so far
        const char* next;
    };
    // Each step begins at the time the step before named as its next fetch, so moving the clock
    // there is what makes the fetch due.
    const Step steps[] = {
        {"2026-06-15 10:30", "unpublished", 1, "2026-06-15 11:30"},
        {"2026-06-15 11:30", "normal", 2, "2026-06-15 12:05"},
        {"2026-06-15 12:05", "normal", 3, "2026-06-15 12:20"},
        {"2026-06-15 12:20", "two days", 4, "2026-06-15 13:20"},
        // Both days are kept: nothing is asked.
        {"2026-06-15 13:20", "two days", 4, "2026-06-15 14:20"},
    };
    Setup s;
    QVERIFY(s.Begin(QString::fromLatin1(steps[0].at)));
    bool started = false;
    for (const Step& step : steps) {
        s.MoveTo(QString::fromLatin1(step.at));
        s.answer->Set(200, Body(QString::fromLatin1(step.body)));
        // Only the first step calls Start. The later fetches have to come from the fetcher's own
        // timer.
        if (!started)
            s.fetcher->Start(*s.source);
        started = true;
        QTRY_COMPARE(LocalText(s.fetcher->NextFetch()), QString::fromLatin1(step.next));
        QCOMPARE(s.server.Targets().size(), step.requests);
    }
    // Only the missing day was asked for: tomorrow, once today was kept.
    QVERIFY2(s.server.Targets().constLast().contains("start=2026-06-15T22"),
        qPrintable(s.server.Targets().constLast()));
    // Twice 96 slots. The start looked for above is tomorrow's midnight in Berlin, which is 22:00
    // UTC of the 15th in summer.
    QCOMPARE(s.Kept(), 192);
}

// What was kept prices at once after a restart, with nothing fetched.
void PriceFetcherTest::restartUsesWhatIsKept()
{
    Setup s;
    QVERIFY(s.Begin(QStringLiteral("2026-06-15 13:00")));
    s.answer->Set(200, TwoDays());
    s.fetcher->Start(*s.source);
    QTRY_COMPARE(s.Kept(), 192);
    // Forgets the requests of the first fetcher, so that the check at the end concerns the
    // restarted one alone.
    s.server.ClearTargets();

    s.MoveTo(QStringLiteral("2026-06-15 13:30"));
    QVERIFY(s.Restart());
    QSignalSpy arrived(s.fetcher.get(), &PriceFetcher::PricesArrived);
    s.fetcher->Start(*s.source);
    // No event loop has run since Start, so the signal must have come from within that call.
    QCOMPARE(arrived.size(), 1);
    QCOMPARE(s.fetcher->Slots(DayStartUtc(Day, Berlin), DayStartUtc(Day.addDays(2), Berlin)).size(),
        192);
    QCOMPARE(LocalText(s.fetcher->MissingSince()), QStringLiteral("2026-06-17 00:00"));
    // An hour after the restart at 13:30, not the 14:00 that the first fetcher had planned.
    QCOMPARE(LocalText(s.fetcher->NextFetch()), QStringLiteral("2026-06-15 14:30"));
    // Gives a fetch that was wrongly put off to the event loop the chance to begin before the
    // checks below.
    QCoreApplication::processEvents();
    QVERIFY(!s.fetcher->Fetching());
    QVERIFY(s.server.Targets().isEmpty());
}

TOLVANE_CORE_TEST_MAIN(PriceFetcherTest)
#include "PriceFetcherTest.moc"
