#include "CommandQueue.h"

#include <QPointer>

CommandQueue::CommandQueue(UrlFor urlFor, Finished finished, QObject* parent)
    : QObject(parent)
    , runner_(new RequestRunner(this))
    , urlFor_(std::move(urlFor))
    , finished_(std::move(finished))
{
}

CommandQueue::~CommandQueue()
{
    // The runner answers what is under way with "cancelled" as it goes;
    // nobody is left to hear it.
    destroying_ = true;
    delete runner_;
}

void CommandQueue::Send(Command command)
{
    if (underWay_)
        waiting_ = command;
    else
        SendNow(command);
}

bool CommandQueue::Has(Command command) const
{
    return underWay_ == command || waiting_ == command;
}

void CommandQueue::SendNow(Command command)
{
    underWay_ = command;
    // The runner's time limit counts from here, not from the click.
    runner_->Get(urlFor_(command), [this, command](const ServiceAnswer& answer) {
        if (destroying_)
            return;
        const QPointer<CommandQueue> self(this);
        underWay_.reset();
        finished_(command, answer);
        if (!self)
            return;
        if (waiting_ && !underWay_) {
            const Command next = *waiting_;
            waiting_.reset();
            SendNow(next);
        } else if (!underWay_) {
            emit Idle();
        }
    });
}
