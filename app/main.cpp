#include "app/Application.h"
#include "app/CommandLine.h"
#include "app/DirectCommand.h"
#include "app/HandOver.h"
#include "app/HistoryCommand.h"
#include "app/SingleInstance.h"
#include "app/WorkingFolder.h"
#include "base/ErrorReport.h"
#include "i18n/Translations.h"
#include "widget/Unit4.h"

#include <QCoreApplication>
#include <QMessageBox>
#include <QProcessEnvironment>
#include <QTextStream>

#include <cstdio>
#include <memory>

namespace {

// Command-line actions show no window, so they need no display.
// A command's standard error is for scripts: its own messages only. Qt's
// debug notes and warnings (a session bus torn down at exit, say) stay out.
void KeepQtNotesOffStandardError(QtMsgType type, const QMessageLogContext&, const QString& text)
{
    if (type == QtCriticalMsg || type == QtFatalMsg)
        std::fprintf(stderr, "tolvane: %s\n", qUtf8Printable(text));
}

int RunAction(const CommandLineRequest& request, int& argc, char** argv)
{
    qInstallMessageHandler(KeepQtNotesOffStandardError);
    QCoreApplication core(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Tolvane"));
    InstallTranslations(core);
    QTextStream out(stdout);
    QTextStream err(stderr);
    bool oneRuns = false;
    {
        // Only looked at, then let go: a strip starting meanwhile, at
        // login say, must find the folder free.
        const SingleInstance probe;
        oneRuns = probe.HeldElsewhere();
    }
    int exitCode = ExitFailed;
    if (oneRuns && HandOverToRunning(request, &exitCode))
        return exitCode;
    return RunDirectly(request, out, err, oneRuns);
}

int RunWindow(int& argc, char** argv, bool desktop)
{
    PreferX11UnderWayland();
    std::unique_ptr<TApplication> app;
    try {
        app = std::make_unique<TApplication>(argc, argv);
        InstallTranslations(*app);
        // From the menu the files go to the user's data folder; the folder
        // is entered once the translation can word what went wrong.
        QString folderProblem;
        if (desktop)
            EnterFolder(DesktopFolder(QProcessEnvironment::systemEnvironment()), &folderProblem);
        if (!folderProblem.isEmpty()) {
            QMessageBox::critical(nullptr, QStringLiteral("Tolvane"), folderProblem);
            return ExitFailed;
        }
        const SingleInstance instance;
        if (instance.HeldElsewhere()) {
            // The strip that runs is what the user asked for.
            if (!RaiseRunning(nullptr))
                QMessageBox::information(nullptr, QStringLiteral("Tolvane"),
                    QCoreApplication::translate("SingleInstance", SingleInstance::AlreadyRunning));
            return 0;
        }
        return app->Run(instance.Problem());
    } catch (const std::exception& e) {
        ErrorReport::ShowStartupError(e);
        return ExitFailed;
    }
}

} // namespace

int main(int argc, char** argv)
{
    using Action = CommandLineRequest::Action;
    const CommandLineRequest request = ParseCommandLine(ArgumentsOf(argc, argv));
    switch (request.action) {
    case Action::Help:
    case Action::Version:
    case Action::BadArguments: {
        // Worded again under the translation, which needs an application
        // object; the parse itself needs none.
        QCoreApplication core(argc, argv);
        InstallTranslations(core);
        const QString text = ParseCommandLine(ArgumentsOf(argc, argv)).text;
        if (request.action == Action::BadArguments) {
            std::fprintf(stderr, "%s\n", qUtf8Printable(text));
            return ExitBadArguments;
        }
        std::fputs(qUtf8Printable(text), stdout);
        return ExitOk;
    }
    default:
        break;
    }

    // From the menu the files go to the user's data folder; from a shell
    // they stay in the folder it was started in.
    if (request.action == Action::Window)
        return RunWindow(argc, argv, request.desktop);
    QString folderProblem;
    if (request.desktop)
        EnterFolder(DesktopFolder(QProcessEnvironment::systemEnvironment()), &folderProblem);
    if (!folderProblem.isEmpty()) {
        std::fprintf(stderr, "tolvane: %s\n", qUtf8Printable(folderProblem));
        return ExitFailed;
    }
    try {
        if (IsHistoryCommand(request)) {
            qInstallMessageHandler(KeepQtNotesOffStandardError);
            return RunHistoryCommand(request, argc, argv);
        }
        return RunAction(request, argc, argv);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "tolvane: %s\n", qUtf8Printable(ErrorReport::MessageOf(e)));
        return ExitFailed;
    }
}
