#pragma once

#include "charge/ChargeControl.h"

#include <QObject>
#include <QPointer>

#include <functional>

class QMessageBox;
class QWidget;

// Whether the strip may close now: nothing that must still be stopped is
// left behind without the user's word (a running limit, a Stop the charger
// has not confirmed), and no command already sent is cut off.
class CloseFlow : public QObject {
    Q_OBJECT
public:
    // The question is shown over `window`; the core outlives both.
    CloseFlow(ChargeControl& core, QWidget& window);

    // The question for what closing leaves; empty when nothing is left.
    static QString Worded(const ChargeControl::CloseConcern& concern);

    // The window's close event: true when it may close now. Otherwise the
    // window stays until CloseAgain.
    bool MayClose();
    // Closing has begun: no new readings.
    bool Closing() const { return closing_; }
    // A Start ends the Stop the window was waiting for.
    void Started();

signals:
    // The window is to try closing again.
    void CloseAgain();

private:
    enum class Answer { StopAndClose, KeepCharging, Cancel };

    bool AgreeToClose();
    void Ask(const QString& text, const QString& stopLabel, const QString& keepLabel,
        std::function<void(Answer)> answered);
    // What the answer does; true when the window may close now.
    bool Answered(bool stopOwed, bool limitsRunning, Answer answer);
    void StopConfirmed();
    void StopRefused();
    void CommandsIdle();

    ChargeControl& core_;
    QWidget& window_;
    QPointer<QMessageBox> box_; // the question while it is open
    bool agreed_ = false; // its answer lets the next close through
    bool closing_ = false;
    // "Stop charging and close": the window goes once the Stop is confirmed.
    bool closeWhenStopped_ = false;
    // The cross came while a Stop's answer was on its way.
    bool closeWhenAnswered_ = false;
};
