/*
 * Drives the charging history window against a real history database in a scratch directory and
 * reads the results back from its widgets, which are found by object name or through accessors.
 * Before each test, and each data row of one, `init` feeds the history three finished charges; a
 * test then adds charges, tariffs or prices, opens a window on the history and compares the texts
 * in the lists. The history has to exist before the window, which holds on to it, and has to be
 * closed before the directory goes away. Times are given in local time and fed to the history as
 * UTC.
 */
#include "support/TestMain.h"

#include "charge/history/ChargeHistory.h"
#include "dialogs/HistoryWindow.h"
#include "dialogs/PowerCurve.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QStyle>
#include <QTreeWidget>

#include <cmath>

namespace {

// A relative name, used again by the test that swaps the file for a damaged one, so both must mean
// the same file in the same working directory.
const QString File = QStringLiteral("history.sqlite");

// A charge as a car takes it, a poll every 5 s from `start` (UTC): the
// current ramps up, holds near 11 kW, pauses while the car warms its
// battery, holds again and tapers off as the battery fills; then the
// charger reads zero until it is taken for stopped. Returns the time after.
QDateTime FeedRealCharge(ChargeHistory& history, const QDateTime& start, double meter)
{
    // The phases last 1, 70, 8, 30 and 25 minutes, 134 together, of which 126 draw power. From
    // 22:04 that puts the first zero reading after the taper at 00:18 the next day. The expected
    // times, durations and curve sizes below rest on these numbers, so a change to a loop bound
    // moves them too.
    QDateTime t = start;
    unsigned noise = 12345;
    // A small generator with a fixed seed, so each run feeds the same curve. The unsigned
    // arithmetic wraps by definition; the result lies between -0.5 and 0.499, which makes 0.3 *
    // wobble() a ripple of at most 0.15 kW.
    auto wobble = [&noise] {
        noise = noise * 1103515245u + 12345u;
        return double((noise >> 16) % 1000) / 1000.0 - 0.5;
    };
    // Current follows from power over three phases of 230 V, rounded to a tenth: 11 kW gives 15.9
    // A. The meter is reported before the interval's energy is added, so a reading holds what was
    // used up to its own time; 5 s at 11 kW adds about 0.015 kWh.
    auto poll = [&](double kw) {
        const double amps = kw * 1000.0 / (3 * 230.0);
        history.PollCompleted(QStringLiteral("garage"), {t, std::round(amps * 10) / 10, kw, meter});
        meter += kw * 5 / 3600;
        t = t.addSecs(5);
    };
    // Rises from about 0.9 kW to 11 kW within a minute. The first poll already draws power, so the
    // session begins exactly at `start`.
    for (int i = 0; i < 12; ++i)
        poll(11.0 * (i + 1) / 12);
    for (int i = 0; i < 70 * 12; ++i)
        poll(10.9 + 0.3 * wobble());
    // Eight minutes at zero must not end the session: the tests expect one session with this gap
    // inside it, left out of the charging time but kept in the curve.
    for (int i = 0; i < 8 * 12; ++i)
        poll(0);
    for (int i = 0; i < 30 * 12; ++i)
        poll(10.8 + 0.3 * wobble());
    // Falls from 11 kW to about 1.5 kW at i = 299, so the power stays clear of zero until the
    // charge is over.
    for (int i = 0; i < 25 * 12; ++i)
        poll(std::max(1.4, 11.0 * std::exp(-i / 150.0)) + 0.1 * wobble());
    // One poll more than ten minutes' worth, so the last zero comes a full 600 s after the first.
    // Nobody confirms a stop here; the history has to conclude it from these readings.
    for (int i = 0; i <= 10 * 12; ++i)
        poll(0);
    return t;
}

// Takes wall clock time in the machine's zone, the way the window shows it, and returns the UTC
// time that the history is fed.
QDateTime Local(int year, int month, int day, int hour, int minute)
{
    return QDateTime(QDate(year, month, day), QTime(hour, minute)).toUTC();
}

} // namespace

// Qt Test calls the private slots in the order declared and pairs a `_data` slot with its test by
// name, so the two need not stand side by side.
class HistoryWindowTest : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void showsSessionsTotalsAndTheSelectedCurve();
    void followsTheHistoryWhileShown();
    void exportsAllOrARange_data();
    void exportsAllOrARange();
    void showsWhatCouldNotBeRecorded();
    void showsCostsPerSessionAndMonth();
    void marketCostIsEstimatedUntilItsPricesCome();
    void reportAsksForTheSelectedMonth();
    void monthsSplitASessionByItsMinutes();
    void monthCostPerCurrency_data();
    void monthCostPerCurrency();
    void chargerFilter();
    void numbersFollowTheLocale();
    void screenshot_data();
    void monthListShowsItsColumnsWhole();
    void screenshot();

private:
    // Declared before the history so that it is destroyed after it: the database must be closed
    // while its directory still exists.
    std::unique_ptr<TestSupport::TempWorkDir> dir_;
    std::unique_ptr<ChargeHistory> history_;
};

void HistoryWindowTest::init()
{
    // The directory comes first, since the history opens its file by a relative name.
    dir_ = std::make_unique<TestSupport::TempWorkDir>();
    history_ = std::make_unique<ChargeHistory>(File);
    history_->ProgramStarted(QDateTime::currentDateTimeUtc());
    // Each charge takes about 20 kWh, so the meter reaches about 1540 and 1580. The next start
    // values, 1560 and 1600, lie above that, and the meter never runs backwards between sessions.
    FeedRealCharge(*history_, Local(2025, 2, 27, 22, 4), 1520.0);
    FeedRealCharge(*history_, Local(2025, 3, 1, 22, 4), 1560.0);
    // A short one, stopped by hand.
    QDateTime t = Local(2025, 3, 2, 7, 30);
    // 120 polls of 5 s make ten minutes and leave `t` at 07:40:00, the time of the stop. The meter
    // has reached 1601.785 by the last of them and 1601.8 at the zero reading that follows: 1.8
    // kWh, the figure the cost tests build on.
    for (int i = 0; i < 120; ++i, t = t.addSecs(5))
        history_->PollCompleted(QStringLiteral("garage"), {t, 16.0, 11.0, 1600.0 + i * 0.015});
    history_->StopConfirmed(QStringLiteral("garage"), EndReason::StopClicked, t);
    history_->PollCompleted(QStringLiteral("garage"), {t.addSecs(5), 0.0, 0.0, 1601.8});
}

void HistoryWindowTest::cleanup()
{
    // Reverse order of `init`: close the database, then remove the directory. Qt Test runs this
    // after a failed test as well.
    history_.reset();
    dir_.reset();
}

void HistoryWindowTest::showsSessionsTotalsAndTheSelectedCurve()
{
    HistoryWindow window(*history_);
    window.show();
    // Newest session first. The columns used in these tests are 0 day, 1 from and to, 2 kWh, 3
    // charging time, 4 why it ended, 5 cost, 6 price per kWh and 7 charger.
    QTreeWidget* sessions = window.findChild<QTreeWidget*>(QStringLiteral("SessionList"));
    QCOMPARE(sessions->topLevelItemCount(), 3);
    QCOMPARE(sessions->topLevelItem(0)->text(0), QStringLiteral("Sun 2 Mar 2025"));
    QCOMPARE(sessions->topLevelItem(0)->text(1), QStringLiteral("07:30–07:40"));
    QCOMPARE(sessions->topLevelItem(0)->text(4), QStringLiteral("Stop clicked"));
    QCOMPARE(sessions->topLevelItem(1)->text(1), QStringLiteral("22:04–00:18"));
    // 22:04 to 00:18 is 134 minutes; less the 8 of the pause that is 2 h 06 min.
    QCOMPARE(sessions->topLevelItem(1)->text(3), QStringLiteral("2 h 06 min"));
    QCOMPARE(sessions->topLevelItem(1)->text(4), QStringLiteral("The charger stopped"));

    // Newest month first, with the columns 0 month, 1 sessions, 2 kWh, 3 charging time, 4 cost and
    // 5 price per kWh.
    QTreeWidget* months = window.findChild<QTreeWidget*>(QStringLiteral("MonthList"));
    QCOMPARE(months->topLevelItemCount(), 2);
    QCOMPARE(months->topLevelItem(0)->text(0), QStringLiteral("March 2025"));
    QCOMPARE(months->topLevelItem(0)->text(1), QStringLiteral("2"));

    PowerCurve* curve = window.findChild<PowerCurve*>(QStringLiteral("Curve"));
    // One sample a minute: ten for 07:30 to 07:40, and 134 for the long session below, far fewer
    // than the 5 s polls that were fed.
    QCOMPARE(curve->Samples().size(), 10); // the newest, selected
    sessions->setCurrentItem(sessions->topLevelItem(1));
    QCOMPARE(curve->Samples().size(), 134); // the pause in it included
    QCOMPARE(window.findChild<QLabel*>(QStringLiteral("ProblemLabel"))->isVisible(), false);
}

void HistoryWindowTest::followsTheHistoryWhileShown()
{
    HistoryWindow window(*history_);
    window.show();
    QTreeWidget* sessions = window.findChild<QTreeWidget*>(QStringLiteral("SessionList"));
    QDateTime t = Local(2025, 3, 3, 18, 0);
    // Two and a half minutes of charging with no stop after it, so the session is still open: its
    // end shows as an ellipsis and its reason as "charging".
    for (int i = 0; i < 30; ++i, t = t.addSecs(5))
        history_->PollCompleted(QStringLiteral("garage"), {t, 16.0, 11.0, 1700.0});
    // The window was built before these polls and nobody calls Reload, so the new row has to come
    // from the history's own news; the retry leaves the event loop time to bring it.
    QTRY_COMPARE(sessions->topLevelItemCount(), 4);
    QCOMPARE(sessions->topLevelItem(0)->text(1), QStringLiteral("18:00–…"));
    QCOMPARE(sessions->topLevelItem(0)->text(4), QStringLiteral("charging"));
}

void HistoryWindowTest::exportsAllOrARange_data()
{
    QTest::addColumn<bool>("range");
    QTest::addColumn<int>("rows");
    QTest::newRow("all") << false << 3;
    QTest::newRow("1 to 2 March") << true << 2;
}

void HistoryWindowTest::exportsAllOrARange()
{
    QFETCH(bool, range);
    QFETCH(int, rows);
    HistoryWindow window(*history_);
    window.show();
    QString suggested;
    // Stands in for the file dialog, which would otherwise wait for a user. It also records the
    // name the window proposes.
    window.SetFileChooser([&suggested](const QString& name) {
        suggested = name;
        return QStringLiteral("out.csv");
    });
    // The dates are set in both rows. With the box unchecked they must have no effect: the session
    // of 27 February is exported too and the proposed name carries no dates.
    window.findChild<QCheckBox*>(QStringLiteral("RangeBox"))->setChecked(range);
    window.findChild<QDateEdit*>(QStringLiteral("FromDate"))->setDate(QDate(2025, 3, 1));
    window.findChild<QDateEdit*>(QStringLiteral("ToDate"))->setDate(QDate(2025, 3, 2));
    QSignalSpy exported(&window, &HistoryWindow::Exported);
    window.findChild<QPushButton*>(QStringLiteral("ExportButton"))->click();
    // Checked without waiting, so choosing the name, writing the file and emitting the signal must
    // all happen within click().
    QCOMPARE(exported.size(), 1);
    QCOMPARE(suggested,
        range ? QStringLiteral("charging-history-2025-03-01-to-2025-03-02.csv")
              : QStringLiteral("charging-history.csv"));
    // The text ends with a line end, so split() yields an empty last piece: three sessions give
    // five pieces, five less two being the three rows expected.
    const QList<QByteArray> lines = TestSupport::ReadBytes(QStringLiteral("out.csv")).split('\n');
    QCOMPARE(lines.size() - 2, rows); // the header, and nothing after the last line end
    QVERIFY(
        window.findChild<QLabel*>(QStringLiteral("StatusLabel"))->text().startsWith("Exported to"));
}

void HistoryWindowTest::showsWhatCouldNotBeRecorded()
{
    // The database must be closed before its file is replaced. SQLite's two side files go as well,
    // so that nothing of the old database is left beside the damaged one.
    history_.reset();
    QFile::remove(File);
    QFile::remove(File + "-wal");
    QFile::remove(File + "-shm");
    QFile damaged(File);
    QVERIFY(damaged.open(QIODevice::WriteOnly));
    damaged.write(QByteArray(4096, 'x'));
    // Closing writes out what QFile still buffers, so the history below opens the full 4096 bytes.
    damaged.close();
    history_ = std::make_unique<ChargeHistory>(File);
    history_->ProgramStarted(QDateTime::currentDateTimeUtc());
    HistoryWindow window(*history_);
    window.show();
    QLabel* problem = window.findChild<QLabel*>(QStringLiteral("ProblemLabel"));
    // Some problem must show at once; the text that names the file set aside may come later, hence
    // the retry after this.
    QVERIFY(problem->isVisible());
    // Found by the check that runs once the program has started.
    QTRY_VERIFY2(
        problem->text().contains(QStringLiteral("history.damaged-")), qPrintable(problem->text()));
}

void HistoryWindowTest::monthListShowsItsColumnsWhole()
{
    // Two polls 335 h 12 min apart, both charging: a month of it.
    const QDateTime start = Local(2025, 4, 1, 8, 0);
    // 335 h 12 min is 13 days, 23 hours and 12 minutes, which ends on 15 April at 07:12, so the
    // whole session falls into one month. At 11 kW it takes 3687.2 kWh, the difference between the
    // two meter readings, which gives the energy column a long number too.
    const QDateTime end = start.addSecs(335 * 3600 + 12 * 60);
    history_->PollCompleted(QStringLiteral("garage"), {start, 16.0, 11.0, 2000.0});
    history_->PollCompleted(QStringLiteral("garage"), {end, 16.0, 11.0, 5687.2});
    history_->StopConfirmed(QStringLiteral("garage"), EndReason::StopClicked, end);
    history_->PollCompleted(QStringLiteral("garage"), {end.addSecs(5), 0.0, 0.0, 5687.2});

    HistoryWindow window(*history_);
    // A modest fixed size, so the result doesn't depend on the window's default size.
    window.resize(760, 520);
    window.show();
    QTreeWidget* months = window.findChild<QTreeWidget*>(QStringLiteral("MonthList"));
    QTreeWidgetItem* april = months->topLevelItem(0);
    QCOMPARE(april->text(3), QStringLiteral("335 h 12 min"));
    for (int column = 0; column < months->columnCount(); ++column) {
        // The text and the margins the item's view gives it either side.
        const int margin = months->style()->pixelMetric(QStyle::PM_FocusFrameHMargin) + 1;
        const int needed =
            months->fontMetrics().horizontalAdvance(april->text(column)) + 2 * margin;
        // Two separate demands: the column is wide enough for its text, and the text ends within
        // the viewport, so that it can be read without scrolling sideways.
        QVERIFY2(months->header()->sectionSize(column) >= needed, qPrintable(april->text(column)));
        QVERIFY2(months->header()->sectionViewportPosition(column) + needed <=
                months->viewport()->width(),
            qPrintable(april->text(column)));
    }
}

void HistoryWindowTest::showsCostsPerSessionAndMonth()
{
    // From March: February's session has no cost, and February no fee.
    QVERIFY(history_->SetTariff(QDate(2025, 3, 1),
        *ParseTariff(QStringLiteral("EUR 0.12 23:00-07:00, 0.30 + 9.90/month")), nullptr));
    HistoryWindow window(*history_);
    window.show();
    QTreeWidget* sessions = window.findChild<QTreeWidget*>(QStringLiteral("SessionList"));
    // 07:30 to 07:40 on 2 March: 1.8 kWh, all at the day's price.
    QCOMPARE(sessions->topLevelItem(0)->text(5), QStringLiteral("0.54 EUR"));
    QCOMPARE(sessions->topLevelItem(0)->text(6), QStringLiteral("0.300"));
    // 22:04 to 00:18: an hour at the day's price, the rest at night's.
    const double average = sessions->topLevelItem(1)->text(6).toDouble();
    QVERIFY2(average > 0.12 && average < 0.30, qPrintable(sessions->topLevelItem(1)->text(6)));
    QCOMPARE(sessions->topLevelItem(2)->text(0), QStringLiteral("Thu 27 Feb 2025"));
    QCOMPARE(sessions->topLevelItem(2)->text(5), QString());
    QCOMPARE(sessions->topLevelItem(2)->text(6), QString());

    QTreeWidget* months = window.findChild<QTreeWidget*>(QStringLiteral("MonthList"));
    const QHash<qint64, SessionCost> costs = history_->Costs(history_->Sessions());
    // Money is counted in billionths: this is the monthly fee of 9.90. Adding up the costs of the
    // whole history still gives March alone, since February has no tariff. Spread over March's
    // roughly 22 kWh the fee would add about 0.45 per kWh, which is why the price check below can
    // tell whether it was left out.
    Nanos march = 9'900'000'000;
    for (const SessionCost& cost : costs)
        march += cost.Total();
    QCOMPARE(months->topLevelItem(0)->text(4), MoneyText(march) + QStringLiteral(" EUR"));
    // The fee is no energy: the price per kWh is the sessions' alone.
    QCOMPARE(months->topLevelItem(0)->text(5).toDouble() < 0.30, true);
    QCOMPARE(months->topLevelItem(1)->text(0), QStringLiteral("February 2025"));
    QCOMPARE(months->topLevelItem(1)->text(4), QString());
}

void HistoryWindowTest::marketCostIsEstimatedUntilItsPricesCome()
{
    const QString feed = QStringLiteral("energy-charts:DE-LU");
    QVERIFY(history_->SetPriceFeed(QDate(2025, 3, 1), feed, nullptr));
    QVERIFY(history_->SetTariff(
        QDate(2025, 3, 1), *ParseTariff(QStringLiteral("EUR market + 0.15 + 19%")), nullptr));
    // Keeps one price of 100 EUR per MWh, or 0.10 per kWh, for the given span. It returns the
    // result instead of checking it, because QVERIFY returns from the function it stands in and
    // has to end the test itself.
    const auto keep = [this, &feed](const QDateTime& from, const QDateTime& to) {
        return history_->KeepPrices(feed,
            {{from, to, QStringLiteral("100"), QStringLiteral("EUR"), false, PriceUnit::PerMwh}},
            QDateTime::currentDateTimeUtc(), nullptr);
    };
    // 07:30 to 07:40 on 2 March, its prices known up to 07:35.
    QVERIFY(keep(Local(2025, 3, 2, 7, 0), Local(2025, 3, 2, 7, 35)));
    {
        HistoryWindow window(*history_);
        window.show();
        const QTreeWidgetItem* session =
            window.findChild<QTreeWidget*>(QStringLiteral("SessionList"))->topLevelItem(0);
        QVERIFY2(session->text(5).startsWith(QStringLiteral("≈ ")) &&
                session->text(5).endsWith(QStringLiteral(" EUR (estimated)")),
            qPrintable(session->text(5)));
        QVERIFY2(session->toolTip(5).contains(QStringLiteral("Priced up to")),
            qPrintable(session->toolTip(5)));
        // The minutes priced so far: (0.10 + 0.15) x 1.19.
        QCOMPARE(session->text(6), QStringLiteral("0.298"));
        const QTreeWidgetItem* march =
            window.findChild<QTreeWidget*>(QStringLiteral("MonthList"))->topLevelItem(0);
        // One estimated session is enough to mark the whole month as estimated.
        QVERIFY2(march->text(4).startsWith(QStringLiteral("≈ ")), qPrintable(march->text(4)));
    }
    // The rest of March's sessions' prices.
    QVERIFY(keep(Local(2025, 3, 1, 0, 0), Local(2025, 3, 2, 7, 0)));
    // Together with the span above this closes the gaps on both sides of 07:00 to 07:35, without
    // overlap, so each minute of March's sessions has a price.
    QVERIFY(keep(Local(2025, 3, 2, 7, 35), Local(2025, 3, 3, 0, 0)));
    HistoryWindow window(*history_);
    window.show();
    const QTreeWidgetItem* session =
        window.findChild<QTreeWidget*>(QStringLiteral("SessionList"))->topLevelItem(0);
    // 1.8 kWh at 0.2975.
    QCOMPARE(session->text(5), QStringLiteral("0.54 EUR"));
    QCOMPARE(session->toolTip(5), QString());
    QVERIFY(!window.findChild<QTreeWidget*>(QStringLiteral("MonthList"))
                 ->topLevelItem(0)
                 ->text(4)
                 .startsWith(QStringLiteral("≈ ")));
}

void HistoryWindowTest::numbersFollowTheLocale()
{
    QVERIFY(
        history_->SetTariff(QDate(2025, 3, 1), *ParseTariff(QStringLiteral("EUR 0.30")), nullptr));
    const QLocale before;
    // Set before the window is built, so that its texts are made under the German locale.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    // A failed QCOMPARE returns early; the guard still puts the old locale back, so later tests
    // don't run in German.
    const auto restore = qScopeGuard([before] { QLocale::setDefault(before); });
    HistoryWindow window(*history_);
    window.show();
    QTreeWidget* sessions = window.findChild<QTreeWidget*>(QStringLiteral("SessionList"));
    QCOMPARE(sessions->topLevelItem(0)->text(2), QStringLiteral("1,8"));
    QCOMPARE(sessions->topLevelItem(0)->text(5), QStringLiteral("0,54 EUR"));
    QCOMPARE(sessions->topLevelItem(0)->text(6), QStringLiteral("0,300"));
    QTreeWidget* months = window.findChild<QTreeWidget*>(QStringLiteral("MonthList"));
    QCOMPARE(months->topLevelItem(0)->text(0), QStringLiteral("März 2025"));
}

void HistoryWindowTest::reportAsksForTheSelectedMonth()
{
    HistoryWindow window(*history_);
    window.show();
    QString suggested;
    window.SetFileChooser([&suggested](const QString& name) {
        suggested = name;
        return QStringLiteral("costs.pdf");
    });
    QSignalSpy asked(&window, &HistoryWindow::ReportRequested);
    QTreeWidget* months = window.findChild<QTreeWidget*>(QStringLiteral("MonthList"));
    // Row 1 is February. Choosing it rather than the newest month shows that the report follows
    // the selection.
    months->setCurrentItem(months->topLevelItem(1));
    window.ReportButton()->click();
    QCOMPARE(suggested, QStringLiteral("charging-costs-2025-02.pdf"));
    QCOMPARE(asked.size(), 1);
    // The month travels as its first day, and an empty charger name means no filter. The window is
    // only expected to ask for the report; no PDF is looked for here.
    QCOMPARE(asked[0][0].toDate(), QDate(2025, 2, 1));
    QCOMPARE(asked[0][1].toString(), QString()); // all chargers
    QCOMPARE(asked[0][2].toString(), QStringLiteral("costs.pdf"));
    // The selection outlives a reload.
    window.Reload();
    // Both sides are looked up after the reload, so this holds whether or not the list was filled
    // with new items.
    QCOMPARE(months->currentItem(), months->topLevelItem(1));
}

// Oct 31 23:30 to Nov 1 00:30, 0.1 kWh a minute: each month has its half.
void HistoryWindowTest::monthsSplitASessionByItsMinutes()
{
    QVERIFY(
        history_->SetTariff(QDate(2025, 10, 1), *ParseTariff(QStringLiteral("EUR 0.30")), nullptr));
    // 720 polls of 5 s make one hour, and i / 120 brings the meter to 6 kWh by its end. Half of it
    // is 3.0 kWh in 30 minutes, 0.90 EUR at 0.30.
    QDateTime t = Local(2025, 10, 31, 23, 30);
    for (int i = 0; i < 12 * 60; ++i, t = t.addSecs(5))
        history_->PollCompleted(QStringLiteral("garage"), {t, 16.0, 6.0, 2000.0 + i / 120.0});
    history_->StopConfirmed(QStringLiteral("garage"), EndReason::StopClicked, t);
    history_->PollCompleted(QStringLiteral("garage"), {t.addSecs(5), 0.0, 0.0, 2006.0});

    HistoryWindow window(*history_);
    window.show();
    QTreeWidget* months = window.MonthList();
    // November, October, March and February. The one session counts in both of its months, so the
    // months' session counts may add up to more than the session list holds.
    QCOMPARE(months->topLevelItemCount(), 4);
    const auto row = [months](int i) {
        QStringList texts;
        for (int column = 0; column < 5; ++column)
            texts << months->topLevelItem(i)->text(column);
        return texts.join(u'|');
    };
    QCOMPARE(row(0), QStringLiteral("November 2025|1|3.0|30 min|0.90 EUR"));
    QCOMPARE(row(1), QStringLiteral("October 2025|1|3.0|30 min|0.90 EUR"));
}

void HistoryWindowTest::monthCostPerCurrency_data()
{
    QTest::addColumn<QStringList>("tariffs"); // from day, then the tariff
    QTest::addColumn<QString>("cost");
    QTest::addColumn<QString>("perKwh");
    // 2 March 07:30: 1.8 kWh; the session across midnight before it
    // begins on the 1st.
    QTest::newRow("one currency") << QStringList{"2025-03-02", "EUR 0.30"} << "0.54 EUR"
                                  << "0.300";
    // Francs from the 2nd: the night session crosses into them and has no
    // cost; euros' fee for a day, francs' for thirty, never one sum.
    QTest::newRow("two currencies")
        << QStringList{"2025-03-01", "EUR 0.30 + 10/month", "2025-03-02", "CHF 0.50 + 20/month"}
        << "0.32 EUR · 20.25 CHF"
        << "0.500 CHF";
}

void HistoryWindowTest::monthCostPerCurrency()
{
    QFETCH(QStringList, tariffs);
    QFETCH(QString, cost);
    QFETCH(QString, perKwh);
    // The list is flat, a day and then its tariff, so the loop moves on by two.
    for (qsizetype i = 0; i + 1 < tariffs.size(); i += 2)
        QVERIFY(history_->SetTariff(
            QDate::fromString(tariffs[i], Qt::ISODate), *ParseTariff(tariffs[i + 1]), nullptr));
    HistoryWindow window(*history_);
    window.show();
    QTreeWidgetItem* march = window.MonthList()->topLevelItem(0);
    QCOMPARE(march->text(0), QStringLiteral("March 2025"));
    QCOMPARE(march->text(4), cost);
    QCOMPARE(march->text(5), perKwh);
}

void HistoryWindowTest::chargerFilter()
{
    // Work's charger, once, in April.
    QDateTime t = Local(2025, 4, 3, 9, 0);
    for (int i = 0; i < 120; ++i, t = t.addSecs(5))
        history_->PollCompleted(QStringLiteral("work"), {t, 16.0, 11.0, 500.0 + i * 0.015});
    history_->StopConfirmed(QStringLiteral("work"), EndReason::StopClicked, t);
    history_->PollCompleted(QStringLiteral("work"), {t.addSecs(5), 0.0, 0.0, 501.8});

    HistoryWindow window(*history_);
    window.show();
    QComboBox* chargers = window.ChargerBox();
    // The two chargers and the entry for all of them.
    QCOMPARE(chargers->count(), 3);
    QCOMPARE(chargers->itemText(0), QStringLiteral("All chargers"));
    QCOMPARE(chargers->itemText(1), QStringLiteral("work"));
    QCOMPARE(chargers->itemText(2), QStringLiteral("garage"));
    QTreeWidget* sessions = window.SessionList();
    QCOMPARE(sessions->topLevelItemCount(), 4);
    QCOMPARE(sessions->topLevelItem(0)->text(7), QStringLiteral("work"));
    QCOMPARE(sessions->topLevelItem(1)->text(7), QStringLiteral("garage"));
    QCOMPARE(window.MonthList()->topLevelItemCount(), 3);

    // An entry's index in the box, then what the lists must hold once it is chosen. The last
    // choice goes back to all chargers, to show that a filter can be undone.
    const struct {
        int index;
        int sessions;
        QStringList months;
    } choices[] = {
        {1, 1, {"April 2025"}},
        {2, 3, {"March 2025", "February 2025"}},
        {0, 4, {"April 2025", "March 2025", "February 2025"}},
    };
    for (const auto& choice : choices) {
        chargers->setCurrentIndex(choice.index);
        // QComboBox emits activated for a user's choice but not for setCurrentIndex, so the test
        // emits it to act as the user.
        emit chargers->activated(choice.index);
        QCOMPARE(sessions->topLevelItemCount(), choice.sessions);
        QStringList months;
        for (int i = 0; i < window.MonthList()->topLevelItemCount(); ++i)
            months << window.MonthList()->topLevelItem(i)->text(0);
        QCOMPARE(months, choice.months);
    }

    // The report is the chosen charger's; the choice outlives a reload.
    chargers->setCurrentIndex(1);
    emit chargers->activated(1);
    window.Reload();
    QCOMPARE(window.SelectedCharger(), QStringLiteral("work"));
    QString suggested;
    window.SetFileChooser([&suggested](const QString& name) {
        suggested = name;
        return QStringLiteral("work.pdf");
    });
    QSignalSpy asked(&window, &HistoryWindow::ReportRequested);
    window.ReportButton()->click();
    // No month was picked by hand: April is the one month this charger has. The name carries both
    // the month and the charger.
    QCOMPARE(suggested, QStringLiteral("charging-costs-2025-04-work.pdf"));
    QCOMPARE(asked.size(), 1);
    QCOMPARE(asked[0][1].toString(), QStringLiteral("work"));
}

void HistoryWindowTest::screenshot_data()
{
    // Each row names the environment variable to look up, not a path, and an empty tariff means
    // that none is set.
    QTest::addColumn<QString>("variable");
    QTest::addColumn<QString>("tariff");
    QTest::newRow("plain") << "TOLVANE_SCREENSHOT"
                           << "";
    QTest::newRow("with costs") << "TOLVANE_SCREENSHOT_COSTS"
                                << "EUR 0.12 23:00-07:00, 0.30 + 9.90/month";
}

// TOLVANE_SCREENSHOT=file.png keeps a picture of the window with a real
// curve; TOLVANE_SCREENSHOT_COSTS one with a tariff since February.
void HistoryWindowTest::screenshot()
{
    QFETCH(QString, variable);
    QFETCH(QString, tariff);
    const QString target = qEnvironmentVariable(qPrintable(variable));
    // ParseTariff's result is dereferenced unchecked, so the row without a tariff must skip this.
    if (!tariff.isEmpty())
        QVERIFY(history_->SetTariff(QDate(2025, 2, 1), *ParseTariff(tariff), nullptr));
    HistoryWindow window(*history_);
    // The wider window leaves room for the cost columns.
    window.resize(tariff.isEmpty() ? QSize(760, 520) : QSize(1040, 560));
    window.show();
    QTreeWidget* sessions = window.findChild<QTreeWidget*>(QStringLiteral("SessionList"));
    // The long session, whose curve shows the ramp, the pause and the taper; the newest one,
    // selected at first, is ten minutes at a steady 11 kW.
    sessions->setCurrentItem(sessions->topLevelItem(1));
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    const QImage picture = window.grab().toImage();
    QVERIFY(!picture.isNull());
    // Without the variable nothing is saved, but the window has still been shown and drawn, so the
    // test is of use in an ordinary run too.
    if (!target.isEmpty())
        QVERIFY(picture.save(target));
}

TOLVANE_TEST_MAIN(HistoryWindowTest)
#include "HistoryWindowTest.moc"
