#pragma once

#include "base/ErrorReport.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QString>

#include <chrono>
#include <functional>

// The charger PIN lives in the user's keyring, never in the settings file:
// one entry per charger, so that Tolvanes in other folders with other
// chargers keep theirs.
namespace PinStore {

inline constexpr auto ServiceName = "Tolvane";
// Where every folder's PIN used to go. It is the PIN of the charger that
// config.txt names, as long as that charger has no entry of its own, and
// nobody else's.
inline constexpr auto LegacyEntryKey = "charger-pin";

// The entry that keeps this charger's PIN.
QString EntryKey(const QString& charger);

class PinStoreError : public ErrorReport::Error {
public:
    explicit PinStoreError(QString reason)
        : Error(QCoreApplication::translate("PinText", "Cannot store the PIN: %1").arg(reason))
        , reason_(std::move(reason))
    {
    }
    // Why, in words: "the keyring answered …", "… did not answer …".
    const QString& reason() const { return reason_; }

private:
    QString reason_;
};

// The charger's own stored PIN, read without waiting: `done` gets the PIN
// and why there is none (empty when one was read) once the keyring has
// answered, or its deadline has passed, from the event loop; never once
// `context` is gone.
void ReadPinLater(const QString& charger, QObject* context,
    std::function<void(const QString& pin, const QString& problem)> done);
// The same for the charger config.txt names: without an entry of its own,
// the one stored the old way is its PIN.
void ReadConfiguredPinLater(const QString& charger, QObject* context,
    std::function<void(const QString& pin, const QString& problem)> done);
// The problem a read gives when the keyring answered and holds no PIN for
// the charger: one that needs none, or one whose PIN it could not keep.
inline constexpr auto NoneStored = "none is stored";

// The deadline of keyring calls begun now: a save that needs several calls
// gives each the same one, and waits no longer than for one.
QDeadlineTimer NewDeadline();
// Stores the charger's PIN; an empty one removes the entry (none stored is
// no error). `done` gets why the PIN could not be stored, empty when it
// was, from the event loop; never once `context` is gone.
void WritePinLater(const QString& charger, const QString& pin, QObject* context,
    QDeadlineTimer until, std::function<void(const QString& problem)> done);

// Moves a PIN stored the old way to the entry of `owner`, the charger it
// was saved with, unless that charger has one of its own, then removes the
// old entry. When `owner` is `saved`, the charger whose PIN was just
// written, the old PIN is out of date and only removed. An empty owner
// leaves it where it is. Failures are left for the next save to retry.
// `done` comes once it is over, at once when there is nothing to do.
void RetireLegacyPinLater(const QString& owner, const QString& saved, QObject* context,
    QDeadlineTimer until, std::function<void()> done);

// How long a keyring call may take: long enough for an unlock prompt.
void SetDeadline(std::chrono::milliseconds deadline);

} // namespace PinStore
