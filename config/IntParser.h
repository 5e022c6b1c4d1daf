#pragma once

#include "base/ErrorReport.h"

#include <QString>

#include <optional>

// Whole numbers as the settings file and the timer field hold them: leading
// blanks, an optional sign, then decimal digits, or up to eight hexadecimal
// digits after "$", "x", "X", "0x" or "0X". Nothing may follow. Decimal
// values must fit 32 bits; hexadecimal ones wrap ($FFFFFFFF is -1).
std::optional<int> TryStrToInt(const QString& text);

class EConvertError : public ErrorReport::Error {
public:
    using Error::Error;
};

// Throws EConvertError "'<text>' is not a valid integer value".
int StrToInt(const QString& text);
