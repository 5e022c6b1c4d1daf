// The timer field's grammar, which also takes limits from the command line
// and the session bus: never more than the rules allow, minutes exactly as
// the integer parser reads them, and every energy or clock time read back
// the same from the form countdown.txt keeps it in.

#include "config/ChargeLimit.h"
#include "config/IntParser.h"

#include <QString>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

void Check(const QString& text)
{
    QString why;
    const std::optional<ChargeLimit> limit = ParseChargeLimit(text, &why);
    const std::optional<int> minutes = TryStrToInt(text);
    if (minutes &&
        (!limit || limit->kind != ChargeLimit::Kind::Minutes || limit->minutes != *minutes))
        std::abort();
    if (!limit) {
        if (why.isEmpty())
            std::abort();
        return;
    }
    switch (limit->kind) {
    case ChargeLimit::Kind::Minutes:
        if (!minutes)
            std::abort();
        break;
    case ChargeLimit::Kind::Energy: {
        if (!(limit->kwh > 0 && limit->kwh <= MaxLimitKwh))
            std::abort();
        const std::optional<ChargeLimit> again =
            ParseChargeLimit(FormatKwh(limit->kwh) + QStringLiteral(" kWh"));
        if (!again || *again != *limit)
            std::abort();
        break;
    }
    case ChargeLimit::Kind::ReadyBy: {
        const std::optional<ChargeLimit> again = ParseChargeLimit(FormatKwh(limit->kwh) +
            QStringLiteral(" kWh by ") + limit->clock.toString(QStringLiteral("HH:mm")));
        if (!again || *again != *limit)
            std::abort();
        break;
    }
    case ChargeLimit::Kind::ClockTime: {
        if (!limit->clock.isValid() || limit->clock.second() != 0)
            std::abort();
        const std::optional<ChargeLimit> again =
            ParseChargeLimit(limit->clock.toString(QStringLiteral("HH:mm")));
        if (!again || *again != *limit)
            std::abort();
        break;
    }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size > 256)
        return 0;
    const char* bytes = reinterpret_cast<const char*>(data);
    Check(QString::fromUtf8(bytes, qsizetype(size)));
    Check(QString::fromLatin1(bytes, qsizetype(size)));
    return 0;
}
