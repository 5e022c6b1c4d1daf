/*
 * Types into the tariff dialog and checks the text it shows back, whether OK is enabled, and which
 * signals confirming sends. Each test function builds its own dialog, opens it with ShowModal()
 * and connects its recorders before confirming with OK or Enter. Order matters as well as content:
 * a changed price feed is sent before the tariff, and the charge-below amount after it. Labels
 * without an accessor are found by their object names.
 */
#include "support/TestMain.h"

#include "dialogs/TariffDialog.h"

#include <QApplication>
#include <QCheckBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>

namespace {

// Builds the dialog's list of dated tariffs from lines such as "2020-01-01 EUR 0.25": the first 10
// characters are the ISO date, and the tariff text starts at index 11, after the space. The parse
// result is dereferenced unchecked, so callers must pass valid tariffs. The C locale keeps the
// decimal point valid even after a test has made German the default.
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
    void chargeBelowIsTakenOrRefused_data();
    void chargeBelowIsTakenOrRefused();
    void chargeBelowFollowsTheTariffsCurrency();
};

void TariffDialogTest::opensWithTheTariffInForce()
{
    TariffDialog dialog;
    const QDate today = QDate::currentDate();
    // One tariff from the past, one starting today and one 30 days ahead: the one in force is the
    // latest that has already begun, and a start date of today counts as begun.
    dialog.ShowModal(Kept({"2020-01-01 EUR 0.25", today.toString(Qt::ISODate) + " EUR 0.30",
                         today.addDays(30).toString(Qt::ISODate) + " EUR 0.35"}),
        nullptr);
    QCOMPARE(dialog.TariffField()->text(), QStringLiteral("EUR 0.30"));
    QCOMPARE(dialog.FromField()->date(), today);
    QCOMPARE(dialog.findChild<QLabel*>(QStringLiteral("KeptLabel"))->text(),
        QStringLiteral("From 2020-01-01: EUR 0.25\nFrom %1: EUR 0.30 (in force)\nFrom %2: EUR 0.35")
            .arg(today.toString(Qt::ISODate), today.addDays(30).toString(Qt::ISODate)));
    QVERIFY(dialog.OkButton()->isEnabled());
    // Closed so that the same dialog can be opened again, this time with no tariffs; the earlier
    // text must not survive.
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
    // An accepted text is echoed in normal form, so 9.9 comes back as 9.90.
    QTest::newRow("good") << "EUR 0.12 23:00-07:00, 0.30 + 9.9/month" << true
                          << "Reads as EUR 0.12 23:00-07:00, 0.30 + 9.90/month.";
    // The first range runs past midnight to 07:00 and the second begins at 06:00, so they share
    // the hour from 06:00 to 07:00.
    QTest::newRow("overlap") << "EUR 0.12 23:00-07:00, 0.2 06:00-08:00, 0.3" << false
                             << "The ranges 23:00-07:00 and 06:00-08:00 overlap.";
    // Only the night has a price here; 07:00 to 23:00 would be left without one.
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
    // Set after opening, so the state of OK and the reason must follow the change of text.
    dialog.TariffField()->setText(text);
    QCOMPARE(dialog.OkButton()->isEnabled(), ok);
    QCOMPARE(dialog.ReasonLabel()->text(), reason);
    // Enter takes the same way as OK.
    QTest::keyClick(dialog.TariffField(), Qt::Key_Return);
    // Enter must not get round a disabled OK: a refused text sends nothing and leaves the dialog
    // open.
    QCOMPARE(chosen.size(), ok ? 1 : 0);
    QCOMPARE(dialog.isVisible(), !ok);
    // Closes the dialog in the refused rows; after an accepted text it is closed already.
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
    // The tariff travels as a typed value inside a QVariant, and turning it back into text allows
    // a plain comparison.
    QCOMPARE(TariffText(chosen[0][1].value<Tariff>()), QStringLiteral("CHF 0.31"));
    QVERIFY(!dialog.isVisible());
}

void TariffDialogTest::feedIsSentBeforeTheTariffWhenChanged_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QStringList>("sent");

    // Retyping the feed in force is no change, so only the tariff is sent. Clearing the field, in
    // the next row, sends no feed either.
    QTest::newRow("the feed in force") << "energy-charts:DE-LU" << QStringList{"tariff"};
    QTest::newRow("none") << "" << QStringList{"tariff"};
    // The surrounding spaces go, and area and currency become upper case. The date is the one in
    // the From field, which holds for the feed as for the tariff.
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
    // The feed begun three days ago is in force; the one starting tomorrow must not appear in the
    // field yet.
    dialog.SetPriceFeeds({{today.addDays(-3), QStringLiteral("energy-charts:DE-LU"), {}},
        {today.addDays(1), QStringLiteral("energidataservice:DK1"), {}}});
    // First the time up to which prices are known, then the time and text of the last problem. The
    // status label below shows each on its own line.
    dialog.ShowPriceStatus(QDateTime(today, QTime(23, 0)), QDateTime(today, QTime(13, 5)),
        QStringLiteral("The prices could not be fetched"));
    dialog.ShowModal({}, nullptr);
    QCOMPARE(dialog.FeedField()->text(), QStringLiteral("energy-charts:DE-LU"));
    QCOMPARE(dialog.FeedStatusLabel()->text(),
        "No prices from " + today.toString(Qt::ISODate) + " 23:00 on.\nLast problem (" +
            today.toString(Qt::ISODate) + " 13:05): The prices could not be fetched");
    // Both handlers append to one list, which records the order between the two signals; a spy for
    // each signal would not.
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

void TariffDialogTest::chargeBelowIsTakenOrRefused_data()
{
    QTest::addColumn<QString>("locale");
    QTest::addColumn<bool>("ticked");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("reason"); // empty: taken
    // Expected amount in millionths of the currency unit per kWh: -0.05 becomes -50'000 and
    // 0.123456 becomes 123'456. The test does not read it for refused or unticked rows.
    QTest::addColumn<qint64>("micro");

    // Unticked, the text is not judged at all: even "abc" leaves OK enabled.
    QTest::newRow("off") << "C" << false << "abc"
                         << "" << qint64(-1);
    QTest::newRow("below zero") << "C" << true << " -0.05 "
                                << "" << qint64(-50'000);
    QTest::newRow("zero") << "C" << true << "0"
                          << "" << qint64(0);
    QTest::newRow("six decimals") << "C" << true << "0.123456"
                                  << "" << qint64(123'456);
    // Under German both "0,10" and "-0.1" are read, as the point is taken in addition to the
    // locale's own sign. Under English the comma is no decimal sign, so "0,10" is refused instead
    // of being guessed at.
    QTest::newRow("decimal comma in German") << "de_DE" << true << "0,10"
                                             << "" << qint64(100'000);
    QTest::newRow("decimal point in German") << "de_DE" << true << "-0.1"
                                             << "" << qint64(-100'000);
    QTest::newRow("decimal comma in English")
        << "en_US" << true << "0,10"
        << "A price per kWh is a number with a decimal point, such as 0.30 (not \"0,10\")."
        << qint64(0);
    QTest::newRow("no number")
        << "C" << true << "abc"
        << "A price per kWh is a number with a decimal point, such as 0.30 (not \"abc\")."
        << qint64(0);
    // A seventh decimal would be finer than one millionth, the smallest step the amount can hold.
    QTest::newRow("seven decimals") << "C" << true << "0.1234567"
                                    << "A price per kWh has at most six decimals." << qint64(0);
    QTest::newRow("too low") << "C" << true << "-1000.01"
                             << "A price per kWh cannot be below -1000." << qint64(0);
    QTest::newRow("empty") << "C" << true << ""
                           << "Type the price per kWh to charge below, such as 0.05 or -0.01."
                           << qint64(0);
}

// Off by default; the amount in the locale's decimals or with a point, and a
// refused one keeps OK disabled and says why.
void TariffDialogTest::chargeBelowIsTakenOrRefused()
{
    QFETCH(QString, locale);
    QFETCH(bool, ticked);
    QFETCH(QString, typed);
    QFETCH(QString, reason);
    QFETCH(qint64, micro);

    // A default-constructed QLocale copies the current default, which is put back further down.
    const QLocale before;
    // Set before the dialog is built, so the dialog works under this locale from the start.
    QLocale::setDefault(QLocale(locale));
    TariffDialog dialog;
    dialog.ShowModal(Kept({"2020-01-01 EUR market + 0.15 + 19%"}), nullptr);
    auto* check = dialog.findChild<QCheckBox*>(QStringLiteral("ChargeBelowCheck"));
    auto* edit = dialog.findChild<QLineEdit*>(QStringLiteral("ChargeBelowEdit"));
    QVERIFY(!check->isChecked());
    QVERIFY(!edit->isEnabled());
    QCOMPARE(dialog.findChild<QLabel*>(QStringLiteral("ChargeBelowUnitLabel"))->text(),
        QStringLiteral("EUR per kWh"));
    QList<std::optional<qint64>> chosen;
    connect(&dialog, &TariffDialog::ChargeBelowChosen, this,
        [&chosen](std::optional<qint64> below, const QString& currency) {
            // A failed comparison returns from the lambda only, so the amount is then not appended
            // and the size check fails as well.
            QCOMPARE(currency, QStringLiteral("EUR"));
            chosen << below;
        });
    // Typed before ticking: setText() works on a disabled field, and ticking alone must bring the
    // text under judgement.
    edit->setText(typed);
    check->setChecked(ticked);
    QCOMPARE(edit->isEnabled(), ticked);
    QCOMPARE(dialog.findChild<QLabel*>(QStringLiteral("ChargeBelowReasonLabel"))->text(), reason);
    QCOMPARE(dialog.OkButton()->isEnabled(), reason.isEmpty());
    // In the unticked row the field is disabled, yet Enter must still confirm, since one signal is
    // expected there too.
    QTest::keyClick(edit, Qt::Key_Return);
    // The default locale belongs to the whole process, so it is restored before the branch for
    // refused rows returns.
    QLocale::setDefault(before);
    if (!reason.isEmpty()) {
        QVERIFY(chosen.isEmpty());
        QVERIFY(dialog.isVisible());
        dialog.reject();
        return;
    }
    QCOMPARE(chosen.size(), 1);
    // Off is sent as an empty optional, which keeps it apart from a limit of 0, a valid amount.
    QCOMPARE(chosen[0], ticked ? std::optional(micro) : std::nullopt);
}

// The amount kept is shown; under a tariff typed in another currency the
// dialog says so, and OK keeps it for the new one.
void TariffDialogTest::chargeBelowFollowsTheTariffsCurrency()
{
    TariffDialog dialog;
    // Given before opening: -10'000 millionths must show up as "-0.01" with the box ticked.
    dialog.SetChargeBelow(-10'000, QStringLiteral("EUR"));
    dialog.ShowModal(Kept({"2020-01-01 EUR market"}), nullptr);
    QVERIFY(dialog.findChild<QCheckBox*>(QStringLiteral("ChargeBelowCheck"))->isChecked());
    QCOMPARE(dialog.findChild<QLineEdit*>(QStringLiteral("ChargeBelowEdit"))->text(),
        QStringLiteral("-0.01"));
    auto* reason = dialog.findChild<QLabel*>(QStringLiteral("ChargeBelowReasonLabel"));
    // No remark, because the tariff follows the market and its currency is the one the amount was
    // kept for.
    QCOMPARE(reason->text(), QString());

    // Same currency but a fixed price, so the remark is about the kind of tariff.
    dialog.TariffField()->setText(QStringLiteral("EUR 0.30"));
    QCOMPARE(reason->text(), QStringLiteral("It takes effect under a market tariff."));
    dialog.TariffField()->setText(QStringLiteral("CHF market + 0.1"));
    QCOMPARE(dialog.findChild<QLabel*>(QStringLiteral("ChargeBelowUnitLabel"))->text(),
        QStringLiteral("CHF per kWh"));
    QCOMPARE(reason->text(),
        QStringLiteral("Kept for EUR until now, which does nothing under a tariff in another "
                       "currency; OK keeps it for CHF."));
    QStringList got;
    connect(&dialog, &TariffDialog::TariffChosen, this, [&got] { got << "tariff"; });
    connect(&dialog, &TariffDialog::ChargeBelowChosen, this,
        [&got](std::optional<qint64> below, const QString& currency) {
            // An absent amount would read "below 1 CHF", which cannot be mistaken for the expected
            // -10000.
            got << QStringLiteral("below %1 %2").arg(below.value_or(1)).arg(currency);
        });
    dialog.OkButton()->click();
    // The number is not converted: -10000 kept for EUR is sent as -10000 for CHF, after the tariff
    // that brings the new currency.
    QCOMPARE(got, (QStringList{"tariff", "below -10000 CHF"}));
}

TOLVANE_TEST_MAIN(TariffDialogTest)
#include "TariffDialogTest.moc"
