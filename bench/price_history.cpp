// What a year of kept market prices costs the history's start and window.
//
//   price_history keep FOLDER [DAYS]
//       keeps DAYS (default 365) local days of quarter-hour prices in
//       FOLDER/history.sqlite through the program's own store, one day per
//       fetch as the fetcher keeps them, and prints the rows and the time.
//   price_history open FOLDER
//       opens the history as the program's start does, reads one day's
//       prices (the middle one of those kept), and prints in ms from the
//       start of main: opened, the day read, and the file's check done.
//   price_history window FOLDER
//       opens the history window offscreen and prints in ms its first show
//       with its load, and the median of five reloads.
#include "charge/history/ChargeHistory.h"
#include "charge/history/HistoryStore.h"
#include "dialogs/HistoryWindow.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTimeZone>
#include <QTimer>

#include <algorithm>
#include <cstdio>

namespace {

const QString Source = QStringLiteral("energy-charts:DE-LU");
const QDate FirstDay(2025, 1, 1);
const QTimeZone Zone("Europe/Berlin");

double Ms(const QElapsedTimer& clock)
{
    return double(clock.nsecsElapsed()) / 1e6;
}

QList<PriceSlot> DayOfPrices(QDate day)
{
    QList<PriceSlot> prices;
    const QDateTime end = QDateTime(day.addDays(1), QTime(0, 0), Zone).toUTC();
    for (QDateTime start = QDateTime(day, QTime(0, 0), Zone).toUTC(); start < end;
         start = start.addSecs(15 * 60)) {
        const int quarter = int(prices.size());
        prices << PriceSlot{start, start.addSecs(15 * 60),
            *PriceFigure(60.0 + (quarter * 37 + day.dayOfYear() * 11) % 900 / 10.0),
            QStringLiteral("EUR"), false, PriceUnit::PerMwh};
    }
    return prices;
}

int Keep(const QString& path, int days)
{
    HistoryStore store(path);
    if (!store.OpenForRecording(QDateTime::currentDateTimeUtc())) {
        std::fprintf(stderr, "cannot open %s: %s\n", qPrintable(path), qPrintable(store.Error()));
        return 1;
    }
    QElapsedTimer clock;
    clock.start();
    qsizetype rows = 0;
    for (QDate day = FirstDay; day < FirstDay.addDays(days); day = day.addDays(1)) {
        const QList<PriceSlot> prices = DayOfPrices(day);
        const QDateTime fetched = QDateTime(day.addDays(-1), QTime(13, 0), Zone).toUTC();
        if (!store.KeepPrices(Source, prices, fetched)) {
            std::fprintf(stderr, "%s\n", qPrintable(store.Error()));
            return 1;
        }
        rows += prices.size();
    }
    std::printf("%lld price rows for %d days kept in %.0f ms\n", qint64(rows), days, Ms(clock));
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    QElapsedTimer clock;
    clock.start();
    if (argc < 3 || !QDir::setCurrent(QString::fromLocal8Bit(argv[2]))) {
        std::fprintf(stderr, "usage: price_history keep|open|window FOLDER [DAYS]\n");
        return 2;
    }
    const QByteArray mode = argv[1];
    const QString path = QString::fromLatin1(HistoryFileName);
    if (mode == "keep") {
        QCoreApplication core(argc, argv);
        return Keep(path, argc > 3 ? std::atoi(argv[3]) : 365);
    }
    if (mode == "open") {
        QCoreApplication core(argc, argv);
        ChargeHistory history(path);
        history.ProgramStarted(QDateTime::currentDateTimeUtc());
        const double opened = Ms(clock);
        const QDate day = FirstDay.addDays(182);
        const QList<PriceSlot> prices =
            history.Prices(Source, QDateTime(day, QTime(0, 0), Zone).toUTC(),
                QDateTime(day.addDays(1), QTime(0, 0), Zone).toUTC());
        const double read = Ms(clock);
        double checked = history.Checked() ? Ms(clock) : -1;
        QObject::connect(&history, &ChargeHistory::Changed, &core, [&] {
            if (checked < 0 && history.Checked()) {
                checked = Ms(clock);
                QCoreApplication::quit();
            }
        });
        if (checked < 0) {
            QTimer::singleShot(120'000, &core, &QCoreApplication::quit);
            QCoreApplication::exec();
        }
        std::printf("opened %.1f ms, day of %lld prices read %.1f ms, history checked %.1f ms\n",
            opened, qint64(prices.size()), read, checked);
        return 0;
    }
    if (mode == "window") {
        QApplication app(argc, argv);
        ChargeHistory history(path);
        HistoryWindow window(history);
        QElapsedTimer shown;
        shown.start();
        window.show();
        const double first = Ms(shown);
        QList<double> reloads;
        for (int i = 0; i < 5; ++i) {
            QElapsedTimer one;
            one.start();
            window.Reload();
            reloads << Ms(one);
        }
        std::sort(reloads.begin(), reloads.end());
        std::printf("shown with its load %.1f ms, reload %.1f ms\n", first, reloads[2]);
        return 0;
    }
    std::fprintf(stderr, "usage: price_history keep|open|window FOLDER [DAYS]\n");
    return 2;
}
