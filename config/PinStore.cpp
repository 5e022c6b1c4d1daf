#include "PinStore.h"

#include <qt6keychain/keychain.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QPointer>
#include <QTimer>

#include <memory>
#include <optional>
#include <utility>

namespace PinStore {
namespace {

// In the user's language.
struct PinText {
    Q_DECLARE_TR_FUNCTIONS(PinText)
};
std::chrono::milliseconds deadline{60000};
// Set while a OneDeadline lives.
std::optional<QDeadlineTimer> shared;

struct Outcome {
    bool finished = false;
    QKeychain::Error error = QKeychain::NoError;
    QString errorString;
    QString text;

    bool Found() const { return finished && error == QKeychain::NoError; }
    bool NotFound() const { return finished && error == QKeychain::EntryNotFound; }
};

QString Timeout()
{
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

// Runs a keychain job and waits for it in an event loop of its own: only
// where no other runs yet, as on the command line. A job
// whose deadline passes is abandoned, not deleted: it deletes itself when it
// finally ends. Once a shared deadline has passed, no job starts at all.
Outcome Run(QKeychain::Job* job, bool read)
{
    Outcome outcome;
    const QDeadlineTimer until = shared ? *shared : QDeadlineTimer(deadline);
    if (until.hasExpired()) {
        delete job;
        return outcome;
    }
    QEventLoop loop;
    QTimer timer;
    timer.setSingleShot(true);
    QObject::connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
    QObject::connect(
        job, &QKeychain::Job::finished, &loop, [&outcome, &loop, read](QKeychain::Job* j) {
            outcome.finished = true;
            outcome.error = j->error();
            outcome.errorString = j->errorString();
            if (read && j->error() == QKeychain::NoError)
                outcome.text = static_cast<QKeychain::ReadPasswordJob*>(j)->textData();
            loop.quit();
        });
    job->setAutoDelete(true);
    job->setInsecureFallback(false);
    job->start();
    if (!outcome.finished) {
        timer.start(std::max<qint64>(0, until.remainingTime()));
        loop.exec();
    }
    // The loop goes with this frame: the abandoned job must not reach it.
    QObject::disconnect(job, &QKeychain::Job::finished, &loop, nullptr);
    return outcome;
}

Outcome Read(const QString& key)
{
    auto* job = new QKeychain::ReadPasswordJob(QString::fromLatin1(ServiceName));
    job->setKey(key);
    return Run(job, true);
}

Outcome Write(const QString& key, const QString& text)
{
    auto* job = new QKeychain::WritePasswordJob(QString::fromLatin1(ServiceName));
    job->setKey(key);
    job->setTextData(text);
    return Run(job, false);
}

Outcome Erase(const QString& key)
{
    auto* job = new QKeychain::DeletePasswordJob(QString::fromLatin1(ServiceName));
    job->setKey(key);
    return Run(job, false);
}
} // namespace

QString EntryKey(const QString& charger)
{
    return QString::fromLatin1(LegacyEntryKey) + u':' + charger;
}

void SetDeadline(std::chrono::milliseconds d)
{
    deadline = d;
}

OneDeadline::OneDeadline()
    : outermost_(!shared)
{
    if (outermost_)
        shared = QDeadlineTimer(deadline);
}

OneDeadline::~OneDeadline()
{
    if (outermost_)
        shared.reset();
}

namespace {
QString PinOf(const Outcome& outcome, QString* problem)
{
    const QString why = outcome.NotFound() ? QString::fromLatin1(NoneStored) : Reason(outcome);
    if (problem)
        *problem = why;
    return why.isEmpty() ? outcome.text : QString();
}
} // namespace

QString ReadPin(const QString& charger, QString* problem)
{
    return PinOf(Read(EntryKey(charger)), problem);
}

QString ReadConfiguredPin(const QString& charger, QString* problem)
{
    OneDeadline one;
    Outcome outcome = Read(EntryKey(charger));
    if (outcome.NotFound())
        outcome = Read(QString::fromLatin1(LegacyEntryKey));
    return PinOf(outcome, problem);
}

namespace {
// One read without waiting: `done` gets the outcome from the event loop,
// once, when the keyring answers or `until` passes; never once `context`
// is gone. A job whose deadline passed deletes itself when it ends.
void ReadLater(const QString& key, QObject* context, QDeadlineTimer until,
    std::function<void(const Outcome&)> done)
{
    // Whichever comes first, the answer or the deadline, is the only one.
    auto pending = std::make_shared<std::function<void(const Outcome&)>>(std::move(done));
    auto* job = new QKeychain::ReadPasswordJob(QString::fromLatin1(ServiceName));
    job->setKey(key);
    job->setAutoDelete(true);
    job->setInsecureFallback(false);
    auto* timer = new QTimer(context);
    timer->setSingleShot(true);
    QObject::connect(timer, &QTimer::timeout, context, [pending, timer] {
        timer->deleteLater();
        if (auto answer = std::exchange(*pending, nullptr))
            answer(Outcome{});
    });
    QObject::connect(job, &QKeychain::Job::finished, context,
        [pending, timer = QPointer<QTimer>(timer)](QKeychain::Job* j) {
            if (timer) {
                timer->stop();
                timer->deleteLater();
            }
            Outcome outcome;
            outcome.finished = true;
            outcome.error = j->error();
            outcome.errorString = j->errorString();
            if (j->error() == QKeychain::NoError)
                outcome.text = static_cast<QKeychain::ReadPasswordJob*>(j)->textData();
            if (auto answer = std::exchange(*pending, nullptr))
                answer(outcome);
        });
    timer->start(std::max<qint64>(0, until.remainingTime()));
    job->start();
}
} // namespace

void ReadPinLater(const QString& charger, QObject* context,
    std::function<void(const QString& pin, const QString& problem)> done)
{
    ReadLater(EntryKey(charger), context, QDeadlineTimer(deadline),
        [done = std::move(done)](const Outcome& outcome) {
            QString problem;
            const QString pin = PinOf(outcome, &problem);
            done(pin, problem);
        });
}

void ReadConfiguredPinLater(const QString& charger, QObject* context,
    std::function<void(const QString& pin, const QString& problem)> done)
{
    // Both reads share one deadline, as ReadConfiguredPin's do.
    const QDeadlineTimer until(deadline);
    auto finish = [done = std::move(done)](const Outcome& outcome) {
        QString problem;
        const QString pin = PinOf(outcome, &problem);
        done(pin, problem);
    };
    ReadLater(EntryKey(charger), context, until,
        [context, until, finish = std::move(finish)](const Outcome& own) {
            if (own.NotFound())
                ReadLater(QString::fromLatin1(LegacyEntryKey), context, until, finish);
            else
                finish(own);
        });
}

void WritePin(const QString& charger, const QString& pin)
{
    const Outcome outcome =
        pin.isEmpty() ? Erase(EntryKey(charger)) : Write(EntryKey(charger), pin);
    if (outcome.Found() || (pin.isEmpty() && outcome.NotFound()))
        return;
    throw PinStoreError(Reason(outcome));
}

void RetireLegacyPin(const QString& owner, const QString& saved)
{
    if (owner.isEmpty())
        return;
    OneDeadline one;
    if (owner == saved) {
        Erase(QString::fromLatin1(LegacyEntryKey));
        return;
    }
    const Outcome legacy = Read(QString::fromLatin1(LegacyEntryKey));
    if (!legacy.Found())
        return;
    const Outcome own = Read(EntryKey(owner));
    if (own.NotFound() && !Write(EntryKey(owner), legacy.text).Found())
        return;
    if (!own.Found() && !own.NotFound())
        return;
    Erase(QString::fromLatin1(LegacyEntryKey));
}

} // namespace PinStore
