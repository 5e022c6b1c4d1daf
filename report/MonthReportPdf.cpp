#include "MonthReportPdf.h"

#include "config/FileWriter.h"
#include "config/PlainNumber.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QLocale>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>

#include <algorithm>
#include <array>

namespace {

// Drawn in points (1/72 inch) on A4, 595 × 842.
constexpr int Resolution = 72;
constexpr int Margin = 50;
constexpr int Width = 595 - 2 * Margin;
constexpr int Bottom = 842 - Margin;
constexpr int Line = 14;

struct Column {
    const char* title;
    int width;
    Qt::Alignment align;
};

constexpr std::array<Column, 8> Columns{{
    {QT_TRANSLATE_NOOP("ReportText", "Date"), 60, Qt::AlignLeft},
    {QT_TRANSLATE_NOOP("ReportText", "Start–end"), 82, Qt::AlignLeft},
    {QT_TRANSLATE_NOOP("ReportText", "Charger"), 50, Qt::AlignLeft},
    {QT_TRANSLATE_NOOP("ReportText", "Meter start"), 60, Qt::AlignRight},
    {QT_TRANSLATE_NOOP("ReportText", "Meter end"), 60, Qt::AlignRight},
    {QT_TRANSLATE_NOOP("ReportText", "kWh"), 50, Qt::AlignRight},
    {QT_TRANSLATE_NOOP("ReportText", "Price/kWh"), 60, Qt::AlignRight},
    {QT_TRANSLATE_NOOP("ReportText", "Cost"), 73, Qt::AlignRight},
}};

// The report's words, translated as the reader's language has them.
struct ReportText {
    Q_DECLARE_TR_FUNCTIONS(ReportText)
};

QString Meter(const std::optional<double>& kwh)
{
    return kwh ? QLocale().toString(*kwh, 'f', 3) : QStringLiteral("\u2013");
}

QString KwhText(qint64 wh)
{
    return QLocale().toString(double(wh) / 1000.0, 'f', 3);
}

QString PriceText(const MonthReportRow& row)
{
    if (!row.cost)
        return QStringLiteral("\u2013");
    if (row.pricesMicro.size() == 1)
        return LocalDecimal(MicroText(row.pricesMicro.constFirst()));
    return ReportText::tr("avg %1").arg(LocalDecimal(AveragePriceText(*row.cost, row.wh)));
}

QStringList Cells(const MonthReportRow& row)
{
    const SessionRecord& s = row.session;
    const QDateTime start = s.start.toLocalTime();
    const QDateTime end = s.end.toLocalTime();
    QString span = start.toString(QStringLiteral("HH:mm")) + QChar(0x2013) +
        end.toString(QStringLiteral("HH:mm"));
    // Ending on a later day: how many days later.
    if (const qint64 days = start.date().daysTo(end.date()); days > 0)
        span += QStringLiteral(" +%1").arg(days);
    return {start.toString(QStringLiteral("yyyy-MM-dd")) +
            (row.partial ? QStringLiteral("*") : QString()),
        span, s.charger, Meter(s.meterStart), Meter(s.meterEnd), KwhText(row.wh), PriceText(row),
        row.cost ? LocalDecimal(MoneyText(*row.cost)) : QStringLiteral("\u2013")};
}

class Page {
public:
    explicit Page(QPdfWriter& writer)
        : writer_(writer)
        , painter_(&writer)
    {
        normal_ = painter_.font();
        normal_.setPointSizeF(8.5);
        bold_ = normal_;
        bold_.setBold(true);
        title_ = bold_;
        title_.setPointSizeF(16);
        painter_.setFont(normal_);
    }

    QPainter& Painter() { return painter_; }
    int& Y() { return y_; }

    // A paragraph, wrapped at the margin, at least `height` high.
    void Text(const QString& text, const QFont& font, int height = Line)
    {
        painter_.setFont(font);
        QRect used;
        painter_.drawText(QRect(Margin, y_, Width, Bottom - y_),
            Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, text, &used);
        y_ += std::max(height, used.height());
    }

    void Row(const QStringList& cells, bool header)
    {
        if (y_ + Line > Bottom) {
            writer_.newPage();
            y_ = Margin;
            Row(Titles(), true);
        }
        painter_.setFont(header ? bold_ : normal_);
        int x = Margin;
        for (std::size_t i = 0; i < Columns.size(); ++i) {
            painter_.drawText(QRect(x, y_, Columns[i].width - 4, Line),
                Columns[i].align | Qt::AlignVCenter, cells.value(int(i)));
            x += Columns[i].width;
        }
        y_ += Line;
        if (header)
            Rule();
    }

    void Rule()
    {
        painter_.drawLine(Margin, y_, Margin + Width, y_);
        y_ += 2;
    }

    // A label and an amount, right-aligned under the cost column.
    void Sum(const QString& label, const QString& amount, bool strong)
    {
        painter_.setFont(strong ? bold_ : normal_);
        painter_.drawText(QRect(Margin, y_, Width - Columns.back().width - 4, Line),
            Qt::AlignRight | Qt::AlignVCenter, label);
        painter_.drawText(
            QRect(Margin, y_, Width - 4, Line), Qt::AlignRight | Qt::AlignVCenter, amount);
        y_ += Line;
    }

    static QStringList Titles()
    {
        QStringList titles;
        for (const Column& column : Columns)
            titles << ReportText::tr(column.title);
        return titles;
    }

    const QFont& Normal() const { return normal_; }
    const QFont& Title() const { return title_; }

private:
    QPdfWriter& writer_;
    QPainter painter_;
    QFont normal_;
    QFont bold_;
    QFont title_;
    int y_ = Margin;
};

} // namespace

QByteArray MonthReportPdf(const MonthReport& report)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    {
        QPdfWriter writer(&buffer);
        const QString month = QLocale().toString(report.month, QStringLiteral("MMMM yyyy"));
        writer.setTitle(ReportText::tr("Charging costs %1").arg(month));
        writer.setCreator(QStringLiteral("Tolvane"));
        writer.setResolution(Resolution);
        writer.setPageLayout(QPageLayout(
            QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(), QPageLayout::Point));

        Page page(writer);
        const QString currency = report.currency;
        page.Text(ReportText::tr("Charging costs, %1").arg(month), page.Title(), 26);
        page.Text((report.chargers.size() == 1 ? ReportText::tr("Charger: %1")
                                               : ReportText::tr("Chargers: %1"))
                      .arg(report.chargers.isEmpty() ? ReportText::tr("none")
                                                     : report.chargers.join(QStringLiteral(", "))),
            page.Normal());
        for (const DatedTariff& t : report.tariffs)
            page.Text(ReportText::tr("Tariff from %1: %2")
                          .arg(t.from.toString(Qt::ISODate), TariffText(t.tariff)),
                page.Normal());
        if (report.tariffs.isEmpty())
            page.Text(ReportText::tr("No tariff was in force."), page.Normal());
        page.Y() += Line;

        page.Row(Page::Titles(), true);
        for (const MonthReportRow& row : report.rows)
            page.Row(Cells(row), false);
        if (report.rows.isEmpty())
            page.Text(ReportText::tr("No charging this month."), page.Normal());
        page.Rule();

        if (page.Y() + 6 * Line > Bottom) {
            writer.newPage();
            page.Y() = Margin;
        }
        const QString unit = currency.isEmpty() ? QString() : u' ' + currency;
        page.Sum(ReportText::tr("Energy: %1 kWh").arg(KwhText(report.wh)),
            LocalDecimal(MoneyText(report.energyCost)) + unit, false);
        page.Sum(ReportText::tr("Monthly fee"), LocalDecimal(MoneyText(report.fee)) + unit, false);
        page.Sum(ReportText::tr("Total"), LocalDecimal(MoneyText(report.Total())) + unit, true);
        page.Y() += Line;
        if (std::any_of(report.rows.cbegin(), report.rows.cend(),
                [](const MonthReportRow& r) { return r.partial; }))
            page.Text(ReportText::tr("* The session crosses the month's boundary: kWh and cost "
                                     "of this month's minutes only."),
                page.Normal());
        if (report.unpricedWh > 0)
            page.Text(ReportText::tr("Sessions marked – began before the first tariff: their "
                                     "%1 kWh have no cost and are not in the total.")
                          .arg(KwhText(report.unpricedWh)),
                page.Normal());
        page.Text(ReportText::tr("Each minute is priced per kWh at the local time it was charged. "
                                 "Amounts are rounded to cents from exact sums, so the rows may "
                                 "differ from the total by a cent. +1: the session ended the "
                                 "next day."),
            page.Normal());
    }
    return bytes;
}

bool WriteMonthReportPdf(
    const QString& databasePath, const QDate& month, const QString& file, QString* error)
{
    const std::optional<MonthReport> report = LoadMonthReport(databasePath, month, error);
    if (!report)
        return false;
    try {
        WriteFileWhole(file, MonthReportPdf(*report));
    } catch (const EFileError& e) {
        if (error)
            *error = ReportText::tr("Could not write %1: %2").arg(file, e.reason());
        return false;
    }
    return true;
}
