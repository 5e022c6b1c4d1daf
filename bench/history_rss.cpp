// history_rss MODE: the resident memory the charging history costs a
// program. MODE "none" never touches it, "idle" opens it and feeds a day of
// idle polls, "charging" also records a two-hour session, "closed" then
// lets the file go as half a minute without use does. Built twice: with
// the history linked in and, as history_rss_floor, without it.
#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>

#ifdef TOLVANE_WITH_HISTORY
#include "charge/history/ChargeHistory.h"
#endif

namespace {

long ResidentKib()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLong();
    return -1;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QString mode = argc > 1 ? QString::fromLatin1(argv[1]) : QStringLiteral("none");
    QTemporaryDir dir;
#ifdef TOLVANE_WITH_HISTORY
    std::unique_ptr<ChargeHistory> history;
    if (mode != QLatin1String("none")) {
        history = std::make_unique<ChargeHistory>(dir.filePath(QStringLiteral("history.sqlite")));
        QDateTime t = QDateTime::currentDateTimeUtc();
        history->ProgramStarted(t);
        for (int i = 0; i < 17280; ++i, t = t.addSecs(5))
            history->PollCompleted(QStringLiteral("demo"), {t, 0.0, 0.0, 100.0});
        if (mode == QLatin1String("charging") || mode == QLatin1String("closed")) {
            double meter = 100;
            for (int i = 0; i < 1440; ++i, t = t.addSecs(5), meter += 0.015)
                history->PollCompleted(QStringLiteral("demo"), {t, 16.0, 11.0, meter});
            history->StopConfirmed(QStringLiteral("demo"), EndReason::StopClicked, t);
            history->PollCompleted(QStringLiteral("demo"), {t.addSecs(5), 0.0, 0.0, meter});
        }
        if (mode == QLatin1String("closed"))
            QMetaObject::invokeMethod(history->findChild<QTimer*>(QStringLiteral("HistoryIdle")),
                "timeout", Qt::DirectConnection);
    }
#endif
    std::printf("%s %ld KiB\n", qPrintable(mode), ResidentKib());
    return 0;
}
