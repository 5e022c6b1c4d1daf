#include "Application.h"

#include "BusInterface.h"
#include "ErrorBox.h"
#include "base/ErrorReport.h"
#include "charge/ChargeControl.h"
#include "charge/history/ChargeHistory.h"
#include "charge/plan/MarketPlan.h"
#include "charge/prices/PriceFetcher.h"
#include "charge/prices/PriceNow.h"
#include "config/Autostart.h"
#include "config/ConfigFile.h"
#include "config/Settings.h"
#include "desktop/KeepAwake.h"
#include "desktop/Notifier.h"
#include "dialogs/HistoryWindow.h"
#include "dialogs/ShowModal.h"
#include "dialogs/TariffDialog.h"
#include "dialogs/Unit1.h"
#include "dialogs/Unit5.h"
#include "report/MonthReportPdf.h"
#include "widget/ImageLabel.h"
#include "widget/TrayIcon.h"
#include "widget/Unit4.h"

#include <QDir>
#include <QFile>
#include <QFont>
#include <QFontDatabase>
#include <QIcon>
#include <QSettings>
#include <QTimer>

#include <algorithm>
#include <chrono>

void PreferX11UnderWayland()
{
    if (qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        return;
    const bool wayland =
        qgetenv("XDG_SESSION_TYPE") == "wayland" || qEnvironmentVariableIsSet("WAYLAND_DISPLAY");
    // Qt tries the platforms in order: XWayland where it runs, else Wayland.
    if (wayland)
        qputenv("QT_QPA_PLATFORM", "xcb;wayland");
}

void LoadApplicationFonts()
{
    // The Wine package ships metric-compatible Tahoma files in a folder that
    // fontconfig does not search.
    bool tahoma = QFontDatabase::hasFamily(QStringLiteral("Tahoma"));
    for (const char* file :
        {"/usr/share/wine/fonts/tahoma.ttf", "/usr/share/wine/fonts/tahomabd.ttf"})
        if (!tahoma && QFile::exists(QString::fromLatin1(file)))
            QFontDatabase::addApplicationFont(QString::fromLatin1(file));
    const QStringList sans{QStringLiteral("DejaVu Sans"), QStringLiteral("Liberation Sans"),
        QStringLiteral("Noto Sans")};
    for (const QString& family : {QStringLiteral("Tahoma"), QStringLiteral("Segoe UI")})
        if (!QFontDatabase::hasFamily(family))
            QFont::insertSubstitutions(family, sans);
}

TApplication::TApplication(int& argc, char** argv)
    : QApplication(argc, argv)
{
    // No display name: the X11 platform would append it to every window's
    // title, and cut the narrow dialogs' to "Settings — T". The strip's own
    // title is "Tolvane".
    setApplicationName(QStringLiteral("Tolvane"));
    setApplicationVersion(QStringLiteral(TOLVANE_VERSION));
    setDesktopFileName(QStringLiteral("tolvane"));
    // The pictures are linked in from a static library: register them
    // before the icon and the windows need them.
    TForm4::InitResources();
    setWindowIcon(PictureIcon(QStringLiteral(":/assets/tolvane.png")));
    // The program ends when the widget has closed, and only once no request
    // is left waiting: quitting would cut every running wait short.
    setQuitOnLastWindowClosed(false);
    LoadApplicationFonts();
    InstallErrorBox([this]() -> QWidget* {
        if (QWidget* modal = QApplication::activeModalWidget())
            return modal;
        return form4_.get();
    });
}

TApplication::~TApplication()
{
    DestroyForms();
}

void TApplication::CreateForms()
{
    CreateStrip();
    CreateDesktopParts();
}

void TApplication::CreateStrip()
{
    history_ = std::make_unique<ChargeHistory>(QString::fromLatin1(HistoryFileName));
    notifier_ = std::make_unique<Notifier>();
    core_ = std::make_unique<ChargeControl>(Clock::System(), nullptr, notifier_.get());
    core_->AttachHistory(history_.get());
    prices_ = std::make_unique<PriceFetcher>(Clock::System(), *history_);
    // Plans of an amount ready by a time follow the market prices fetched,
    // and are redrawn when new ones come.
    core_->SetMarketPlanning(MarketPlanningNow());
    connect(
        prices_.get(), &PriceFetcher::PricesArrived, core_.get(), &ChargeControl::PricesArrived);
    connect(prices_.get(), &PriceFetcher::PricesArrived, this,
        [this] { ErrorReport::Guard([this] { ShowPriceTip(); }); });
    priceTipTimer_.setSingleShot(true);
    // A coarse timer may fire a little early, before the slot has turned.
    priceTipTimer_.setTimerType(Qt::PreciseTimer);
    connect(&priceTipTimer_, &QTimer::timeout, this,
        [this] { ErrorReport::Guard([this] { ShowPriceTip(); }); });
    form4_ = std::make_unique<TForm4>(*core_);
    TForm4* widget = form4_.get();
    using ErrorReport::Guard;
    // The dialogs stay in front of the strip, with no taskbar entry of their own.
    connect(widget, &TForm4::SettingsRequested, this, [this, widget](const ConfigRecord& current) {
        Guard([&] {
            TForm5* settings = SettingsDialog();
            SetOwnerWindow(settings, widget);
            settings->ShowModal(current);
        });
    });
    connect(widget, &TForm4::TimerDialogRequested, this, [this, widget] {
        Guard([&] {
            TForm1* timer = TimerDialog();
            SetOwnerWindow(timer, widget);
            timer->ShowModal(widget->screen());
        });
    });
    // The timer dialog, made later, opens with the minutes left.
    connect(widget, &TForm4::MinutesLeftShown, this, [this](int minutes) {
        minutesLeft_ = minutes;
        if (form1_)
            form1_->ShowMinutesLeft(minutes);
    });
    connect(widget, &TForm4::HistoryRequested, this, [this] { Guard([this] { ShowHistory(); }); });
    connect(widget, &TForm4::ChargerSwitchRequested, this,
        [this](const QString& id) { Guard([this, &id] { SwitchCharger(id); }); });
    connect(widget, &TForm4::StartAtLoginToggled, this,
        [this](bool on) { Guard([this, on] { SetStartAtLogin(on); }); });
    widget->SetStartAtLogin(
        Autostart::IsAutostartEnabled(Autostart::EntryPath(), QDir::currentPath()));
    connect(widget, &TForm4::Closed, this, &QCoreApplication::quit, Qt::QueuedConnection);
    connect(widget, &TForm4::TariffRequested, this, [this] { Guard([this] { ShowTariffs(); }); });
}

void TApplication::CreateDesktopParts()
{
    using ErrorReport::Guard;
    TForm4* widget = form4_.get();
    // Where a tray host runs, the strip may be hidden and reached from there.
    tray_ = std::make_unique<TrayIcon>(*core_, *widget);
    WireKeepAwake();

    bus_ = std::make_unique<BusInterface>(*core_);
    connect(bus_.get(), &BusInterface::FetchPricesRequested, prices_.get(),
        [this] { Guard([this] { prices_->FetchNow(); }); });
    // A second start of Tolvane in this folder asks for the strip.
    connect(bus_.get(), &BusInterface::RaiseRequested, widget, [this, widget] {
        Guard([this, widget] {
            tray_->SetStripShown(true);
            widget->setWindowState(widget->windowState() & ~Qt::WindowMinimized);
            widget->raise();
            widget->activateWindow();
        });
    });
    bus_->Register();
}

TForm5* TApplication::SettingsDialog()
{
    if (!form5_) {
        form5_ = std::make_unique<TForm5>();
        TForm4* widget = form4_.get();
        connect(form5_.get(), &TForm5::Confirmed, widget,
            [widget](const QStringList& lines, const QString& pin) {
                ErrorReport::Guard([&] { widget->ApplyConfirmedSettings(lines, pin); });
            });
    }
    return form5_.get();
}

TForm1* TApplication::TimerDialog()
{
    if (!form1_) {
        form1_ = std::make_unique<TForm1>();
        TForm4* widget = form4_.get();
        form1_->SetPlanPreview(
            [this](const ChargeLimit& limit) { return core_->PlanPreview(limit); });
        connect(form1_.get(), &TForm1::LimitRequested, widget,
            [widget](const ChargeLimit& limit, const QString& typed) {
                ErrorReport::Guard([&] { widget->StartLimit(limit, typed); });
            });
        if (minutesLeft_)
            form1_->ShowMinutesLeft(*minutesLeft_);
    }
    return form1_.get();
}

namespace {
// Beside the tray's choice: micro-units per kWh (absent: off), and the
// currency of the tariff they were chosen under.
constexpr auto ChargeBelowKey = "charge-below-micro";
constexpr auto ChargeBelowCurrencyKey = "charge-below-currency";

struct ChargeBelow {
    std::optional<qint64> micro;
    QString currency;
};

ChargeBelow KeptChargeBelow()
{
    const QSettings settings(TrayIcon::SettingsPath(), QSettings::IniFormat);
    const QVariant below = settings.value(ChargeBelowKey);
    return {below.isValid() ? std::optional(below.toLongLong()) : std::nullopt,
        settings.value(ChargeBelowCurrencyKey).toString()};
}
} // namespace

// Made at its first opening: most runs never show it.
void TApplication::ShowTariffs()
{
    if (!tariffDialog_) {
        tariffDialog_ = std::make_unique<TariffDialog>();
        connect(tariffDialog_.get(), &TariffDialog::PriceFeedChosen, this,
            [this](const QDate& from, const QString& source) {
                ErrorReport::Guard([&] {
                    QString problem;
                    if (!history_->SetPriceFeed(from, source, &problem))
                        ErrorReport::ShowMessage(problem);
                    FollowPriceFeed();
                    ShowPriceTip();
                });
            });
        connect(prices_.get(), &PriceFetcher::PricesArrived, tariffDialog_.get(),
            [this] { ShowPriceStatus(); });
        connect(prices_.get(), &PriceFetcher::ProblemChanged, tariffDialog_.get(),
            [this] { ShowPriceStatus(); });
        connect(tariffDialog_.get(), &TariffDialog::TariffChosen, this,
            [this](const QDate& from, const Tariff& tariff) {
                ErrorReport::Guard([&] {
                    QString problem;
                    if (!history_->SetTariff(from, tariff, &problem))
                        ErrorReport::ShowMessage(problem);
                    ShowPriceTip();
                });
            });
        connect(tariffDialog_.get(), &TariffDialog::ChargeBelowChosen, this,
            [this](std::optional<qint64> micro, const QString& currency) {
                ErrorReport::Guard([&] {
                    {
                        QSettings settings(TrayIcon::SettingsPath(), QSettings::IniFormat);
                        if (micro)
                            settings.setValue(ChargeBelowKey, *micro);
                        else
                            settings.remove(ChargeBelowKey);
                        settings.setValue(ChargeBelowCurrencyKey, currency);
                    }
                    core_->SetMarketPlanning(MarketPlanningNow());
                    core_->PricesArrived();
                });
            });
    }
    SetOwnerWindow(tariffDialog_.get(), form4_.get());
    tariffDialog_->SetPriceFeeds(history_->PriceFeeds());
    const ChargeBelow below = KeptChargeBelow();
    tariffDialog_->SetChargeBelow(below.micro, below.currency);
    ShowPriceStatus();
    tariffDialog_->ShowModal(history_->Tariffs(), form4_->screen());
}

void TApplication::ShowPriceStatus()
{
    const PriceFetcher::Problem& problem = prices_->LastProblem();
    tariffDialog_->ShowPriceStatus(prices_->MissingSince(), problem.utc, problem.reason);
}

void TApplication::ShowPriceTip()
{
    if (!prices_ || !form4_)
        return;
    const QDateTime now = Clock::System().NowUtc();
    // From the day before, for since when prices are missing; two days on,
    // so that a price coming within 24 hours is known before it does.
    constexpr qint64 Day = 24 * 60 * 60;
    const PriceTip tip = MarketPriceTip(
        prices_->Slots(now.addSecs(-Day), now.addSecs(2 * Day)), history_->Tariffs(), now);
    form4_->SetPriceTip(tip.text);
    priceTipTimer_.start(std::chrono::milliseconds(std::max<qint64>(now.msecsTo(tip.renewAt), 0)));
}

void TApplication::FollowPriceFeed()
{
    const QList<DatedPriceFeed> feeds = history_->PriceFeeds();
    const DatedPriceFeed* feed = PriceFeedOn(feeds, QDate::currentDate());
    const std::optional<PriceSource> source = feed ? ParsePriceSource(feed->source) : std::nullopt;
    if (source)
        prices_->Start(*source);
    else
        prices_->Stop();
    core_->SetMarketPlanning(MarketPlanningNow());
}

MarketPlanning TApplication::MarketPlanningNow()
{
    MarketPlanning planning;
    planning.prices = [this](const QString&, const QDateTime& from, const QDateTime& before) {
        return prices_ ? prices_->Slots(from, before) : QList<PriceSlot>();
    };
    if (prices_->Running())
        planning.publishedAbout = prices_->PublishedAbout();
    // Money is never compared across currencies: under a tariff in another
    // one, the amount chosen does nothing.
    const ChargeBelow below = KeptChargeBelow();
    const QList<DatedTariff> tariffs = history_->Tariffs();
    const DatedTariff* tariff = TariffOn(tariffs, QDate::currentDate());
    if (tariff && tariff->tariff.currency == below.currency)
        planning.chargeBelowMicro = below.micro;
    return planning;
}

void TApplication::ShowHistory()
{
    if (!historyWindow_) {
        historyWindow_ = std::make_unique<HistoryWindow>(*history_);
        connect(historyWindow_.get(), &HistoryWindow::ExportFailed, this,
            [](const QString& message) { ErrorReport::ShowMessage(message); });
        connect(historyWindow_.get(), &HistoryWindow::ReportRequested, this,
            [this](const QDate& month, const QString& charger, const QString& file) {
                ErrorReport::Guard([&] {
                    QString problem;
                    if (!WriteMonthReportPdf(
                            QString::fromLatin1(HistoryFileName), month, file, &problem, charger))
                        return ErrorReport::ShowMessage(problem);
                    historyWindow_->ShowStatus(
                        tr("Report written to %1.").arg(QDir::toNativeSeparators(file)));
                });
            });
    }
    SetOwnerWindow(historyWindow_.get(), form4_.get());
    historyWindow_->show();
    historyWindow_->raise();
    historyWindow_->activateWindow();
}

namespace {
constexpr auto KeepAwakeKey = "keep-awake";
} // namespace

void TApplication::WireKeepAwake()
{
    keepAwake_ = std::make_unique<KeepAwake>();
    TForm4* widget = form4_.get();
    // Beside the tray's choice, never in config.txt.
    const QSettings settings(TrayIcon::SettingsPath(), QSettings::IniFormat);
    keepAwakeAllowed_ = settings.value(KeepAwakeKey, true).toBool();
    widget->SetKeepAwake(keepAwakeAllowed_);
    const auto follow = [this] {
        keepAwake_->SetWanted(keepAwakeAllowed_ && core_->AnyLimitRunning());
    };
    connect(core_.get(), &ChargeControl::ChargesChanged, this, follow);
    connect(keepAwake_.get(), &KeepAwake::Changed, widget,
        [this, widget] { widget->SetAwakeProblem(keepAwake_->Problem()); });
    connect(widget, &TForm4::KeepAwakeToggled, this, [this, follow](bool on) {
        ErrorReport::Guard([&] {
            keepAwakeAllowed_ = on;
            QSettings settings(TrayIcon::SettingsPath(), QSettings::IniFormat);
            settings.setValue(KeepAwakeKey, on);
            follow();
        });
    });
    follow();
}

void TApplication::SetStartAtLogin(bool on)
{
    QString problem;
    const QString entry = Autostart::EntryPath();
    const bool done = on ? Autostart::Enable(entry, QDir::currentPath(),
                               QCoreApplication::applicationFilePath(), &problem)
                         : Autostart::Disable(entry, &problem);
    form4_->SetStartAtLogin(Autostart::IsAutostartEnabled(entry, QDir::currentPath()));
    if (!done)
        ErrorReport::ShowMessage(problem);
}

// A switch is a settings change of the first line: the file names the
// charger shown, and its PIN comes from its own keyring entry. The shown
// charger's PIN, one stored the old way among them, is no other's.
void TApplication::SwitchCharger(const QString& id)
{
    TForm4* widget = form4_.get();
    if (id == widget->CurrentSettings().charger)
        return;
    // The last charger chosen is the one switched to.
    const quint64 read = ++switchRead_;
    LookUpPinLater(id, widget, [this, id, read](const PinLookup& found) {
        ErrorReport::Guard([&] {
            if (read == switchRead_)
                SwitchChargerWithPin(id, found.pin, found.problem);
        });
    });
}

void TApplication::SwitchChargerWithPin(
    const QString& id, const QString& pin, const QString& problem)
{
    TForm4* widget = form4_.get();
    ConfigRecord settings = widget->CurrentSettings();
    if (id == settings.charger)
        return;
    settings.charger = id;
    settings.pin = pin;
    if (!problem.isEmpty()) {
        // Nothing is switched, and nothing polled, until the user has given
        // the PIN (or confirmed that there is none): the dialog saves the
        // switch.
        SetOwnerWindow(SettingsDialog(), widget);
        SettingsDialog()->ShowModal(settings);
        return;
    }
    SaveConfigLater(id, pin, settings.opacity, settings.top, settings.left, widget,
        [widget, id, pin, settings](std::exception_ptr failed, const QString& keyring) {
            ErrorReport::Guard([&] {
                if (failed)
                    std::rethrow_exception(failed);
                widget->ApplyConfirmedSettings(
                    {id, QString(), QString::number(settings.opacity),
                        QString::number(settings.top), QString::number(settings.left)},
                    pin);
                if (!keyring.isEmpty())
                    ErrorReport::ShowMessage(keyring);
            });
        });
}

void TApplication::DestroyForms()
{
    priceTipTimer_.stop();
    // Before the core they talk to; the core before the history it feeds.
    bus_.reset();
    tray_.reset();
    historyWindow_.reset();
    tariffDialog_.reset();
    form1_.reset();
    form5_.reset();
    minutesLeft_.reset();
    form4_.reset();
    core_.reset();
    notifier_.reset();
    prices_.reset();
    history_.reset();
}

int TApplication::Run(const QString& lockProblem)
{
    if (!form4_) {
        CreateStrip();
        if (!lockProblem.isEmpty())
            form4_->SetLockProblem(lockProblem);
        // The strip is on the screen before the tray and the bus are made:
        // they wait on answers from the session bus.
        if (!TrayIcon::HiddenHere())
            form4_->show();
        CreateDesktopParts();
    }
    TForm4* widget = form4_.get();
    if (tray_->StripWanted())
        widget->show();
    // The first thing the event loop does: the strip is never activated,
    // so no activation can start it.
    QTimer::singleShot(
        0, widget, [widget] { ErrorReport::Guard([widget] { widget->StartUp(); }); });
    // After the history's own check at start, and each hour for a feed
    // that holds from a later day.
    auto* followFeed = new QTimer(prices_.get());
    connect(followFeed, &QTimer::timeout, this,
        [this] { ErrorReport::Guard([this] { FollowPriceFeed(); }); });
    followFeed->start(60 * 60 * 1000);
    // The price line shows once here even when no prices ever come.
    QTimer::singleShot(HistoryWriter::CheckDelayMs * 2, prices_.get(), [this] {
        ErrorReport::Guard([this] {
            FollowPriceFeed();
            ShowPriceTip();
        });
    });
    return exec();
}

bool TApplication::notify(QObject* receiver, QEvent* event)
{
    // Handlers are guarded where they are connected; this is the last net.
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception& e) {
        ErrorReport::ShowException(e);
    } catch (...) {
        ErrorReport::ShowMessage(QCoreApplication::translate("ErrorText", "Unknown exception"));
    }
    return false;
}
