#pragma once

#include "Charger.h"
#include "Transport.h"

#include <QObject>

#include <array>
#include <optional>

// A reading that is a plain decimal number with an optional sign.
bool IsNumber(QStringView text);
// The number in a current or power reading of any length: the meter's rule
// (decimal point or comma), with an optional sign.
std::optional<double> SignedReading(QStringView text);
bool AboveZero(const QString& text);

// Whatever an answer holds, the PIN never goes on the screen: neither as
// typed nor as the query carried it.
QString MaskPin(QString text, const QString& pin);

// The four readings, in the order the poll asks for them.
struct ReadingStep {
    const char* action;
    int limit; // longest text the strip shows, in UTF-16 code units
    const char* quantity; // "Voltage"
    const char* key; // "voltage", for scripts
    const char* unit; // "V"
    const char* missing; // "no voltage"
};
extern const std::array<ReadingStep, 4> ReadingSteps;
// The quantity and its absence as a person reads them, in the user's language.
QString ShownQuantity(const ReadingStep& step);
QString ShownMissing(const ReadingStep& step);

// One answer as the strip shows it: the text ("?" when it shows none), its
// tooltip, why there is none (in English for scripts, and as a person reads
// it), and the whole reading as the answer-to-text step gave it (empty when
// the request failed). The PIN never shows.
struct AnswerShown {
    QString text;
    QString tip;
    QString problem;
    QString shownProblem;
    QString reading;
};
AnswerShown ShowAnswer(int step, const ServiceAnswer& answer, const QString& pin);

// One complete poll: the four readings as shown, empty where a request
// failed; and each reading's whole text, which the strip shows as "?" when
// it is longer than its label takes.
struct PollTexts {
    enum Step { Voltage, Current, Power, Energy };
    std::array<QString, 4> texts;
    // As the answer-to-text step gave it; empty where a request failed.
    std::array<QString, 4> readings;

    const QString& operator[](Step step) const { return texts[step]; }
    const QString& Reading(Step step) const { return readings[step]; }
    // Current or power reads above zero, however long its text.
    bool Charging() const { return AboveZero(readings[Current]) || AboveZero(readings[Power]); }
};

// The four-step poll: voltage, current, power, energy, one request after
// the other, each shown as its answer comes.
class ReadingPoll : public QObject {
    Q_OBJECT
public:
    explicit ReadingPoll(Transport& transport, QObject* parent = nullptr);
    ~ReadingPoll() override;

    static constexpr int Steps = 4;

    // Starts a poll of `charger` unless one is under way.
    void Start(const Charger& charger);
    bool Running() const { return step_ >= 0; }
    // No answer under way is shown any more, and no next step starts.
    void Cancel();

signals:
    // One reading as the strip shows it.
    void Shown(int step, const QString& text, const QString& tip, const QString& accessibleName);
    // Every answer, for reachability.
    void Answered(const ServiceAnswer& answer);
    void Completed(const Charger& charger, const PollTexts& poll);

private:
    void Request(int step);
    void Show(int step, const ServiceAnswer& answer);

    Transport& transport_;
    std::shared_ptr<int> generation_ = std::make_shared<int>(0);
    int step_ = -1;
    Charger charger_;
    PollTexts texts_;
    // The four addresses, worked out again only for another charger or PIN.
    Charger urlsFor_;
    std::array<QString, Steps> urls_;
};
