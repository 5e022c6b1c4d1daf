#include "Application.h"

#include "ErrorReport.h"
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
    Q_INIT_RESOURCE(assets);
    setWindowIcon(QIcon(QStringLiteral(":/assets/tolvane.png")));
    // The program ends when the widget has closed, and only once no request
    // is left waiting: quitting would cut every running wait short.
    setQuitOnLastWindowClosed(false);
    LoadApplicationFonts();
}

TApplication::~TApplication()
{
    DestroyForms();
}

void TApplication::CreateForms()
{
    new TForm4;
    new TForm5;
    new TForm1;
    connect(Form4, &TForm4::Closed, this, &QCoreApplication::quit, Qt::QueuedConnection);
}

void TApplication::DestroyForms()
{
    delete Form1;
    delete Form5;
    delete Form4;
    ChargerId.clear();
    ChargerPin.clear();
}

int TApplication::Run()
{
    Form4->show();
    Form4->activateWindow();
    // A window manager may refuse the activation (focus-stealing rules);
    // the settings must still load then. It runs only once either way.
    QTimer::singleShot(2000, Form4, [] { ErrorReport::Guard([] { Form4->FormActivate(); }); });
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
