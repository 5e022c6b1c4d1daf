/*
 * Turns a price server's HTTP answer into slots sorted by start, or into a reason why there are
 * none. ReadPriceAnswer settles status, size and JSON syntax, then hands the root to the reader
 * for the source's kind. The readers check the shape, build slots with the shared helpers and pass
 * them to Finished, which sorts them and checks their direction. An unreadable time or figure in a
 * slot refuses the whole answer, so a partial list never comes out. Gaps, overlaps and missing
 * hours are not looked for here; CheckPriceDay finds those.
 */
#include "PriceFeed.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

#include <algorithm>

namespace {

struct PriceFeedText {
    Q_DECLARE_TR_FUNCTIONS(PriceFeedText)
};

PriceAnswer Refused(const QString& reason)
{
    PriceAnswer answer;
    answer.outcome = PriceAnswer::Outcome::Refused;
    answer.reason = reason;
    return answer;
}

// Kept apart from Refused: the answer is well formed but holds nothing yet. The readers return it
// for an empty list.
PriceAnswer NotPublished()
{
    PriceAnswer answer;
    answer.outcome = PriceAnswer::Outcome::NotPublished;
    answer.reason = PriceFeedText::tr("The prices are not published yet.");
    return answer;
}

// Covers an absent field and one of the wrong type alike: At gives Undefined for the first, and
// the callers' type checks fail on both.
PriceAnswer Missing(const QString& what)
{
    return Refused(PriceFeedText::tr("The price server's answer lacks %1 or gives it in another "
                                     "form.")
                       .arg(what));
}

// Follows a dotted path of object keys.
QJsonValue At(const QJsonValue& from, const QString& path)
{
    // An empty path means the value itself, which lets a mapping name the root as its list.
    if (path.isEmpty())
        return from;
    QJsonValue value = from;
    for (const QString& key : path.split(u'.')) {
        // Steps lead through objects only, so a path cannot index an array. For "data.prices" the
        // value of data must be an object; a missing key gives Undefined, which stops the walk at
        // the next step.
        if (!value.isObject())
            return QJsonValue(QJsonValue::Undefined);
        value = value.toObject().value(key);
    }
    return value;
}

// A price figure: a JSON number, or a string holding a plain decimal.
std::optional<QString> Figure(const QJsonValue& value)
{
    if (value.isDouble())
        return PriceFigure(value.toDouble());
    if (value.isString())
        return PriceFigure(value.toString());
    return std::nullopt;
}

// Whole epoch seconds or milliseconds in the range QDateTime keeps exact.
std::optional<QDateTime> EpochTime(const QJsonValue& value, qint64 unitMs)
{
    if (!value.isDouble())
        return std::nullopt;
    const double number = value.toDouble();
    const double limit = 4e12 / double(unitMs) * 1000.0; // beyond year 2100 in any unit
    // The range is tested first, as casting a double beyond qint64 is undefined. After scaling,
    // both units stay below 4e15 ms: seconds are capped at 4e12, milliseconds at 4e15. That is
    // under 2^53, so doubles hold whole numbers exactly, and the multiplication below cannot
    // overflow. The cast back refuses fractions: 1700000000.5 becomes 1700000000 and no longer
    // matches.
    if (!(number >= 0 && number < limit) || number != double(qint64(number)))
        return std::nullopt;
    return QDateTime::fromMSecsSinceEpoch(qint64(number) * unitMs, QTimeZone::utc()).toUTC();
}

// ISO 8601 time; with zoned false a time without zone, taken as UTC.
std::optional<QDateTime> IsoTime(const QJsonValue& value, bool zoned)
{
    // The patterns settle whether a zone is present, because fromString would quietly read a time
    // without one as local time.
    static const QRegularExpression withZone(QStringLiteral(
        R"(^\d{4}-\d{2}-\d{2}T\d{2}:\d{2}(:\d{2}(\.\d{1,9})?)?(Z|[+-]\d{2}:?\d{2})$)"));
    static const QRegularExpression withoutZone(
        QStringLiteral(R"(^\d{4}-\d{2}-\d{2}T\d{2}:\d{2}(:\d{2}(\.\d{1,9})?)?$)"));
    if (!value.isString())
        return std::nullopt;
    const QString text = value.toString();
    if (!(zoned ? withZone : withoutZone).match(text).hasMatch())
        return std::nullopt;
    QDateTime time = QDateTime::fromString(text, Qt::ISODateWithMs);
    // The date and clock time are kept and only the zone is replaced, so 2025-01-01T00:00 means
    // midnight UTC and is not shifted by the machine's offset.
    if (!zoned)
        time = QDateTime(time.date(), time.time(), QTimeZone::utc());
    // Catches text that fits the pattern but is no date, such as month 13.
    if (!time.isValid())
        return std::nullopt;
    return time.toUTC();
}

std::optional<QDateTime> Time(const QJsonValue& value, JsonPriceMapping::TimeForm form)
{
    switch (form) {
    case JsonPriceMapping::TimeForm::Seconds:
        return EpochTime(value, 1000);
    case JsonPriceMapping::TimeForm::Millis:
        return EpochTime(value, 1);
    case JsonPriceMapping::TimeForm::Iso:
        return IsoTime(value, true);
    }
    return std::nullopt;
}

// Slots that run up to the next one's start; the last as long as the one
// before. A lone slot has no length to go by.
bool EndAtNextStart(QList<PriceSlot>& prices)
{
    if (prices.size() < 2)
        return false;
    // Needs prices sorted by start. Starts at 00:00, 01:00 and 03:00 give ends at 01:00, 03:00 and
    // 05:00: a missing hour shows as a longer slot and not as a gap, and the last slot takes over
    // that length.
    for (qsizetype i = 0; i + 1 < prices.size(); ++i)
        prices[i].end = prices[i + 1].start;
    const qint64 last = prices[prices.size() - 2].start.secsTo(prices[prices.size() - 2].end);
    prices.last().end = prices.last().start.addSecs(last);
    return true;
}

// Common last step of the readers. An empty list would come out as Slots with no prices, so they
// return NotPublished before they get here. The strict comparison also refuses a slot of zero
// length, which EndAtNextStart makes out of two equal starts.
PriceAnswer Finished(QList<PriceSlot> prices)
{
    SortByStart(prices);
    for (const PriceSlot& slot : std::as_const(prices))
        if (!(slot.start < slot.end))
            return Refused(PriceFeedText::tr("The price server gave a price that ends before it "
                                             "starts."));
    PriceAnswer answer;
    answer.outcome = PriceAnswer::Outcome::Slots;
    answer.prices = std::move(prices);
    return answer;
}

PriceAnswer BadValue()
{
    return Refused(PriceFeedText::tr("The price server gave a price that is no number."));
}

PriceAnswer TooMany()
{
    return Refused(PriceFeedText::tr("The price server's answer holds too many prices."));
}

// Reads two parallel arrays, where index i of unix_seconds belongs to index i of price. Equal
// sizes are checked first, so the test for an empty answer can look at the times alone. No ends
// are read; they come from EndAtNextStart.
PriceAnswer EnergyCharts(const QJsonObject& root)
{
    const QJsonValue times = root.value(QLatin1String("unix_seconds"));
    const QJsonValue figures = root.value(QLatin1String("price"));
    if (!times.isArray() || !figures.isArray())
        return Missing(QStringLiteral("unix_seconds, price"));
    const QJsonArray t = times.toArray();
    const QJsonArray p = figures.toArray();
    if (t.size() != p.size())
        return Refused(PriceFeedText::tr("The price server gave a different number of times "
                                         "and prices."));
    if (t.isEmpty())
        return NotPublished();
    if (t.size() > MaxPriceSlots)
        return TooMany();
    // A missing unit is taken as EUR/MWh; one that is present must say so, with spaces and letter
    // case ignored, so "EUR / MWh" passes. left(40) keeps a long server text out of the message.
    if (const QJsonValue unit = root.value(QLatin1String("unit")); !unit.isUndefined() &&
        unit.toString().remove(u' ').compare(u"EUR/MWh", Qt::CaseInsensitive) != 0)
        return Refused(PriceFeedText::tr("The price server gave prices in %1, not EUR/MWh.")
                           .arg(unit.toString().left(40)));
    QList<PriceSlot> prices;
    for (qsizetype i = 0; i < t.size(); ++i) {
        PriceSlot slot;
        const std::optional<QDateTime> start = EpochTime(t.at(i), 1000);
        if (!start)
            return Missing(QStringLiteral("unix_seconds"));
        const std::optional<QString> value = Figure(p.at(i));
        if (!value)
            return BadValue();
        slot.start = *start;
        slot.value = *value;
        slot.currency = QStringLiteral("EUR");
        slot.unit = PriceUnit::PerMwh;
        prices << slot;
    }
    SortByStart(prices);
    if (!EndAtNextStart(prices))
        return Refused(PriceFeedText::tr("The price server gave one price alone, without a "
                                         "length."));
    return Finished(prices);
}

PriceAnswer NordPool(const PriceSource& source, const QJsonObject& root)
{
    const QJsonValue entries = root.value(QLatin1String("multiAreaEntries"));
    if (!entries.isArray())
        return Missing(QStringLiteral("multiAreaEntries"));
    const QJsonArray list = entries.toArray();
    if (list.isEmpty())
        return NotPublished();
    if (list.size() > MaxPriceSlots)
        return TooMany();
    // compare gives non-zero when the two differ. An answer without a currency string passes, and
    // its slots are labelled with the source's currency.
    if (const QJsonValue currency = root.value(QLatin1String("currency"));
        currency.isString() && currency.toString().compare(source.currency, Qt::CaseInsensitive))
        return Refused(PriceFeedText::tr("The price server gave prices in %1, not %2.")
                           .arg(currency.toString().left(8), source.currency));
    QList<PriceSlot> prices;
    for (const QJsonValue& entry : list) {
        PriceSlot slot;
        const std::optional<QDateTime> start =
            IsoTime(At(entry, QStringLiteral("deliveryStart")), true);
        const std::optional<QDateTime> end =
            IsoTime(At(entry, QStringLiteral("deliveryEnd")), true);
        if (!start || !end)
            return Missing(QStringLiteral("deliveryStart, deliveryEnd"));
        const QJsonValue perArea = At(entry, QStringLiteral("entryPerArea"));
        // The area is looked up as a single key and not through At, which would split it at dots.
        // An absent area is refused as missing; one present without a readable figure ends in
        // BadValue.
        if (!perArea.isObject() || !perArea.toObject().contains(source.area))
            return Missing(QStringLiteral("entryPerArea.") + source.area);
        const std::optional<QString> value = Figure(perArea.toObject().value(source.area));
        if (!value)
            return BadValue();
        slot.start = *start;
        slot.end = *end;
        slot.value = *value;
        slot.currency = source.currency;
        slot.unit = PriceUnit::PerMwh;
        prices << slot;
    }
    return Finished(prices);
}

PriceAnswer EnergiDataService(const PriceSource& source, const QJsonObject& root)
{
    const QJsonValue records = root.value(QLatin1String("records"));
    if (!records.isArray())
        return Missing(QStringLiteral("records"));
    const QJsonArray list = records.toArray();
    if (list.isEmpty())
        return NotPublished();
    if (list.size() > MaxPriceSlots)
        return TooMany();
    // The currency picks the column: EUR reads DayAheadPriceEUR.
    const QString field = QStringLiteral("DayAheadPrice") + source.currency;
    QList<PriceSlot> prices;
    for (const QJsonValue& record : list) {
        PriceSlot slot;
        const std::optional<QDateTime> start =
            IsoTime(At(record, QStringLiteral("TimeUTC")), false);
        if (!start)
            return Missing(QStringLiteral("TimeUTC"));
        // Another area's record is skipped before its figure is read, so a null there does no
        // harm, but its time must still be readable. A record without an area string counts as the
        // source's.
        if (const QJsonValue area = At(record, QStringLiteral("PriceArea"));
            area.isString() && area.toString() != source.area)
            continue;
        const std::optional<QString> value = Figure(At(record, field));
        if (!value)
            return BadValue();
        slot.start = *start;
        slot.value = *value;
        slot.currency = source.currency;
        slot.unit = PriceUnit::PerMwh;
        prices << slot;
    }
    if (prices.isEmpty())
        return NotPublished();
    // The dataset holds quarter hours; each record names its start alone.
    for (PriceSlot& slot : prices)
        slot.end = slot.start.addSecs(15 * 60);
    return Finished(prices);
}

// The next page, when it is on the server asked: a hostile answer must not
// send the fetch elsewhere.
QUrl SameServer(const QUrl& requested, const QJsonValue& next)
{
    // A null or absent next gives an empty URL, meaning no further page.
    if (!next.isString())
        return {};
    const QUrl url(next.toString(), QUrl::StrictMode);
    // A relative link has no scheme and so fails the comparison. port() is -1 when a URL names
    // none, so a link with an explicit :443 does not match a request without it.
    if (!url.isValid() || url.scheme() != requested.scheme() || url.host() != requested.host() ||
        url.port() != requested.port() || !url.userInfo().isEmpty() ||
        next.toString().size() > 2000)
        return {};
    return url;
}

// Reads one page and leaves fetching the following one, named in next, to the caller. The figures
// are pence including VAT, hence GBP with CentsPerKwh. A rate whose valid_to is null refuses the
// page.
PriceAnswer Octopus(const QUrl& requested, const QJsonObject& root)
{
    const QJsonValue results = root.value(QLatin1String("results"));
    if (!results.isArray())
        return Missing(QStringLiteral("results"));
    const QJsonArray list = results.toArray();
    if (list.isEmpty())
        return NotPublished();
    if (list.size() > MaxPriceSlots)
        return TooMany();
    QList<PriceSlot> prices;
    for (const QJsonValue& rate : list) {
        PriceSlot slot;
        const std::optional<QDateTime> start =
            IsoTime(At(rate, QStringLiteral("valid_from")), true);
        const std::optional<QDateTime> end = IsoTime(At(rate, QStringLiteral("valid_to")), true);
        if (!start || !end)
            return Missing(QStringLiteral("valid_from, valid_to"));
        const std::optional<QString> value = Figure(At(rate, QStringLiteral("value_inc_vat")));
        if (!value)
            return BadValue();
        slot.start = *start;
        slot.end = *end;
        slot.value = *value;
        slot.currency = QStringLiteral("GBP");
        slot.vatIncluded = true;
        slot.unit = PriceUnit::CentsPerKwh;
        prices << slot;
    }
    PriceAnswer answer = Finished(prices);
    if (answer.outcome == PriceAnswer::Outcome::Slots)
        answer.next = SameServer(requested, root.value(QLatin1String("next")));
    return answer;
}

// Reads a layout described by the mapping: a list of objects, one per price, or parallel arrays of
// times and figures. Both go through add. Field paths start from the list item in the first layout
// and from the node at map.list in the second.
PriceAnswer Json(const JsonPriceMapping& map, const QJsonValue& root)
{
    const QJsonValue at = At(root, map.list);
    QList<PriceSlot> prices;
    auto add = [&](const QJsonValue& start, const QJsonValue& end, const QJsonValue& value) {
        PriceSlot slot;
        const std::optional<QDateTime> from = Time(start, map.startForm);
        if (!from)
            return Missing(map.startField);
        slot.start = *from;
        // The end comes from the end field if one is mapped, else from a fixed length (30 minutes
        // adds 1800 s). With minutes at 0 it stays unset until EndAtNextStart has the whole list.
        if (!map.endField.isEmpty()) {
            const std::optional<QDateTime> to = Time(end, map.endForm);
            if (!to)
                return Missing(map.endField);
            slot.end = *to;
        } else if (map.minutes > 0) {
            slot.end = from->addSecs(qint64(map.minutes) * 60);
        }
        const std::optional<QString> figure = Figure(value);
        if (!figure)
            return BadValue();
        slot.value = *figure;
        slot.currency = map.currency;
        slot.vatIncluded = map.vatIncluded;
        slot.unit = map.unit;
        prices << slot;
        // Slots only signals success here; the slot itself has gone into the captured prices. The
        // loops below return any other outcome at once.
        return PriceAnswer{PriceAnswer::Outcome::Slots, {}, {}, {}};
    };
    if (map.parallel) {
        const QJsonValue starts = At(at, map.startField);
        const QJsonValue ends = map.endField.isEmpty() ? QJsonValue() : At(at, map.endField);
        const QJsonValue values = At(at, map.valueField);
        if (!starts.isArray() || !values.isArray() || (!map.endField.isEmpty() && !ends.isArray()))
            return Missing(map.startField + QStringLiteral(", ") + map.valueField);
        const QJsonArray s = starts.toArray();
        const QJsonArray v = values.toArray();
        const QJsonArray e = ends.toArray();
        if (s.size() != v.size() || (!map.endField.isEmpty() && e.size() != s.size()))
            return Refused(PriceFeedText::tr("The price server gave a different number of times "
                                             "and prices."));
        if (s.isEmpty())
            return NotPublished();
        if (s.size() > MaxPriceSlots)
            return TooMany();
        // Without an end field e is empty; QJsonArray::at gives Undefined past the end, and add
        // then ignores that argument.
        for (qsizetype i = 0; i < s.size(); ++i)
            if (PriceAnswer one = add(s.at(i), e.at(i), v.at(i));
                one.outcome != PriceAnswer::Outcome::Slots)
                return one;
    } else {
        if (!at.isArray())
            return Missing(map.list.isEmpty() ? QStringLiteral("[…]") : map.list);
        const QJsonArray list = at.toArray();
        if (list.isEmpty())
            return NotPublished();
        if (list.size() > MaxPriceSlots)
            return TooMany();
        for (const QJsonValue& item : list)
            if (PriceAnswer one = add(At(item, map.startField),
                    map.endField.isEmpty() ? QJsonValue() : At(item, map.endField),
                    At(item, map.valueField));
                one.outcome != PriceAnswer::Outcome::Slots)
                return one;
    }
    // EndAtNextStart works on neighbours, so the sort cannot be left to Finished.
    SortByStart(prices);
    if (map.endField.isEmpty() && map.minutes == 0 && !EndAtNextStart(prices))
        return Refused(PriceFeedText::tr("The price server gave one price alone, without a "
                                         "length."));
    return Finished(prices);
}

} // namespace

PriceAnswer ReadPriceAnswer(
    const PriceSource& source, const QUrl& requested, int status, const QByteArray& body)
{
    // Has to come before parsing: an empty body is no valid JSON and would be refused instead of
    // counting as not published.
    if (status == 204 || (status == 200 && body.trimmed().isEmpty()))
        return NotPublished();
    if (status != 200)
        return Refused(
            PriceFeedText::tr("The price server answered with HTTP status %1.").arg(status));
    if (body.size() > MaxPriceAnswerBytes)
        return Refused(PriceFeedText::tr("The price server's answer is too large."));
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(body, &error);
    if (error.error != QJsonParseError::NoError)
        return Refused(PriceFeedText::tr("The price server's answer is no JSON: %1.")
                           .arg(error.errorString()));
    const QJsonObject root = document.object();
    // object() gives an empty object when the root is an array. The fixed readers need an object,
    // while a mapping may start from an array, so only Json lets one through.
    if (source.kind != PriceSource::Kind::Json && !document.isObject())
        return Missing(QStringLiteral("{…}"));
    switch (source.kind) {
    case PriceSource::Kind::EnergyCharts:
        return EnergyCharts(root);
    case PriceSource::Kind::NordPool:
        return NordPool(source, root);
    case PriceSource::Kind::EnergiDataService:
        return EnergiDataService(source, root);
    case PriceSource::Kind::Octopus:
        return Octopus(requested, root);
    case PriceSource::Kind::Json:
        return Json(source.json,
            document.isArray() ? QJsonValue(document.array()) : QJsonValue(document.object()));
    }
    return Refused(QString());
}
