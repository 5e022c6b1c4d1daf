#include "CountdownFile.h"

#include "ConfigFile.h"

#include <QFile>

namespace {
QString FileName()
{
    return QString::fromLatin1(CountdownFileName);
}
} // namespace

void SaveCountdownEnd(const QDateTime& end)
{
    WriteWholeFile(FileName(), end.toUTC().toString(Qt::ISODateWithMs).toLatin1() + '\n');
}

bool ClearCountdownEnd()
{
    return QFile::remove(FileName()) || !QFile::exists(FileName());
}

std::optional<QDateTime> LoadCountdownEnd()
{
    QFile file(FileName());
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray text = file.read(64).trimmed();
    QDateTime end = QDateTime::fromString(QString::fromLatin1(text), Qt::ISODateWithMs);
    if (!end.isValid() || end.timeSpec() != Qt::UTC)
        return std::nullopt;
    return end;
}
