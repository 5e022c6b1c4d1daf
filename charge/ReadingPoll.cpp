/*
 * Asks a charger for its readings one request at a time and turns each answer into text, tooltip
 * and problem for the strip. Start keeps the charger and sends the first request; each answer is
 * shown, then leads to the next request, and the last one emits Completed with the texts gathered.
 * A shared generation counter, noted by each request, makes answers that arrive after Cancel or
 * destruction drop out. The free functions read signed numbers and mask the PIN.
 */
#include "ReadingPoll.h"
#include "base/ClockText.h"

#include "base/ErrorReport.h"
#include "charge/limits/MeterReading.h"
#include "config/PlainNumber.h"
#include "service/HtmlText.h"
#include "service/ServiceUrl.h"

#include <QCoreApplication>
#include <QTime>
#include <QUrl>

namespace {
// The tooltips and quantities, in the user's language.
struct ReadingText {
    Q_DECLARE_TR_FUNCTIONS(ReadingText)
};

} // namespace

// The order must match PollTexts::Step: a step's number indexes this table, the addresses and the
// gathered texts alike.
const std::array<ReadingStep, 4> ReadingSteps{{
    {"whatisvoltage=ask", 3, QT_TRANSLATE_NOOP("ReadingText", "Voltage"), "voltage", "V",
        QT_TRANSLATE_NOOP("ReadingText", "no voltage")},
    {"whatiscurrent=ask", 4, QT_TRANSLATE_NOOP("ReadingText", "Current"), "current", "A",
        QT_TRANSLATE_NOOP("ReadingText", "no current")},
    {"whatispower=ask", 4, QT_TRANSLATE_NOOP("ReadingText", "Power"), "power", "kW",
        QT_TRANSLATE_NOOP("ReadingText", "no power")},
    {"whatisenergy=ask", 4, QT_TRANSLATE_NOOP("ReadingText", "Energy"), "energy", "kWh",
        QT_TRANSLATE_NOOP("ReadingText", "no energy")},
}};

QString ShownQuantity(const ReadingStep& step)
{
    return ReadingText::tr(step.quantity);
}

QString ShownMissing(const ReadingStep& step)
{
    return ReadingText::tr(step.missing);
}

// A reading returns early with its own tooltip; the failures fall through to the shared "No value"
// tooltip at the end.
AnswerShown ShowAnswer(int step, const ServiceAnswer& answer, const QString& pin)
{
    const ReadingStep& reading = ReadingSteps.at(std::size_t(step));
    AnswerShown shown;
    shown.text = QStringLiteral("?");
    if (!answer.ok) {
        shown.problem = answer.reason;
        shown.shownProblem = ShownReason(answer.reason);
    } else {
        const QString text = HtmlToPlainText(GetDocumentHtml(answer));
        shown.reading = text;
        if (text.trimmed().isEmpty()) {
            shown.problem = QStringLiteral("the answer was empty");
            shown.shownProblem = ReadingText::tr("the answer was empty");
        } else if (text.size() > reading.limit && SignedReading(text)) {
            // A number too long for the strip is still a reading.
            shown.tip = ReadingText::tr("Received at %1: %2").arg(NowText(), text);
            // The problem stays empty: "230.4" against the voltage's limit of 3 leaves "?" on the
            // strip, with the value in the tooltip.
            return shown;
        } else if (text.size() > reading.limit) {
            // The PIN goes before the text is cut, so no part of it shows.
            QString start = MaskPin(MaskPin(text, pin).simplified(), pin);
            // The second masking above catches a PIN with a space in it that matches only once
            // simplified() has turned line breaks into single spaces.
            if (start.size() > 40)
                start = start.left(40) + QChar(0x2026);
            shown.problem = QStringLiteral("the answer was \"%1\"").arg(start);
            shown.shownProblem = ReadingText::tr("the answer was \"%1\"").arg(start);
        } else {
            shown.text = text;
            shown.tip = ReadingText::tr("Received at %1").arg(NowText());
            return shown;
        }
    }
    shown.tip = ReadingText::tr("No value at %1: %2").arg(NowText(), shown.shownProblem);
    return shown;
}

bool IsNumber(QStringView text)
{
    if (text.startsWith(u'+') || text.startsWith(u'-'))
        text = text.mid(1);
    return IsPlainDecimal(text);
}

// The sign is taken off before MeterReading and put back after, so "-0,5" gives -0.5; text that is
// no number gives nullopt.
std::optional<double> SignedReading(QStringView text)
{
    const bool minus = text.startsWith(u'-');
    const std::optional<double> value =
        MeterReading(minus || text.startsWith(u'+') ? text.mid(1) : text);
    return value && minus ? std::optional(-*value) : value;
}

// False also for text that cannot be read, so it does not prove a zero.
bool AboveZero(const QString& text)
{
    const std::optional<double> value = SignedReading(text);
    return value && *value > 0;
}

QString MaskPin(QString text, const QString& pin)
{
    // Replacing an empty string would put stars around every character.
    if (pin.isEmpty())
        return text;
    const QString stars = QStringLiteral("****");
    text.replace(pin, stars);
    const QString encoded = QString::fromLatin1(QUrl::toPercentEncoding(pin));
    // Percent codes may come in either case, "%2F" or "%2f", hence the comparison without case.
    if (encoded != pin)
        text.replace(encoded, stars, Qt::CaseInsensitive);
    return text;
}

ReadingPoll::ReadingPoll(Transport& transport, QObject* parent)
    : QObject(parent)
    , transport_(transport)
{
}

ReadingPoll::~ReadingPoll()
{
    // Callbacks hold the counter by shared pointer, so they can still compare it once this object
    // is gone.
    ++*generation_;
}

void ReadingPoll::Start(const Charger& charger)
{
    // A tick during a running poll waits for the next one: the poll under
    // way keeps its requests. No request goes out without a charger.
    if (Running() || charger.id.isEmpty())
        return;
    charger_ = charger;
    texts_ = PollTexts{};
    // The empty first address forces the build on the first poll.
    if (urlsFor_ != charger || urls_[0].isEmpty()) {
        urlsFor_ = charger;
        for (int step = 0; step < Steps; ++step)
            urls_[std::size_t(step)] = BuildServiceUrl(charger.id, charger.pin,
                QString::fromLatin1(ReadingSteps.at(std::size_t(step)).action));
    }
    Request(0);
}

void ReadingPoll::Cancel()
{
    // Retires the request under way without emitting Completed; a new Start may follow at once.
    ++*generation_;
    step_ = -1;
}

void ReadingPoll::Request(int step)
{
    step_ = step;
    transport_.Read(urls_.at(std::size_t(step)),
        [this, step, generation = generation_, mine = *generation_](const ServiceAnswer& answer) {
            // Must come before any use of `this`, which may be gone by now.
            if (*generation != mine)
                return;
            ErrorReport::Guard([&] {
                Show(step, answer);
                emit Answered(answer);
            });
            // Checked again because a slot of Shown or Answered may have cancelled the poll.
            if (*generation != mine)
                return;
            // A failed answer does not end the poll; its texts stay empty and the next step is
            // still asked.
            if (step + 1 < Steps) {
                Request(step + 1);
                return;
            }
            // Idle before Completed is emitted, so a slot can start the next poll.
            step_ = -1;
            ErrorReport::Guard([this] { emit Completed(charger_, texts_); });
        });
}

void ReadingPoll::Show(int step, const ServiceAnswer& answer)
{
    const AnswerShown shown = ShowAnswer(step, answer, charger_.pin);
    texts_.readings[step] = shown.reading;
    texts_.texts[step] = shown.text != u'?' ? shown.text : QString();
    emit Shown(step, shown.text, shown.tip,
        ShownQuantity(ReadingSteps.at(std::size_t(step))) + u' ' + shown.text);
}
