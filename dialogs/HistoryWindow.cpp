/*
 * Fills the session list, the month list and the power curve from the ChargeHistory, and sends out
 * CSV exports and report requests. Reload does the reading: it runs when the window is shown, when
 * a charger is picked and when the history changes while visible, and it feeds both lists from the
 * same sessions and costs. Rows carry their key under IdRole, and the kept selection, the curve
 * and the report go by that key. The chosen charger filters both lists and goes into the report
 * request; the CSV export is given only the file and the dates.
 */
#include "HistoryWindow.h"
#include "base/ClockText.h"
#include "ui_HistoryWindow.h"

#include "PowerCurve.h"
#include "base/ErrorReport.h"
#include "charge/history/ChargeHistory.h"
#include "config/PlainNumber.h"

#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QHeaderView>
#include <QLocale>

#include <algorithm>

namespace {

// Used on column 0 of both lists: the session's id in SessionList, the month's QDate in MonthList.
constexpr int IdRole = Qt::UserRole;

QString Clock(const QDateTime& utc)
{
    return LocalClockText(utc);
}

QString Kwh(double kwh)
{
    return QLocale().toString(kwh, 'f', 1);
}

// A cost column is followed by its price per kWh, so sessions use 5 and 6 before the charger in 7,
// and months use 4 and 5.
constexpr int SessionCostColumn = 5;
constexpr int ChargerColumn = 7;
constexpr int MonthCostColumn = 4;

// A cost and the average price per kWh of its energy, in two columns.
void ShowCost(QTreeWidgetItem* item, int column, Nanos cost, const QString& currency,
    Nanos energyCost, qint64 wh)
{
    item->setText(column, LocalDecimal(MoneyText(cost)) + u' ' + currency);
    // The price comes from energyCost, not from the cost beside it. With 30.00 of energy for 100
    // kWh and a cost of 39.90 including a fee, it is 0.30 per kWh, not 0.399.
    item->setText(column + 1, LocalDecimal(AveragePriceText(energyCost, wh)));
    item->setTextAlignment(column, Qt::AlignRight | Qt::AlignVCenter);
    item->setTextAlignment(column + 1, Qt::AlignRight | Qt::AlignVCenter);
}

// A month's cost with its fee, and the price per kWh without it, in each
// currency it had: never one sum of two currencies.
void ShowMonthCost(QTreeWidgetItem* item, const MonthReport& month)
{
    // Holds pointers into month.money, which stays unchanged while this runs. A currency with
    // neither energy nor a fee is left out.
    QList<const MonthMoney*> shown;
    for (const MonthMoney& money : month.money)
        if (money.wh > 0 || money.fee > 0)
            shown.append(&money);
    // With one currency the price column goes without its code; with several, each price must name
    // its own.
    if (shown.size() == 1) {
        const MonthMoney& m = *shown.constFirst();
        ShowCost(item, MonthCostColumn, m.Total(), m.currency, m.energyCost, m.wh);
        return;
    }
    QStringList costs;
    QStringList prices;
    for (const MonthMoney* m : std::as_const(shown)) {
        costs << LocalDecimal(MoneyText(m->Total())) + u' ' + m->currency;
        // A currency with only a fee has no energy to divide by: it gets a cost but no price, so
        // the two columns may hold different numbers of entries.
        if (m->wh > 0)
            prices << LocalDecimal(AveragePriceText(m->energyCost, m->wh)) + u' ' + m->currency;
    }
    // Both cells stay empty, which Reload tests before it marks a cost as estimated.
    if (costs.isEmpty())
        return;
    const QString separator = QStringLiteral(" · ");
    item->setText(MonthCostColumn, costs.join(separator));
    item->setText(MonthCostColumn + 1, prices.join(separator));
    item->setTextAlignment(MonthCostColumn, Qt::AlignRight | Qt::AlignVCenter);
    item->setTextAlignment(MonthCostColumn + 1, Qt::AlignRight | Qt::AlignVCenter);
}

} // namespace

HistoryWindow::HistoryWindow(ChargeHistory& history, QWidget* parent)
    : QWidget(parent, Qt::Window)
    , ui(std::make_unique<Ui::HistoryWindow>())
    , history_(history)
{
    ui->setupUi(this);
    ui->ProblemLabel->hide();
    const QDate today = QDate::currentDate();
    // The range starts out as the current month so far: on the 17th, from the 1st to the 17th.
    ui->FromDate->setDate(QDate(today.year(), today.month(), 1));
    ui->ToDate->setDate(today);
    ui->FromDate->setEnabled(false);
    ui->ToDate->setEnabled(false);
    for (QTreeWidget* list : {ui->SessionList, ui->MonthList})
        list->setSelectionMode(QAbstractItemView::SingleSelection);
    // Reload adds up the section sizes to fix the list's width; a stretched last section would
    // report the stretched size instead of its content's.
    ui->MonthList->header()->setStretchLastSection(false);
    ui->Splitter->setStretchFactor(0, 2);
    ui->Splitter->setStretchFactor(1, 3);

    using ErrorReport::ConnectHandler;
    ConnectHandler(ui->SessionList, &QTreeWidget::itemSelectionChanged, this,
        &HistoryWindow::ShowSelectedCurve);
    ConnectHandler(ui->ExportButton, &QPushButton::clicked, this, &HistoryWindow::ExportClick);
    ConnectHandler(ui->ReportButton, &QPushButton::clicked, this, &HistoryWindow::ReportClick);
    // activated is emitted for the user's choice only, not for setCurrentIndex, so the refill in
    // ShowChargers does not start another Reload.
    ConnectHandler(ui->ChargerBox, &QComboBox::activated, this, &HistoryWindow::Reload);
    connect(ui->CloseButton, &QPushButton::clicked, this, &QWidget::close);
    connect(ui->RangeBox, &QCheckBox::toggled, this, [this](bool on) {
        ui->FromDate->setEnabled(on);
        ui->ToDate->setEnabled(on);
    });
    // Closed, the window does not read the file at all.
    connect(&history_, &ChargeHistory::Changed, this, [this] {
        // A change skipped while hidden is not lost, since showEvent reloads.
        if (isVisible())
            ErrorReport::Guard([this] { Reload(); });
    });
}

HistoryWindow::~HistoryWindow() = default;

QTreeWidget* HistoryWindow::SessionList() const
{
    return ui->SessionList;
}

QTreeWidget* HistoryWindow::MonthList() const
{
    return ui->MonthList;
}

PowerCurve* HistoryWindow::Curve() const
{
    return ui->Curve;
}

QLabel* HistoryWindow::ProblemLabel() const
{
    return ui->ProblemLabel;
}

QLabel* HistoryWindow::StatusLabel() const
{
    return ui->StatusLabel;
}

QPushButton* HistoryWindow::ExportButton() const
{
    return ui->ExportButton;
}

QPushButton* HistoryWindow::ReportButton() const
{
    return ui->ReportButton;
}

QComboBox* HistoryWindow::ChargerBox() const
{
    return ui->ChargerBox;
}

QString HistoryWindow::SelectedCharger() const
{
    // Goes by the entry's data, not its label: entry 0 carries an empty string, which stands for
    // all chargers.
    return ui->ChargerBox->currentData().toString();
}

void HistoryWindow::ShowChargers(const QList<SessionRecord>& sessions)
{
    // Most recent first, as the sessions are; the one chosen stays chosen.
    QStringList chargers;
    for (const SessionRecord& s : sessions)
        if (!chargers.contains(s.charger))
            chargers.append(s.charger);
    const QString chosen = SelectedCharger();
    // A chosen charger that has no session in the list stays on offer, so a reload does not
    // silently widen the view to all chargers.
    if (!chosen.isEmpty() && !chargers.contains(chosen))
        chargers.append(chosen);
    // Removing and adding entries moves the current index; listeners should not see the states in
    // between.
    const QSignalBlocker quiet(ui->ChargerBox);
    // Entry 0, the one for all chargers, stays; only the names behind it are rebuilt.
    while (ui->ChargerBox->count() > 1)
        ui->ChargerBox->removeItem(1);
    ui->ChargerBox->setItemData(0, QString());
    for (const QString& charger : std::as_const(chargers))
        ui->ChargerBox->addItem(charger, charger);
    // findData gives -1 when it finds nothing, which becomes entry 0.
    ui->ChargerBox->setCurrentIndex(std::max(0, ui->ChargerBox->findData(chosen)));
}

void HistoryWindow::ShowStatus(const QString& text)
{
    ui->StatusLabel->setText(text);
}

void HistoryWindow::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    ErrorReport::Guard([this] { Reload(); });
}

void HistoryWindow::Reload()
{
    const QString problem = history_.Problem();
    ui->ProblemLabel->setText(problem);
    ui->ProblemLabel->setVisible(!problem.isEmpty());

    const QTreeWidgetItem* current = ui->SessionList->currentItem();
    // The id is read now because clear() below deletes the items; it is how the same session is
    // found again among the new ones.
    const qint64 selected = current ? current->data(0, IdRole).toLongLong() : 0;
    QList<SessionRecord> sessions = history_.Sessions();
    // Every session is priced when first read, shown or not.
    const QHash<qint64, SessionCost> costs = history_.Costs(sessions);
    // Must come before the filter: from filtered sessions, the box would offer only the charger
    // already chosen. It also settles the selection that the next line reads.
    ShowChargers(sessions);
    if (const QString charger = SelectedCharger(); !charger.isEmpty())
        sessions.removeIf([&charger](const SessionRecord& s) { return s.charger != charger; });
    {
        // Clearing the list and choosing a row would each emit itemSelectionChanged and read
        // samples; instead the curve is loaded once, at the end.
        const QSignalBlocker quiet(ui->SessionList);
        ui->SessionList->clear();
        QTreeWidgetItem* reselect = nullptr;
        for (const SessionRecord& s : sessions) {
            const QDateTime start = s.start.toLocalTime();
            // An open session shows its start, a dash and an ellipsis, with "charging" as its
            // state. A closed one without a recorded reason leaves that column blank.
            auto* item = new QTreeWidgetItem(ui->SessionList,
                {QLocale().toString(start, QStringLiteral("ddd d MMM yyyy")),
                    Clock(s.start) + QChar(0x2013) +
                        (s.open() ? QString(QChar(0x2026)) : Clock(s.end)),
                    Kwh(s.energyKwh), DurationText(s.chargingSeconds),
                    s.open()        ? tr("charging")
                        : s.endedBy ? EndReasonText(*s.endedBy)
                                    : QString()});
            item->setData(0, IdRole, s.id);
            item->setTextAlignment(2, Qt::AlignRight | Qt::AlignVCenter);
            item->setText(ChargerColumn, s.charger);
            // A session without a cost keeps both cells empty. Its whole cost goes into the price
            // per kWh, hence Total() twice.
            if (const auto cost = costs.constFind(s.id); cost != costs.cend()) {
                ShowCost(item, SessionCostColumn, cost->Total(), cost->currency, cost->Total(),
                    cost->Wh());
                if (cost->estimated) {
                    // Replaces the text ShowCost has just set, so it has to come after it; the
                    // price cell is kept.
                    item->setText(SessionCostColumn, CostText(*cost));
                    item->setToolTip(SessionCostColumn,
                        tr("Priced up to %1; the market prices after it are not known yet.")
                            .arg(QLocale().toString(
                                cost->pricedTo.toLocalTime(), QLocale::ShortFormat)));
                }
            }
            if (s.gaps)
                item->setToolTip(0, tr("Readings were missing for more than a minute."));
            if (s.id == selected)
                reselect = item;
        }
        // On the first load, or when the session selected before is gone or filtered out, the top
        // row is taken. In an empty list that is null, and nothing is selected.
        if (!reselect)
            reselect = ui->SessionList->topLevelItem(0);
        ui->SessionList->setCurrentItem(reselect);
    }
    for (int column = 0; column < ui->SessionList->columnCount(); ++column)
        ui->SessionList->resizeColumnToContents(column);

    const QTreeWidgetItem* currentMonth = ui->MonthList->currentItem();
    // Without a selected month this is an invalid date, which equals no month in the list, so no
    // row is selected below.
    const QDate selectedMonth = currentMonth ? currentMonth->data(0, IdRole).toDate() : QDate();
    ui->MonthList->clear();
    // A session's energy, time and cost count in each month by its minutes
    // there; the fee with the cost, not in the price per kWh.
    for (const MonthReport& m : history_.Months(sessions, costs)) {
        auto* item = new QTreeWidgetItem(ui->MonthList,
            {QLocale().toString(m.month, QStringLiteral("MMMM yyyy")),
                QLocale().toString(m.rows.size()), Kwh(double(m.wh) / 1000.0),
                DurationText(m.chargingSeconds)});
        item->setTextAlignment(2, Qt::AlignRight | Qt::AlignVCenter);
        item->setData(0, IdRole, m.month);
        ShowMonthCost(item, m);
        // Some of its sessions wait for market prices: the cost so far.
        if (std::any_of(m.rows.cbegin(), m.rows.cend(),
                [](const MonthReportRow& row) { return row.estimated; }) &&
            !item->text(MonthCostColumn).isEmpty()) {
            item->setText(MonthCostColumn, QStringLiteral("\u2248 ") + item->text(MonthCostColumn));
            item->setToolTip(MonthCostColumn,
                tr("Some minutes are not priced yet: their market prices are not known."));
        }
        if (m.month == selectedMonth)
            ui->MonthList->setCurrentItem(item);
    }
    // As wide as its columns, so that none is cut short ("335 h 12 min").
    QTreeWidget* months = ui->MonthList;
    // Starts with the frame on both sides and room for a vertical scroll bar, counted whether or
    // not one shows, so that a bar appearing later takes no width from the columns.
    int width = 2 * months->frameWidth() +
        months->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, months);
    for (int column = 0; column < months->columnCount(); ++column) {
        months->resizeColumnToContents(column);
        width += months->header()->sectionSize(column);
    }
    months->setFixedWidth(width);
    // Called directly because the list's signals were blocked above, and because the same session
    // may have gained samples since the last load.
    ShowSelectedCurve();
}

void HistoryWindow::ShowSelectedCurve()
{
    const QTreeWidgetItem* item = ui->SessionList->currentItem();
    // Without a selected session the curve gets an empty list and draws its "No power readings"
    // text.
    ui->Curve->SetSamples(
        item ? history_.Samples(item->data(0, IdRole).toLongLong()) : QList<SampleRecord>());
}

QString HistoryWindow::ChooseFile(const QString& suggested, const QString& filter)
{
    // A chooser that was set gets the suggested name only; the filter matters just to the dialog.
    if (chooseFile_)
        return chooseFile_(suggested);
    return QFileDialog::getSaveFileName(this, tr("Save as"), suggested, filter);
}

void HistoryWindow::ReportClick()
{
    const QTreeWidgetItem* item = ui->MonthList->currentItem();
    // With no month selected the report is for the first one listed, and with an empty list for
    // the current month.
    if (!item)
        item = ui->MonthList->topLevelItem(0);
    const QDate today = QDate::currentDate();
    const QDate month =
        item ? item->data(0, IdRole).toDate() : QDate(today.year(), today.month(), 1);
    const QString charger = SelectedCharger();
    // The month and, if one is chosen, the charger are part of the name, so reports of different
    // months or chargers are suggested under different names.
    const QString file = ChooseFile(QStringLiteral("charging-costs-%1%2.pdf")
                                        .arg(month.toString(QStringLiteral("yyyy-MM")),
                                            charger.isEmpty() ? QString() : u'-' + charger),
        tr("PDF files (*.pdf)"));
    // Nothing is written here: the receiver of the signal makes the PDF and can report the outcome
    // through ShowStatus. An empty name means the user cancelled.
    if (!file.isEmpty())
        emit ReportRequested(month, SelectedCharger(), file);
}

void HistoryWindow::ExportClick()
{
    QString suggested = QStringLiteral("charging-history.csv");
    if (ui->RangeBox->isChecked()) {
        suggested = QStringLiteral("charging-history-%1-to-%2.csv")
                        .arg(ui->FromDate->date().toString(Qt::ISODate),
                            ui->ToDate->date().toString(Qt::ISODate));
    }
    const QString file = ChooseFile(suggested, tr("CSV files (*.csv)"));
    if (!file.isEmpty())
        ExportTo(file);
}

void HistoryWindow::ExportTo(const QString& file)
{
    // Both stay empty unless RangeBox is ticked, which asks for all sessions.
    std::optional<QDate> from;
    std::optional<QDate> to;
    if (ui->RangeBox->isChecked()) {
        from = ui->FromDate->date();
        to = ui->ToDate->date();
    }
    QString error;
    // Either way the label is set before the signal goes out, so a receiver that calls ShowStatus
    // has the last word.
    if (!history_.ExportCsv(file, from, to, &error)) {
        ui->StatusLabel->setText(error);
        emit ExportFailed(error);
        return;
    }
    ui->StatusLabel->setText(tr("Exported to %1.").arg(QDir::toNativeSeparators(file)));
    emit Exported(file);
}
