#pragma once

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>
#include <utility>
#include <vector>

// "countdown.txt", beside "config.txt": what a program that ends must leave
// for the next one, so that charging still stops on time: a running timed
// charge's end, and a Stop the charger has not confirmed yet, both with the
// charger they belong to.
inline constexpr auto CountdownFileName = "countdown.txt";
// Far beyond what twenty chargers with long names and plans of many runs
// take; the writer refuses anything larger, so whatever it writes can be
// read back.
inline constexpr qint64 MaxCountdownFileSize = 16 * 1024 * 1024;

struct SavedCharge {
    // Empty in the first one-line files: the configured charger's.
    QString charger;
    // A running limit's end, UTC.
    std::optional<QDateTime> end;
    // The same end on the clock that counts through sleep, valid while the
    // machine has not restarted: a wall clock set wrong cannot stretch it.
    QString bootId;
    std::optional<qint64> bootEndMs;
    // The charger an unconfirmed Stop is for, when not `charger`: read from
    // files of the second format only.
    QString stopCharger;
    // A Stop was asked for and not confirmed: why ("button", "limit",
    // "closed", "still-charging"); empty when none is owed.
    QString stopOwed;
    // What the Stop's note says of the end, "22:40".
    QString endText;
    // Or the whole body of that note, for the other limits.
    QString note;
    // The running limit when it is not a number of minutes: "energy 10",
    // "clock 06:30".
    QString limit;
    // An energy limit's count: the meter's baseline and last reading, and
    // what was added, in kWh.
    std::optional<double> baseline;
    std::optional<double> last;
    double added = 0;
    // An amount ready by a time: the runs of its plan (UTC), its deadline,
    // the power it counts on (kW), and whether charging goes on past the
    // deadline. Without them the amount charges at once.
    QList<std::pair<QDateTime, QDateTime>> runs;
    std::optional<QDateTime> deadline;
    double planPowerKw = 0;
    bool late = false;

    bool Empty() const { return !end && stopOwed.isEmpty() && limit.isEmpty(); }
    bool operator==(const SavedCharge&) const = default;
};

// Writes every charger's state atomically, each charger once; empty ones
// are left out, and nothing left removes the file. Throws EFCreateError or
// EWriteError (also when it would exceed MaxCountdownFileSize).
void SaveCharges(const std::vector<SavedCharge>& charges);
void SaveCharge(const SavedCharge& saved);

// Every charger's saved state; none when the file is missing, not a regular
// file, too large or unreadable. `corrupt`, when given, tells a file that
// was there but could not be read. A file of the second format with a Stop
// owed to another charger than its limit's gives two.
// `named`, when given, gets every charger the file names, even when it is
// corrupt: those are the chargers that may still be charging.
std::vector<SavedCharge> LoadCharges(bool* corrupt = nullptr, QStringList* named = nullptr);
// The first of them.
std::optional<SavedCharge> LoadCharge(bool* corrupt = nullptr);

// Moves a file that could not be read aside, as
// "countdown.damaged-YYYYMMDD-HHMMSS.txt" (local time), so that nothing
// overwrites it; its new name, or empty when it could not be moved.
QString SetCountdownAside(const QDateTime& now);

// The first format, one line with the end: still read, and written by
// tests that stand for an older program.
void SaveCountdownEnd(const QDateTime& end);
std::optional<QDateTime> LoadCountdownEnd();

// No countdown runs: the file goes. False when it is still there.
bool ClearCountdownEnd();
