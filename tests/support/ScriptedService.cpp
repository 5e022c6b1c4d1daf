/*
 * Answers GET requests for /api.php with a status, body and delay looked up by action. A request
 * is recorded first, then waits while held, then sleeps out its delay before the answer is filled
 * in. The mutex guards the script, targets and held actions, while the overall hold is an atomic.
 */
#include "ScriptedService.h"

#include <QUrlQuery>

#include <chrono>
#include <thread>

namespace {
QString ActionOf(const QString& target)
{
    // The last parameter names the action: "charger=c&pin=p&whatisvoltage=ask" gives
    // "whatisvoltage". A target without a query gives an empty string.
    const QStringList parts = target.section(u'?', 1).split(u'&');
    return parts.isEmpty() ? QString() : parts.last().section(u'=', 0, 0);
}
} // namespace

ScriptedService::ScriptedService()
{
    server_.server().Get("/api.php", [this](const httplib::Request& req, httplib::Response& res) {
        const QString action = ActionOf(QString::fromStdString(req.target));
        Answer answer;
        {
            std::lock_guard lock(mutex_);
            targets_.append(QString::fromStdString(req.target));
            // The answer is fixed here, so a Set() during a hold affects later requests only; an
            // unscripted action gets 200 and "OK".
            answer = script_.value(action, Answer{});
        }
        while (Held(action))
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        if (answer.delayMs > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(answer.delayMs));
        res.status = answer.status;
        res.set_content(answer.body.toStdString(), "text/html; charset=utf-8");
    });
}

bool ScriptedService::Held(const QString& action) const
{
    std::lock_guard lock(mutex_);
    return hold_ || heldActions_.contains(action);
}

ScriptedService::~ScriptedService()
{
    {
        std::lock_guard lock(mutex_);
        heldActions_.clear();
    }
    // Both kinds of hold must end before Stop(), whose join would otherwise wait on a handler
    // still polling.
    hold_ = false;
    server_.Stop();
}

bool ScriptedService::Start()
{
    return server_.Start(8091) == 8091;
}

void ScriptedService::Set(const QString& action, const Answer& answer)
{
    std::lock_guard lock(mutex_);
    script_.insert(action, answer);
}

void ScriptedService::ClearScript()
{
    std::lock_guard lock(mutex_);
    script_.clear();
}

QStringList ScriptedService::Targets() const
{
    std::lock_guard lock(mutex_);
    return targets_;
}

void ScriptedService::ClearTargets()
{
    std::lock_guard lock(mutex_);
    targets_.clear();
}

QStringList ScriptedService::Actions() const
{
    QStringList actions;
    // Targets() locks the mutex itself, so it must not be held here.
    for (const QString& target : Targets())
        actions.append(ActionOf(target));
    return actions;
}

void ScriptedService::Hold(bool hold)
{
    hold_ = hold;
}

void ScriptedService::HoldAction(const QString& action, bool hold)
{
    std::lock_guard lock(mutex_);
    if (hold)
        heldActions_.insert(action);
    else
        heldActions_.remove(action);
}
