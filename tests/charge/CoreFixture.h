#pragma once

// The charge core with no port and no desktop: a clock the test moves, a
// transport whose requests the test answers, and notes kept in a list.

#include "support/TestClock.h"
#include "support/TestMain.h"

#include "charge/ChargeControl.h"
#include "charge/Notes.h"
#include "charge/Transport.h"

#include <QDateTime>
#include <QMetaEnum>
#include <QSignalSpy>
#include <QUrlQuery>

#include <algorithm>
#include <memory>
#include <vector>

constexpr qint64 Minute = 60000;

// What the core asked of the service, answered by the test.
struct Request {
    QString charger;
    QString pin;
    QString action;
    Transport::Callback done;
    bool command = false;
    bool answered = false;
};

class RecordingTransport : public Transport {
public:
    explicit RecordingTransport(std::vector<Request>& log)
        : log_(log)
    {
    }
    void Read(const QString& url, Callback done) override { Record(url, std::move(done), false); }
    void Send(const QString& url, Callback done) override { Record(url, std::move(done), true); }
    void CancelReads() override
    {
        for (Request& request : log_)
            if (!request.command && !request.answered) {
                request.answered = true;
                request.done(ServiceAnswer{false, {}, "cancelled"});
            }
    }

private:
    void Record(const QString& url, Callback done, bool command)
    {
        const QUrlQuery query{QUrl(url)};
        QString action = query.queryItems().last().first;
        log_.push_back(Request{query.queryItemValue("charger"), query.queryItemValue("pin"), action,
            std::move(done), command});
    }
    std::vector<Request>& log_;
};

// "summary: body", or the summary alone; a note replaces the last one of
// its topic on the desktop.
class RecordingNotes : public Notes {
public:
    void Notify(Topic topic, const QString& summary, const QString& body) override
    {
        notes.append(body.isEmpty() ? summary : summary + ": " + body);
        topics.append(topic);
    }
    void Clear()
    {
        notes.clear();
        topics.clear();
    }
    QStringList notes;
    QList<Topic> topics;
};

inline QString LocalTime(const QDateTime& utc)
{
    return utc.toLocalTime().toString("HH:mm");
}

inline ServiceAnswer Refused(const QString& reason)
{
    return ServiceAnswer{false, {}, reason};
}

// The figure as FigureShown last gave it: "text|tone|accessible name".
inline QString LastFigure(const QSignalSpy& figures)
{
    if (figures.isEmpty())
        return {};
    const QList<QVariant>& shown = figures.last();
    const auto tone = shown[1].value<FigureTone>();
    return shown[0].toString() + '|' + QMetaEnum::fromType<FigureTone>().valueToKey(int(tone)) +
        '|' + shown[2].toString();
}

// A test class derives from it and calls SetUp and TearDown from its init
// and cleanup.
class CoreFixture {
protected:
    void SetUp()
    {
        dir_ = std::make_unique<TestSupport::TempWorkDir>();
        clock_ = TestClock{};
        notes_.Clear();
        NewCore();
        TestSupport::Reports().clear();
    }

    void TearDown()
    {
        core_.reset();
        log_.clear();
        dir_.reset();
        QVERIFY(TestSupport::Reports().isEmpty());
    }

    // A program start in the same folder.
    void NewCore()
    {
        // What the old one had under way dies with it, as a kill would have it.
        core_.reset();
        for (Request& request : log_)
            request.answered = true;
        core_ = std::make_unique<ChargeControl>(
            clock_, std::make_unique<RecordingTransport>(log_), &notes_);
        core_->SetPinLookup([](const QString& charger, QObject*, ChargeControl::PinAnswer done) {
            done("pin-of-" + charger, {});
        });
    }

    // Answers the oldest open command.
    void AnswerCommand(bool ok, const QString& reason = "HTTP 500")
    {
        for (Request& request : log_)
            if (request.command && !request.answered) {
                request.answered = true;
                request.done(ok ? ServiceAnswer{true, "OK", {}} : Refused(reason));
                return;
            }
        QFAIL("no command to answer");
    }

    // "charger/action" of every command sent, in order.
    QStringList Commands() const
    {
        QStringList commands;
        for (const Request& request : log_)
            if (request.command)
                commands.append(request.charger + '/' + request.action);
        return commands;
    }

    // "charger/pin/action" of the commands still waiting for an answer.
    QStringList OpenCommands() const
    {
        QStringList commands;
        for (const Request& request : log_)
            if (request.command && !request.answered)
                commands.append(request.charger + '/' + request.pin + '/' + request.action);
        return commands;
    }

    // Answers the open reading requests of `charger`, one step after the
    // other, with these documents.
    void AnswerReads(const QString& charger, const QStringList& documents)
    {
        for (const QString& document : documents) {
            auto open = std::find_if(log_.begin(), log_.end(), [&](const Request& r) {
                return !r.command && !r.answered && r.charger == charger;
            });
            QVERIFY2(open != log_.end(), qPrintable("no reading asked of " + charger));
            open->answered = true;
            // The answer may ask the next step, which grows the log.
            const Transport::Callback done = open->done;
            done(ServiceAnswer{true, document, {}});
        }
    }

    // One complete poll with these four answers.
    void PollWith(const QList<ServiceAnswer>& answers)
    {
        core_->Poll();
        for (const ServiceAnswer& answer : answers) {
            Request& request = log_.back();
            QVERIFY(!request.command && !request.answered);
            request.answered = true;
            request.done(answer);
        }
    }
    void PollWith(const QStringList& documents)
    {
        QList<ServiceAnswer> answers;
        for (const QString& document : documents)
            answers.append(ServiceAnswer{true, document, {}});
        PollWith(answers);
    }

    std::unique_ptr<TestSupport::TempWorkDir> dir_;
    TestClock clock_;
    std::vector<Request> log_;
    RecordingNotes notes_;
    std::unique_ptr<ChargeControl> core_;
};
