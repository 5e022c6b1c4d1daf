#include "app/Application.h"
#include "app/ErrorReport.h"

#include <memory>

int main(int argc, char** argv)
{
    PreferX11UnderWayland();
    std::unique_ptr<TApplication> app;
    try {
        app = std::make_unique<TApplication>(argc, argv);
        app->CreateForms();
        return app->Run();
    } catch (const std::exception& e) {
        ErrorReport::ShowStartupError(e);
        return 1;
    }
}
