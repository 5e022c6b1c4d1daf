#pragma once

#include <QString>

// Host name of the charging service, fixed at build time.
QString ServiceHost();

inline constexpr int ServicePort = 8091;

// http://host:8091/api.php?charger=..&pin=..&action, both values
// percent-encoded as RFC 3986 prescribes for query components. Neither ever
// carries a line break: each counts as its first line (SingleLine).
QString BuildServiceUrl(
    const QString& host, const QString& charger, const QString& pin, const QString& action);
