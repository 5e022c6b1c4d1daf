#pragma once

class QCoreApplication;

// Installs the program's translation and Qt's own for the user's locale
// (LANGUAGE, LC_ALL, LC_MESSAGES, LANG); English needs none.
void InstallTranslations(QCoreApplication& app);
