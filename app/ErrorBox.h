#pragma once

// Sends the program's error reports to a message box with the stop icon.
void InstallErrorBox();
