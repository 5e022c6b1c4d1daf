#include "PinStore.h"

#include <qt6keychain/keychain.h>

#include <QEventLoop>
#include <QPointer>
#include <QTimer>

namespace PinStore {
namespace {
std::chrono::milliseconds deadline{60000};

struct Outcome {
    bool finished = false;
    QKeychain::Error error = QKeychain::NoError;
    QString errorString;
    QString text;
};

// Runs a keychain job and waits for it without blocking the window. A job
// whose deadline passes is abandoned, not deleted: it deletes itself when it
// finally ends.
Outcome Run(QKeychain::Job* job, bool read)
{
    Outcome outcome;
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
        timer.start(deadline);
        loop.exec();
    }
    // The loop goes with this frame: the abandoned job must not reach it.
    QObject::disconnect(job, &QKeychain::Job::finished, &loop, nullptr);
    return outcome;
}
} // namespace

void SetDeadline(std::chrono::milliseconds d)
{
    deadline = d;
}

QString ReadPin(QString* problem)
{
    auto* job = new QKeychain::ReadPasswordJob(QString::fromLatin1(ServiceName));
    job->setKey(QString::fromLatin1(EntryKey));
    const Outcome outcome = Run(job, true);
    QString why;
    if (!outcome.finished)
        why = QStringLiteral("the keyring did not answer within %1 seconds")
                  .arg(deadline.count() / 1000);
    else if (outcome.error == QKeychain::EntryNotFound)
        why = QStringLiteral("none is stored");
    else if (outcome.error != QKeychain::NoError)
        why = QStringLiteral("the keyring answered \"%1\"").arg(outcome.errorString);
    if (problem)
        *problem = why;
    return why.isEmpty() ? outcome.text : QString();
}

void WritePin(const QString& pin)
{
    auto* job = new QKeychain::WritePasswordJob(QString::fromLatin1(ServiceName));
    job->setKey(QString::fromLatin1(EntryKey));
    job->setTextData(pin);
    const Outcome outcome = Run(job, false);
    if (!outcome.finished)
        throw PinStoreError(
            QStringLiteral("Cannot store the PIN: the keyring did not answer within %1 seconds")
                .arg(deadline.count() / 1000));
    if (outcome.error != QKeychain::NoError)
        throw PinStoreError(
            QStringLiteral("Cannot store the PIN in the keyring: %1").arg(outcome.errorString));
}

} // namespace PinStore
