/*
 * Reads a one-line description of a price source into a PriceSource, writes it back as text, and
 * builds the URLs that ask that source for a range of days. Parsing first splits off the kind
 * word; json descriptions then take their own KEY=VALUE path, while the other kinds share an
 * optional @address and colon-separated parts. A refusal travels up as nullopt, with a translated
 * reason if the caller wants one. The URL builder inserts several fields without escaping them, so
 * it depends on the character checks made while parsing.
 */
#include "PriceSource.h"

#include <QCoreApplication>
#include <QRegularExpression>
#include <QStringList>
#include <QUrlQuery>

namespace {

// Supplies tr() with its translation context. A function further down has the same name; the two
// coexist because a name before :: is looked up among types and namespaces, not functions.
struct PriceSourceText {
    Q_DECLARE_TR_FUNCTIONS(PriceSourceText)
};

// Counts both ends of a range: the 1st to the 31st is 30 days apart and passes, one day more does
// not.
constexpr int MaxDays = 31;
constexpr int MaxSourceLength = 2000;

std::optional<PriceSource> Refuse(QString* why, const QString& reason)
{
    if (why)
        *why = reason;
    return std::nullopt;
}

bool Matches(const QString& text, const char* pattern)
{
    const QRegularExpression re(QString::fromLatin1(pattern));
    return re.match(text).hasMatch();
}

// Serves both parsing and writing, so a source's text reads back as the same kind.
QString KindWord(PriceSource::Kind kind)
{
    switch (kind) {
    case PriceSource::Kind::EnergyCharts:
        return QStringLiteral("energy-charts");
    case PriceSource::Kind::NordPool:
        return QStringLiteral("nordpool");
    case PriceSource::Kind::EnergiDataService:
        return QStringLiteral("energidataservice");
    case PriceSource::Kind::Octopus:
        return QStringLiteral("octopus");
    case PriceSource::Kind::Json:
        return QStringLiteral("json");
    }
    return {};
}

// These addresses end without a slash because the request paths begin with one. A json source has
// no default, as it carries its whole address in url.
QString DefaultBase(PriceSource::Kind kind)
{
    switch (kind) {
    case PriceSource::Kind::EnergyCharts:
        return QStringLiteral("https://api.energy-charts.info");
    case PriceSource::Kind::NordPool:
        return QStringLiteral("https://dataportal-api.nordpoolgroup.com");
    case PriceSource::Kind::EnergiDataService:
        return QStringLiteral("https://api.energidataservice.dk");
    case PriceSource::Kind::Octopus:
        return QStringLiteral("https://api.octopus.energy");
    case PriceSource::Kind::Json:
        break;
    }
    return {};
}

// Strict parsing reports malformed text as invalid where the tolerant mode would repair it. An
// address with a user name or password is refused too.
bool IsWebUrl(const QString& text)
{
    const QUrl url(text, QUrl::StrictMode);
    return url.isValid() && (url.scheme() == u"http" || url.scheme() == u"https") &&
        !url.host().isEmpty() && url.userInfo().isEmpty() && !text.contains(u' ');
}

QString TimeFormWord(JsonPriceMapping::TimeForm form)
{
    switch (form) {
    case JsonPriceMapping::TimeForm::Seconds:
        return QStringLiteral("s");
    case JsonPriceMapping::TimeForm::Millis:
        return QStringLiteral("ms");
    case JsonPriceMapping::TimeForm::Iso:
        return QStringLiteral("iso");
    }
    return {};
}

// "field:ms" into its field and form.
bool FieldAndForm(const QString& value, QString* field, JsonPriceMapping::TimeForm* form)
{
    // Splits at the last colon: "time.start:ms" gives the field "time.start" and Millis. A missing
    // colon (-1) and an empty field (0) are both refused, and field is written only once the form
    // is known.
    const qsizetype colon = value.lastIndexOf(u':');
    if (colon <= 0)
        return false;
    const QString word = value.mid(colon + 1).toLower();
    if (word == u"s")
        *form = JsonPriceMapping::TimeForm::Seconds;
    else if (word == u"ms")
        *form = JsonPriceMapping::TimeForm::Millis;
    else if (word == u"iso")
        *form = JsonPriceMapping::TimeForm::Iso;
    else
        return false;
    *field = value.left(colon);
    return true;
}

// One to eight names joined by dots, such as "data.prices", each of 1 to 64 characters. Spaces and
// "=" cannot occur, so a path survives being written into a json description and split again.
bool IsPath(const QString& path)
{
    return Matches(path, R"(^[A-Za-z0-9_$-]{1,64}(\.[A-Za-z0-9_$-]{1,64}){0,7}$)");
}

std::optional<PriceSource> ParseJson(const QString& rest, QString* why)
{
    const QStringList words = rest.split(u' ', Qt::SkipEmptyParts);
    PriceSource source;
    source.kind = PriceSource::Kind::Json;
    // Strict URL parsing rejects braces, so known placeholders are replaced by "0" for the check
    // alone and url keeps the original. An unknown one, such as "{day}", stays in place and gets
    // the address refused.
    static const QRegularExpression placeholder(
        QStringLiteral(R"(\{(date|start|end|start_s|end_s|start_ms|end_ms)\})"));
    if (words.isEmpty() ||
        !IsWebUrl(QString(words.first()).replace(placeholder, QStringLiteral("0"))))
        return Refuse(
            why, PriceSourceText::tr("A json source starts with its http:// or https:// address."));
    source.url = words.first();
    JsonPriceMapping& map = source.json;
    bool unitGiven = false;
    QStringList seen;
    for (const QString& word : words.mid(1)) {
        const qsizetype equals = word.indexOf(u'=');
        const QString key = word.left(equals).toLower();
        const QString value = word.mid(equals + 1);
        // A word without "=" gives -1 and one that starts with it gives 0. Keys were lowercased
        // before, so "Unit=" after "unit=" counts as a repeat.
        if (equals <= 0 || seen.contains(key))
            return Refuse(why,
                PriceSourceText::tr("\"%1\" is no KEY=VALUE of a json source, or its key is "
                                    "given twice.")
                    .arg(word));
        seen << key;
        bool good = true;
        if (key == u"list" || key == u"arrays") {
            map.list = value;
            map.parallel = key == u"arrays";
            good = IsPath(value);
        } else if (key == u"start") {
            good = FieldAndForm(value, &map.startField, &map.startForm) && IsPath(map.startField);
        } else if (key == u"end") {
            good = FieldAndForm(value, &map.endField, &map.endForm) && IsPath(map.endField);
        } else if (key == u"minutes") {
            // toInt alone would also take "+15", hence the digit pattern besides the range of one
            // minute to a whole day.
            map.minutes = value.toInt(&good);
            good = good && Matches(value, "^[0-9]{1,4}$") && map.minutes >= 1 &&
                map.minutes <= 24 * 60;
        } else if (key == u"value") {
            map.valueField = value;
            good = IsPath(value);
        } else if (key == u"unit") {
            // The fallback unit is not used, because good is then false and the source is refused.
            // unitGiven is needed as PriceUnit has no value that means "not given".
            const std::optional<PriceUnit> unit = PriceUnitFromWord(value);
            good = unit.has_value();
            map.unit = unit.value_or(PriceUnit::PerMwh);
            unitGiven = true;
        } else if (key == u"currency") {
            map.currency = value.toUpper();
            good = Matches(value, "^[A-Za-z]{3}$");
        } else if (key == u"vat") {
            good = value == u"incl" || value == u"excl";
            map.vatIncluded = value == u"incl";
        } else if (key == u"zone") {
            // The pattern runs first, so that only plain ASCII reaches QTimeZone, which then tells
            // whether the system knows the zone.
            map.zone = value;
            good = Matches(value, R"(^[A-Za-z_]{1,32}(/[A-Za-z0-9_+-]{1,32}){0,2}$)") &&
                QTimeZone(value.toLatin1()).isValid();
        } else {
            return Refuse(why, PriceSourceText::tr("A json source has no key \"%1\".").arg(key));
        }
        if (!good)
            return Refuse(why,
                PriceSourceText::tr("\"%1\" is not a value the json source's %2 takes.")
                    .arg(value, key));
    }
    // The list, the end or duration, the VAT rule and the zone may be left out; these four may
    // not, as a price has no meaning without them.
    if (map.startField.isEmpty() || map.valueField.isEmpty() || !unitGiven ||
        map.currency.isEmpty())
        return Refuse(
            why, PriceSourceText::tr("A json source needs start=, value=, unit= and currency=."));
    // Zero minutes means "not given", since the loop accepts nothing below 1.
    if (!map.endField.isEmpty() && map.minutes > 0)
        return Refuse(why, PriceSourceText::tr("A json source takes end= or minutes=, not both."));
    return source;
}

std::optional<PriceSource> Parse(const QString& text, QString* why)
{
    if (text.size() > MaxSourceLength)
        return Refuse(why, PriceSourceText::tr("The price source is too long."));
    const QString trimmed = text.trimmed();
    // Only the first colon ends the kind word; later ones belong to the rest. Without a colon
    // left(-1) yields the whole text, so a bare "nordpool" is recognised as a word but refused
    // further down.
    const qsizetype colon = trimmed.indexOf(u':');
    const QString kindWord = trimmed.left(colon).toLower();
    QString rest = colon < 0 ? QString() : trimmed.mid(colon + 1);
    PriceSource source;
    // Must come before the "@" handling, which would cut a json address that contains that
    // character.
    if (kindWord == u"json")
        return ParseJson(rest, why);
    bool known = false;
    for (auto kind : {PriceSource::Kind::EnergyCharts, PriceSource::Kind::NordPool,
             PriceSource::Kind::EnergiDataService, PriceSource::Kind::Octopus})
        if (kindWord == KindWord(kind)) {
            source.kind = kind;
            known = true;
        }
    if (colon < 0 || !known)
        return Refuse(why,
            PriceSourceText::tr("Name the prices' source: energy-charts:ZONE, "
                                "nordpool:AREA:CURRENCY, energidataservice:AREA, "
                                "octopus:PRODUCT:REGION or json:URL."));
    if (const qsizetype at = rest.indexOf(u'@'); at >= 0) {
        source.baseUrl = rest.mid(at + 1);
        rest = rest.left(at);
        while (source.baseUrl.endsWith(u'/'))
            source.baseUrl.chop(1);
        // Request paths are appended to this text, so after a "?" or "#" they would end up in the
        // query or fragment.
        const QUrl base(source.baseUrl, QUrl::StrictMode);
        if (!IsWebUrl(source.baseUrl) || base.hasQuery() || base.hasFragment())
            return Refuse(why,
                PriceSourceText::tr("After @ comes an http:// or https:// address without a "
                                    "query, such as http://127.0.0.1:8080."));
    }
    // Splitting an empty text still yields one empty part, which the patterns below refuse.
    const QStringList parts = rest.split(u':');
    const char* area = R"(^[A-Za-z0-9-]{1,16}$)";
    const char* currency = R"(^[A-Za-z]{3}$)";
    switch (source.kind) {
    case PriceSource::Kind::EnergyCharts:
        if (parts.size() != 1 || !Matches(parts[0], area))
            return Refuse(why,
                PriceSourceText::tr("energy-charts takes a bidding zone: energy-charts:DE-LU."));
        // The zone keeps the letter case it was given in, unlike the areas of the other kinds.
        source.area = parts[0];
        break;
    case PriceSource::Kind::NordPool:
        if (parts.size() != 2 || !Matches(parts[0], area) || !Matches(parts[1], currency))
            return Refuse(why,
                PriceSourceText::tr("nordpool takes an area and a currency: nordpool:SE3:SEK."));
        source.area = parts[0].toUpper();
        source.currency = parts[1].toUpper();
        break;
    case PriceSource::Kind::EnergiDataService:
        if (parts.isEmpty() || parts.size() > 2 || !Matches(parts[0], area) ||
            (parts.size() == 2 && parts[1].compare(u"DKK", Qt::CaseInsensitive) != 0 &&
                parts[1].compare(u"EUR", Qt::CaseInsensitive) != 0))
            return Refuse(why,
                PriceSourceText::tr("energidataservice takes an area and optionally DKK or EUR: "
                                    "energidataservice:DK1."));
        source.area = parts[0].toUpper();
        // The default is stored, so writing "energidataservice:DK1" back gives
        // "energidataservice:DK1:DKK", which parses to the same source.
        source.currency = parts.size() == 2 ? parts[1].toUpper() : QStringLiteral("DKK");
        break;
    // Product and region go into the URL's path unescaped, so the patterns admit nothing that
    // could end or split a path segment.
    case PriceSource::Kind::Octopus:
        if (parts.size() != 2 || !Matches(parts[0], R"(^[A-Za-z0-9-]{1,64}$)") ||
            !Matches(parts[1], "^[A-Pa-p]$"))
            return Refuse(why,
                PriceSourceText::tr("octopus takes a product and a region letter A to P: "
                                    "octopus:AGILE-24-10-01:C."));
        source.area = parts[0].toUpper();
        source.region = parts[1].toUpper();
        break;
    case PriceSource::Kind::Json:
        break;
    }
    return source;
}

QString IsoUtc(const QDateTime& time)
{
    return time.toUTC().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss'Z'"));
}

QString Encoded(const QString& value)
{
    return QString::fromLatin1(QUrl::toPercentEncoding(value));
}

// Only the query values are percent-encoded; base, path and keys must already be fit for a URL. A
// text that strict parsing rejects gives an invalid QUrl.
QUrl Url(const QString& base, const QString& path, const QList<std::pair<QString, QString>>& query)
{
    QString text = base + path;
    QChar separator = u'?';
    for (const auto& [key, value] : query) {
        text += separator + key + u'=' + Encoded(value);
        separator = u'&';
    }
    return QUrl(text, QUrl::StrictMode);
}

// Fills in the placeholders wherever they occur. The braces are part of the searched text, so
// "{start}" does not touch "{start_s}", and no inserted value contains a brace, so the order of
// the list does not matter. ISO times are encoded, turning ":" into "%3A"; the date and the epoch
// numbers need no encoding.
QString Substituted(QString url, QDate day, const QDateTime& start, const QDateTime& end)
{
    const QList<std::pair<QString, QString>> values = {
        {QStringLiteral("{date}"), day.toString(Qt::ISODate)},
        {QStringLiteral("{start}"), Encoded(IsoUtc(start))},
        {QStringLiteral("{end}"), Encoded(IsoUtc(end))},
        {QStringLiteral("{start_s}"), QString::number(start.toSecsSinceEpoch())},
        {QStringLiteral("{end_s}"), QString::number(end.toSecsSinceEpoch())},
        {QStringLiteral("{start_ms}"), QString::number(start.toMSecsSinceEpoch())},
        {QStringLiteral("{end_ms}"), QString::number(end.toMSecsSinceEpoch())},
    };
    for (const auto& [key, value] : values)
        url.replace(key, value);
    return url;
}

} // namespace

std::optional<PriceSource> ParsePriceSource(const QString& text, QString* why)
{
    // On failure the parser has already written the reason; on success an older one is cleared, so
    // an empty why goes with a parsed source.
    std::optional<PriceSource> source = Parse(text, why);
    if (source && why)
        why->clear();
    return source;
}

// Writes the form that ParsePriceSource reads, with defaults spelled out and json keys in a fixed
// order. The json case returns early because its address is already the first word and it takes no
// "@" part.
QString PriceSourceText(const PriceSource& source)
{
    QString text = KindWord(source.kind) + u':';
    switch (source.kind) {
    case PriceSource::Kind::EnergyCharts:
        text += source.area;
        break;
    case PriceSource::Kind::NordPool:
    case PriceSource::Kind::EnergiDataService:
        text += source.area + u':' + source.currency;
        break;
    case PriceSource::Kind::Octopus:
        text += source.area + u':' + source.region;
        break;
    case PriceSource::Kind::Json: {
        const JsonPriceMapping& map = source.json;
        QStringList words{source.url};
        if (!map.list.isEmpty())
            words << (map.parallel ? QStringLiteral("arrays=") : QStringLiteral("list=")) +
                    map.list;
        words << QStringLiteral("start=") + map.startField + u':' + TimeFormWord(map.startForm);
        if (!map.endField.isEmpty())
            words << QStringLiteral("end=") + map.endField + u':' + TimeFormWord(map.endForm);
        if (map.minutes > 0)
            words << QStringLiteral("minutes=%1").arg(map.minutes);
        words << QStringLiteral("value=") + map.valueField
              << QStringLiteral("unit=") + PriceUnitWord(map.unit)
              << QStringLiteral("currency=") + map.currency
              << (map.vatIncluded ? QStringLiteral("vat=incl") : QStringLiteral("vat=excl"));
        if (!map.zone.isEmpty())
            words << QStringLiteral("zone=") + map.zone;
        return text + words.join(u' ');
    }
    }
    if (!source.baseUrl.isEmpty())
        text += u'@' + source.baseUrl;
    return text;
}

// Gives the zone whose midnights bound the market's days. Octopus is British whatever its area
// says, because that field holds a product there; a json source without a zone uses the computer's
// own.
QTimeZone MarketZone(const PriceSource& source)
{
    static const QTimeZone central("Europe/Berlin");
    static const QTimeZone british("Europe/London");
    const bool greatBritain = source.area.compare(u"GB", Qt::CaseInsensitive) == 0 ||
        source.area.compare(u"UK", Qt::CaseInsensitive) == 0;
    switch (source.kind) {
    case PriceSource::Kind::Octopus:
        return british;
    case PriceSource::Kind::EnergyCharts:
    case PriceSource::Kind::NordPool:
        return greatBritain ? british : central;
    case PriceSource::Kind::EnergiDataService:
        return central;
    case PriceSource::Kind::Json:
        break;
    }
    return source.json.zone.isEmpty() ? QTimeZone::systemTimeZone()
                                      : QTimeZone(source.json.zone.toLatin1());
}

// In Berlin a winter day begins at 23:00 UTC on the day before, a summer day at 22:00.
QDateTime DayStartUtc(QDate day, const QTimeZone& zone)
{
    // A day that begins in a gap (no local midnight) begins when the clock
    // jumps; Qt moves such a time forward.
    return QDateTime(day, QTime(0, 0), zone).toUTC();
}

QList<QUrl> PriceRequestUrls(
    const PriceSource& source, QDate first, QDate last, const QTimeZone& zone)
{
    QList<QUrl> urls;
    // An unusable or overlong range gives an empty list, not an error, so callers have to handle
    // getting no URL.
    if (!first.isValid() || !last.isValid() || last < first || first.daysTo(last) >= MaxDays)
        return urls;
    const QString base = source.baseUrl.isEmpty() ? DefaultBase(source.kind) : source.baseUrl;
    const QDateTime start = DayStartUtc(first, zone);
    // The end is the start of the day after last, not start plus 24 hours per day, so days of 23
    // or 25 hours at a clock change are covered exactly.
    const QDateTime end = DayStartUtc(last.addDays(1), zone);
    switch (source.kind) {
    case PriceSource::Kind::EnergyCharts:
        urls << Url(base, QStringLiteral("/price"),
            {{QStringLiteral("bzn"), source.area}, {QStringLiteral("start"), IsoUtc(start)},
                {QStringLiteral("end"), IsoUtc(end)}});
        break;
    case PriceSource::Kind::NordPool:
        // This request names a single date, so three days make three URLs, in order of day.
        for (QDate day = first; day <= last; day = day.addDays(1))
            urls << Url(base, QStringLiteral("/api/DayAheadPrices"),
                {{QStringLiteral("market"), QStringLiteral("DayAhead")},
                    {QStringLiteral("date"), day.toString(Qt::ISODate)},
                    {QStringLiteral("deliveryArea"), source.area},
                    {QStringLiteral("currency"), source.currency}});
        break;
    // Sends bare local dates, so the zone argument has no effect here. The area is put between
    // JSON quotes as it stands, which its letters, digits and hyphens allow.
    case PriceSource::Kind::EnergiDataService:
        // The server reads start and end as Danish local time, end excluded.
        urls << Url(base, QStringLiteral("/dataset/DayAheadPrices"),
            {{QStringLiteral("start"), first.toString(Qt::ISODate) + QStringLiteral("T00:00")},
                {QStringLiteral("end"),
                    last.addDays(1).toString(Qt::ISODate) + QStringLiteral("T00:00")},
                {QStringLiteral("filter"),
                    QStringLiteral(R"({"PriceArea":["%1"]})").arg(source.area)},
                {QStringLiteral("sort"), QStringLiteral("TimeUTC asc")},
                {QStringLiteral("limit"), QStringLiteral("0")}});
        break;
    // The product appears twice in the path: AGILE-24-10-01 with region C asks for the tariff
    // E-1R-AGILE-24-10-01-C.
    case PriceSource::Kind::Octopus:
        urls << Url(base,
            QStringLiteral("/v1/products/%1/electricity-tariffs/E-1R-%1-%2/standard-unit-rates/")
                .arg(source.area, source.region),
            {{QStringLiteral("period_from"), IsoUtc(start)},
                {QStringLiteral("period_to"), IsoUtc(end)}});
        break;
    case PriceSource::Kind::Json:
        // "{date}" can name just one day, so its presence makes one URL per day, and "{start}" and
        // "{end}" then bound that day. Without it a single URL spans the range: for three days,
        // "{start_s}" is the first midnight and "{end_s}" the one after the third day.
        if (source.url.contains(QLatin1String("{date}"))) {
            for (QDate day = first; day <= last; day = day.addDays(1))
                urls << QUrl(Substituted(source.url, day, DayStartUtc(day, zone),
                                 DayStartUtc(day.addDays(1), zone)),
                    QUrl::StrictMode);
        } else {
            urls << QUrl(Substituted(source.url, first, start, end), QUrl::StrictMode);
        }
        break;
    }
    return urls;
}
