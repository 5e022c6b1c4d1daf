/*
 * Carries out the command-line actions that need only the history file: setting or listing tariffs
 * and price feeds, and writing a month's report. RunHistoryCommand creates the application object,
 * installs the translations and passes the request to one handler, whose result becomes the exit
 * code. The handlers that set or list each open a HistoryStore of their own, while the report
 * hands the file's name to the PDF and CSV writers. Listings and confirmations go to standard
 * output, reasons for a failure to standard error.
 */
#include "HistoryCommand.h"

#include "charge/history/ChargeHistory.h"
#include "charge/history/HistoryCsv.h"
#include "charge/history/HistoryStore.h"
#include "i18n/Translations.h"
#include "report/MonthReportPdf.h"
#include "service/prices/PriceCheck.h"
#include "service/prices/PriceSource.h"

#include <QCoreApplication>
#include <QFile>
#include <QGuiApplication>
#include <QTextStream>

#include <memory>

namespace {

// What a person reads on the terminal, in the user's language; the tariff
// itself keeps its grammar.
struct TariffListText {
    Q_DECLARE_TR_FUNCTIONS(TariffListText)
};

QString HistoryFile()
{
    // No folder is put in front, so a relative name resolves against the working folder, which
    // main enters beforehand.
    return QString::fromLatin1(HistoryFileName);
}

int SetTariff(const CommandLineRequest& request, QTextStream& out, QTextStream& err)
{
    const std::optional<Tariff> tariff = ParseTariff(request.tariff);
    HistoryStore store(HistoryFile());
    const QDateTime now = QDateTime::currentDateTimeUtc();
    // The order matters: `*tariff` may be read only once the parse is known to have succeeded, and
    // the tariff is added only to a store that opened. The same `now` serves both calls.
    if (!tariff || !store.OpenForRecording(now) || !store.AddTariff(request.from, *tariff, now)) {
        err << TariffListText::tr("tolvane: the tariff could not be kept in %1: %2")
                   .arg(HistoryFile(), store.Error())
            << '\n';
        return ExitFailed;
    }
    out << TariffListText::tr("From %1: %2")
               .arg(request.from.toString(Qt::ISODate), TariffText(*tariff))
        << '\n';
    return ExitOk;
}

// False, having said why, when the file is there but cannot be read; no
// file is a history with nothing in it.
bool OpenToList(HistoryStore& store, QTextStream& err)
{
    // A failed open still passes when no file exists and the store does not report Newer(); the
    // callers then go on to their "none set" message and ExitOk.
    if (store.OpenForReading() || (!store.Newer() && !QFile::exists(HistoryFile())))
        return true;
    err << TariffListText::tr("tolvane: cannot read the charging history: %1").arg(store.Error())
        << '\n';
    return false;
}

int ShowTariffs(QTextStream& out, QTextStream& err)
{
    HistoryStore store(HistoryFile());
    if (!OpenToList(store, err))
        return ExitFailed;
    const QList<DatedTariff> tariffs = store.Tariffs();
    if (tariffs.isEmpty()) {
        out << TariffListText::tr("No tariff set: charging has no cost.") << '\n';
        return ExitOk;
    }
    // Points into `tariffs` itself: the loop finds the entry in force by comparing addresses, so
    // it must walk the list by reference. A copy in `t` would never match.
    const DatedTariff* now = TariffOn(tariffs, QDate::currentDate());
    for (const DatedTariff& t : tariffs) {
        out << TariffListText::tr("From %1: %2")
                   .arg(t.from.toString(Qt::ISODate), TariffText(t.tariff));
        if (&t == now)
            out << TariffListText::tr(" (in force)");
        out << '\n';
    }
    return ExitOk;
}

int SetPrices(const CommandLineRequest& request, QTextStream& out, QTextStream& err)
{
    const std::optional<PriceSource> source = ParsePriceSource(request.prices);
    HistoryStore store(HistoryFile());
    const QDateTime now = QDateTime::currentDateTimeUtc();
    // What is kept is PriceSourceText of the parsed source, not the text as typed. ShowPrices
    // later parses that kept text again and looks prices up under it.
    if (!source || !store.OpenForRecording(now) ||
        !store.AddPriceFeed(request.from, PriceSourceText(*source), now)) {
        err << TariffListText::tr("tolvane: the price feed could not be kept in %1: %2")
                   .arg(HistoryFile(), store.Error())
            << '\n';
        return ExitFailed;
    }
    out << TariffListText::tr("Prices from %1: %2")
               .arg(request.from.toString(Qt::ISODate), PriceSourceText(*source))
        << '\n';
    return ExitOk;
}

// The feeds kept, and of yesterday, today and tomorrow whether the feed in
// force has its prices.
int ShowPrices(QTextStream& out, QTextStream& err)
{
    HistoryStore store(HistoryFile());
    if (!OpenToList(store, err))
        return ExitFailed;
    const QList<DatedPriceFeed> feeds = store.PriceFeeds();
    if (feeds.isEmpty()) {
        out << TariffListText::tr("No price feed set: market tariffs are refused.") << '\n';
        return ExitOk;
    }
    // Read once, so that the "(in force)" mark and the three days below agree even if midnight
    // passes meanwhile.
    const QDate today = QDate::currentDate();
    const DatedPriceFeed* now = PriceFeedOn(feeds, today);
    for (const DatedPriceFeed& f : feeds) {
        out << TariffListText::tr("From %1: %2 (set %3)")
                   .arg(f.from.toString(Qt::ISODate), f.source,
                       f.setUtc.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm")));
        if (&f == now)
            out << TariffListText::tr(" (in force)");
        out << '\n';
    }
    for (const QDate day : {today.addDays(-1), today, today.addDays(1)}) {
        // Looked up for each day, since a feed may change between them. A day with no feed gets no
        // line at all.
        const DatedPriceFeed* feed = PriceFeedOn(feeds, day);
        if (!feed)
            continue;
        // A day of the market's calendar: that is how its prices come.
        const std::optional<PriceSource> source = ParsePriceSource(feed->source);
        // A kept source that no longer parses falls back to the computer's own time zone, so the
        // day can still be checked.
        const QTimeZone zone = source ? MarketZone(*source) : QTimeZone::systemTimeZone();
        // The range ends at the next day's start rather than 24 hours on: where the zone changes
        // its clocks, the day has 23 or 25 hours.
        const QList<PriceSlot> prices =
            store.Prices(feed->source, DayStartUtc(day, zone), DayStartUtc(day.addDays(1), zone));
        // A result that tests true means CheckPriceDay found something wrong, hence "missing" on
        // the true side.
        out << (CheckPriceDay(prices, day, zone) ? TariffListText::tr("Prices of %1: missing")
                                                 : TariffListText::tr("Prices of %1: kept"))
                   .arg(day.toString(Qt::ISODate))
            << '\n';
    }
    return ExitOk;
}

// Writes the PDF first, then the CSV, each only if a path was given. A failed PDF ends the command
// before the CSV is tried; a failed CSV leaves the PDF already written.
int WriteReport(const CommandLineRequest& request, QTextStream& err)
{
    QString problem;
    if (!request.pdf.isEmpty() &&
        !WriteMonthReportPdf(
            HistoryFile(), request.month, request.pdf, &problem, request.charger)) {
        err << "tolvane: " << problem << '\n';
        return ExitFailed;
    }
    // The sessions that began in the month, with the whole cost of each.
    const QDate last = request.month.addMonths(1).addDays(-1);
    // `last` is the month's final day provided `month` is its first: 2024-02-01 gives 2024-03-01,
    // less one day 2024-02-29.
    if (!request.csv.isEmpty() &&
        !ExportHistoryCsv(
            HistoryFile(), request.csv, request.month, last, &problem, request.charger)) {
        err << "tolvane: " << problem << '\n';
        return ExitFailed;
    }
    return ExitOk;
}

} // namespace

// An action added here needs its own case in RunHistoryCommand too, or its default branch would
// treat it as a report.
bool IsHistoryCommand(const CommandLineRequest& request)
{
    using Action = CommandLineRequest::Action;
    return request.action == Action::SetTariff || request.action == Action::ShowTariffs ||
        request.action == Action::SetPrices || request.action == Action::ShowPrices ||
        request.action == Action::Report;
}

// Makes the application object itself, so the caller must not have one yet. `argc` is a reference
// because Qt keeps referring to it while that object lives.
int RunHistoryCommand(const CommandLineRequest& request, int& argc, char** argv)
{
    std::unique_ptr<QCoreApplication> app;
    if (request.action == CommandLineRequest::Action::Report && !request.pdf.isEmpty()) {
        // Fonts need a GUI application; nothing is shown, so no display.
        qputenv("QT_QPA_PLATFORM", "offscreen");
        // The constructor reads the platform variable, so it has to be set before this line.
        app = std::make_unique<QGuiApplication>(argc, argv);
    } else {
        app = std::make_unique<QCoreApplication>(argc, argv);
    }
    QCoreApplication::setApplicationName(QStringLiteral("Tolvane"));
    InstallTranslations(*app);
    QTextStream out(stdout);
    QTextStream err(stderr);
    switch (request.action) {
    case CommandLineRequest::Action::SetTariff:
        return SetTariff(request, out, err);
    case CommandLineRequest::Action::ShowTariffs:
        return ShowTariffs(out, err);
    case CommandLineRequest::Action::SetPrices:
        return SetPrices(request, out, err);
    case CommandLineRequest::Action::ShowPrices:
        return ShowPrices(out, err);
    default:
        return WriteReport(request, err);
    }
}
