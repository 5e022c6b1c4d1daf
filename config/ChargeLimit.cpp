/*
 * Turns the text of the timer field into a charge limit, and a limit back into words for the user.
 * Parsing tries the accepted forms in a fixed order, and once a form matches, its own rules decide
 * and no later form is tried. Text that fits none goes through further patterns that serve only to
 * find the most helpful reason for refusing it. Refusals are made in one helper, which pairs the
 * empty result with its reason.
 */
#include "ChargeLimit.h"
#include "base/ClockText.h"

#include "IntParser.h"

#include <QCoreApplication>
#include <QLocale>
#include <QRegularExpression>
#include <QStringList>

namespace {

// The refusals and descriptions, in the user's language.
struct LimitText {
    Q_DECLARE_TR_FUNCTIONS(LimitText)
};

QString Kinds()
{
    return LimitText::tr(
        "Type a number of minutes, an energy such as 10 kWh, a clock time such as 06:30, or an "
        "amount by a time such as 20 kWh by 07:00.");
}

// Lets a caller refuse in one return statement; `why` may be null when no reason is wanted.
std::optional<ChargeLimit> Refuse(QString* why, const QString& reason)
{
    if (why)
        *why = reason;
    return std::nullopt;
}

// With Unicode properties on, \s also matches blanks such as the no-break space, and \b respects
// letters beyond ASCII. The explicit [0-9] classes still take ASCII digits only.
QRegularExpression Pattern(const char* pattern)
{
    return QRegularExpression(QString::fromLatin1(pattern),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::UseUnicodePropertiesOption);
}

std::optional<ChargeLimit> ParseEnergy(const QString& number, QString* why)
{
    static const QRegularExpression decimal = Pattern(R"(^[0-9]+(?:[.,][0-9]+)?$)");
    // Tested before the pattern, which has no sign, so that "-5" is told about the amount and not
    // about the notation.
    if (number.startsWith(u'-'))
        return Refuse(why, LimitText::tr("The energy must be more than 0 kWh."));
    if (!decimal.match(number).hasMatch())
        return Refuse(
            why, LimitText::tr("An energy is a number and kWh, such as 10 kWh or 7,5 kWh."));
    const double kwh = QString(number).replace(u',', u'.').toDouble();
    // "0" and "0,0" fit the pattern and are caught here; exactly 1000 still passes the next check.
    if (!(kwh > 0))
        return Refuse(why, LimitText::tr("The energy must be more than 0 kWh."));
    if (kwh > MaxLimitKwh)
        return Refuse(why, LimitText::tr("The energy can be at most 1000 kWh."));
    ChargeLimit limit;
    limit.kind = ChargeLimit::Kind::Energy;
    limit.kwh = kwh;
    return limit;
}

// Expects digits only, as the callers' patterns ensure; with no sign possible, checking the upper
// bounds is enough.
std::optional<ChargeLimit> ParseClock(const QString& hours, const QString& minutes, QString* why)
{
    const QString range = LimitText::tr("A clock time runs from 00:00 to 23:59.");
    // The callers' patterns let one to three minute digits through, so that "6:5" and "6:005" get
    // this reason and not a general one.
    if (minutes.size() != 2)
        return Refuse(
            why, LimitText::tr("A clock time has two digits after the colon, as in 6:05."));
    const int h = hours.toInt();
    const int m = minutes.toInt();
    if (h > 23 || m > 59)
        return Refuse(why, range);
    ChargeLimit limit;
    limit.kind = ChargeLimit::Kind::ClockTime;
    limit.clock = QTime(h, m);
    return limit;
}

// `AMOUNT kWh by HH:MM`: each half refused by its own rules, so the reason
// names the half that is wrong.
std::optional<ChargeLimit> ParseReadyBy(const QString& amount, const QString& time, QString* why)
{
    // The amount may be any run without blanks, even an empty one; ParseEnergy then says what is
    // wrong with it.
    static const QRegularExpression energy = Pattern(R"(^(\S*?)\s*kwh$)");
    static const QRegularExpression clock = Pattern(R"(^([0-9]{1,2}):([0-9]{1,3})$)");
    const auto energyMatch = energy.match(amount);
    if (!energyMatch.hasMatch())
        return Refuse(
            why, LimitText::tr("Before by comes an energy in kWh, such as 20 kWh by 07:00."));
    // The shape of both halves is checked before either value: "0 kWh by noon" is refused for its
    // time, "0 kWh by 07:00" for its amount.
    const auto clockMatch = clock.match(time);
    if (!clockMatch.hasMatch())
        return Refuse(why,
            LimitText::tr("After by comes a clock time in 24 hours, such as 20 kWh by 07:00."));
    std::optional<ChargeLimit> limit = ParseEnergy(energyMatch.captured(1), why);
    if (!limit)
        return limit;
    const std::optional<ChargeLimit> at =
        ParseClock(clockMatch.captured(1), clockMatch.captured(2), why);
    if (!at)
        return at;
    // The energy limit is reused: its kwh stays, and the changed kind makes the clock count as
    // well.
    limit->kind = ChargeLimit::Kind::ReadyBy;
    limit->clock = at->clock;
    return limit;
}

std::optional<ChargeLimit> Parse(const QString& text, QString* why)
{
    // Minutes first and by the old rules, so every text the field took
    // before still means what it meant.
    if (const std::optional<int> minutes = TryStrToInt(text)) {
        ChargeLimit limit;
        limit.minutes = *minutes;
        return limit;
    }

    // The first part is lazy, so the text is cut at the first separate word "by": "20 kWh by
    // 07:00" gives "20 kWh" and "07:00".
    static const QRegularExpression readyBy = Pattern(R"(^\s*(.*?)\s*\bby\b\s*(.*?)\s*$)");
    static const QRegularExpression energy = Pattern(R"(^\s*(\S*?)\s*kwh\s*$)");
    static const QRegularExpression clock = Pattern(R"(^\s*([0-9]{1,2}):([0-9]{1,3})\s*$)");
    // From here on the patterns only choose the wording of a refusal; none of them leads to a
    // limit.
    static const QRegularExpression twelveHour =
        Pattern(R"(^\s*[0-9]{1,2}(:[0-9]{2})?\s*[ap]\.?m\.?\s*$)");
    static const QRegularExpression otherUnit = Pattern(R"(^\s*[-+]?[0-9.,]+\s*([a-z]+)\s*$)");
    static const QRegularExpression fraction = Pattern(R"(^\s*[-+]?([0-9]+[.,][0-9]+)\s*$)");
    static const QRegularExpression digits = Pattern(R"(^ *[-+]?[0-9]+$)");

    // Any text this pattern matches is settled here, so a mistake in one half is reported as such.
    if (const auto match = readyBy.match(text); match.hasMatch())
        return ParseReadyBy(match.captured(1), match.captured(2), why);
    if (const auto match = energy.match(text); match.hasMatch())
        return ParseEnergy(match.captured(1), why);
    if (const auto match = clock.match(text); match.hasMatch())
        return ParseClock(match.captured(1), match.captured(2), why);

    if (text.trimmed().isEmpty())
        return Refuse(why, Kinds());
    // Has to precede the unit check, which would take the "pm" of "6 pm" for a unit and answer
    // with advice about kWh.
    if (twelveHour.match(text).hasMatch())
        return Refuse(why, LimitText::tr("Write the clock time in 24 hours, such as 18:30."));
    if (const auto match = otherUnit.match(text); match.hasMatch()) {
        static const QStringList time{
            "m", "min", "mins", "minute", "minutes", "h", "hr", "hrs", "hour", "hours"};
        if (time.contains(match.captured(1).toLower()))
            return Refuse(
                why, LimitText::tr("Type the minutes as a whole number alone, such as 90."));
        return Refuse(why, LimitText::tr("An energy is written in kWh, such as 10 kWh."));
    }
    if (const auto match = fraction.match(text); match.hasMatch()) {
        // "6.30" may be meant as a clock time as much as an energy.
        static const QRegularExpression time = Pattern(R"(^([01]?[0-9]|2[0-3])[.,]([0-5][0-9])$)");
        const QString number = match.captured(1);
        // "6.30" is offered both as 6.30 kWh and as 6:30, whereas "6.75" and "7.5" cannot be clock
        // times and get the energy advice alone.
        if (const auto asTime = time.match(number); asTime.hasMatch())
            return Refuse(why,
                LimitText::tr("Minutes are a whole number; for an energy write %1 kWh, for a "
                              "clock time %2:%3.")
                    .arg(number, asTime.captured(1), asTime.captured(2)));
        return Refuse(why,
            LimitText::tr("Minutes are a whole number; for an energy write %1 kWh.").arg(number));
    }
    // The untrimmed text was already refused at the top, so if the number is readable now, the
    // blanks around it were the cause.
    if (TryStrToInt(text.trimmed()))
        return Refuse(why, LimitText::tr("Nothing may follow the minutes, not even a blank."));
    // Plain digits that TryStrToInt still did not take, such as 99999999999, are too large for an
    // int.
    if (digits.match(text).hasMatch())
        return Refuse(why, LimitText::tr("That is too many minutes."));
    return Refuse(why, Kinds());
}

} // namespace

std::optional<ChargeLimit> ParseChargeLimit(const QString& text, QString* why)
{
    std::optional<ChargeLimit> limit = Parse(text, why);
    // Clears a reason left over from an earlier call, so a caller may reuse the same string.
    if (limit && why)
        why->clear();
    return limit;
}

QString FormatKwh(double kwh)
{
    // The C locale writes a point and no grouping whatever the user's settings; the shortest form
    // gives 7.5, not 7.500000.
    return QLocale::c().toString(kwh, 'f', QLocale::FloatingPointShortest);
}

QString DescribeChargeLimit(const ChargeLimit& limit)
{
    // Worded for the user: the decimal separator of the language settings.
    QLocale local;
    // With grouping, 1000 could appear as "1,000", which ParseEnergy would read as 1 if it were
    // typed back.
    local.setNumberOptions(QLocale::OmitGroupSeparator);
    const auto kwh = [&local](double value) {
        return local.toString(value, 'f', QLocale::FloatingPointShortest);
    };
    switch (limit.kind) {
    case ChargeLimit::Kind::Minutes:
        return limit.minutes == 1 ? LimitText::tr("Charge for 1 minute")
                                  : LimitText::tr("Charge for %1 minutes").arg(limit.minutes);
    case ChargeLimit::Kind::Energy:
        return LimitText::tr("Charge until %1 kWh are added").arg(kwh(limit.kwh));
    case ChargeLimit::Kind::ClockTime:
        return LimitText::tr("Charge until %1").arg(ClockText(limit.clock));
    case ChargeLimit::Kind::ReadyBy:
        return LimitText::tr("Add %1 kWh by %2").arg(kwh(limit.kwh), ClockText(limit.clock));
    }
    // Reached only by a value outside the enumeration, since each listed kind returns above.
    return {};
}
