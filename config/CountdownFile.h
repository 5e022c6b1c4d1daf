#pragma once

#include <QDateTime>

#include <optional>

// "countdown.txt", beside "config.txt": the end of a running timed charge,
// so that a program that ended during it can still stop charging on time.
inline constexpr auto CountdownFileName = "countdown.txt";

// Writes the end (UTC) atomically. Throws EFCreateError or EWriteError.
void SaveCountdownEnd(const QDateTime& end);

// No countdown runs: the file goes. False when it is still there.
bool ClearCountdownEnd();

// The saved end; none when the file is missing, too large or unreadable.
std::optional<QDateTime> LoadCountdownEnd();
