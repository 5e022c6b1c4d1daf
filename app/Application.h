#pragma once

#include <QApplication>

// The application object: owns the three windows for the life of the
// program and is the last net for handler exceptions.
class TApplication : public QApplication {
    Q_OBJECT
public:
    TApplication(int& argc, char** argv);
    ~TApplication() override;

    // Creates the widget, then the settings and timer dialogs, into their
    // globals, in that order.
    void CreateForms();
    void DestroyForms();

    // Shows the widget and runs the event loop until it has closed.
    int Run();

    bool notify(QObject* receiver, QEvent* event) override;
};

// Picks the platform plugin before the application object exists: under
// Wayland, XWayland is preferred, since Wayland ignores stay-on-top and
// positioning.
void PreferX11UnderWayland();

// Loads the bundled or system Tahoma, when the machine has it.
void LoadApplicationFonts();
