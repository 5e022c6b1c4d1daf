/*
 * Works out the folder for a start from the desktop's menu, and enters a given folder, creating it
 * if need be.
 */
#include "WorkingFolder.h"

#include <QCoreApplication>
#include <QDir>

QString DesktopFolder(const QProcessEnvironment& environment)
{
    QString user = environment.value(QStringLiteral("HOME"));
    if (user.isEmpty())
        user = QDir::homePath();
    // Relative to the home folder: a menu gives no other folder to go by.
    const QString own = environment.value(QStringLiteral("TOLVANE_HOME"));
    // With HOME=/home/u, "cars" gives /home/u/cars; an absolute path is kept as it is.
    if (!own.isEmpty())
        return QDir::cleanPath(QDir(user).absoluteFilePath(own));
    QString data = environment.value(QStringLiteral("XDG_DATA_HOME"));
    if (data.isEmpty() || QDir::isRelativePath(data))
        data = user + QStringLiteral("/.local/share");
    return QDir::cleanPath(data + QStringLiteral("/tolvane"));
}

// `problem` must not be null and is written only on failure, so main can test it for emptiness.
// The change applies to the whole process: relative paths used afterwards resolve here.
bool EnterFolder(const QString& folder, QString* problem)
{
    if (!QDir().mkpath(folder)) {
        *problem = QCoreApplication::translate("WorkingFolder", "Cannot create the folder %1.")
                       .arg(QDir::toNativeSeparators(folder));
        return false;
    }
    if (!QDir::setCurrent(folder)) {
        *problem = QCoreApplication::translate("WorkingFolder", "Cannot enter the folder %1.")
                       .arg(QDir::toNativeSeparators(folder));
        return false;
    }
    return true;
}
