#include "support/TestMain.h"

#include "charge/history/ChargeHistory.h"
#include "dialogs/HistoryWindow.h"
#include "dialogs/PowerCurve.h"

#include <QApplication>
#include <QCheckBox>
#include <QDateEdit>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTreeWidget>

#include <cmath>

namespace {

const QString File = QStringLiteral("history.sqlite");

// A charge as a car takes it, a poll every 5 s from `start` (UTC): the
// current ramps up, holds near 11 kW, pauses while the car warms its
// battery, holds again and tapers off as the battery fills; then the
// charger reads zero until it is taken for stopped. Returns the time after.
QDateTime FeedRealCharge(ChargeHistory& history, const QDateTime& start, double meter)
{
    QDateTime t = start;
    unsigned noise = 12345;
    auto wobble = [&noise] {
        noise = noise * 1103515245u + 12345u;
        return double((noise >> 16) % 1000) / 1000.0 - 0.5;
    };
    auto poll = [&](double kw) {
        const double amps = kw * 1000.0 / (3 * 230.0);
        history.PollCompleted(QStringLiteral("garage"), {t, std::round(amps * 10) / 10, kw, meter});
        meter += kw * 5 / 3600;
        t = t.addSecs(5);
    };
    for (int i = 0; i < 12; ++i)
        poll(11.0 * (i + 1) / 12);
    for (int i = 0; i < 70 * 12; ++i)
        poll(10.9 + 0.3 * wobble());
    for (int i = 0; i < 8 * 12; ++i)
        poll(0);
    for (int i = 0; i < 30 * 12; ++i)
        poll(10.8 + 0.3 * wobble());
    for (int i = 0; i < 25 * 12; ++i)
        poll(std::max(1.4, 11.0 * std::exp(-i / 150.0)) + 0.1 * wobble());
    for (int i = 0; i <= 10 * 12; ++i)
        poll(0);
    return t;
}

QDateTime Local(int year, int month, int day, int hour, int minute)
{
    return QDateTime(QDate(year, month, day), QTime(hour, minute)).toUTC();
}

} // namespace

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
    void screenshot();

private:
    std::unique_ptr<TestSupport::TempWorkDir> dir_;
    std::unique_ptr<ChargeHistory> history_;
};

void HistoryWindowTest::init()
{
    dir_ = std::make_unique<TestSupport::TempWorkDir>();
    history_ = std::make_unique<ChargeHistory>(File);
    history_->ProgramStarted(QDateTime::currentDateTimeUtc());
    FeedRealCharge(*history_, Local(2025, 2, 27, 22, 4), 1520.0);
    FeedRealCharge(*history_, Local(2025, 3, 1, 22, 4), 1560.0);
    // A short one, stopped by hand.
    QDateTime t = Local(2025, 3, 2, 7, 30);
    for (int i = 0; i < 120; ++i, t = t.addSecs(5))
        history_->PollCompleted(QStringLiteral("garage"), {t, 16.0, 11.0, 1600.0 + i * 0.015});
    history_->StopConfirmed(EndReason::StopClicked, t);
    history_->PollCompleted(QStringLiteral("garage"), {t.addSecs(5), 0.0, 0.0, 1601.8});
}

void HistoryWindowTest::cleanup()
{
    history_.reset();
    dir_.reset();
}

void HistoryWindowTest::showsSessionsTotalsAndTheSelectedCurve()
{
    HistoryWindow window(*history_);
    window.show();
    QTreeWidget* sessions = window.findChild<QTreeWidget*>(QStringLiteral("SessionList"));
    QCOMPARE(sessions->topLevelItemCount(), 3);
    QCOMPARE(sessions->topLevelItem(0)->text(0), QStringLiteral("Sun 2 Mar 2025"));
    QCOMPARE(sessions->topLevelItem(0)->text(1), QStringLiteral("07:30–07:40"));
    QCOMPARE(sessions->topLevelItem(0)->text(4), QStringLiteral("Stop clicked"));
    QCOMPARE(sessions->topLevelItem(1)->text(1), QStringLiteral("22:04–00:18"));
    QCOMPARE(sessions->topLevelItem(1)->text(3), QStringLiteral("2 h 06 min"));
    QCOMPARE(sessions->topLevelItem(1)->text(4), QStringLiteral("The charger stopped"));

    QTreeWidget* months = window.findChild<QTreeWidget*>(QStringLiteral("MonthList"));
    QCOMPARE(months->topLevelItemCount(), 2);
    QCOMPARE(months->topLevelItem(0)->text(0), QStringLiteral("March 2025"));
    QCOMPARE(months->topLevelItem(0)->text(1), QStringLiteral("2"));

    PowerCurve* curve = window.findChild<PowerCurve*>(QStringLiteral("Curve"));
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
    for (int i = 0; i < 30; ++i, t = t.addSecs(5))
        history_->PollCompleted(QStringLiteral("garage"), {t, 16.0, 11.0, 1700.0});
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
    window.SetFileChooser([&suggested](const QString& name) {
        suggested = name;
        return QStringLiteral("out.csv");
    });
    window.findChild<QCheckBox*>(QStringLiteral("RangeBox"))->setChecked(range);
    window.findChild<QDateEdit*>(QStringLiteral("FromDate"))->setDate(QDate(2025, 3, 1));
    window.findChild<QDateEdit*>(QStringLiteral("ToDate"))->setDate(QDate(2025, 3, 2));
    QSignalSpy exported(&window, &HistoryWindow::Exported);
    window.findChild<QPushButton*>(QStringLiteral("ExportButton"))->click();
    QCOMPARE(exported.size(), 1);
    QCOMPARE(suggested,
        range ? QStringLiteral("charging-history-2025-03-01-to-2025-03-02.csv")
              : QStringLiteral("charging-history.csv"));
    const QList<QByteArray> lines = TestSupport::ReadBytes(QStringLiteral("out.csv")).split('\n');
    QCOMPARE(lines.size() - 2, rows); // the header, and nothing after the last line end
    QVERIFY(
        window.findChild<QLabel*>(QStringLiteral("StatusLabel"))->text().startsWith("Exported to"));
}

void HistoryWindowTest::showsWhatCouldNotBeRecorded()
{
    history_.reset();
    QFile::remove(File);
    QFile::remove(File + "-wal");
    QFile::remove(File + "-shm");
    QFile damaged(File);
    QVERIFY(damaged.open(QIODevice::WriteOnly));
    damaged.write(QByteArray(4096, 'x'));
    damaged.close();
    history_ = std::make_unique<ChargeHistory>(File);
    history_->ProgramStarted(QDateTime::currentDateTimeUtc());
    HistoryWindow window(*history_);
    window.show();
    QLabel* problem = window.findChild<QLabel*>(QStringLiteral("ProblemLabel"));
    QVERIFY(problem->isVisible());
    // Found by the check that runs once the program has started.
    QTRY_VERIFY2(
        problem->text().contains(QStringLiteral("history.damaged-")), qPrintable(problem->text()));
}

// TOLVANE_SCREENSHOT=file.png keeps a picture of the window with a real curve.
void HistoryWindowTest::screenshot()
{
    const QString target = qEnvironmentVariable("TOLVANE_SCREENSHOT");
    HistoryWindow window(*history_);
    window.resize(760, 520);
    window.show();
    QTreeWidget* sessions = window.findChild<QTreeWidget*>(QStringLiteral("SessionList"));
    sessions->setCurrentItem(sessions->topLevelItem(1));
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    const QImage picture = window.grab().toImage();
    QVERIFY(!picture.isNull());
    if (!target.isEmpty())
        QVERIFY(picture.save(target));
}

TOLVANE_TEST_MAIN(HistoryWindowTest)
#include "HistoryWindowTest.moc"
