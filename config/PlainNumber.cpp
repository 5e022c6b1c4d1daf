/*
 * Checks that a text is a plain decimal, and rewrites a decimal for display in the default locale.
 */
#include "PlainNumber.h"

#include <QLocale>

#include <algorithm>

bool IsPlainDecimal(QStringView text)
{
    const qsizetype point = text.indexOf(u'.');
    const QStringView whole = point < 0 ? text : text.left(point);
    // Without a point, "0" serves as the fraction, so "12" passes while "12." and ".5" fail.
    const QStringView fraction = point < 0 ? QStringView(u"0") : text.mid(point + 1);
    auto digits = [](QStringView part) {
        return !part.isEmpty() &&
            std::all_of(part.begin(), part.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
    };
    return digits(whole) && digits(fraction);
}

QString LocalDecimal(QString plain)
{
    return plain.replace(u'.', QLocale().decimalPoint());
}
