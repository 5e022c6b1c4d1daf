// How long the strip takes to show with a large charging history beside it.
//
//   history_startup generate FOLDER [YEARS]
//       writes FOLDER/history.sqlite: YEARS (default 10) of continuous
//       charging, a session a day and a sample every minute, through the
//       program's own store for the schema and SQL for the rows.
//   history_startup preview FOLDER
//       draws the plan the timer dialog shows for "20 kWh by 07:00" from
//       FOLDER's history (its tariffs and the median power of its sessions)
//       five times, and prints each in ms: the first waits for the check.
//   history_startup FOLDER
//       starts the program's window in FOLDER (its config.txt, and its
//       history if there is one), as main() does, and prints in ms from the
//       start of main: the strip's first paint, the first poll finished,
//       and the history's check done; then quits.
#include "app/Application.h"
#include "charge/ChargeControl.h"
#include "charge/history/ChargeHistory.h"
#include "charge/history/HistoryStore.h"
#include "config/ChargeLimit.h"
#include "config/Tariff.h"
#include "widget/Unit4.h"

#include <QDir>
#include <QElapsedTimer>
#include <QEvent>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTimer>

#include <cstdio>

namespace {

int Generate(const QString& folder, int years)
{
    const QString path = QDir(folder).filePath(QString::fromLatin1(HistoryFileName));
    const QDateTime origin(QDate(2015, 1, 1), QTime(0, 0), Qt::UTC);
    {
        HistoryStore store(path);
        if (!store.OpenForRecording(origin)) {
            std::fprintf(
                stderr, "cannot create %s: %s\n", qPrintable(path), qPrintable(store.Error()));
            return 1;
        }
    }
    const int days = years * 365 + years / 4;
    const qint64 t0 = origin.toSecsSinceEpoch();
    {
        QSqlDatabase db =
            QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("gen"));
        db.setDatabaseName(path);
        if (!db.open())
            return 1;
        const QStringList statements{
            QStringLiteral("PRAGMA journal_mode = WAL"),
            QStringLiteral("BEGIN"),
            QStringLiteral(
                "WITH RECURSIVE d(n) AS (SELECT 0 UNION ALL SELECT n + 1 FROM d WHERE n < %1)"
                " INSERT INTO sessions (id, charger, start_utc, end_utc, last_reading_utc,"
                " meter_start_kwh, meter_end_kwh, energy_kwh, charging_seconds, peak_kw,"
                " ended_by, gaps)"
                " SELECT n + 1, 'demo', %2 + n * 86400, %2 + n * 86400 + 86340,"
                " %2 + n * 86400 + 86340, n * 264.0, n * 264.0 + 263.8, 263.8, 86340, 11.1,"
                " 'charger-stopped', 0 FROM d")
                .arg(days - 1)
                .arg(t0),
            QStringLiteral(
                "WITH RECURSIVE m(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM m WHERE i < %1)"
                " INSERT INTO samples (session_id, minute_utc, min_kw, mean_kw, max_kw,"
                " energy_kwh) SELECT i / 1440 + 1, %2 + i * 60, 10.9 + (i % 7) * 0.01, 11.0,"
                " 11.1, (i % 1440) * 0.1832 FROM m")
                .arg(qint64(days) * 1440 - 1)
                .arg(t0),
            QStringLiteral("COMMIT"),
            QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"),
        };
        for (const QString& statement : statements) {
            QSqlQuery query(db);
            if (!query.exec(statement)) {
                std::fprintf(stderr, "%s\n", qPrintable(query.lastError().text()));
                return 1;
            }
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("gen"));
    std::printf(
        "%s: %d days, %lld MB\n", qPrintable(path), days, QFileInfo(path).size() / 1000 / 1000);
    return 0;
}

// Notes the first paint of the strip.
class FirstPaint : public QObject {
public:
    explicit FirstPaint(std::function<void()> painted)
        : painted_(std::move(painted))
    {
    }
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint && painted_) {
            painted_();
            painted_ = nullptr;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> painted_;
};

} // namespace

int main(int argc, char** argv)
{
    QElapsedTimer clock;
    clock.start();
    if (argc >= 3 && QByteArray(argv[1]) == "generate") {
        QCoreApplication core(argc, argv);
        return Generate(QString::fromLocal8Bit(argv[2]), argc > 3 ? std::atoi(argv[3]) : 10);
    }
    if (argc >= 3 && QByteArray(argv[1]) == "preview") {
        QCoreApplication core(argc, argv);
        if (!QDir::setCurrent(QString::fromLocal8Bit(argv[2])))
            return 2;
        ChargeHistory history(QStringLiteral("history.sqlite"));
        QElapsedTimer set;
        set.start();
        QString problem;
        history.SetTariff(QDate(2000, 1, 1),
            *ParseTariff(QStringLiteral("EUR 0.12 23:00-05:00, 0.34")), &problem);
        std::printf("tariff set: %.1f ms\n", double(set.nsecsElapsed()) / 1e6);
        ChargeControl control;
        control.AttachHistory(&history);
        control.SetCharger({QStringLiteral("demo"), {}});
        const ChargeLimit limit = *ParseChargeLimit(QStringLiteral("20 kWh by 07:00"));
        for (int i = 0; i < 5; ++i) {
            QElapsedTimer one;
            one.start();
            const int powers = int(history.SessionPowersKw(QStringLiteral("demo")).size());
            const double powersMs = double(one.nsecsElapsed()) / 1e6;
            const int tariffs = int(history.Tariffs().size());
            std::printf("(powers %d: %.1f ms, tariffs %d: %.1f ms) ", powers, powersMs, tariffs,
                double(one.nsecsElapsed()) / 1e6 - powersMs);
            one.start();
            const QString plan = control.PlanPreview(limit);
            std::printf("%.1f ms  %s\n", double(one.nsecsElapsed()) / 1e6, qPrintable(plan));
        }
        return 0;
    }
    if (argc < 2 || !QDir::setCurrent(QString::fromLocal8Bit(argv[1]))) {
        std::fprintf(stderr, "usage: history_startup [generate] FOLDER [YEARS]\n");
        return 2;
    }
    TApplication app(argc, argv);
    app.CreateForms();
    qint64 shown = -1;
    qint64 polled = -1;
    qint64 checked = app.History()->Checked() ? 0 : -1;
    const auto quitWhenDone = [&] {
        if (shown >= 0 && polled >= 0 && checked >= 0)
            QTimer::singleShot(0, &app, &QCoreApplication::quit);
    };
    FirstPaint paint([&] {
        shown = clock.elapsed();
        quitWhenDone();
    });
    app.Widget()->installEventFilter(&paint);
    QObject::connect(app.Core(), &ChargeControl::PollCompleted, &app, [&] {
        if (polled < 0)
            polled = clock.elapsed();
        quitWhenDone();
    });
    QObject::connect(app.History(), &ChargeHistory::Changed, &app, [&] {
        if (checked < 0 && app.History()->Checked())
            checked = clock.elapsed();
        quitWhenDone();
    });
    QTimer::singleShot(120'000, &app, &QCoreApplication::quit);
    app.Run();
    std::printf(
        "shown %lld ms, first poll %lld ms, history checked %lld ms\n", shown, polled, checked);
    return 0;
}
