#include "Application.h"

#include "ErrorBox.h"
#include "base/ErrorReport.h"
#include "dialogs/Unit1.h"
#include "dialogs/Unit5.h"
#include "widget/Unit4.h"

#include <QFile>
#include <QFont>
#include <QFontDatabase>
#include <QIcon>
#include <QTimer>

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
    setApplicationName(QStringLiteral("Tolvane"));
    setApplicationDisplayName(QStringLiteral("Tolvane"));
    setApplicationVersion(QStringLiteral(TOLVANE_VERSION));
    setDesktopFileName(QStringLiteral("tolvane"));
    // The pictures are linked in from a static library: register them
    // before the icon and the windows need them.
    TForm4::InitResources();
    setWindowIcon(QIcon(QStringLiteral(":/assets/tolvane.png")));
    // The program ends when the widget has closed, and only once no request
    // is left waiting: quitting would cut every running wait short.
    setQuitOnLastWindowClosed(false);
    LoadApplicationFonts();
    InstallErrorBox();
}

TApplication::~TApplication()
{
    DestroyForms();
}

void TApplication::CreateForms()
{
    form4_ = std::make_unique<TForm4>();
    form5_ = std::make_unique<TForm5>();
    form1_ = std::make_unique<TForm1>();
    TForm4* widget = form4_.get();
    TForm5* settings = form5_.get();
    TForm1* timer = form1_.get();
    using ErrorReport::Guard;
    connect(widget, &TForm4::SettingsRequested, settings,
        [settings](const ConfigRecord& current) { Guard([&] { settings->ShowModal(current); }); });
    connect(settings, &TForm5::Confirmed, widget,
        [widget](const QStringList& lines, const QString& pin) {
            Guard([&] { widget->ApplyConfirmedSettings(lines, pin); });
        });
    connect(widget, &TForm4::TimerDialogRequested, timer,
        [widget, timer] { Guard([&] { timer->ShowModal(widget->screen()); }); });
    connect(timer, &TForm1::LimitRequested, widget,
        [widget](const ChargeLimit& limit, const QString& typed) {
            // Energy and clock-time limits wait for the charge core.
            if (limit.kind == ChargeLimit::Kind::Minutes)
                Guard([&] { widget->StartCountdown(limit.minutes, typed); });
        });
    connect(widget, &TForm4::MinutesLeftShown, timer, &TForm1::ShowMinutesLeft);
    connect(widget, &TForm4::Closed, this, &QCoreApplication::quit, Qt::QueuedConnection);
}

void TApplication::DestroyForms()
{
    form1_.reset();
    form5_.reset();
    form4_.reset();
}

int TApplication::Run()
{
    TForm4* widget = form4_.get();
    widget->show();
    // The first thing the event loop does: the strip is never activated,
    // so no activation can start it.
    QTimer::singleShot(
        0, widget, [widget] { ErrorReport::Guard([widget] { widget->StartUp(); }); });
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
        ErrorReport::ShowMessage(QStringLiteral("Unknown exception"));
    }
    return false;
}
