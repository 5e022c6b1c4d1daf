#include "ServiceUrl.h"

#include "base/SingleLine.h"

#include <QUrl>

QString ServiceHost()
{
    return QStringLiteral(TOLVANE_SERVICE_HOST);
}

QString BuildServiceUrl(
    const QString& host, const QString& charger, const QString& pin, const QString& action)
{
    // A line break would reach the service as part of the value (bay7%0A);
    // a paste of several lines counts with its first line only.
    // toPercentEncoding leaves exactly RFC 3986's unreserved characters alone.
    return QStringLiteral("http://") + host + u':' + QString::number(ServicePort) +
        QStringLiteral("/api.php?charger=") +
        QString::fromLatin1(QUrl::toPercentEncoding(SingleLine(charger))) +
        QStringLiteral("&pin=") + QString::fromLatin1(QUrl::toPercentEncoding(SingleLine(pin))) +
        u'&' + action;
}
