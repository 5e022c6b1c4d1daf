#pragma once

#include <QString>
#include <QStringView>

// A plain decimal number as the service sends its readings: digits, at most
// one point with digits after it. Nothing else counts, not even blanks or a
// sign.
bool IsPlainDecimal(QStringView text);

// A plain decimal Tolvane wrote (an amount, a price) as the user writes
// numbers: the locale's decimal separator for the point.
QString LocalDecimal(QString plain);
