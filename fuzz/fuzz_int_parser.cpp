// TryStrToInt and StrToInt against a slow reference that follows the
// rules literally, on the input read as UTF-8, as Latin-1 and as raw UTF-16.

#include "config/IntParser.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <vector>

namespace {

using Units = std::vector<char16_t>;

// Only the ASCII digits count, so other Unicode digits end in a refusal.
bool IsDecimal(char16_t c)
{
    return c >= u'0' && c <= u'9';
}

// The index in either table is the digit's value, and -1 marks anything else. The loop stops at
// 16, short of the literals' closing null, so a null unit is no digit.
int HexDigit(char16_t c)
{
    static const char16_t digits[] = u"0123456789abcdef";
    static const char16_t upper[] = u"0123456789ABCDEF";
    for (int d = 0; d < 16; ++d)
        if (c == digits[d] || c == upper[d])
            return d;
    return -1;
}

// Reads the rules top to bottom; no shortcuts, wide arithmetic.
std::optional<int> Reference(const Units& s)
{
    std::size_t i = 0;
    while (i < s.size() && s[i] == u' ')
        ++i;
    bool negative = false;
    // Takes one sign at most: in "--5" the second minus stays and fails the digit test below.
    if (i < s.size() && (s[i] == u'+' || s[i] == u'-'))
        negative = s[i++] == u'-';

    bool hex = false;
    if (i + 1 < s.size() && s[i] == u'0' && (s[i + 1] == u'x' || s[i + 1] == u'X')) {
        hex = true;
        i += 2;
    } else if (i < s.size() && (s[i] == u'$' || s[i] == u'x' || s[i] == u'X')) {
        hex = true;
        i += 1;
    }

    // Nothing left means an empty text, spaces alone, a bare sign or a bare prefix such as "0x".
    const std::size_t count = s.size() - i;
    if (count == 0)
        return std::nullopt;
    for (std::size_t k = i; k < s.size(); ++k)
        if (hex ? HexDigit(s[k]) < 0 : !IsDecimal(s[k]))
            return std::nullopt;

    if (hex) {
        // Leading zeros count here, unlike in decimal: "$000000001" has nine digits and is
        // refused.
        if (count > 8)
            return std::nullopt;
        __int128 value = 0;
        for (std::size_t k = i; k < s.size(); ++k)
            value = value * 16 + HexDigit(s[k]);
        if (negative)
            value = -value;
        // The 32-bit two's complement pattern of the value.
        const __int128 modulus = __int128(1) << 32;
        // C++ keeps the dividend's sign in %, so the modulus is added and taken again to land in 0
        // to 2^32 - 1. "$FFFFFFFF" gives 4294967295, from which the next step makes -1;
        // "-$FFFFFFFF" gives 1.
        value = ((value % modulus) + modulus) % modulus;
        if (value >= modulus / 2)
            value -= modulus;
        return int(value);
    }

    // Leading zeros carry no value; past eleven digits nothing fits.
    while (i + 1 < s.size() && s[i] == u'0')
        ++i;
    // Also keeps the sum below from overflowing, however long the input is.
    if (s.size() - i > 11)
        return std::nullopt;
    __int128 value = 0;
    for (std::size_t k = i; k < s.size(); ++k)
        value = value * 10 + (s[k] - u'0');
    if (negative)
        value = -value;
    // Tested after the sign is applied, so "-2147483648" passes and "2147483648" does not.
    if (value < -__int128(2147483648) || value > __int128(2147483647))
        return std::nullopt;
    return int(value);
}

[[noreturn]] void Fail(const char* what, const QString& text)
{
    std::fprintf(stderr, "%s for \"%s\"\n", what, text.toUtf8().constData());
    std::abort();
}

void Check(const QString& text)
{
    // The length comes from size(), so null units inside the text are compared too.
    const Units units(text.utf16(), text.utf16() + text.size());
    const std::optional<int> expected = Reference(units);
    const std::optional<int> got = TryStrToInt(text);
    if (got != expected)
        Fail("TryStrToInt disagrees with the reference", text);

    // Fail aborts instead of throwing, so a failure inside the try cannot land in the catch.
    try {
        const int value = StrToInt(text);
        if (!got || value != *got)
            Fail("StrToInt returned where it should throw, or another value", text);
    } catch (const EConvertError& e) {
        if (got)
            Fail("StrToInt threw for a number", text);
        if (e.message() != u'\'' + text + QStringLiteral("' is not a valid integer value"))
            Fail("StrToInt's message does not quote the text", text);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const auto* chars = reinterpret_cast<const char*>(data);
    Check(QString::fromUtf8(chars, qsizetype(size)));
    Check(QString::fromLatin1(chars, qsizetype(size)));
    // Code units straight from the bytes: unpaired surrogates and all.
    QString utf16(qsizetype(size / 2), Qt::Uninitialized);
    // Low byte first: 0x31 0x00 becomes "1". An odd last byte is left out.
    for (std::size_t k = 0; k < size / 2; ++k)
        utf16[qsizetype(k)] = QChar(char16_t(data[2 * k] | data[2 * k + 1] << 8));
    Check(utf16);
    return 0;
}
