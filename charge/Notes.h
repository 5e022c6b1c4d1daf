#pragma once

#include <QString>

// Where the charge core's notes go: the desktop, or a test's record.
class Notes {
public:
    enum class Topic { Stop, StillCharging, Reachability, Charging };
    virtual ~Notes() = default;
    virtual void Notify(Topic topic, const QString& summary, const QString& body) = 0;
};
