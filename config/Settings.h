#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class QObject;

// What config.txt holds, read in one place for the strip, the application
// and the command line.
struct StoredSettings {
    QStringList lines; // as read, for the strip's memo
    QString charger;
    // Older files keep the PIN on line 2; newer ones leave it empty.
    QString pin;
    // In the file's order, up to the first line that is not a number: what
    // was read before a bad one still counts.
    std::optional<int> opacity;
    std::optional<int> top;
    std::optional<int> left;
    // Why a number could not be read; empty when all three were.
    QString problem;
};

StoredSettings SettingsFromLines(const QStringList& lines);
// Throws what ReadConfigLines throws.
StoredSettings ReadStoredSettings();

// A charger's PIN, found one way for every part of the program: the charger
// config.txt names takes line 2 of an older file, then its own keyring
// entry, then the one stored the old way; any other charger has only its
// own entry.
struct PinLookup {
    QString pin;
    QString problem; // why none was found; empty when one was
    bool configured = false; // the charger config.txt names
};
// `done` comes from the event loop, never once `context` is gone.
void LookUpPinLater(
    const QString& charger, QObject* context, std::function<void(const PinLookup&)> done);
