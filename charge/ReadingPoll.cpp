#include "ReadingPoll.h"

#include "base/ErrorReport.h"
#include "charge/limits/MeterReading.h"
#include "config/PlainNumber.h"
#include "service/HtmlText.h"
#include "service/ServiceUrl.h"

#include <QTime>
#include <QUrl>

namespace {
struct Reading {
    const char* action;
    int limit; // longest text shown, in UTF-16 code units
    const char* quantity;
};

constexpr std::array<Reading, ReadingPoll::Steps> Readings{{
    {"whatisvoltage=ask", 3, "Voltage"},
    {"whatiscurrent=ask", 4, "Current"},
    {"whatispower=ask", 4, "Power"},
    {"whatisenergy=ask", 4, "Energy"},
}};

QString Now()
{
    return QTime::currentTime().toString(QStringLiteral("HH:mm:ss"));
}
} // namespace

bool IsNumber(QStringView text)
{
    if (text.startsWith(u'+') || text.startsWith(u'-'))
        text = text.mid(1);
    return IsPlainDecimal(text);
}

std::optional<double> SignedReading(QStringView text)
{
    const bool minus = text.startsWith(u'-');
    const std::optional<double> value =
        MeterReading(minus || text.startsWith(u'+') ? text.mid(1) : text);
    return value && minus ? std::optional(-*value) : value;
}

bool AboveZero(const QString& text)
{
    const std::optional<double> value = SignedReading(text);
    return value && *value > 0;
}

QString MaskPin(QString text, const QString& pin)
{
    if (pin.isEmpty())
        return text;
    const QString stars = QStringLiteral("****");
    text.replace(pin, stars);
    const QString encoded = QString::fromLatin1(QUrl::toPercentEncoding(pin));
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
    Request(0);
}

void ReadingPoll::Cancel()
{
    ++*generation_;
    step_ = -1;
}

void ReadingPoll::Request(int step)
{
    step_ = step;
    const QString url =
        BuildServiceUrl(charger_.id, charger_.pin, QString::fromLatin1(Readings[step].action));
    transport_.Read(url,
        [this, step, generation = generation_, mine = *generation_](const ServiceAnswer& answer) {
            if (*generation != mine)
                return;
            ErrorReport::Guard([&] {
                Show(step, answer);
                emit Answered(answer);
            });
            if (*generation != mine)
                return;
            if (step + 1 < Steps) {
                Request(step + 1);
                return;
            }
            step_ = -1;
            ErrorReport::Guard([this] { emit Completed(charger_, texts_); });
        });
}

void ReadingPoll::Show(int step, const ServiceAnswer& answer)
{
    const Reading& reading = Readings[step];
    QString text;
    QString tip;
    texts_.readings[step].clear();
    if (!answer.ok) {
        text = QStringLiteral("?");
        tip = QStringLiteral("No value at %1: %2").arg(Now(), answer.reason);
    } else {
        text = HtmlToPlainText(GetDocumentHtml(answer));
        texts_.readings[step] = text;
        if (text.trimmed().isEmpty()) {
            tip = QStringLiteral("No value at %1: the answer was empty").arg(Now());
            text = QStringLiteral("?");
        } else if (text.size() > reading.limit && SignedReading(text)) {
            // A number too long for the strip is still a reading.
            tip = QStringLiteral("Received at %1: %2").arg(Now(), text);
            text = QStringLiteral("?");
        } else if (text.size() > reading.limit) {
            // The PIN goes before the text is cut, so no part of it shows.
            QString start = MaskPin(MaskPin(text, charger_.pin).simplified(), charger_.pin);
            if (start.size() > 40)
                start = start.left(40) + QChar(0x2026);
            tip = QStringLiteral("No value at %1: the answer was \"%2\"").arg(Now(), start);
            text = QStringLiteral("?");
        } else {
            tip = QStringLiteral("Received at %1").arg(Now());
        }
    }
    texts_.texts[step] = answer.ok && text != u'?' ? text : QString();
    emit Shown(step, text, tip, QString::fromLatin1(reading.quantity) + u' ' + text);
}
