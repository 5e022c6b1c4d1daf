#pragma once

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

// How a charging session ended. The first four are Tolvane's own Stop and
// why it was sent; the last two are decided by the history itself.
enum class EndReason {
    StopClicked,
    Timer,
    EnergyLimit,
    StopTime,
    ChargerStopped,
    NotRunning,
    PlanPause, // a planned run ended; the plan goes on
};

// "Stop clicked", "the charger stopped", ... as the window shows it.
QString EndReasonText(EndReason reason);
// The stable name kept in the file and written to CSV: "stop", "timer",
// "energy-limit", "stop-time", "charger-stopped", "not-running", "plan-pause".
QString EndReasonCode(EndReason reason);
std::optional<EndReason> EndReasonFromCode(const QString& code);

// One session as kept. Times are UTC; `end` is invalid while it is open.
struct SessionRecord {
    qint64 id = 0;
    QString charger;
    QDateTime start;
    QDateTime end;
    QDateTime lastReading; // where a session left open by an ended program closes
    std::optional<double> meterStart; // the first and last energy readings, kWh
    std::optional<double> meterEnd;
    double energyKwh = 0; // added, counted across meter resets
    qint64 chargingSeconds = 0; // time with current above zero
    double peakKw = 0;
    std::optional<EndReason> endedBy;
    bool gaps = false; // readings missing for more than a minute

    bool open() const { return !end.isValid(); }
    int ChargingMinutes() const { return int((chargingSeconds + 30) / 60); }
};

// One minute of a session's power curve.
struct SampleRecord {
    QDateTime utc; // the minute's start
    std::optional<double> minKw;
    std::optional<double> meanKw;
    std::optional<double> maxKw;
    std::optional<double> energyKwh; // added in the session by the minute's end
};

// A session as far as it is known, and its minutes the file does not hold
// yet: written as one.
struct UnwrittenSession {
    SessionRecord record;
    QList<SampleRecord> samples;
};

// "2 h 05 min", "45 min".
QString DurationText(qint64 seconds);
