// Speed of the pieces a poll is made of, and of a whole poll next to the
// same four requests sent plainly over one kept-alive connection.

#include "Simulator.h"

#include "app/Application.h"
#include "base/ErrorReport.h"
#include "charge/ChargeControl.h"
#include "config/ConfigFile.h"
#include "config/IntParser.h"
#include "service/HtmlText.h"
#include "service/RequestRunner.h"
#include "service/ServiceUrl.h"
#include "widget/Unit4.h"

#include <benchmark/benchmark.h>
#include <httplib.h>

#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QLabel>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPushButton>
#include <QTemporaryDir>

#include <array>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

const QString ErrorPage =
    QStringLiteral("<!DOCTYPE HTML PUBLIC \"-//IETF//DTD HTML 2.0//EN\">\n<html><head>\n"
                   "<title>404 Not Found</title>\n</head><body>\n<h1>Not Found</h1>\n"
                   "<p>The requested URL was not found on this server.</p>\n<hr>\n"
                   "<address>Web Server at host Port 8091</address>\n</body></html>\n");

// The comparison benchmarks below build their URLs from this array through DemoUrl, so an edit
// here changes what they ask. It does not change what the widget asks, and the ratio at the end
// means something only while both sides send the same four requests.
const std::array<const char*, 4> Actions{
    "whatisvoltage=ask", "whatiscurrent=ask", "whatispower=ask", "whatisenergy=ask"};

void BM_HtmlToPlainText_Number(benchmark::State& state)
{
    const QString html = QStringLiteral("230");
    // Only the loop is timed, so the text is built before it. DoNotOptimize keeps the compiler
    // from dropping a call whose result nobody uses.
    for (auto _ : state)
        benchmark::DoNotOptimize(HtmlToPlainText(html));
}
BENCHMARK(BM_HtmlToPlainText_Number);

void BM_HtmlToPlainText_ErrorPage(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(HtmlToPlainText(ErrorPage));
}
BENCHMARK(BM_HtmlToPlainText_ErrorPage)->Unit(benchmark::kMicrosecond);

// How the parser's cost grows with unclosed nesting, up to 1024 tags: past
// that the page is not parsed at all. The widget waits for this on its only
// thread.
void BM_HtmlToPlainText_UnclosedNesting(benchmark::State& state)
{
    const int depth = int(state.range(0));
    // Depth 3 would give "<div><div><div>7": no tag is closed, and the one character of text sits
    // at the deepest level.
    const QString html = QStringLiteral("<div>").repeated(depth) + u'7';
    for (auto _ : state)
        benchmark::DoNotOptimize(HtmlToPlainText(html));
    state.SetComplexityN(depth);
}
// Runs at depths 128, 256, 512 and 1024. Complexity() then fits a growth curve to the four times,
// with the depth each run handed to SetComplexityN as its N.
BENCHMARK(BM_HtmlToPlainText_UnclosedNesting)
    ->RangeMultiplier(2)
    ->Range(128, 1024)
    ->Unit(benchmark::kMillisecond)
    ->Complexity();

void BM_TryStrToInt(benchmark::State& state)
{
    // One text for each kind of input: plain decimal, leading blanks before the lowest 32-bit
    // number, hexadecimal with all 32 bits set, and digits spoilt by a letter.
    const std::array<QString, 4> texts{QStringLiteral("255"), QStringLiteral("  -2147483648"),
        QStringLiteral("$FFFFFFFF"), QStringLiteral("12a")};
    for (auto _ : state)
        for (const QString& text : texts)
            benchmark::DoNotOptimize(TryStrToInt(text));
    // An iteration converts four texts, so 1000 iterations count as 4000 items and the reported
    // rate is per conversion.
    state.SetItemsProcessed(state.iterations() * qint64(texts.size()));
}
BENCHMARK(BM_TryStrToInt);

void BM_BuildServiceUrl(benchmark::State& state)
{
    const QString base = ServiceBaseUrl();
    const QString charger = QStringLiteral("demo");
    // The blank and the ampersand have a meaning of their own in a URL, so the time includes
    // whatever the builder does about them.
    const QString pin = QStringLiteral("12 34&5");
    const QString action = QStringLiteral("whatisvoltage=ask");
    for (auto _ : state)
        benchmark::DoNotOptimize(BuildServiceUrl(base, charger, pin, action));
}
BENCHMARK(BM_BuildServiceUrl);

void BM_ReadConfigLines(benchmark::State& state)
{
    QTemporaryDir folder;
    const QString previous = QDir::currentPath();
    // ReadConfigLines takes no path, so the test file is put where it looks by changing the
    // working directory. That setting belongs to the whole process, hence the change back after
    // the loop, while the temporary folder still exists.
    QDir::setCurrent(folder.path());
    QFile file(QString::fromLatin1(ConfigFileName));
    file.open(QIODevice::WriteOnly);
    file.write("demo\r\n1234\r\n255\r\n0\r\n0");
    // Closing writes out the buffered text; left open, the file could still look empty to the
    // loop.
    file.close();
    for (auto _ : state)
        benchmark::DoNotOptimize(ReadConfigLines());
    QDir::setCurrent(previous);
}
BENCHMARK(BM_ReadConfigLines)->Unit(benchmark::kMicrosecond);

// One poll as the timer starts it: four readings one after the other,
// each shown on its label. Returns false when a reading failed.
bool WidgetPoll(QEventLoop& loop)
{
    // The cast holds because main builds a TApplication before it runs the benchmarks. The widget
    // must have its charger set by then too.
    auto* app = static_cast<TApplication*>(qApp);
    TForm4* widget = app->Widget();
    const ChargeControl* core = app->Core();
    widget->findChild<QPushButton*>("Button1")->click();
    // The click starts the poll and returns before the answers are in. WaitForMoreEvents sleeps
    // until something arrives, so the wait does not burn processor time that would count against
    // the widget.
    while (core->PollRunning())
        loop.processEvents(QEventLoop::WaitForMoreEvents);
    // Steps 0 to 3 are Label5 to Label8. A question mark there stands for a failed reading, and
    // the label's tooltip is printed as the reason.
    for (int step = 0; step < 4; ++step)
        if (QLabel* label = widget->findChild<QLabel*>(QStringLiteral("Label%1").arg(5 + step));
            label->text() == u'?') {
            std::fprintf(stderr, "%s: %s\n", label->accessibleName().toUtf8().constData(),
                label->toolTip().toUtf8().constData());
            return false;
        }
    return true;
}

// The demo charger's URL for reading `i`.
QString DemoUrl(std::size_t i)
{
    // The name and PIN must match those main gives to the widget and to the simulator.
    return BuildServiceUrl(
        QStringLiteral("demo"), QStringLiteral("1234"), QString::fromLatin1(Actions[i]));
}

std::array<std::string, 4> Targets()
{
    std::array<std::string, 4> targets;
    for (std::size_t i = 0; i < Actions.size(); ++i) {
        const QString url = DemoUrl(i);
        // The client already holds host and port, so only the part from "/api.php" on is kept.
        // Cutting it here, ahead of the timed loops, leaves the plain requests nothing to build.
        targets[i] = url.mid(url.indexOf(QStringLiteral("/api.php"))).toStdString();
    }
    return targets;
}

bool PlainPoll(httplib::Client& client, const std::array<std::string, 4>& targets)
{
    for (const std::string& target : targets) {
        const httplib::Result result = client.Get(target.c_str());
        // A result without a response tests false, so that test has to come before the status is
        // looked at.
        if (!result || result->status != 200)
            return false;
        benchmark::DoNotOptimize(result->body);
    }
    return true;
}

httplib::Client PlainClient()
{
    httplib::Client client(ServiceHost().toStdString(), ServicePort);
    // Without this the client would connect anew for every request, and the plain side would
    // measure connecting as well.
    client.set_keep_alive(true);
    return client;
}

void BM_Poll_Widget(benchmark::State& state)
{
    QEventLoop loop;
    for (auto _ : state)
        if (!WidgetPoll(loop))
            state.SkipWithError("a reading failed");
}
// Most of a poll is waiting for answers, which processor time leaves out; UseRealTime goes by the
// wall clock instead.
BENCHMARK(BM_Poll_Widget)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_Poll_PlainGets(benchmark::State& state)
{
    httplib::Client client = PlainClient();
    const auto targets = Targets();
    for (auto _ : state)
        if (!PlainPoll(client, targets))
            state.SkipWithError("a request failed");
}
BENCHMARK(BM_Poll_PlainGets)->Unit(benchmark::kMicrosecond)->UseRealTime();

// The same four requests through the layers below the widget, to tell
// where its time goes.
void BM_Poll_RequestRunner(benchmark::State& state)
{
    QEventLoop loop;
    RequestRunner runner;
    std::array<QString, 4> urls;
    for (std::size_t i = 0; i < Actions.size(); ++i)
        urls[i] = DemoUrl(i);
    for (auto _ : state) {
        for (const QString& url : urls) {
            // The callback writes to these locals, so the wait below must not end before it has
            // run. Two flags are needed because ok alone cannot tell a failed request from one
            // still under way.
            bool done = false, ok = false;
            runner.Get(url, [&](const ServiceAnswer& answer) {
                done = true;
                ok = answer.ok;
            });
            while (!done)
                loop.processEvents(QEventLoop::WaitForMoreEvents);
            if (!ok)
                state.SkipWithError("a request failed");
        }
    }
}
BENCHMARK(BM_Poll_RequestRunner)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_Poll_NetworkAccessManager(benchmark::State& state)
{
    QEventLoop loop;
    // One manager serves all iterations, because it is the manager that keeps connections open for
    // reuse.
    QNetworkAccessManager manager;
    std::array<QNetworkRequest, 4> requests;
    for (std::size_t i = 0; i < Actions.size(); ++i) {
        requests[i] = QNetworkRequest(QUrl(DemoUrl(i)));
        // As the runner asks: otherwise the simulator compresses every answer.
        requests[i].setRawHeader("Accept-Encoding", "identity");
    }
    for (auto _ : state) {
        for (const QNetworkRequest& request : requests) {
            QNetworkReply* reply = manager.get(request);
            while (!reply->isFinished())
                loop.processEvents(QEventLoop::WaitForMoreEvents);
            if (reply->error() != QNetworkReply::NoError)
                state.SkipWithError("a request failed");
            benchmark::DoNotOptimize(reply->readAll());
            // The manager would otherwise keep each reply until it is destroyed itself, and they
            // would pile up over the iterations. Deleting at once is possible because this is not
            // running inside one of the reply's own signals.
            delete reply;
        }
    }
}
BENCHMARK(BM_Poll_NetworkAccessManager)->Unit(benchmark::kMicrosecond)->UseRealTime();

// Both in turn in every iteration, so that they share the machine's load;
// "ratio" is the widget's time over the plain requests' time.
void BM_Poll_WidgetOverPlain(benchmark::State& state)
{
    QEventLoop loop;
    httplib::Client client = PlainClient();
    const auto targets = Targets();
    std::chrono::duration<double, std::micro> widget{}, plain{};
    for (auto _ : state) {
        const auto t0 = Clock::now();
        const bool widgetOk = WidgetPoll(loop);
        const auto t1 = Clock::now();
        const bool plainOk = PlainPoll(client, targets);
        const auto t2 = Clock::now();
        if (!widgetOk || !plainOk)
            state.SkipWithError("a reading failed");
        widget += t1 - t0;
        plain += t2 - t1;
    }
    using benchmark::Counter;
    // Both sums run over all iterations, and kAvgIterations divides them by the iteration count.
    // Three iterations adding up to 2700 us and 1800 us report 900 and 600. The ratio is taken
    // from the sums, 1.5, and is not an average of single ratios.
    state.counters["widget_us"] = Counter(widget.count(), Counter::kAvgIterations);
    state.counters["plain_us"] = Counter(plain.count(), Counter::kAvgIterations);
    state.counters["ratio"] = plain.count() > 0 ? widget.count() / plain.count() : 0;
}
BENCHMARK(BM_Poll_WidgetOverPlain)->Unit(benchmark::kMicrosecond)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    // Qt reads this when the application object is built, so it must be set before that. A
    // platform chosen by the caller is kept.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    TApplication app(argc, argv);
    ErrorReport::SetHook([](const QString&, const QString& text) {
        std::fprintf(stderr, "error box: %s\n", text.toUtf8().constData());
    });
    // Not shown: a shown widget would read config.txt on activation.
    app.CreateForms();
    app.Widget()->SetCharger(QStringLiteral("demo"), QStringLiteral("1234"));

    // TOLVANE_SIMULATOR=external: one is already listening (for tracing this
    // process alone).
    const QByteArray program = qEnvironmentVariableIsSet("TOLVANE_SIMULATOR")
        ? qgetenv("TOLVANE_SIMULATOR")
        : QByteArray(TOLVANE_SIMULATOR_PATH);
    // Declared outside the branch so that the process object lives until main returns, past the
    // last benchmark. It stays empty when an external simulator is used.
    std::unique_ptr<SimulatorProcess> simulator;
    if (program != "external") {
        simulator = std::make_unique<SimulatorProcess>(program.toStdString(),
            std::vector<std::string>{
                "--port", std::to_string(ServicePort), "--charger", "demo", "--pin", "1234"});
        if (simulator->Banner().empty()) {
            std::fprintf(stderr, "the simulator did not start on port %d (in use?)\n", ServicePort);
            return 1;
        }
    }

    // Initialize takes the flags it knows out of argv, so whatever is left after it is a mistyped
    // or unknown option and ends the run.
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
