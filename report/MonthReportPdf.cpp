/*
 * Lays out a month's charging report as a PDF in memory and, on request, loads the report and
 * writes the result to a file. The cells of all rows are made as text first, because the column
 * widths depend on the widest of them. A page object then draws from top to bottom, moving one
 * shared vertical position: heading, tariffs, table, sums, notes. Widths must be measured before a
 * table row or a sum is drawn, and the PDF is complete once the page object and the writer are
 * gone.
 */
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
#include <cmath>

namespace {

// Drawn in points (1/72 inch) on A4, 595 × 842.
constexpr int Resolution = 72;
// At 72 dots per inch a unit is a point, so these lengths are both coordinates and points: the
// text is 495 wide and ends at 792.
constexpr int Margin = 50;
constexpr int Width = 595 - 2 * Margin;
constexpr int Bottom = 842 - Margin;
constexpr int Line = 14;

// The title is kept in its source language, since the table is a compile-time constant and no
// translator is installed by then. Titles() translates it when the report is drawn.
struct Column {
    const char* title;
    Qt::Alignment align;
};

// Each as wide as its title and cells; the charger's name, the one cell of
// any length, wraps when the page is too narrow for it.
constexpr std::array<Column, 8> Columns{{
    {QT_TRANSLATE_NOOP("ReportText", "Date"), Qt::AlignLeft},
    {QT_TRANSLATE_NOOP("ReportText", "Start–end"), Qt::AlignLeft},
    {QT_TRANSLATE_NOOP("ReportText", "Charger"), Qt::AlignLeft},
    {QT_TRANSLATE_NOOP("ReportText", "Meter start"), Qt::AlignRight},
    {QT_TRANSLATE_NOOP("ReportText", "Meter end"), Qt::AlignRight},
    {QT_TRANSLATE_NOOP("ReportText", "kWh"), Qt::AlignRight},
    {QT_TRANSLATE_NOOP("ReportText", "Price/kWh"), Qt::AlignRight},
    {QT_TRANSLATE_NOOP("ReportText", "Cost"), Qt::AlignRight},
}};
// The index of "Charger" in Columns. Moving a column means changing this and the order in Cells()
// as well.
constexpr std::size_t ChargerColumn = 2;
constexpr int Gap = 6; // between two columns

// The report's words, translated as the reader's language has them.
struct ReportText {
    // Gives tr() the context "ReportText", which has to match the one named in the Columns entries
    // or their titles stay untranslated.
    Q_DECLARE_TR_FUNCTIONS(ReportText)
};

QString Meter(const std::optional<double>& kwh)
{
    // A missing reading shows as a dash, so it can't be taken for a reading of 0.000.
    return kwh ? QLocale().toString(*kwh, 'f', 3) : QStringLiteral("\u2013");
}

QString KwhText(qint64 wh)
{
    // Three decimals show every watt-hour: 12345 becomes 12.345, with the locale's decimal sign.
    return QLocale().toString(double(wh) / 1000.0, 'f', 3);
}

// A row with a single price shows it as it is. Otherwise the average is worked out from the cost
// and pricedWh, not from wh, which the kWh column shows.
QString PriceText(const MonthReportRow& row)
{
    if (!row.cost)
        return QStringLiteral("\u2013");
    if (row.pricesMicro.size() == 1)
        return LocalDecimal(MicroText(row.pricesMicro.constFirst()));
    return ReportText::tr("avg %1").arg(LocalDecimal(AveragePriceText(*row.cost, row.pricedWh)));
}

// One text per entry of Columns, in the same order, since Measure() and Row() pair them by index.
QStringList Cells(const MonthReportRow& row, bool withCurrency)
{
    const SessionRecord& s = row.session;
    // Converted to local time before the days are compared, so the count follows the local
    // calendar: 23:00 to 01:00 reads "23:00–01:00 +1".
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
        row.cost ? (row.estimated ? QStringLiteral("\u2248 ") : QString()) +
                LocalDecimal(MoneyText(*row.cost)) +
                (withCurrency ? u' ' + row.currency : QString())
                 : QStringLiteral("\u2013")};
}

// Painting starts in the constructor, so the writer needs its resolution and page layout before
// that, and it must outlive this object. Measure() has to run before Row() and Sum(), which read
// the widths it stores.
class Page {
public:
    explicit Page(QPdfWriter& writer)
        : writer_(writer)
        , painter_(&writer)
    {
        // Starting from the painter's own font ties the sizes to the PDF. The title font is
        // derived from the bold one and so is bold too.
        normal_ = painter_.font();
        normal_.setPointSizeF(8.5);
        bold_ = normal_;
        bold_.setBold(true);
        title_ = bold_;
        title_.setPointSizeF(16);
        painter_.setFont(normal_);
    }

    QPainter& Painter() { return painter_; }
    // A reference, so the caller can add space or go back to the top after starting a page.
    int& Y() { return y_; }

    // A paragraph, wrapped at the margin, at least `height` high.
    void Text(const QString& text, const QFont& font, int height = Line)
    {
        painter_.setFont(font);
        QRect used;
        // The painter reports the room the wrapped text took, which may be several lines, and the
        // position moves by that.
        painter_.drawText(QRect(Margin, y_, Width, Bottom - y_),
            Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, text, &used);
        y_ += std::max(height, used.height());
    }

    // The columns as wide as the widest of their title and cells. When
    // they do not fit, a title of several words takes a line each, and
    // then the charger's column gets what is left.
    void Measure(const QList<QStringList>& rows)
    {
        // Measured as the painter lays text out, a point more against
        // rounding.
        const auto advance = [this](const QFont& font) {
            // Sets the font on the painter, so whoever draws next has to set its own. The
            // rectangle is ten times the text width, to keep long texts on one line.
            return [this, font](const QString& text) {
                painter_.setFont(font);
                return int(std::ceil(
                    painter_.boundingRect(QRectF(0, 0, 10 * Width, Line), Qt::AlignLeft, text)
                        .width()));
            };
        };
        const auto bold = advance(bold_);
        const auto normal = advance(normal_);
        const QStringList titles = Titles();
        std::array<int, Columns.size()> narrow{};
        int used = 0;
        for (std::size_t i = 0; i < Columns.size(); ++i) {
            int cells = 0;
            for (const QStringList& row : rows)
                cells = std::max(cells, normal(row.value(int(i))));
            int word = 0;
            for (const QString& part : titles.value(int(i)).split(u' ', Qt::SkipEmptyParts))
                word = std::max(word, bold(part));
            // Each width includes the gap to the next column; drawing takes the gap off again. The
            // narrow width differs only where the title, not a cell, is the widest text and has
            // several words.
            widths_[i] = std::max(cells, bold(titles.value(int(i)))) + 1 + Gap;
            narrow[i] = std::max(cells, word) + 1 + Gap;
            used += widths_[i];
        }
        // The titles that give the most room first.
        std::array<std::size_t, Columns.size()> order{};
        for (std::size_t i = 0; i < order.size(); ++i)
            order[i] = i;
        // Stable, so columns that save the same amount stay in table order.
        std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
            return widths_[a] - narrow[a] > widths_[b] - narrow[b];
        });
        // Stops as soon as the table fits, leaving the other titles on one line. With 510 used and
        // 20 to save in the first column, 490 remain, and the charger's column below gains the 5
        // left of 495.
        for (std::size_t i = 0; used > Width && i < order.size(); ++i) {
            used -= widths_[order[i]] - narrow[order[i]];
            widths_[order[i]] = narrow[order[i]];
        }
        // What is left, or missing, is the charger's column's.
        widths_[ChargerColumn] = std::max(widths_[ChargerColumn] + Width - used, 3 * Gap);
    }

    // Works in two passes: the tallest cell sets the height, then the cells are drawn with it, so
    // a wrapped name makes the whole row taller.
    void Row(const QStringList& cells, bool header)
    {
        painter_.setFont(header ? bold_ : normal_);
        int height = Line;
        for (std::size_t i = 0; i < Columns.size(); ++i)
            height =
                std::max(height, CellRect(i, 0, 10 * Line, cells.value(int(i)), header).height());
        // A row is not split between pages: it moves to a new one, under repeated titles. Drawing
        // those changes the font, so it is set again for the row itself.
        if (y_ + height > Bottom) {
            writer_.newPage();
            y_ = Margin;
            Row(Titles(), true);
            painter_.setFont(header ? bold_ : normal_);
        }
        int x = Margin;
        for (std::size_t i = 0; i < Columns.size(); ++i) {
            painter_.drawText(QRect(x, y_, widths_[i] - Gap, height),
                Flags(i, cells.value(int(i)), header), cells.value(int(i)));
            x += widths_[i];
        }
        y_ += height;
        if (header)
            Rule();
    }

    void Rule()
    {
        // The two points keep the next text off the line.
        painter_.drawLine(Margin, y_, Margin + Width, y_);
        y_ += 2;
    }

    // A label and an amount, right-aligned under the cost column.
    void Sum(const QString& label, const QString& amount, bool strong)
    {
        painter_.setFont(strong ? bold_ : normal_);
        // An amount wider than the cost column takes more room, and the label ends further left,
        // so the two don't overlap.
        const int amountWidth =
            std::max(widths_.back(), painter_.fontMetrics().horizontalAdvance(amount) + Gap);
        painter_.drawText(
            QRect(Margin, y_, Width - amountWidth, Line), Qt::AlignRight | Qt::AlignVCenter, label);
        painter_.drawText(
            QRect(Margin, y_, Width, Line), Qt::AlignRight | Qt::AlignVCenter, amount);
        y_ += Line;
    }

    static QStringList Titles()
    {
        QStringList titles;
        // Translated at each call, in the order of Columns.
        for (const Column& column : Columns)
            titles << ReportText::tr(column.title);
        return titles;
    }

    const QFont& Normal() const { return normal_; }
    const QFont& Title() const { return title_; }

private:
    // A title wraps between its words; a name too, and within a word too
    // long for the column.
    int Flags(std::size_t column, const QString& text, bool header) const
    {
        int flags = int(Columns[column].align | Qt::AlignTop);
        if (header)
            return flags | Qt::TextWordWrap;
        if (column != ChargerColumn)
            return flags;
        // These are the metrics of the painter's current font, so the caller sets the font first.
        // One word wider than the column lets the name break anywhere; otherwise it breaks between
        // words.
        const QFontMetrics metrics = painter_.fontMetrics();
        for (const QString& word : text.split(u' ', Qt::SkipEmptyParts))
            if (metrics.horizontalAdvance(word) > widths_[column] - Gap)
                return flags | Qt::TextWrapAnywhere;
        return flags | Qt::TextWordWrap;
    }

    // Where a cell's text goes in its column, as high as its lines.
    QRect CellRect(std::size_t column, int y, int height, const QString& text, bool header)
    {
        // Uses the same width and flags as the drawing in Row(), so the text wraps here as it will
        // there.
        return painter_.boundingRect(
            QRect(0, y, widths_[column] - Gap, height), Flags(column, text, header), text);
    }

    QPdfWriter& writer_;
    QPainter painter_;
    QFont normal_;
    QFont bold_;
    QFont title_;
    // In points, gap included, and zero until Measure() has run.
    std::array<int, Columns.size()> widths_{};
    int y_ = Margin;
};

} // namespace

QByteArray MonthReportPdf(const MonthReport& report)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    {
        // The inner block matters: at its end the page goes first and ends the painting, then the
        // writer goes, and only then does the buffer hold a finished PDF to return.
        QPdfWriter writer(&buffer);
        const QString month = QLocale().toString(report.month, QStringLiteral("MMMM yyyy"));
        writer.setTitle(ReportText::tr("Charging costs %1").arg(month));
        writer.setCreator(QStringLiteral("Tolvane"));
        writer.setResolution(Resolution);
        // No page margins here, so the origin is the sheet's corner and Margin alone sets the text
        // in.
        writer.setPageLayout(QPageLayout(
            QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(), QPageLayout::Point));

        Page page(writer);
        // A report for one charger names that one; otherwise the report's own list is shown.
        const QStringList chargers =
            report.charger.isEmpty() ? report.chargers : QStringList{report.charger};
        page.Text(ReportText::tr("Charging costs, %1").arg(month), page.Title(), 26);
        page.Text(
            (chargers.size() == 1 ? ReportText::tr("Charger: %1") : ReportText::tr("Chargers: %1"))
                .arg(chargers.isEmpty() ? ReportText::tr("none")
                                        : chargers.join(QStringLiteral(", "))),
            page.Normal());
        for (const DatedTariff& t : report.tariffs)
            page.Text(ReportText::tr("Tariff from %1: %2")
                          .arg(t.from.toString(Qt::ISODate), TariffText(t.tariff)),
                page.Normal());
        if (report.tariffs.isEmpty())
            page.Text(ReportText::tr("No tariff was in force."), page.Normal());
        if (!report.priceSources.isEmpty())
            page.Text(ReportText::tr("Market prices: %1")
                          .arg(report.priceSources.join(QStringLiteral(", "))),
                page.Normal());
        page.Y() += Line;

        // Costs in several currencies each say theirs.
        const bool currencies = report.money.size() > 1;
        // Collected before anything of the table is drawn, because Measure() needs the cells of
        // every row.
        QList<QStringList> rows;
        for (const MonthReportRow& row : report.rows)
            rows.append(Cells(row, currencies));
        page.Measure(rows);
        page.Row(Page::Titles(), true);
        for (const QStringList& row : std::as_const(rows))
            page.Row(row, false);
        if (report.rows.isEmpty())
            page.Text(ReportText::tr("No charging this month."), page.Normal());
        page.Rule();

        // Amounts of different currencies are never added: one line each.
        QList<MonthMoney> money = report.money;
        // Without any money the sums below would have no line at all; a default entry keeps their
        // labels on the page.
        if (money.isEmpty())
            money.append(MonthMoney());
        // Keeps the sums together on one page: up to four lines per currency and three to spare.
        // One currency needs 7 * 14 = 98 points, so a new page starts when the position is past
        // 694.
        if (page.Y() + (4 * money.size() + 3) * Line > Bottom) {
            writer.newPage();
            page.Y() = Margin;
        }
        // The amount is picked by a plain function pointer, so the lambdas passed here can't
        // capture anything. Only the first currency's line carries the label.
        const auto sums = [&](const QString& label, Nanos (*amount)(const MonthMoney&),
                              bool strong) {
            for (qsizetype i = 0; i < money.size(); ++i)
                page.Sum(i == 0 ? label : QString(),
                    LocalDecimal(MoneyText(amount(money[i]))) +
                        (money[i].currency.isEmpty() ? QString() : u' ' + money[i].currency),
                    strong);
        };
        sums(
            ReportText::tr("Energy: %1 kWh").arg(KwhText(report.wh)),
            [](const MonthMoney& m) { return m.energyCost; }, false);
        sums(
            ReportText::tr("Monthly fee"), [](const MonthMoney& m) { return m.fee; }, false);
        sums(
            ReportText::tr("Total"), [](const MonthMoney& m) { return m.Total(); }, true);
        // What a kWh cost on average, without the fee.
        bool first = true;
        // Currencies without energy have no average and are skipped, which also avoids dividing by
        // zero. That is why a flag, not the index, decides which line gets the label.
        for (const MonthMoney& m : std::as_const(money)) {
            if (m.wh <= 0)
                continue;
            page.Sum(first ? ReportText::tr("Average price per kWh") : QString(),
                LocalDecimal(AveragePriceText(m.energyCost, m.wh)) + u' ' + m.currency, false);
            first = false;
        }
        page.Y() += Line;
        // The notes on marks appear only when a row carries the mark that Cells() put there.
        if (std::any_of(report.rows.cbegin(), report.rows.cend(),
                [](const MonthReportRow& r) { return r.partial; }))
            page.Text(ReportText::tr("* The session crosses the month's boundary: kWh and cost "
                                     "of this month's minutes only."),
                page.Normal());
        if (std::any_of(report.rows.cbegin(), report.rows.cend(),
                [](const MonthReportRow& r) { return r.estimated; }))
            page.Text(ReportText::tr("\u2248 Market prices of some minutes were not known yet: the "
                                     "cost of the minutes priced so far."),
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

// Returns false when loading or writing fails. A null error is allowed for the write failure,
// which then goes without a message; the load gets the pointer as it is.
bool WriteMonthReportPdf(const QString& databasePath, const QDate& month, const QString& file,
    QString* error, const QString& charger)
{
    const std::optional<MonthReport> report = LoadMonthReport(databasePath, month, charger, error);
    if (!report)
        return false;
    try {
        // The PDF is built in full before the write begins. Only EFileError is turned into a
        // message; other exceptions reach the caller.
        WriteFileWhole(file, MonthReportPdf(*report));
    } catch (const EFileError& e) {
        if (error)
            *error = ReportText::tr("Could not write %1: %2").arg(file, e.reason());
        return false;
    }
    return true;
}
