// Runs polls of four sequential readings against a running service and
// prints what one poll cost this process, for tracing with strace -c -f:
//   request_runner_poll [runner|plain|hostile] [polls] [base URL] [interval ms]
// "plain" sends the same GETs through one kept-alive HTTP client, the floor
// the runner is held against; "hostile" goes on when requests fail, for a
// service that floods or hangs. Between polls the process idles.

#include "service/RequestRunner.h"

#include <httplib.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>
#include <QUrl>

#include <sys/resource.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

namespace {

const std::array<const char*, 4> Actions{
    "whatisvoltage=ask", "whatiscurrent=ask", "whatispower=ask", "whatisenergy=ask"};

QString Target(const char* action)
{
    return QStringLiteral("/api.php?charger=demo&pin=1234&") + QLatin1String(action);
}

void Pause(int intervalMs)
{
    if (intervalMs <= 0)
        return;
    QEventLoop loop;
    QTimer::singleShot(intervalMs, &loop, &QEventLoop::quit);
    loop.exec();
}

bool RunnerPolls(const QString& base, int polls, int intervalMs, bool goOn)
{
    RequestRunner runner;
    QEventLoop loop;
    int failed = 0;
    for (int i = 0; i < polls; ++i) {
        for (const char* action : Actions) {
            bool done = false, ok = false;
            runner.Get(base + Target(action), [&](const ServiceAnswer& answer) {
                done = true;
                ok = answer.ok;
            });
            while (!done)
                loop.processEvents(QEventLoop::WaitForMoreEvents);
            if (!ok && !goOn)
                return false;
            failed += ok ? 0 : 1;
        }
        Pause(intervalMs);
    }
    if (failed > 0)
        std::printf("%d requests failed\n", failed);
    return true;
}

bool PlainPolls(const QString& base, int polls, int intervalMs)
{
    const QUrl url(base);
    httplib::Client client(url.host().toStdString(), url.port(80));
    client.set_keep_alive(true);
    for (int i = 0; i < polls; ++i) {
        for (const char* action : Actions) {
            const httplib::Result result = client.Get(Target(action).toStdString());
            if (!result || result->status != 200)
                return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(intervalMs));
    }
    return true;
}

double Seconds(const timeval& time)
{
    return double(time.tv_sec) + double(time.tv_usec) / 1e6;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QString mode = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("runner");
    const int polls = argc > 2 ? std::stoi(argv[2]) : 100;
    const QString base =
        argc > 3 ? QString::fromLocal8Bit(argv[3]) : QStringLiteral("http://127.0.0.1:8091");
    const int intervalMs = argc > 4 ? std::stoi(argv[4]) : 0;

    rusage before{};
    getrusage(RUSAGE_SELF, &before);
    const bool ok = mode == QLatin1String("plain")
        ? PlainPolls(base, polls, intervalMs)
        : RunnerPolls(base, polls, intervalMs, mode == QLatin1String("hostile"));
    rusage after{};
    getrusage(RUSAGE_SELF, &after);
    if (!ok) {
        std::fprintf(stderr, "a request failed\n");
        return 1;
    }
    const double cpu = Seconds(after.ru_utime) + Seconds(after.ru_stime) -
        Seconds(before.ru_utime) - Seconds(before.ru_stime);
    const long switches = after.ru_nvcsw + after.ru_nivcsw - before.ru_nvcsw - before.ru_nivcsw;
    std::printf("%s: %d polls, %.1f us CPU and %.1f context switches per poll\n", qPrintable(mode),
        polls, cpu * 1e6 / polls, double(switches) / polls);
    return 0;
}
