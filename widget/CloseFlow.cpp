#include "CloseFlow.h"

#include "base/ErrorReport.h"

#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QWidget>

#include <utility>

namespace {
QString ListOf(const QStringList& names)
{
    if (names.size() < 2)
        return names.join(QString());
    return names.mid(0, names.size() - 1).join(QStringLiteral(", ")) + CloseFlow::tr(" and ") +
        names.constLast();
}
} // namespace

CloseFlow::CloseFlow(ChargeControl& core, QWidget& window)
    : QObject(&window)
    , core_(core)
    , window_(window)
{
    setObjectName(QStringLiteral("CloseFlow"));
    connect(&core_, &ChargeControl::StopConfirmed, this, &CloseFlow::StopConfirmed);
    connect(&core_, &ChargeControl::StopRefused, this, &CloseFlow::StopRefused);
    connect(
        &core_, &ChargeControl::CommandsIdle, this, &CloseFlow::CommandsIdle, Qt::QueuedConnection);
}

QString CloseFlow::Worded(const ChargeControl::CloseConcern& concern)
{
    if (concern.answerPending || !concern.Any())
        return QString();
    // The shown charger alone needs no name; otherwise every charger
    // concerned is named, whatever else is owed.
    QStringList parts;
    const QStringList& refused = concern.refused;
    if (!refused.isEmpty()) {
        parts.append(concern.onlyShown
                ? tr("The charger has not confirmed the Stop: it answered \"%1\". If Tolvane "
                     "closes now, it sends the Stop again at its next start.")
                      .arg(concern.refusal)
                : refused.size() > 1
                ? tr("%1 have not confirmed the Stop: the last answer was \"%2\". If Tolvane "
                     "closes now, it sends the Stop again at its next start.")
                      .arg(ListOf(refused), concern.refusal)
                : tr("%1 has not confirmed the Stop: the last answer was \"%2\". If Tolvane "
                     "closes now, it sends the Stop again at its next start.")
                      .arg(ListOf(refused), concern.refusal));
    }
    QStringList limits;
    for (const ChargeControl::CloseConcern::Running& running : concern.limits)
        limits.append(tr("%1 (%2 left)").arg(running.charger, running.left));
    if (!limits.isEmpty())
        parts.append(concern.onlyShown
                ? tr("A timed charge has %1 left. If Tolvane closes now, the charger keeps "
                     "charging until Tolvane is started again.")
                      .arg(concern.limits.constFirst().left)
                : limits.size() == 1
                ? tr("A timed charge runs on %1. If Tolvane closes now, that charger keeps "
                     "charging until Tolvane is started again.")
                      .arg(limits.constFirst())
                : tr("Timed charges run on %1. If Tolvane closes now, the chargers keep charging "
                     "until Tolvane is started again.")
                      .arg(ListOf(limits)));
    return parts.join(u' ');
}

bool CloseFlow::MayClose()
{
    if (!closing_ && !std::exchange(agreed_, false) && !AgreeToClose())
        return false;
    if (!closing_) {
        // No new readings, and none under way: only a command already sent
        // is worth waiting for, within its own time limit.
        closing_ = true;
        core_.BeginClosing();
    }
    return !core_.CommandsBusy();
}

void CloseFlow::Started()
{
    closeWhenStopped_ = false;
    closeWhenAnswered_ = false;
}

bool CloseFlow::AgreeToClose()
{
    const ChargeControl::CloseConcern concern = core_.WhatClosingLeaves();
    const bool stopOwed = concern.StopOwed();
    if (concern.answerPending || (stopOwed && closeWhenStopped_)) {
        // A Stop's answer is on the way; it decides.
        if (!closeWhenStopped_)
            closeWhenAnswered_ = true;
        return false;
    }
    const QString question = Worded(concern);
    if (question.isEmpty())
        return true;
    const bool limitsRunning = concern.LimitsRunning();
    // Asked without waiting: the window closes once the answer agrees.
    const auto answered = [this, stopOwed, limitsRunning](Answer answer) {
        if (Answered(stopOwed, limitsRunning, answer)) {
            agreed_ = true;
            emit CloseAgain();
        }
    };
    if (stopOwed)
        Ask(question, tr("Close when stopped"), tr("Close now"), answered);
    else
        Ask(question, tr("Stop charging and close"), tr("Close and keep charging"), answered);
    return false;
}

// The answer comes later, from the box: a loop of its own would run the
// core's clocks and calls inside the close event.
void CloseFlow::Ask(const QString& text, const QString& stopLabel, const QString& keepLabel,
    std::function<void(Answer)> answered)
{
    if (box_) {
        box_->raise();
        return;
    }
    auto* box = new QMessageBox(
        QMessageBox::Question, QStringLiteral("Tolvane"), text, QMessageBox::NoButton, &window_);
    box->setAttribute(Qt::WA_DeleteOnClose);
    QPushButton* stop = box->addButton(stopLabel, QMessageBox::AcceptRole);
    QPushButton* keep = box->addButton(keepLabel, QMessageBox::DestructiveRole);
    QPushButton* cancel = box->addButton(QMessageBox::Cancel);
    box->setDefaultButton(cancel);
    box->setEscapeButton(cancel);
    connect(box, &QMessageBox::finished, this, [box, stop, keep, answered] {
        const Answer answer = box->clickedButton() == stop ? Answer::StopAndClose
            : box->clickedButton() == keep                 ? Answer::KeepCharging
                                                           : Answer::Cancel;
        ErrorReport::Guard([&] { answered(answer); });
    });
    box_ = box;
    box->open();
}

bool CloseFlow::Answered(bool stopOwed, bool limitsRunning, Answer answer)
{
    if (answer == Answer::StopAndClose) {
        // The window goes when the chargers confirm the Stops.
        closeWhenStopped_ = true;
        if (stopOwed)
            core_.TellStopFailure();
        if (!stopOwed || limitsRunning)
            core_.StopEveryLimit();
        return false;
    }
    return answer == Answer::KeepCharging;
}

void CloseFlow::StopConfirmed()
{
    if (closeWhenStopped_ || closeWhenAnswered_)
        emit CloseAgain();
}

void CloseFlow::StopRefused()
{
    // The user waits for this Stop to close: a refusal is news now, not in
    // half a minute.
    if (closeWhenStopped_)
        core_.TellStopFailure();
    // Closing waited for this answer: now it is a question.
    if (std::exchange(closeWhenAnswered_, false))
        QTimer::singleShot(0, this, [this] { emit CloseAgain(); });
}

void CloseFlow::CommandsIdle()
{
    if (closing_ && !core_.CommandsBusy())
        emit CloseAgain();
}
