/*
 * Reads the Linux system's time: milliseconds since boot with sleep included, UTC wall time, and
 * the id of the current boot.
 */
#include "Clock.h"

#include <QFile>

#include <ctime>

qint64 Clock::SinceBootMs() const
{
    // CLOCK_MONOTONIC, and with it QTimer, stands still during suspend.
    timespec now{};
    clock_gettime(CLOCK_BOOTTIME, &now);
    return qint64(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

QDateTime Clock::NowUtc() const
{
    return QDateTime::currentDateTimeUtc();
}

QString Clock::BootId() const
{
    // Read once per process and then reused; it stays empty when the file cannot be opened.
    static const QString id = [] {
        QFile file(QStringLiteral("/proc/sys/kernel/random/boot_id"));
        return file.open(QIODevice::ReadOnly) ? QString::fromLatin1(file.readLine(64).trimmed())
                                              : QString();
    }();
    return id;
}

const Clock& Clock::System()
{
    static const Clock clock;
    return clock;
}
