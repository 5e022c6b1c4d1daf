#include "ServiceUrl.h"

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
    // toPercentEncoding leaves exactly RFC 3986's unreserved characters alone.
    url += url.contains(u'?') ? u'&' : u'?';
    return url + QStringLiteral("charger=") +
        QString::fromLatin1(QUrl::toPercentEncoding(charger)) + QStringLiteral("&pin=") +
        QString::fromLatin1(QUrl::toPercentEncoding(pin)) + u'&' + action;
}

QString BuildServiceUrl(const QString& charger, const QString& pin, const QString& action)
{
    return BuildServiceUrl(ServiceBaseUrl(), charger, pin, action);
}
