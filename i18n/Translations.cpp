/*
 * Looks up two translators for the default locale, Qt's and the program's, and installs whichever
 * loads; the application object owns them.
 */
#include "i18n/Translations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

void InstallTranslations(QCoreApplication& app)
{
    const QLocale locale;
    // Qt's own texts (buttons, file dialogs) come from the system's files.
    auto* qt = new QTranslator(&app);
    if (qt->load(locale, QStringLiteral("qtbase"), QStringLiteral("_"),
            QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QCoreApplication::installTranslator(qt);
    else
        delete qt;
    auto* own = new QTranslator(&app);
    // Qt asks the translator installed last first, so the program's texts win over Qt's.
    if (own->load(locale, QStringLiteral("tolvane"), QStringLiteral("_"), QStringLiteral(":/i18n")))
        QCoreApplication::installTranslator(own);
    else
        delete own;
}
