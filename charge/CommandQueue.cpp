/*
 * Passes orders to the transport with one under way and at most one waiting behind it. Send fills
 * the waiting place or sends at once, Release ends a hold, and each answer goes to the callback
 * before the next order leaves.
 */
#include "CommandQueue.h"

#include "service/ServiceUrl.h"

#include <QPointer>

#include <utility>

CommandQueue::CommandQueue(Transport& transport, Finished finished, QObject* parent)
    : QObject(parent)
    , transport_(transport)
    , finished_(std::move(finished))
{
}

CommandQueue::~CommandQueue()
{
    // An answer that comes after us finds nobody to tell.
    *alive_ = false;
}

void CommandQueue::Send(Command command, const Charger& charger)
{
    if (underWay_ || held_)
        waiting_ = Order{command, charger};
    else
        SendNow(Order{command, charger});
}

bool CommandQueue::Has(Command command, const Charger& charger) const
{
    auto is = [&](const std::optional<Order>& order) {
        return order && order->command == command && order->charger.id == charger.id;
    };
    return is(underWay_) || is(waiting_);
}

void CommandQueue::Release(const Charger& charger)
{
    held_ = false;
    if (!waiting_)
        return;
    // An order waiting for another charger keeps its own PIN.
    if (waiting_->charger.id == charger.id)
        waiting_->charger.pin = charger.pin;
    if (!underWay_)
        SendNow(*std::exchange(waiting_, std::nullopt));
}

bool CommandQueue::Drop(Command command)
{
    // Without a hold nothing is dropped, even an order waiting behind another.
    if (!held_ || !waiting_ || waiting_->command != command)
        return false;
    waiting_.reset();
    return true;
}

void CommandQueue::SendNow(const Order& order)
{
    underWay_ = order;
    const QString url = BuildServiceUrl(order.charger.id, order.charger.pin,
        order.command == Command::Start ? QStringLiteral("start=true")
                                        : QStringLiteral("stop=true"));
    // The runner's time limit counts from here, not from the click.
    transport_.Send(url, [this, alive = alive_, order](const ServiceAnswer& answer) {
        // The captured flag outlives the queue, so it is read before any member.
        if (!*alive)
            return;
        // The callback may delete this queue or send again, so both are checked afterwards.
        const QPointer<CommandQueue> self(this);
        underWay_.reset();
        finished_(order.command, order.charger, answer);
        if (!self)
            return;
        // A held order stays waiting, and Idle is not emitted for it.
        if (waiting_ && !underWay_ && !held_) {
            const Order next = *waiting_;
            waiting_.reset();
            SendNow(next);
        } else if (!underWay_ && !waiting_) {
            emit Idle();
        }
    });
}
