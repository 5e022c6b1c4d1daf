/*
 * Checks the short text about the market price and the time at which it has to be made anew. Each
 * case hands MarketPriceTip a list of hourly slots, the dated tariffs and a present time, and
 * compares both parts of the result. Cases are written in local time and turned into UTC on the
 * way in, so the expected times depend on the zone the test runs in.
 */
#include "support/TestMain.h"

#include "charge/plan/PlanTexts.h"
#include "charge/prices/PriceNow.h"

#include <QLocale>

namespace {

// Hourly EUR/MWh slots from `from` to `until` (local), 100 but where
// "02:00=20" says otherwise for the local start "2026-06-16T02:00".
QList<PriceSlot> Feed(const QString& from, const QString& until, const QString& prices = {},
    const QString& currency = QStringLiteral("EUR"))
{
    QList<PriceSlot> feed;
    // The end is exclusive: from one midnight to the next gives 24 slots on a day of 24 hours.
    for (QDateTime at = Local(from); at < Local(until); at = at.addSecs(3600)) {
        QString value = QStringLiteral("100");
        const QString begins = at.toLocalTime().toString(Qt::ISODate);
        // The text before "=" is compared with the beginning of the local start, date included:
        // "2026-06-16T02=20" sets the slot of 02:00 on that day to 20. If several parts match, the
        // last one counts.
        for (const QString& part : prices.split(u' ', Qt::SkipEmptyParts))
            if (begins.startsWith(part.section(u'=', 0, 0)))
                value = part.section(u'=', 1);
        feed.append({at, at.addSecs(3600), value, currency, false, PriceUnit::PerMwh});
    }
    return feed;
}

} // namespace

// Europe/Berlin. Under "EUR market + 0.10" a slot of 100 EUR/MWh costs 0.20
// per kWh, one of 20 0.12.
class PriceNowTest : public QObject {
    Q_OBJECT
private slots:
    // The expected texts contain decimal points and an English month name, so they must not depend
    // on the computer's language.
    void initTestCase() { QLocale::setDefault(QLocale::c()); }

    void Tip_data()
    {
        QTest::addColumn<QString>("tariff");
        QTest::addColumn<QList<PriceSlot>>("feed");
        QTest::addColumn<QString>("now");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("renew");

        const QString market = QStringLiteral("EUR market + 0.10");
        // 48 slots, where index 14 is 14:00 on the 15th, 26 is 02:00 on the 16th and 44 is 20:00
        // on the 16th. The cases below cut their feeds by these indexes.
        const QList<PriceSlot> twoDays =
            Feed(QStringLiteral("2026-06-15T00:00"), QStringLiteral("2026-06-17T00:00"),
                QStringLiteral("2026-06-16T02=20 2026-06-16T03=20 2026-06-16T20=10"));
        // Without a market tariff there is nothing to say, and the next look is due at midnight,
        // when another tariff may take over.
        QTest::newRow("no tariff") << QString() << twoDays << "2026-06-15T14:10"
                                   << ""
                                   << "2026-06-16T00:00";
        QTest::newRow("fixed tariff") << "EUR 0.30" << twoDays << "2026-06-15T14:10"
                                      << ""
                                      << "2026-06-16T00:00";
        // The 10 at 20:00 on the 16th is cheaper still, but more than 24 hours away, so the 20 at
        // 02:00 is named: 0.02 + 0.10 = 0.12.
        QTest::newRow("cheapest later") << market << twoDays << "2026-06-15T14:10"
                                        << "Now 0.20 EUR/kWh; cheapest from 02:00, 0.12"
                                        << "2026-06-15T15:00";
        // Entering the next 24 hours is a change of its own.
        QTest::newRow("a cheaper one comes within 24 h")
            << market << twoDays << "2026-06-15T19:59"
            << "Now 0.20 EUR/kWh; cheapest from 02:00, 0.12"
            << "2026-06-15T20:00";
        // The slot that begins exactly 24 hours from now already counts: 0.01 + 0.10 = 0.11.
        QTest::newRow("within 24 h") << market << twoDays << "2026-06-15T20:00"
                                     << "Now 0.20 EUR/kWh; cheapest from 20:00, 0.11"
                                     << "2026-06-15T21:00";
        // Cutting at 44 removes the slot of 10. The two slots of 20 are joined in the text, until
        // 04:00, yet the tip is renewed when the first of them ends.
        QTest::newRow("the cheapest now, two slots")
            << market << twoDays.mid(0, 44) << "2026-06-16T02:30"
            << "Now 0.12 EUR/kWh; the cheapest until 04:00"
            << "2026-06-16T03:00";
        // The two slots left both cost 100, so calling the present one the cheapest would say
        // nothing.
        QTest::newRow("the cheapest now, nothing dearer known")
            << market << twoDays.mid(0, 24) << "2026-06-15T22:30"
            << "Now 0.20 EUR/kWh"
            << "2026-06-15T23:00";
        QTest::newRow("only one price") << market << twoDays.mid(14, 1) << "2026-06-15T14:10"
                                        << "Now 0.20 EUR/kWh"
                                        << "2026-06-15T15:00";
        QTest::newRow("missing since today") << market << twoDays.mid(0, 14) << "2026-06-15T14:10"
                                             << "No market prices since 14:00"
                                             << "2026-06-16T00:00";
        // Prices return at 16:00, but the tip is renewed at 15:00 already, when tomorrow's slot of
        // 15:00 comes within 24 hours.
        QTest::newRow("a gap, prices again later")
            << market << twoDays.mid(0, 14) + twoDays.mid(16) << "2026-06-15T14:10"
            << "No market prices since 14:00"
            << "2026-06-15T15:00";
        // The prices ended on an earlier day, so the text names the date as well as the time.
        QTest::newRow("missing since yesterday")
            << market << twoDays.mid(0, 22) << "2026-06-16T09:00"
            << "No market prices since 15 Jun 2026 22:00"
            << "2026-06-17T00:00";
        QTest::newRow("none known") << market << QList<PriceSlot>() << "2026-06-15T14:10"
                                    << "No market prices known"
                                    << "2026-06-16T00:00";
        // Slots in another currency than the tariff's are passed over, which leaves the same
        // result as an empty feed.
        QTest::newRow("another currency")
            << market
            << Feed(QStringLiteral("2026-06-15T00:00"), QStringLiteral("2026-06-16T00:00"), {},
                   QStringLiteral("SEK"))
            << "2026-06-15T14:10"
            << "No market prices known"
            << "2026-06-16T00:00";
    }
    void Tip()
    {
        QFETCH(QString, tariff);
        QFETCH(QList<PriceSlot>, feed);
        QFETCH(QString, now);
        QFETCH(QString, text);
        QFETCH(QString, renew);
        const PriceTip tip = MarketPriceTip(feed, TariffOf(tariff), Local(now));
        QCOMPARE(tip.text, text);
        QCOMPARE(tip.renewAt, Local(renew));
    }

    // A market tariff from tomorrow: nothing today, and a look again at
    // midnight, when it takes over.
    void MarketTariffFromTomorrow()
    {
        const QList<DatedTariff> tariffs{{QDate(2000, 1, 1), *ParseTariff(u"EUR 0.30"_qs)},
            {QDate(2026, 6, 16), *ParseTariff(u"EUR market + 0.10"_qs)}};
        const QList<PriceSlot> feed =
            Feed(QStringLiteral("2026-06-15T00:00"), QStringLiteral("2026-06-17T00:00"));
        PriceTip tip = MarketPriceTip(feed, tariffs, Local(u"2026-06-15T23:30"_qs));
        QCOMPARE(tip.text, QString());
        QCOMPARE(tip.renewAt, Local(u"2026-06-16T00:00"_qs));
        // The renewal time goes back in as the present time: at exactly midnight the new tariff
        // must already hold, or the tip would stay empty.
        tip = MarketPriceTip(feed, tariffs, tip.renewAt);
        QCOMPARE(tip.text, u"Now 0.20 EUR/kWh"_qs);
    }
};

TOLVANE_CORE_TEST_MAIN(PriceNowTest)
#include "PriceNowTest.moc"
