// running_cost HOURS: the time the charging history takes for each hour of
// a long session polled every five seconds, its running cost told every
// minute. Each hour should cost about the same as the first: nothing done
// per minute may grow with the session's length.
#include "charge/history/ChargeHistory.h"
#include "config/Tariff.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int hours = argc > 1 ? QByteArray(argv[1]).toInt() : 8;
    QTemporaryDir dir;
    ChargeHistory history(dir.filePath(QStringLiteral("history.sqlite")));
    QDateTime t = QDateTime::currentDateTimeUtc().addDays(-1);
    history.ProgramStarted(t);
    while (!history.Checked())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 100);
    history.SetTariff(
        t.toLocalTime().date().addDays(-1), *ParseTariff(QStringLiteral("EUR 0.30")), nullptr);
    int told = 0;
    QObject::connect(&history, &ChargeHistory::RunningCost, [&told] { ++told; });
    history.StartAccepted(QStringLiteral("demo"), t);
    double meter = 100;
    for (int hour = 1; hour <= hours; ++hour) {
        QElapsedTimer timer;
        timer.start();
        for (int poll = 0; poll < 720; ++poll, t = t.addSecs(5), meter += 0.015)
            history.PollCompleted(QStringLiteral("demo"), {t, 16.0, 11.0, meter});
        std::printf("hour %d: %lld ms\n", hour, static_cast<long long>(timer.elapsed()));
    }
    std::printf("running cost told %d times\n", told);
    return 0;
}
