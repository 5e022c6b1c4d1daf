#include "ServiceUrl.h"

#include "base/SingleLine.h"

#include <QUrl>

QString ServiceBaseUrl()
{
    return QStringLiteral(TOLVANE_SERVICE_URL);
}

QString ServiceHost()
{
    return QUrl(ServiceBaseUrl()).host();
}

QString BuildServiceUrl(
    const QString& base, const QString& charger, const QString& pin, const QString& action)
{
    QString url = base.contains(QLatin1String("://")) ? base
                                                      : QStringLiteral("http://") + base + u':' +
            QString::number(ServicePort) + QStringLiteral("/api.php");
    url += url.contains(u'?') ? u'&' : u'?';
    // A line break would reach the service as part of the value (bay7%0A);
    // a paste of several lines counts with its first line only.
    // toPercentEncoding leaves exactly RFC 3986's unreserved characters alone.
    return url + QStringLiteral("charger=") +
        QString::fromLatin1(QUrl::toPercentEncoding(SingleLine(charger))) +
        QStringLiteral("&pin=") + QString::fromLatin1(QUrl::toPercentEncoding(SingleLine(pin))) +
        u'&' + action;
}

QString BuildServiceUrl(const QString& charger, const QString& pin, const QString& action)
{
    return BuildServiceUrl(ServiceBaseUrl(), charger, pin, action);
}
