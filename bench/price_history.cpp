// What a year of kept market prices costs the history's start and window.
//
//   price_history keep FOLDER [DAYS]
//       keeps DAYS (default 365) local days of quarter-hour prices in
//       FOLDER/history.sqlite through the program's own store, one day per
//       fetch as the fetcher keeps them, and prints the rows and the time.
//   price_history open FOLDER
//       opens the history as the program's start does and prints in ms:
//       opened (from the start of main), the first day's prices read (the
//       middle day of those kept; it waits for the file's check), and the
//       median of five later days' reads.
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
        const auto read = [&](QDate day) {
            return history.Prices(Source, QDateTime(day, QTime(0, 0), Zone).toUTC(),
                QDateTime(day.addDays(1), QTime(0, 0), Zone).toUTC());
        };
        // The first read waits for the file's check, as the start's does.
        QElapsedTimer one;
        one.start();
        const qsizetype prices = read(FirstDay.addDays(182)).size();
        const double first = Ms(one);
        QList<double> later;
        for (int i = 1; i <= 5; ++i) {
            one.start();
            read(FirstDay.addDays(182 + i * 30));
            later << Ms(one);
        }
        std::sort(later.begin(), later.end());
        std::printf("opened %.1f first %.1f later %.2f prices %lld checked %d\n", opened, first,
            later[2], qint64(prices), int(history.Checked()));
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
        std::printf("shown %.1f reload %.1f\n", first, reloads[2]);
        return 0;
    }
    std::fprintf(stderr, "usage: price_history keep|open|window FOLDER [DAYS]\n");
    return 2;
}
