#pragma once

#include "service/RequestRunner.h"
#include "service/prices/PriceSlot.h"
#include "service/prices/PriceSource.h"

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QMap>
#include <QObject>
#include <QString>
#include <QTimeZone>
#include <QTimer>
#include <QUrl>

#include <optional>

class ChargeHistory;
class Clock;

// When the fetch after one at nowUtc is due: an hour later; from 12:00 in
// the market's zone plus offsetSeconds on, until tomorrow's prices are there, at each quarter
// hour after that.
QDateTime NextPriceFetch(
    const QDateTime& nowUtc, bool tomorrowKnown, int offsetSeconds, const QTimeZone& zone);

// Fetches a feed's market prices into the history: today's, and from 12:00
// on tomorrow's, whichever are not kept yet. Days are the market's
// (MarketZone), not the computer's: a computer on another zone's clock
// would find every market day cut at its own midnight. What was kept before is used at
// once; a fetch is checked whole (every day complete, none a repeat of the
// day before) before anything of it is kept, and one that fails or is
// refused keeps nothing and becomes the last problem. Nothing waits for a
// feed: a server that cannot be reached costs only its request's time limit.
class PriceFetcher : public QObject {
    Q_OBJECT
public:
    static constexpr int QuarterSeconds = 15 * 60;
    // At most this many requests in one fetch, pages followed included.
    static constexpr int MostRequests = 16;

    struct Problem {
        QDateTime utc;
        QString reason; // in the user's language
    };

    PriceFetcher(const Clock& clock, ChargeHistory& history, QObject* parent = nullptr);
    ~PriceFetcher() override;

    // Fetches from `source` from now on, with what is kept for it in use at
    // once; a fetch follows from the event loop when a day is missing.
    void Start(const PriceSource& source);
    void Stop();
    bool Running() const { return running_; }
    const PriceSource& Source() const { return source_; }
    // Fetches the missing days now, unless a fetch is under way or none is
    // missing; then waits for the next one due.
    void FetchNow();
    bool Fetching() const { return fetch_.has_value(); }

    // The prices known that start in [from, before), oldest first.
    QList<PriceSlot> Slots(const QDateTime& from, const QDateTime& before);
    // From when on no price is known: the end of the prices that run on
    // without a gap from now, or now when none holds now. Invalid while
    // nothing is fetched.
    QDateTime MissingSince() const;
    const Problem& LastProblem() const { return problem_; }
    QDateTime NextFetch() const { return next_; }
    // When tomorrow's prices usually come, on the computer's clock: about
    // 13:00 on the market's (16:00 for Great Britain's half hours).
    QTime PublishedAbout() const;

    // How far after 12:00 the quarter-hourly fetches begin; random unless set.
    void SetNoonOffset(int seconds) { offsetSeconds_ = seconds; }
    // How often the clock is looked at while waiting; a machine that sleeps
    // or a clock that is set is noticed this late at most.
    void SetCheckEveryMs(int ms) { checkEveryMs_ = ms; }
    RequestRunner& Runner() { return runner_; }

signals:
    // Prices were added, or those kept were taken up at start.
    void PricesArrived();
    // LastProblem changed.
    void ProblemChanged();

private:
    struct Fetch {
        QDate first;
        QDate last;
        QList<QUrl> queue;
        QList<PriceSlot> prices;
        int asked = 0;
    };

    QList<QDate> MissingDays() const;
    bool DayKnown(const QDate& day) const;
    QList<PriceSlot> KnownOfDay(const QDate& day) const;
    void Load();
    void AskNext();
    void Answered(quint64 id, const QUrl& url, const ServiceAnswer& answer);
    void Complete();
    void Fail(const QString& reason);
    void Schedule();
    void Arm();
    void Due();

    const Clock& clock_;
    ChargeHistory& history_;
    PriceSource source_;
    QString key_; // the source's text, under which its prices are kept
    bool running_ = false;
    QTimeZone zone_; // the market's
    int offsetSeconds_ = 0;
    int checkEveryMs_ = 60 * 1000;
    QMap<qint64, PriceSlot> known_; // by start, epoch seconds
    QDate loadedOn_; // the market's day the kept prices were taken up on
    std::optional<Fetch> fetch_;
    quint64 fetchId_ = 0;
    Problem problem_;
    QDateTime next_;
    QTimer timer_;
    // Last: its callbacks, run when it goes, still find everything above.
    RequestRunner runner_;
};
