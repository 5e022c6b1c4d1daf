/*
 * Parses tariff texts such as "EUR 0.12 23:00-07:00, 0.30 + 9.90/month", prices a given minute,
 * and writes amounts and tariffs back as text. ParseTariff picks one of two grammars; both take
 * the endings off first, then the currency, then split the rest at commas and hand each price to
 * AddRate. Prices are integers in millionths of the currency unit and VAT is in hundredths of a
 * percent, so no floating point is involved. Refusals go through Refuse, which fills the caller's
 * `why`. The pricing methods rely on ranges that do not overlap, which AddRate ensures.
 */
#include "Tariff.h"

#include <QCoreApplication>
#include <QRegularExpression>
#include <QStringList>

#include <algorithm>
#include <bitset>

namespace {

constexpr int MinutesPerDay = 24 * 60;

// The refusals, in the user's language; the grammar itself stays as it is.
struct TariffText {
    Q_DECLARE_TR_FUNCTIONS(TariffText)
};

// Returning nullopt lets the parsers refuse in a single return statement; functions that return
// bool add has_value(), which is then false. `why` may be null.
std::optional<Tariff> Refuse(QString* why, const QString& reason)
{
    if (why)
        *why = reason;
    return std::nullopt;
}

QRegularExpression Pattern(const char* pattern)
{
    return QRegularExpression(
        QString::fromLatin1(pattern), QRegularExpression::CaseInsensitiveOption);
}

// "0.30" as micro-units; nullopt with why when it is not a plain amount.
// With mayBeNegative, "-0.05" too.
std::optional<qint64> Micro(
    const QString& number, const QString& what, QString* why, bool mayBeNegative = false)
{
    // At most seven whole digits keep the product below about 10^13, far inside 64 bits. The
    // digits after the point may be absent, so "5." reads as 5.
    static const QRegularExpression decimal = Pattern(R"(^(-?)([0-9]{1,7})(?:\.([0-9]*))?$)");
    const auto match = decimal.match(number);
    // The pattern accepts a minus, so it has to be turned away here when the amount may not be
    // negative.
    if (number.startsWith(u'-') && !mayBeNegative) {
        Refuse(why, TariffText::tr("%1 cannot be below 0.").arg(what));
        return std::nullopt;
    }
    if (!match.hasMatch()) {
        Refuse(why,
            TariffText::tr("%1 is a number with a decimal point, such as 0.30 (not \"%2\").")
                .arg(what, number));
        return std::nullopt;
    }
    const QString decimals = match.captured(3);
    if (decimals.size() > 6) {
        Refuse(why, TariffText::tr("%1 has at most six decimals.").arg(what));
        return std::nullopt;
    }
    // Padding the decimals to six places makes them micro-units: "0.30" gives 0 + 300000, and
    // "1.05" gives 1000000 + 50000.
    const qint64 micro = match.captured(2).toLongLong() * 1'000'000 +
        QString(decimals).leftJustified(6, u'0').toLongLong();
    const bool negative = !match.captured(1).isEmpty();
    if (micro > MaxPriceMicro) {
        Refuse(why,
            negative ? TariffText::tr("%1 cannot be below -1000.").arg(what)
                     : TariffText::tr("%1 can be at most 1000.").arg(what));
        return std::nullopt;
    }
    return negative ? -micro : micro;
}

// The currency of the language settings, into the tariff; false, with
// why, when they name none.
bool TakeLocaleCurrency(const QLocale& locale, Tariff& tariff, QString* why)
{
    tariff.currency = locale.currencySymbol(QLocale::CurrencyIsoCode);
    if (!tariff.currency.isEmpty())
        return true;
    Refuse(why,
        TariffText::tr(
            "The language settings name no currency: write its code first, such as EUR 0.30."));
    return false;
}

// "+ 9.90/month", as the fee pattern matched it, into the tariff; false,
// with why, when it is not a monthly fee.
bool TakeFee(const QRegularExpressionMatch& match, Tariff& tariff, QString* why)
{
    // A "+ 9.90" without "/month" leaves group 2 empty and is refused here as well.
    if (match.captured(2).compare(QLatin1String("month"), Qt::CaseInsensitive) != 0) {
        Refuse(why, TariffText::tr("A monthly fee is written at the end as + 9.90/month."));
        return false;
    }
    const std::optional<qint64> micro =
        Micro(match.captured(1), TariffText::tr("The monthly fee"), why);
    if (!micro)
        return false;
    tariff.monthlyFeeMicro = *micro;
    return true;
}

std::optional<int> MinuteOfDay(const QString& text)
{
    static const QRegularExpression clock = Pattern(R"(^([0-9]{1,2}):([0-9]{2})$)");
    const auto match = clock.match(text);
    if (!match.hasMatch())
        return std::nullopt;
    const int h = match.captured(1).toInt();
    const int m = match.captured(2).toInt();
    // 24:00 is refused; a range that runs to midnight ends at 00:00.
    if (h > 23 || m > 59)
        return std::nullopt;
    return h * 60 + m;
}

QString Clock(int minute)
{
    return QStringLiteral("%1:%2")
        .arg(minute / 60, 2, 10, QChar(u'0'))
        .arg(minute % 60, 2, 10, QChar(u'0'));
}

// Needs both ends set. A rate that AddRate has stored has both or neither, so testing fromMinute
// is enough.
QString RangeText(const TariffRate& rate)
{
    return Clock(*rate.fromMinute) + u'-' + Clock(*rate.toMinute);
}

std::bitset<MinutesPerDay> Minutes(const TariffRate& rate)
{
    std::bitset<MinutesPerDay> minutes;
    // The end is exclusive and the count wraps at midnight: 23:00-07:00 sets 1380 to 1439 and 0 to
    // 419, which is 480 minutes. Equal ends would set none, so AddRate refuses them beforehand.
    for (int m = *rate.fromMinute; m != *rate.toMinute; m = (m + 1) % MinutesPerDay)
        minutes.set(std::size_t(m));
    return minutes;
}

// Appends a rate whose time range, if any, is captured at `first` and
// first + 1 of match; refuses empty or overlapping ranges and a second rate
// without one.
bool AddRate(Tariff& tariff, qint64 micro, const QRegularExpressionMatch& match, int first,
    std::bitset<MinutesPerDay>& covered, QString* why)
{
    TariffRate r;
    r.microPerKwh = micro;
    // Both price patterns put the range in groups 2 and 3, inside an optional group that matches
    // as a whole or not at all.
    if (match.hasCaptured(first)) {
        r.fromMinute = MinuteOfDay(match.captured(first));
        r.toMinute = MinuteOfDay(match.captured(first + 1));
        if (!r.fromMinute || !r.toMinute)
            return Refuse(why,
                TariffText::tr("A time range runs between clock times from 00:00 to 23:59, "
                               "such as 23:00-07:00."))
                .has_value();
        if (*r.fromMinute == *r.toMinute)
            return Refuse(why,
                TariffText::tr("The range %1 is empty: give it different start and end.")
                    .arg(RangeText(r)))
                .has_value();
        const std::bitset<MinutesPerDay> minutes = Minutes(r);
        // The bitset alone tells whether there is an overlap; the loop runs only to name the
        // earlier range in the message.
        if ((covered & minutes).any()) {
            for (const TariffRate& earlier : std::as_const(tariff.rates))
                if (earlier.fromMinute && (Minutes(earlier) & minutes).any())
                    return Refuse(why,
                        TariffText::tr("The ranges %1 and %2 overlap.")
                            .arg(RangeText(earlier), RangeText(r)))
                        .has_value();
        }
        covered |= minutes;
    } else if (std::any_of(tariff.rates.cbegin(), tariff.rates.cend(),
                   [](const TariffRate& other) { return !other.fromMinute; })) {
        return Refuse(why, TariffText::tr("Only one price may go without a time range."))
            .has_value();
    }
    tariff.rates.append(r);
    return true;
}

// "0,30" where "0.30" was meant; why says so.
bool HasDecimalComma(const QString& text, QString* why)
{
    // Only a whole number directly followed by a comma and a digit matches: "0,30" does, while
    // "0.12,0.30" and "1, 2" pass as lists.
    static const QRegularExpression decimalComma = Pattern(R"((?:^|\s)[0-9]+,[0-9])");
    if (!decimalComma.match(text).hasMatch())
        return false;
    Refuse(why,
        TariffText::tr("Write prices with a decimal point, such as 0.30: a comma separates one "
                       "price from the next."));
    return true;
}

bool CoversTheRest(const Tariff& tariff, QString* why)
{
    // Even ranges that fill the whole day need a price without a range beside them. With it,
    // MicroPerKwhAt finds a rate for each minute.
    if (std::all_of(tariff.rates.cbegin(), tariff.rates.cend(),
            [](const TariffRate& r) { return r.fromMinute.has_value(); }))
        return Refuse(why,
            TariffText::tr("Add a price without a time range for the rest of the day, such as "
                           "\", 0.30\"."))
            .has_value();
    return true;
}

std::optional<Tariff> Parse(const QString& text, QString* why, const QLocale& locale)
{
    QString rest = text.trimmed();
    if (rest.isEmpty())
        return Refuse(why,
            TariffText::tr("Type a price per kWh, such as 0.30 or EUR 0.12 23:00-07:00, 0.30."));

    Tariff tariff;
    // The fee comes off first, since it would otherwise be read as part of the last price. In
    // "0.30 + 9.90/month" group 1 is "9.90" and group 2 is "month".
    static const QRegularExpression fee = Pattern(R"(\+\s*(\S*?)\s*(?:/\s*(\S*))?\s*$)");
    if (const auto match = fee.match(rest); match.hasMatch()) {
        if (!TakeFee(match, tariff, why))
            return std::nullopt;
        rest = rest.left(match.capturedStart()).trimmed();
    } else if (rest.contains(u'+')) {
        return Refuse(why, TariffText::tr("A monthly fee is written at the end as + 9.90/month."));
    }
    if (HasDecimalComma(rest, why))
        return std::nullopt;

    // The code needs a blank or the end of the text behind it, so "EUR0.30" fails here and is
    // caught by `symbol`. That pattern leaves out the minus, so "-0.05" goes on to Micro, which
    // refuses it as below 0.
    static const QRegularExpression code = Pattern(R"(^([A-Za-z]{3})(?:\s+|$))");
    static const QRegularExpression symbol = Pattern(R"(^[^0-9.\s-]+)");
    if (const auto match = code.match(rest); match.hasMatch()) {
        tariff.currency = match.captured(1).toUpper();
        rest = rest.mid(match.capturedEnd());
    } else if (symbol.match(rest).hasMatch()) {
        return Refuse(
            why, TariffText::tr("Write the currency as its three-letter code, such as EUR 0.30."));
    } else if (!TakeLocaleCurrency(locale, tariff, why)) {
        return std::nullopt;
    }

    // Group 1 is the price; groups 2 and 3 are the ends of the range, with blanks allowed around
    // the dash.
    static const QRegularExpression rate = Pattern(R"(^\s*(\S+?)(?:\s+(\S+?)\s*-\s*(\S+?))?\s*$)");
    const QStringList parts = rest.split(u',');
    // Reached when only a currency or a fee was typed, as in "EUR". The loop below would see one
    // empty part and answer with the message about commas instead.
    if (rest.trimmed().isEmpty())
        return Refuse(why,
            TariffText::tr("Type a price per kWh, such as 0.30 or EUR 0.12 23:00-07:00, 0.30."));
    std::bitset<MinutesPerDay> covered;
    for (const QString& part : parts) {
        const auto match = rate.match(part);
        if (!match.hasMatch()) {
            // A comma at the end, as in "0.30,", yields an empty last part.
            if (part.trimmed().isEmpty())
                return Refuse(why, TariffText::tr("A comma must be followed by a price."));
            return Refuse(why,
                TariffText::tr("Write each price with an optional time range, such as 0.12 "
                               "23:00-07:00 (not \"%1\").")
                    .arg(part.trimmed()));
        }
        const std::optional<qint64> micro =
            Micro(match.captured(1), TariffText::tr("A price per kWh"), why);
        if (!micro || !AddRate(tariff, *micro, match, 2, covered, why))
            return std::nullopt;
    }
    if (!CoversTheRest(tariff, why))
        return std::nullopt;
    return tariff;
}

// "19" or "7.7" percent as hundredths of a percent.
std::optional<int> VatBasisPoints(const QString& number, QString* why)
{
    static const QRegularExpression percent = Pattern(R"(^([0-9]{1,3})(?:\.([0-9]{1,2}))?$)");
    const auto match = percent.match(number);
    if (!match.hasMatch()) {
        Refuse(why, TariffText::tr("VAT is written at the end as + 19% or + 7.7%."));
        return std::nullopt;
    }
    // "7.7" gives 7 * 100 + 70 = 770. "19" gives 1900, its missing decimals being padded to "00".
    const int points =
        match.captured(1).toInt() * 100 + QString(match.captured(2)).leftJustified(2, u'0').toInt();
    if (points > MaxVatBasisPoints) {
        Refuse(why, TariffText::tr("VAT can be at most 100%."));
        return std::nullopt;
    }
    return points;
}

QString VatText(int points)
{
    QString text = QStringLiteral("%1.%2").arg(points / 100).arg(points % 100, 2, 10, QChar(u'0'));
    // The point stops the loop, so 1000 goes from "10.00" to "10." and then to "10", not to "1".
    while (text.endsWith(u'0'))
        text.chop(1);
    if (text.endsWith(u'.'))
        text.chop(1);
    return text + u'%';
}

// The same grammar with "market" where each price stood: market [+ CHARGES]
// [RANGE], then, in any order at the end, + VAT%, min 0, hourly and
// + FEE/month.
std::optional<Tariff> ParseMarket(const QString& text, QString* why, const QLocale& locale)
{
    QString rest = text.trimmed();
    Tariff tariff;
    tariff.market = true;
    // Each of these patterns is tied to the end of the text. A charge such as "+ 0.08" has neither
    // "/" nor "%" behind it, so it stays for the price pattern.
    static const QRegularExpression fee = Pattern(R"(\+\s*([^+\s]*)\s*/\s*(\S*)\s*$)");
    static const QRegularExpression vat = Pattern(R"(\+\s*([^+\s%]*)\s*%\s*$)");
    static const QRegularExpression floor = Pattern(R"((?:^|\s)min\s+(\S*)\s*$)");
    static const QRegularExpression hourly = Pattern(R"((?:^|\s)hourly\s*$)");
    bool feeSeen = false;
    bool vatSeen = false;
    bool floorSeen = false;
    // Each round takes one ending off, which makes their order free: "market + 0.08 + 19% min 0 +
    // 5/month" loses the fee, then the floor, then the VAT. Each ending is taken once; a repeated
    // one stops the loop and stays in the text, where the price parsing refuses it.
    for (;;) {
        QRegularExpressionMatch match;
        if (match = fee.match(rest); match.hasMatch() && !feeSeen) {
            if (!TakeFee(match, tariff, why))
                return std::nullopt;
            feeSeen = true;
        } else if (match = vat.match(rest); match.hasMatch() && !vatSeen) {
            const std::optional<int> points = VatBasisPoints(match.captured(1), why);
            if (!points)
                return std::nullopt;
            tariff.vatBasisPoints = *points;
            vatSeen = true;
        } else if (match = floor.match(rest); match.hasMatch() && !floorSeen) {
            // An unreadable amount is nullopt, which also differs from 0, so "min x" gets the same
            // message. "min 0.00" passes.
            if (Micro(match.captured(1), QString(), nullptr) != 0)
                return Refuse(why, TariffText::tr("The only floor is zero: min 0."));
            tariff.floorAtZero = true;
            floorSeen = true;
        } else if (match = hourly.match(rest); match.hasMatch() && !tariff.hourly) {
            tariff.hourly = true;
        } else {
            break;
        }
        rest = rest.left(match.capturedStart()).trimmed();
    }
    if (HasDecimalComma(rest, why))
        return std::nullopt;

    // The blank after the three letters is required, so the start of "market" is not taken for a
    // currency.
    static const QRegularExpression code = Pattern(R"(^([A-Za-z]{3})\s+)");
    if (const auto match = code.match(rest); match.hasMatch()) {
        tariff.currency = match.captured(1).toUpper();
        rest = rest.mid(match.capturedEnd());
    } else if (!rest.startsWith(QLatin1String("market"), Qt::CaseInsensitive)) {
        return Refuse(
            why, TariffText::tr("Write the currency as its three-letter code, such as EUR 0.30."));
    } else if (!TakeLocaleCurrency(locale, tariff, why)) {
        return std::nullopt;
    }

    // Group 1 holds the charges. It is absent for a bare "market", whose charges then count as 0.
    static const QRegularExpression rate =
        Pattern(R"(^\s*market(?:\s*\+\s*(\S+?))?(?:\s+(\S+?)\s*-\s*(\S+?))?\s*$)");
    std::bitset<MinutesPerDay> covered;
    for (const QString& part : rest.split(u',')) {
        const auto match = rate.match(part);
        if (!match.hasMatch()) {
            if (part.trimmed().isEmpty())
                return Refuse(why, TariffText::tr("A comma must be followed by a price."));
            return Refuse(why,
                TariffText::tr("In a market tariff each price is market, with optional charges "
                               "per kWh and a time range, such as market + 0.08 23:00-07:00 (not "
                               "\"%1\").")
                    .arg(part.trimmed()));
        }
        qint64 charges = 0;
        if (match.hasCaptured(1)) {
            const std::optional<qint64> micro =
                Micro(match.captured(1), TariffText::tr("Charges per kWh"), why);
            if (!micro)
                return std::nullopt;
            charges = *micro;
        }
        if (!AddRate(tariff, charges, match, 2, covered, why))
            return std::nullopt;
    }
    if (!CoversTheRest(tariff, why))
        return std::nullopt;
    return tariff;
}

} // namespace

// The rate without a range is set aside and used only when no range fits, so its place in the list
// does not matter. For a market tariff the result is the charges, not the full price. Without
// rates it is 0.
qint64 Tariff::MicroPerKwhAt(int minuteOfDay) const
{
    const TariffRate* rest = nullptr;
    for (const TariffRate& rate : rates) {
        if (!rate.fromMinute) {
            rest = &rate;
            continue;
        }
        const int from = *rate.fromMinute;
        const int to = *rate.toMinute;
        // A range across midnight has its start after its end: for 23:00-07:00, minutes 1400 and
        // 300 are inside and 420 is not.
        const bool inside = from < to ? minuteOfDay >= from && minuteOfDay < to
                                      : minuteOfDay >= from || minuteOfDay < to;
        if (inside)
            return rate.microPerKwh;
    }
    return rest ? rest->microPerKwh : 0;
}

std::optional<Tariff> ParseTariff(const QString& text, QString* why, const QLocale& locale)
{
    // The whole word "market" anywhere in the text selects the market grammar, so a list that
    // mixes it with plain prices is refused there.
    static const QRegularExpression market = Pattern(R"(\bmarket\b)");
    std::optional<Tariff> tariff =
        market.match(text).hasMatch() ? ParseMarket(text, why, locale) : Parse(text, why, locale);
    // The parsers write to `why` only when they refuse, so a message left from an earlier call is
    // cleared here.
    if (tariff && why)
        why->clear();
    return tariff;
}

std::optional<qint64> ParsePriceMicro(const QString& text, QString* why, const QLocale& locale)
{
    QString number = text.trimmed();
    // A lone amount is no list: the locale's decimal separator is as clear
    // as the point.
    if (locale.decimalPoint() != QLatin1String("."))
        number.replace(locale.decimalPoint(), QStringLiteral("."));
    // The last argument admits prices below zero: "-0.05" gives -50000. In a locale with a decimal
    // comma, "0,30" and "0.30" both give 300000.
    const std::optional<qint64> micro = Micro(number, TariffText::tr("A price per kWh"), why, true);
    if (micro && why)
        why->clear();
    return micro;
}

QString MicroText(qint64 micro)
{
    // A market price may be below zero.
    const qint64 magnitude = micro < 0 ? -micro : micro;
    // The sign is written separately because the whole part of -50000 is 0 and could not carry it;
    // the result is "-0.05".
    QString text = QStringLiteral("%1%2.%3")
                       .arg(micro < 0 ? QStringLiteral("-") : QString())
                       .arg(magnitude / 1'000'000)
                       .arg(magnitude % 1'000'000, 6, 10, QChar(u'0'));
    // At least two decimals stay: 300000 goes from "0.300000" to "0.30", while 123456 keeps all
    // six. Only zeros are dropped, so the text still holds the exact value.
    while (text.endsWith(u'0') && text.size() - text.indexOf(u'.') > 3)
        text.chop(1);
    return text;
}

QString MoneyText(Nanos amount)
{
    constexpr Nanos NanosPerCent = NanosPerUnit / 100;
    const bool negative = amount < 0;
    const Nanos magnitude = negative ? -amount : amount;
    // Adding half a cent before the integer division rounds to the nearest cent. As this works on
    // the magnitude, halves go away from zero: 2.5 cents become 3, and -2.5 become -3.
    const Nanos cents = (magnitude + NanosPerCent / 2) / NanosPerCent;
    // Testing cents as well keeps a small negative amount that rounds to nothing from showing as
    // "-0.00".
    return QStringLiteral("%1%2.%3")
        .arg(negative && cents > 0 ? QStringLiteral("-") : QString())
        .arg(cents / 100)
        .arg(cents % 100, 2, 10, QChar(u'0'));
}

// Adds the tariff's charges for this minute to the market price. The charges take VAT in either
// case, the market price only when it does not include it yet.
qint64 Tariff::MarketMicroPerKwhAt(
    int minuteOfDay, qint64 marketMicroPerKwh, bool marketVatIncluded) const
{
    // The bound keeps the products below within 64 bits, however extreme the price passed in.
    const qint64 market =
        std::clamp(marketMicroPerKwh, -MaxPriceMicro * 1000, MaxPriceMicro * 1000);
    // This is 100% plus the VAT, so 19% gives 11900. With a market price of 100000 and charges of
    // 80000, the sum is 180000 * 11900 and the total 214200. If the market price already includes
    // VAT, the sum is 100000 * 10000 + 80000 * 11900 and the total 195200.
    const qint64 withVat = MaxVatBasisPoints + vatBasisPoints;
    // The sum in ten-thousandths of a micro-unit is exact; it is rounded
    // once, to the micro-unit, half away from zero.
    const qint64 scaled = market * (marketVatIncluded ? MaxVatBasisPoints : withVat) +
        MicroPerKwhAt(minuteOfDay) * withVat;
    const qint64 half = MaxVatBasisPoints / 2;
    // Integer division cuts toward zero, so a negative sum is negated, rounded and negated back:
    // 15000 gives 2 and -15000 gives -2.
    const qint64 total =
        scaled >= 0 ? (scaled + half) / MaxVatBasisPoints : -((-scaled + half) / MaxVatBasisPoints);
    // The floor applies to the finished total, with charges and VAT in it, not to the market price
    // alone.
    return floorAtZero && total < 0 ? 0 : total;
}

// Writes a tariff in the grammar that ParseTariff reads, so a change to one needs the same change
// in the other. A VAT or fee of 0 is left out, which parses back to the same value.
QString TariffText(const Tariff& tariff)
{
    if (tariff.market) {
        QStringList rates;
        for (const TariffRate& rate : tariff.rates) {
            QString text = QStringLiteral("market");
            // Charges of 0 are not written, since a bare "market" means the same.
            if (rate.microPerKwh > 0)
                text += QStringLiteral(" + ") + MicroText(rate.microPerKwh);
            if (rate.fromMinute)
                text += u' ' + RangeText(rate);
            rates << text;
        }
        // The endings follow in a fixed order, as in "EUR market + 0.08 23:00-07:00, market + 19%
        // min 0 hourly + 5.00/month".
        QString text = tariff.currency + u' ' + rates.join(QStringLiteral(", "));
        if (tariff.vatBasisPoints > 0)
            text += QStringLiteral(" + ") + VatText(tariff.vatBasisPoints);
        if (tariff.floorAtZero)
            text += QStringLiteral(" min 0");
        if (tariff.hourly)
            text += QStringLiteral(" hourly");
        if (tariff.monthlyFeeMicro > 0)
            text += QStringLiteral(" + %1/month").arg(MicroText(tariff.monthlyFeeMicro));
        return text;
    }
    // Unlike market charges, a plain price of 0 is written as "0.00", because the grammar needs a
    // number in each part.
    QStringList rates;
    for (const TariffRate& rate : tariff.rates)
        rates << (rate.fromMinute ? MicroText(rate.microPerKwh) + u' ' + RangeText(rate)
                                  : MicroText(rate.microPerKwh));
    QString text = tariff.currency + u' ' + rates.join(QStringLiteral(", "));
    if (tariff.monthlyFeeMicro > 0)
        text += QStringLiteral(" + %1/month").arg(MicroText(tariff.monthlyFeeMicro));
    return text;
}
