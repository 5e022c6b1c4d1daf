#pragma once

#include "charge/history/ChargeHistory.h"
#include "support/TestMain.h"

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QTest>
#include <QTimer>

#include <memory>
#include <optional>

// Feeds a ChargeHistory from a short script, times in seconds after `origin`
// (a plain number, or with "m" for minutes), so that a table row reads as
// the story it tells:
//   start T                  a Start is accepted
//   stop T [timer|energy-limit|stop-time]   Tolvane's Stop is confirmed
//   poll T C P E             one complete poll: current, power, energy; "?" for none
//   polls T1-T2 C P E[+D]    a poll every 5 s from T1 to T2, the meter rising by D each
//   restart T                the program ends and starts again on the same file
class HistoryScript {
public:
    HistoryScript(
        const QString& file, const QDateTime& origin, QString charger = QStringLiteral("demo"))
        : file_(file)
        , origin_(origin)
        , charger_(std::move(charger))
    {
        Begin(origin);
    }

    ChargeHistory& History() { return *history_; }
    const QStringList& Notes() const { return notes_; }
    int Cleared() const { return cleared_; }
    QDateTime At(const QString& time) const
    {
        const qint64 seconds =
            time.endsWith(u'm') ? time.chopped(1).toLongLong() * 60 : time.toLongLong();
        return origin_.addSecs(seconds);
    }

    void Run(const QString& script)
    {
        for (const QString& line : script.split(u';', Qt::SkipEmptyParts)) {
            const QStringList w = line.simplified().split(u' ');
            const QString& verb = w[0];
            if (verb == QLatin1String("start")) {
                history_->StartAccepted(charger_, At(w[1]));
            } else if (verb == QLatin1String("stop")) {
                EndReason why = EndReason::StopClicked;
                if (w.size() > 2)
                    why = *EndReasonFromCode(w[2]);
                history_->StopConfirmed(charger_, why, At(w[1]));
            } else if (verb == QLatin1String("poll")) {
                history_->PollCompleted(
                    charger_, {At(w[1]), Value(w[2]), Value(w[3]), Value(w[4])});
            } else if (verb == QLatin1String("polls")) {
                const QStringList span = w[1].split(u'-');
                const QStringList meter = w[4].split(u'+');
                std::optional<double> energy = Value(meter[0]);
                const double rise = meter.size() > 1 ? meter[1].toDouble() : 0.0;
                for (QDateTime t = At(span[0]); t <= At(span[1]); t = t.addSecs(5)) {
                    history_->PollCompleted(charger_, {t, Value(w[2]), Value(w[3]), energy});
                    if (energy)
                        *energy += rise;
                }
            } else if (verb == QLatin1String("restart")) {
                history_.reset();
                Begin(At(w[1]));
            } else {
                qFatal("unknown script verb %s", qPrintable(verb));
            }
        }
    }

private:
    static std::optional<double> Value(const QString& text)
    {
        if (text == QLatin1String("?"))
            return std::nullopt;
        return text.toDouble();
    }

    void Begin(const QDateTime& utc)
    {
        history_ = std::make_unique<ChargeHistory>(file_);
        QObject::connect(history_.get(), &ChargeHistory::Note,
            [this](const QString&, const QString& summary, const QString& body) {
                notes_ << summary + QStringLiteral(": ") + body;
            });
        QObject::connect(
            history_.get(), &ChargeHistory::NotChargingCleared, [this] { ++cleared_; });
        history_->ProgramStarted(utc);
        // The file's check runs on a thread of its own, a little after the
        // start; the story goes on once it is done.
        if (auto* later = history_->findChild<QTimer*>(QStringLiteral("HistoryCheck"));
            later && later->isActive()) {
            later->stop();
            TestSupport::FireTimeout(later);
        }
        QTRY_VERIFY_WITH_TIMEOUT(history_->Checked(), 30000);
    }

    QString file_;
    QDateTime origin_;
    QString charger_;
    std::unique_ptr<ChargeHistory> history_;
    QStringList notes_;
    int cleared_ = 0;
};
