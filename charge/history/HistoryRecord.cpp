/*
 * Turns the reasons a session ended into words for the window and stable codes for files, turns
 * codes back into reasons, and writes durations as short text. The three reason functions search
 * one table, so a code written through it reads back as the same reason.
 */
#include "HistoryRecord.h"

#include <QCoreApplication>

#include <array>
#include <map>

namespace {

// What the history window shows; the codes go to files as they are.
struct HistoryText {
    // Its context name must equal the "HistoryText" in the table's QT_TRANSLATE_NOOP marks, or
    // tr() finds no translation for them.
    Q_DECLARE_TR_FUNCTIONS(HistoryText)
};

struct ReasonName {
    EndReason reason;
    const char* code;
    const char* text;
};

// A new reason needs a row here and a larger array size; without a row its text and code come out
// empty.
constexpr std::array<ReasonName, 7> ReasonNames{{
    {EndReason::StopClicked, "stop", QT_TRANSLATE_NOOP("HistoryText", "Stop clicked")},
    {EndReason::Timer, "timer", QT_TRANSLATE_NOOP("HistoryText", "Timer")},
    {EndReason::EnergyLimit, "energy-limit", QT_TRANSLATE_NOOP("HistoryText", "Energy limit")},
    {EndReason::StopTime, "stop-time", QT_TRANSLATE_NOOP("HistoryText", "Stop time")},
    {EndReason::ChargerStopped, "charger-stopped",
        QT_TRANSLATE_NOOP("HistoryText", "The charger stopped")},
    {EndReason::NotRunning, "not-running",
        QT_TRANSLATE_NOOP("HistoryText", "Tolvane was not running")},
    {EndReason::PlanPause, "plan-pause", QT_TRANSLATE_NOOP("HistoryText", "Planned pause")},
}};

} // namespace

QString EndReasonText(EndReason reason)
{
    for (const ReasonName& name : ReasonNames)
        if (name.reason == reason)
            return HistoryText::tr(name.text);
    return {};
}

QString EndReasonCode(EndReason reason)
{
    for (const ReasonName& name : ReasonNames)
        if (name.reason == reason)
            return QString::fromLatin1(name.code);
    return {};
}

std::optional<EndReason> EndReasonFromCode(const QString& code)
{
    for (const ReasonName& name : ReasonNames)
        if (code == QLatin1String(name.code))
            return name.reason;
    return std::nullopt;
}

QString DurationText(qint64 seconds)
{
    // Rounds to the nearest minute before choosing the form: 29 s gives "0 min", 30 s gives "1
    // min", and 3570 s gives 60 minutes, so "1 h 00 min".
    const qint64 minutes = (seconds + 30) / 60;
    if (minutes < 60)
        return HistoryText::tr("%1 min").arg(minutes);
    // Minutes are padded to two digits: 7500 s is 125 minutes, shown as "2 h 05 min".
    return HistoryText::tr("%1 h %2 min").arg(minutes / 60).arg(minutes % 60, 2, 10, QChar(u'0'));
}
