// The market price readers on arbitrary answers: no crash, no hang, and
// what they take is usable: prices ordered, each ending after it starts,
// each figure a number; a refusal or an empty answer says why; a next page
// never leads to another server. The source line's grammar rides along:
// every source read back from its text is the same source.

#include "service/prices/PriceFeed.h"
#include "service/prices/PriceSource.h"

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <iterator>

namespace {

const char* const Sources[] = {
    "energy-charts:DE-LU@http://127.0.0.1:1",
    "nordpool:SE3:SEK@http://127.0.0.1:1",
    "energidataservice:DK1@http://127.0.0.1:1",
    "octopus:AGILE-24-10-01:C@http://127.0.0.1:1",
    "json:http://127.0.0.1:1/{date} list=data start=t:ms end=e:s value=v unit=MWh currency=EUR",
    "json:http://127.0.0.1:1/ arrays=r.a start=s:iso value=p.q unit=cent currency=GBP vat=incl",
    "json:http://127.0.0.1:1/ start=s:s minutes=15 value=v unit=kWh currency=EUR",
};

void CheckAnswer(const PriceSource& source, const QByteArray& body, int status)
{
    const QUrl requested =
        PriceRequestUrls(source, QDate(2026, 3, 29), QDate(2026, 3, 29), QTimeZone::utc()).value(0);
    const PriceAnswer answer = ReadPriceAnswer(source, requested, status, body);
    switch (answer.outcome) {
    case PriceAnswer::Outcome::Slots:
        if (answer.prices.isEmpty() || answer.prices.size() > MaxPriceSlots)
            std::abort();
        for (qsizetype i = 0; i < answer.prices.size(); ++i) {
            const PriceSlot& slot = answer.prices[i];
            if (!(slot.start < slot.end) || !slot.MicroPerKwh())
                std::abort();
            if (i > 0 && answer.prices[i - 1].start > slot.start)
                std::abort();
        }
        if (!answer.next.isEmpty() &&
            (answer.next.host() != requested.host() || answer.next.port() != requested.port()))
            std::abort();
        break;
    case PriceAnswer::Outcome::NotPublished:
    case PriceAnswer::Outcome::Refused:
        if (answer.reason.isEmpty() || !answer.prices.isEmpty())
            std::abort();
        break;
    }
}

void CheckSource(const QString& text)
{
    QString why;
    const std::optional<PriceSource> source = ParsePriceSource(text, &why);
    if (!source) {
        if (why.isEmpty())
            std::abort();
        return;
    }
    if (ParsePriceSource(PriceSourceText(*source)) != source)
        std::abort();
    for (const QUrl& url :
        PriceRequestUrls(*source, QDate(2026, 10, 24), QDate(2026, 10, 26), QTimeZone::utc()))
        if (!url.isValid())
            std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 1 || size > 64 * 1024)
        return 0;
    const std::size_t choice = data[0] % (std::size(Sources) + 1);
    const QByteArray body(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));
    if (choice == std::size(Sources)) {
        if (body.size() <= 512)
            CheckSource(QString::fromUtf8(body));
        return 0;
    }
    static const QList<PriceSource> sources = [] {
        QList<PriceSource> parsed;
        for (const char* text : Sources)
            parsed << *ParsePriceSource(QString::fromLatin1(text));
        return parsed;
    }();
    CheckAnswer(sources[qsizetype(choice)], body, data[0] & 0x80 ? 204 : 200);
    return 0;
}
