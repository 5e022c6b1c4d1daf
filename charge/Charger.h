#pragma once

#include <QString>

// The charger a request goes to, and the PIN that goes with it.
struct Charger {
    QString id;
    QString pin;

    bool operator==(const Charger&) const = default;
};
