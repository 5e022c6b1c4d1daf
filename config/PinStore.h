#pragma once

#include "base/ErrorReport.h"

#include <QString>

#include <chrono>

// The charger PIN lives in the user's keyring, never in the settings file.
namespace PinStore {

inline constexpr auto ServiceName = "Tolvane";
inline constexpr auto EntryKey = "charger-pin";

class PinStoreError : public ErrorReport::Error {
public:
    using Error::Error;
};

// The stored PIN; empty when there is none or no keyring answers in time.
// `problem`, when given, says why no PIN could be read (empty when one was).
QString ReadPin(QString* problem = nullptr);

// Stores the PIN; throws PinStoreError naming the reason when it cannot.
void WritePin(const QString& pin);

// How long a keyring call may take: long enough for an unlock prompt.
void SetDeadline(std::chrono::milliseconds deadline);

} // namespace PinStore
