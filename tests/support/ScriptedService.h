#pragma once

#include "HttpTestServer.h"

#include <QHash>
#include <QSet>
#include <QString>

#include <atomic>
#include <mutex>

// A charging service on 127.0.0.1:8091 (where the widget's requests go)
// that gives scripted answers per action, e.g. "whatisvoltage" -> "230".
class ScriptedService {
public:
    struct Answer {
        int status = 200;
        QString body = QStringLiteral("OK");
        int delayMs = 0;
    };

    ScriptedService();
    ~ScriptedService();
    bool Start(); // false when the port is taken

    void Set(const QString& action, const Answer& answer);
    void Set(const QString& action, const QString& body) { Set(action, Answer{200, body, 0}); }
    void ClearScript();

    // Raw targets received, e.g. "/api.php?charger=c&pin=p&whatisvoltage=ask".
    QStringList Targets() const;
    // The action of each request, e.g. "whatisvoltage", "stop".
    QStringList Actions() const;
    void ClearTargets();

    // Holds every answer back until released (for "a request under way").
    void Hold(bool hold);
    // Holds back the answers to one action only, e.g. "whatisvoltage".
    void HoldAction(const QString& action, bool hold);

private:
    bool Held(const QString& action) const;

    HttpTestServer server_;
    mutable std::mutex mutex_;
    QHash<QString, Answer> script_;
    QStringList targets_; // recorded before answering, so a client never sees an answer first
    std::atomic<bool> hold_{false};
    QSet<QString> heldActions_;
};
