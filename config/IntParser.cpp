/*
 * Turns text into a 32-bit integer with one left-to-right scan: leading spaces, at most one sign,
 * an optional hex prefix, then digits up to the very end. TryStrToInt does the work and returns
 * nothing for text it refuses; StrToInt turns that into an exception.
 */
#include "IntParser.h"

#include <QCoreApplication>

#include <cstdint>

namespace {
int HexValue(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= u'0' && u <= u'9')
        return u - u'0';
    if (u >= u'a' && u <= u'f')
        return u - u'a' + 10;
    if (u >= u'A' && u <= u'F')
        return u - u'A' + 10;
    return -1;
}
} // namespace

std::optional<int> TryStrToInt(const QString& text)
{
    qsizetype i = 0;
    const qsizetype n = text.size();
    while (i < n && text[i] == u' ')
        ++i;
    bool negative = false;
    if (i < n && (text[i] == u'+' || text[i] == u'-')) {
        negative = text[i] == u'-';
        ++i;
    }

    bool hex = false;
    if (i < n && (text[i] == u'$' || text[i] == u'x' || text[i] == u'X')) {
        hex = true;
        ++i;
    } else if (i + 1 < n && text[i] == u'0' && (text[i + 1] == u'x' || text[i + 1] == u'X')) {
        hex = true;
        i += 2;
    }

    const qsizetype first = i;
    std::uint64_t value = 0;
    if (hex) {
        while (i < n && HexValue(text[i]) >= 0) {
            // Leading zeros count as digits, so "$000000001" is refused although its value would
            // fit.
            if (i - first == 8)
                return std::nullopt;
            value = value * 16 + std::uint64_t(HexValue(text[i]));
            ++i;
        }
    } else {
        while (i < n && text[i] >= u'0' && text[i] <= u'9') {
            value = value * 10 + std::uint64_t(text[i].unicode() - u'0');
            // Past this no 32-bit value is left, with or without the sign.
            if (value > 2147483648u)
                return std::nullopt;
            ++i;
        }
    }
    // The first test catches text without digits, such as "", "-" or "$"; the second anything
    // after them, even a trailing space as in "12 ".
    if (i == first || i != n)
        return std::nullopt;

    if (hex) {
        // Eight digits wrap into the negative range, as a 32-bit register would.
        const auto bits = static_cast<std::uint32_t>(value);
        // Unsigned arithmetic wraps without overflow: "$FFFFFFFF" gives -1 and "-$FFFFFFFF" gives
        // 1.
        const std::uint32_t result = negative ? 0u - bits : bits;
        return static_cast<std::int32_t>(result);
    }
    // Negated in 64 bits because 2147483648 does not fit an int, while -2147483648 does.
    if (negative)
        return static_cast<int>(-static_cast<std::int64_t>(value));
    if (value > 2147483647u)
        return std::nullopt;
    return static_cast<int>(value);
}

int StrToInt(const QString& text)
{
    if (const auto value = TryStrToInt(text))
        return *value;
    throw EConvertError(
        QCoreApplication::translate("ConfigText", "'%1' is not a valid integer value").arg(text));
}
