#include "ServiceUrl.h"

#include <QUrl>

QString ServiceHost()
{
    return QStringLiteral(TOLVANE_SERVICE_HOST);
}

QString BuildServiceUrl(
    const QString& host, const QString& charger, const QString& pin, const QString& action)
{
    // toPercentEncoding leaves exactly RFC 3986's unreserved characters alone.
    return QStringLiteral("http://") + host + u':' + QString::number(ServicePort) +
        QStringLiteral("/api.php?charger=") +
        QString::fromLatin1(QUrl::toPercentEncoding(charger)) + QStringLiteral("&pin=") +
        QString::fromLatin1(QUrl::toPercentEncoding(pin)) + u'&' + action;
}
