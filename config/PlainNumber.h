#pragma once

#include <QStringView>

// A plain decimal number as the service sends its readings: digits, at most
// one point with digits after it. Nothing else counts, not even blanks or a
// sign.
bool IsPlainDecimal(QStringView text);
