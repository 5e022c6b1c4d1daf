#pragma once

#include <QDate>
#include <QList>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class ChargeHistory;
struct SessionRecord;
class PowerCurve;
class QComboBox;
class QLabel;
class QPushButton;
class QTreeWidget;

namespace Ui {
class HistoryWindow;
}

// The charging history: sessions newest first, totals per month, the
// selected session's power curve, and CSV export of all sessions or a range
// of days. It reads only while shown; closed, it costs nothing.
//
// Controls (.ui): ProblemLabel what the history could not record;
// ChargerBox "All chargers" or one charger, whose sessions, months and
// report are shown; SessionList (with each session's charger), MonthList;
// Curve; RangeBox, FromDate, ToDate the export's
// range; ExportButton "Export…"; ReportButton "Report…" the selected
// month's PDF; StatusLabel the export's outcome; CloseButton.
class HistoryWindow : public QWidget {
    Q_OBJECT
public:
    explicit HistoryWindow(ChargeHistory& history, QWidget* parent = nullptr);
    ~HistoryWindow() override;

    // Asks where the CSV goes, starting from a suggested name; empty to
    // cancel. A file dialog unless a test sets its own.
    using FileChooser = std::function<QString(const QString& suggested)>;
    void SetFileChooser(FileChooser chooser) { chooseFile_ = std::move(chooser); }

    QTreeWidget* SessionList() const;
    QTreeWidget* MonthList() const;
    PowerCurve* Curve() const;
    QLabel* ProblemLabel() const;
    QLabel* StatusLabel() const;
    QPushButton* ExportButton() const;
    QPushButton* ReportButton() const;
    QComboBox* ChargerBox() const;
    // The charger chosen; empty for all.
    QString SelectedCharger() const;
    // Says how a report asked for went.
    void ShowStatus(const QString& text);

    void Reload();

signals:
    // A CSV was written, or could not be.
    void Exported(const QString& file);
    void ExportFailed(const QString& message);
    // A month's report, of one charger or (empty) all, is to be written to
    // `file` (a PDF).
    void ReportRequested(const QDate& month, const QString& charger, const QString& file);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void ShowChargers(const QList<SessionRecord>& sessions);
    void ShowSelectedCurve();
    void ExportClick();
    void ExportTo(const QString& file);
    QString ChooseFile(const QString& suggested, const QString& filter);
    void ReportClick();

    std::unique_ptr<Ui::HistoryWindow> ui;
    ChargeHistory& history_;
    FileChooser chooseFile_;
};
