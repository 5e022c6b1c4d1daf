#pragma once

#include <QString>

// Base URL of the charging service, fixed at build time:
// "http://localhost:8091/api.php" unless the build says otherwise.
QString ServiceBaseUrl();

// Host name in the base URL.
QString ServiceHost();

// Port of the simulator and of services given by host name alone.
inline constexpr int ServicePort = 8091;

// base?charger=..&pin=..&action, both values percent-encoded as RFC 3986
// prescribes for query components; a base that already has a query gets
// them after an '&'. A base without a scheme is a host name alone, taken as
// http://host:8091/api.php. Neither value ever carries a line break: each
// counts as its first line (SingleLine).
QString BuildServiceUrl(
    const QString& base, const QString& charger, const QString& pin, const QString& action);

// The same against the compiled-in base URL.
QString BuildServiceUrl(const QString& charger, const QString& pin, const QString& action);
