#pragma once

#include "Charger.h"
#include "Transport.h"

#include <QObject>

#include <array>

// A reading that is a plain decimal number with an optional sign.
bool IsNumber(QStringView text);
bool AboveZero(const QString& text);

// Whatever an answer holds, the PIN never goes on the screen: neither as
// typed nor as the query carried it.
QString MaskPin(QString text, const QString& pin);

// One complete poll: the four readings as shown, empty where a request
// failed.
struct PollTexts {
    enum Step { Voltage, Current, Power, Energy };
    std::array<QString, 4> texts;

    const QString& operator[](Step step) const { return texts[step]; }
    // Current or power reads above zero.
    bool Charging() const { return AboveZero(texts[Current]) || AboveZero(texts[Power]); }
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
};
