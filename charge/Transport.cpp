/*
 * Each request goes to one of two runners, one for readings and one for commands, so cancelling
 * the readings leaves a command under way untouched.
 */
#include "Transport.h"

RunnerTransport::RunnerTransport()
    : readings_(std::make_unique<RequestRunner>())
    , commands_(std::make_unique<RequestRunner>())
{
    readings_->setObjectName(QStringLiteral("WebBrowser1"));
}

RunnerTransport::~RunnerTransport() = default;

void RunnerTransport::Read(const QString& url, Callback done)
{
    readings_->Get(url, std::move(done));
}

void RunnerTransport::Send(const QString& url, Callback done)
{
    commands_->Get(url, std::move(done));
}

void RunnerTransport::CancelReads()
{
    readings_->CancelAll();
}
