#include "support/TestMain.h"

#include "dialogs/TariffDialog.h"

#include <QApplication>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>

namespace {

QList<DatedTariff> Kept(const QStringList& lines)
{
    QList<DatedTariff> kept;
    for (const QString& line : lines)
        kept.append({QDate::fromString(line.left(10), Qt::ISODate),
            *ParseTariff(line.mid(11), nullptr, QLocale::c())});
    return kept;
}

} // namespace

class TariffDialogTest : public QObject {
    Q_OBJECT
private slots:
    void opensWithTheTariffInForce();
    void refusedTextKeepsOkDisabledAndSaysWhy_data();
    void refusedTextKeepsOkDisabledAndSaysWhy();
    void okReportsTheTariffAndItsDay();
    void feedIsSentBeforeTheTariffWhenChanged_data();
    void feedIsSentBeforeTheTariffWhenChanged();
};

void TariffDialogTest::opensWithTheTariffInForce()
{
    TariffDialog dialog;
    const QDate today = QDate::currentDate();
    dialog.ShowModal(Kept({"2020-01-01 EUR 0.25", today.toString(Qt::ISODate) + " EUR 0.30",
                         today.addDays(30).toString(Qt::ISODate) + " EUR 0.35"}),
        nullptr);
    QCOMPARE(dialog.TariffField()->text(), QStringLiteral("EUR 0.30"));
    QCOMPARE(dialog.FromField()->date(), today);
    QCOMPARE(dialog.findChild<QLabel*>(QStringLiteral("KeptLabel"))->text(),
        QStringLiteral("From 2020-01-01: EUR 0.25\nFrom %1: EUR 0.30 (in force)\nFrom %2: EUR 0.35")
            .arg(today.toString(Qt::ISODate), today.addDays(30).toString(Qt::ISODate)));
    QVERIFY(dialog.OkButton()->isEnabled());
    dialog.reject();

    dialog.ShowModal({}, nullptr);
    QCOMPARE(dialog.TariffField()->text(), QString());
    QVERIFY(!dialog.OkButton()->isEnabled());
    QCOMPARE(dialog.findChild<QLabel*>(QStringLiteral("KeptLabel"))->text(),
        QStringLiteral("No tariff yet: charging has no cost."));
    dialog.reject();
}

void TariffDialogTest::refusedTextKeepsOkDisabledAndSaysWhy_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QString>("reason");
    QTest::newRow("good") << "EUR 0.12 23:00-07:00, 0.30 + 9.9/month" << true
                          << "Reads as EUR 0.12 23:00-07:00, 0.30 + 9.90/month.";
    QTest::newRow("overlap") << "EUR 0.12 23:00-07:00, 0.2 06:00-08:00, 0.3" << false
                             << "The ranges 23:00-07:00 and 06:00-08:00 overlap.";
    QTest::newRow("no rest") << "EUR 0.12 23:00-07:00" << false
                             << "Add a price without a time range for the rest of the day, such "
                                "as \", 0.30\".";
}

void TariffDialogTest::refusedTextKeepsOkDisabledAndSaysWhy()
{
    QFETCH(QString, text);
    QFETCH(bool, ok);
    QFETCH(QString, reason);
    TariffDialog dialog;
    dialog.ShowModal({}, nullptr);
    QSignalSpy chosen(&dialog, &TariffDialog::TariffChosen);
    dialog.TariffField()->setText(text);
    QCOMPARE(dialog.OkButton()->isEnabled(), ok);
    QCOMPARE(dialog.ReasonLabel()->text(), reason);
    // Enter takes the same way as OK.
    QTest::keyClick(dialog.TariffField(), Qt::Key_Return);
    QCOMPARE(chosen.size(), ok ? 1 : 0);
    QCOMPARE(dialog.isVisible(), !ok);
    dialog.reject();
}

void TariffDialogTest::okReportsTheTariffAndItsDay()
{
    TariffDialog dialog;
    dialog.ShowModal({}, nullptr);
    QSignalSpy chosen(&dialog, &TariffDialog::TariffChosen);
    dialog.TariffField()->setText(QStringLiteral("CHF 0.31"));
    dialog.FromField()->setDate(QDate(2025, 3, 1));
    dialog.OkButton()->click();
    QCOMPARE(chosen.size(), 1);
    QCOMPARE(chosen[0][0].toDate(), QDate(2025, 3, 1));
    QCOMPARE(TariffText(chosen[0][1].value<Tariff>()), QStringLiteral("CHF 0.31"));
    QVERIFY(!dialog.isVisible());
}

void TariffDialogTest::feedIsSentBeforeTheTariffWhenChanged_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QStringList>("sent");

    QTest::newRow("the feed in force") << "energy-charts:DE-LU" << QStringList{"tariff"};
    QTest::newRow("none") << "" << QStringList{"tariff"};
    QTest::newRow("another") << " nordpool:se3:sek "
                             << QStringList{"feed nordpool:SE3:SEK 2025-03-01", "tariff"};
}

// The feed first, so that the history takes a market tariff after it.
void TariffDialogTest::feedIsSentBeforeTheTariffWhenChanged()
{
    QFETCH(QString, typed);
    QFETCH(QStringList, sent);

    TariffDialog dialog;
    const QDate today = QDate::currentDate();
    dialog.SetPriceFeeds({{today.addDays(-3), QStringLiteral("energy-charts:DE-LU"), {}},
        {today.addDays(1), QStringLiteral("energidataservice:DK1"), {}}});
    dialog.ShowPriceStatus(QDateTime(today, QTime(23, 0)), QDateTime(today, QTime(13, 5)),
        QStringLiteral("The prices could not be fetched"));
    dialog.ShowModal({}, nullptr);
    QCOMPARE(dialog.FeedField()->text(), QStringLiteral("energy-charts:DE-LU"));
    QCOMPARE(dialog.FeedStatusLabel()->text(),
        "No prices from " + today.toString(Qt::ISODate) + " 23:00 on.\nLast problem (" +
            today.toString(Qt::ISODate) + " 13:05): The prices could not be fetched");
    QStringList got;
    connect(&dialog, &TariffDialog::PriceFeedChosen, this,
        [&got](const QDate& from, const QString& source) {
            got << "feed " + source + u' ' + from.toString(Qt::ISODate);
        });
    connect(&dialog, &TariffDialog::TariffChosen, this, [&got] { got << "tariff"; });
    dialog.TariffField()->setText(QStringLiteral("EUR market"));
    dialog.FeedField()->setText(typed);
    dialog.FromField()->setDate(QDate(2025, 3, 1));
    dialog.OkButton()->click();
    QCOMPARE(got, sent);
}

TOLVANE_TEST_MAIN(TariffDialogTest)
#include "TariffDialogTest.moc"
