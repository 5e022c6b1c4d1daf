/*
 * Reads, writes and removes charger PINs through QtKeychain jobs that answer from the event loop.
 * RunLater is the one place where a job starts: it sets the job against a single-shot timer and
 * turns whichever comes first into an Outcome, which PinOf or WriteProblem then turns into a PIN
 * or a problem text. Calls that need several jobs in a row chain them through callbacks and hand
 * the same QDeadlineTimer on, so the whole chain shares one time limit.
 */
#include "PinStore.h"

#include <qt6keychain/keychain.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QPointer>
#include <QTimer>

#include <memory>
#include <optional>
#include <utility>

namespace PinStore {
namespace {

// In the user's language.
struct PinText {
    // PinStoreError translates in this same context by the string "PinText", so renaming the
    // struct alone would split the translations.
    Q_DECLARE_TR_FUNCTIONS(PinText)
};
std::chrono::milliseconds deadline{60000};

// A default Outcome means that the deadline passed without an answer: finished is false, and then
// neither Found nor NotFound holds, whatever error says.
struct Outcome {
    bool finished = false;
    QKeychain::Error error = QKeychain::NoError;
    QString errorString;
    QString text;

    bool Found() const { return finished && error == QKeychain::NoError; }
    bool NotFound() const { return finished && error == QKeychain::EntryNotFound; }
};

Outcome OutcomeOf(QKeychain::Job* job, bool read)
{
    Outcome outcome;
    outcome.finished = true;
    outcome.error = job->error();
    outcome.errorString = job->errorString();
    // The cast is valid only for a read job, so `read` must be true for no other kind. After an
    // error the text stays empty.
    if (read && job->error() == QKeychain::NoError)
        outcome.text = static_cast<QKeychain::ReadPasswordJob*>(job)->textData();
    return outcome;
}

QString Timeout()
{
    // Whole seconds, rounded down but never below 1: 60000 ms gives 60, and 500 ms gives 1.
    return PinText::tr("the keyring did not answer within %1 seconds")
        .arg(std::max<qint64>(1, deadline.count() / 1000));
}

// Why an outcome is not a success, in words.
QString Reason(const Outcome& outcome)
{
    if (!outcome.finished)
        return Timeout();
    if (outcome.error == QKeychain::NoError)
        return QString();
    return PinText::tr("the keyring answered \"%1\"").arg(outcome.errorString);
}

} // namespace

QString EntryKey(const QString& charger)
{
    return QString::fromLatin1(LegacyEntryKey) + u':' + charger;
}

void SetDeadline(std::chrono::milliseconds d)
{
    // Counts for deadlines made from now on; one already handed out keeps its own end.
    deadline = d;
}

namespace {
// A missing entry gives the fixed NoneStored text, other failures give Reason's. `problem` may be
// null. An entry that holds an empty text comes back as an empty PIN with an empty problem.
QString PinOf(const Outcome& outcome, QString* problem)
{
    const QString why = outcome.NotFound() ? QString::fromLatin1(NoneStored) : Reason(outcome);
    if (problem)
        *problem = why;
    return why.isEmpty() ? outcome.text : QString();
}
} // namespace

namespace {
// Runs a keychain job without waiting: `done` gets the outcome from the
// event loop, once, when the keyring answers or `until` passes; never once
// `context` is gone. A job whose deadline passed deletes itself when it
// ends; once the deadline has passed, none starts at all.
void RunLater(QKeychain::Job* job, bool read, QObject* context, QDeadlineTimer until,
    std::function<void(const Outcome&)> done)
{
    // Whichever comes first, the answer or the deadline, is the only one.
    auto pending = std::make_shared<std::function<void(const Outcome&)>>(std::move(done));
    // As a child of `context` the timer dies with it, so no timeout can reach a receiver that is
    // gone.
    auto* timer = new QTimer(context);
    timer->setSingleShot(true);
    QObject::connect(timer, &QTimer::timeout, context, [pending, timer] {
        timer->deleteLater();
        if (auto answer = std::exchange(*pending, nullptr))
            answer(Outcome{});
    });
    // With a deadline already passed this is a 0 ms timer, so the caller still gets its empty
    // Outcome, and gets it from the event loop rather than from inside this call.
    timer->start(std::max<qint64>(0, until.remainingTime()));
    if (until.hasExpired()) {
        // Only a job that runs deletes itself, so this one is deleted by hand.
        delete job;
        return;
    }
    // Having `context` as receiver ends the connection when it is destroyed. The timer is held by
    // a QPointer because after a timeout it is deleted while the job may still be running.
    QObject::connect(job, &QKeychain::Job::finished, context,
        [pending, read, timer = QPointer<QTimer>(timer)](QKeychain::Job* j) {
            if (timer) {
                timer->stop();
                timer->deleteLater();
            }
            // Emptying the shared function before calling it means that whichever of answer and
            // timeout comes second finds nothing to call.
            if (auto answer = std::exchange(*pending, nullptr))
                answer(OutcomeOf(j, read));
        });
    job->setAutoDelete(true);
    // Without a usable keyring the job then ends in an error instead of storing the PIN
    // unencrypted.
    job->setInsecureFallback(false);
    job->start();
}

void ReadLater(const QString& key, QObject* context, QDeadlineTimer until,
    std::function<void(const Outcome&)> done)
{
    auto* job = new QKeychain::ReadPasswordJob(QString::fromLatin1(ServiceName));
    job->setKey(key);
    RunLater(job, true, context, until, std::move(done));
}

void WriteLater(const QString& key, const QString& text, QObject* context, QDeadlineTimer until,
    std::function<void(const Outcome&)> done)
{
    auto* job = new QKeychain::WritePasswordJob(QString::fromLatin1(ServiceName));
    job->setKey(key);
    job->setTextData(text);
    RunLater(job, false, context, until, std::move(done));
}

void EraseLater(const QString& key, QObject* context, QDeadlineTimer until,
    std::function<void(const Outcome&)> done)
{
    auto* job = new QKeychain::DeletePasswordJob(QString::fromLatin1(ServiceName));
    job->setKey(key);
    RunLater(job, false, context, until, std::move(done));
}

// Why a PIN was not stored, or removed; empty when it was. None stored is
// no error for a PIN removed.
QString WriteProblem(const Outcome& outcome, bool removed)
{
    if (outcome.Found() || (removed && outcome.NotFound()))
        return QString();
    return Reason(outcome);
}

// A read's outcome as the PIN and why there is none.
std::function<void(const Outcome&)> Answer(
    std::function<void(const QString& pin, const QString& problem)> done)
{
    return [done = std::move(done)](const Outcome& outcome) {
        QString problem;
        const QString pin = PinOf(outcome, &problem);
        done(pin, problem);
    };
}
} // namespace

QDeadlineTimer NewDeadline()
{
    return QDeadlineTimer(deadline);
}

void ReadPinLater(const QString& charger, QObject* context,
    std::function<void(const QString& pin, const QString& problem)> done)
{
    ReadLater(EntryKey(charger), context, QDeadlineTimer(deadline), Answer(std::move(done)));
}

void ReadConfiguredPinLater(const QString& charger, QObject* context,
    std::function<void(const QString& pin, const QString& problem)> done)
{
    // Both reads share one deadline: the fallback waits no longer.
    const QDeadlineTimer until(deadline);
    auto finish = Answer(std::move(done));
    // Only a definite "no entry" leads on to the old entry. A timeout or another error is reported
    // as it is, since the charger may well have a PIN of its own.
    ReadLater(EntryKey(charger), context, until,
        [context, until, finish = std::move(finish)](const Outcome& own) {
            if (own.NotFound())
                ReadLater(QString::fromLatin1(LegacyEntryKey), context, until, finish);
            else
                finish(own);
        });
}

void WritePinLater(const QString& charger, const QString& pin, QObject* context,
    QDeadlineTimer until, std::function<void(const QString& problem)> done)
{
    auto written = [done = std::move(done), removed = pin.isEmpty()](
                       const Outcome& outcome) { done(WriteProblem(outcome, removed)); };
    if (pin.isEmpty())
        EraseLater(EntryKey(charger), context, until, std::move(written));
    else
        WriteLater(EntryKey(charger), pin, context, until, std::move(written));
}

void RetireLegacyPinLater(const QString& owner, const QString& saved, QObject* context,
    QDeadlineTimer until, std::function<void()> done)
{
    const QString legacyKey = QString::fromLatin1(LegacyEntryKey);
    const auto finish = [done](const Outcome&) { done(); };
    if (owner.isEmpty()) {
        // The one path on which `done` runs before this function returns.
        done();
        return;
    }
    if (owner == saved) {
        EraseLater(legacyKey, context, until, finish);
        return;
    }
    ReadLater(legacyKey, context, until, [=](const Outcome& legacy) {
        // This is also the usual end once the old entry is gone: nothing is left to move.
        if (!legacy.Found())
            return done();
        ReadLater(EntryKey(owner), context, until, [=](const Outcome& own) {
            const auto retire = [=] { EraseLater(legacyKey, context, until, finish); };
            if (own.NotFound()) {
                // The old entry is erased only after the new one is confirmed written, so a
                // failure in between leaves the PIN in its old place.
                WriteLater(EntryKey(owner), legacy.text, context, until,
                    [=](const Outcome& moved) { moved.Found() ? retire() : done(); });
                return;
            }
            // An entry that could not be read may or may not hold a PIN, so the old one stays.
            if (!own.Found())
                return done();
            retire();
        });
    });
}

} // namespace PinStore
