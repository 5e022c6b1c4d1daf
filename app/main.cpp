#include "app/Application.h"
#include "app/SingleInstance.h"
#include "base/ErrorReport.h"
#include "widget/Unit4.h"

#include <QMessageBox>

#include <memory>

int main(int argc, char** argv)
{
    PreferX11UnderWayland();
    std::unique_ptr<TApplication> app;
    try {
        app = std::make_unique<TApplication>(argc, argv);
        const SingleInstance instance;
        if (instance.HeldElsewhere()) {
            QMessageBox::information(nullptr, QStringLiteral("Tolvane"),
                QString::fromLatin1(SingleInstance::AlreadyRunning));
            return 0;
        }
        app->CreateForms();
        if (!instance.Problem().isEmpty())
            app->Widget()->SetLockProblem(instance.Problem());
        return app->Run();
    } catch (const std::exception& e) {
        ErrorReport::ShowStartupError(e);
        return 1;
    }
}
