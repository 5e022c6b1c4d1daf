#pragma once

#include <functional>

class QWidget;

// Sends the program's error reports to a message box with the stop icon,
// owned by the window `owner` names at the time (none: a box of its own).
void InstallErrorBox(std::function<QWidget*()> owner);
