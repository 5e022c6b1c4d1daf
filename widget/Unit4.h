#pragma once

#include "service/RequestRunner.h"

#include <QWidget>

#include <cstdint>
#include <memory>

class ImageLabel;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QTimer;

namespace Ui {
class TForm4;
}

// The charger every request is about; empty until a configuration is read.
extern QString ChargerId;
extern QString ChargerPin;

// The service URL for an action, for the charger settings at this moment.
QString BuildServiceUrl(const QString& action);

// Sets a label's text and lets the label take the width its text needs.
void SetLabelCaption(QLabel* label, const QString& text);

// The widget: a frameless strip that stays on top, polls the charger's
// readings and sends the charging commands.
class TForm4 : public QWidget {
    Q_OBJECT
public:
    explicit TForm4(QWidget* parent = nullptr);
    ~TForm4() override;

    QLabel *Label1, *Label2, *Label3, *Label4, *Label5, *Label6, *Label7, *Label8, *Label9,
        *Label10;
    ImageLabel *Image1, *Image2;
    QPushButton *Button1, *Button2, *Button3, *Button4;
    QPlainTextEdit* Memo1;
    QTimer* Timer1; // readings poll clock
    QTimer* Timer2; // countdown clock
    RequestRunner* WebBrowser1;

    // Window opacity as one byte, 255 fully opaque.
    std::uint8_t AlphaBlendValue() const { return alphaBlendValue_; }
    void SetAlphaBlendValue(std::uint8_t value);
    void SetTop(int top);
    void SetLeft(int left);
    // Puts the widget back at its initial place when no screen shows any of it.
    void EnsureOnScreen();

    // The hidden line list the configuration file is read into.
    QStringList MemoLines() const { return memoLines_; }
    void SetMemoLines(const QStringList& lines);

    void LoadConfig();

    // Handlers, named after the control and event they serve.
    void FormCreate();
    void FormActivate();
    void FormMouseDown(QMouseEvent* event);
    void Button1Click();
    void ReadingsPoll() { Button1Click(); }
    void Button2Click();
    void Button3Click();
    void Button4Click();
    void Timer1Timer();
    void Timer2Timer();
    void Image1Click();
    void Image2Click();

    bool PollRunning() const { return pollStep_ >= 0; }

signals:
    // The widget has closed: the program ends.
    void Closed();

public:
    static constexpr int InitialLeft = 300;
    static constexpr int InitialTop = 0;
    static constexpr std::uint8_t InitialAlpha = 128;

protected:
    bool event(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    QLabel* ValueLabel(int step) const;
    void RequestReading(int step);
    void ShowReading(int step, const ServiceAnswer& answer);
    void CloseWhenIdle();

    std::unique_ptr<Ui::TForm4> ui;
    std::uint8_t alphaBlendValue_ = InitialAlpha;
    QStringList memoLines_;
    bool activated_ = false;
    bool closing_ = false;
    bool destroying_ = false;
    int pollStep_ = -1;
    bool dragging_ = false;
    QPoint dragOffset_;
};

extern TForm4* Form4;
