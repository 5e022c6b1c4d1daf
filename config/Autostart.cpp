/*
 * Writes, removes and reads back the desktop entry that starts the program at login. Enabling
 * first refuses names the entry cannot carry, then builds the text, creates the folder and writes
 * the file; the check for being enabled parses that file again and compares its working folder. No
 * state is held between calls, so the file at the entry path is the only record. The command takes
 * two layers of escaping, argument quoting and then string escapes, while the reader undoes only
 * the second, since it looks at the folder and not at the command.
 */
#include "Autostart.h"

#include "FileWriter.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace Autostart {
namespace {

// In the user's language.
struct AutostartText {
    // Supplies tr() with the struct's name as translation context; renaming the struct would cut
    // its texts off from their translations.
    Q_DECLARE_TR_FUNCTIONS(AutostartText)
};

constexpr auto EntryName = "tolvane.desktop";

bool Unwritable(const QString& text)
{
    // Tab, line feed and carriage return pass because EscapeString has an escape for each; the
    // other control characters have none.
    for (const QChar c : text)
        if ((c.unicode() < 0x20 && c != u'\t' && c != u'\n' && c != u'\r') || c.unicode() == 0x7F)
            return true;
    return false;
}

// A name that is not UTF-8 reaches Qt with U+FFFD for its bad bytes: the
// text then names nothing that exists, and no entry could name the real one.
bool NamedInUtf8(const QString& path)
{
    // A name may really contain U+FFFD, so the character alone is no ground for refusal: the path
    // must also fail to exist.
    return !path.contains(QChar(QChar::ReplacementCharacter)) || QFileInfo::exists(path);
}

// The escapes every string value takes; a space only where a reader would
// trim it.
QString EscapeString(const QString& value)
{
    QString escaped;
    for (qsizetype i = 0; i < value.size(); ++i) {
        const QChar c = value[i];
        // The backslash needs its own escape, or a name holding a backslash and an n would be read
        // back as a line feed. Inner spaces stay plain: " a b " becomes "\sa b\s".
        if (c == u'\\')
            escaped += QStringLiteral("\\\\");
        else if (c == u'\n')
            escaped += QStringLiteral("\\n");
        else if (c == u'\t')
            escaped += QStringLiteral("\\t");
        else if (c == u'\r')
            escaped += QStringLiteral("\\r");
        else if (c == u' ' && (i == 0 || i == value.size() - 1))
            escaped += QStringLiteral("\\s");
        else
            escaped += c;
    }
    return escaped;
}

// Reverses EscapeString, so a folder written by EntryText compares equal when it is read back.
QString UnescapeString(QStringView value)
{
    QString text;
    for (qsizetype i = 0; i < value.size(); ++i) {
        // A backslash at the very end has no character after it to decode and is kept as it
        // stands.
        if (value[i] != u'\\' || i + 1 == value.size()) {
            text += value[i];
            continue;
        }
        switch (value[++i].unicode()) {
        case u's':
            text += u' ';
            break;
        case u'n':
            text += u'\n';
            break;
        case u't':
            text += u'\t';
            break;
        case u'r':
            text += u'\r';
            break;
        // Covers the doubled backslash, which yields one; an unknown escape loses its backslash
        // and keeps its character.
        default:
            text += value[i];
        }
    }
    return text;
}

// One argument of Exec: quoted when it holds a reserved character, with
// the four that stay special inside quotes escaped; '%' doubled, since it
// starts a field code.
QString QuoteArgument(const QString& argument)
{
    static const QString reserved = QStringLiteral(" \t\n\"'\\><~|&;$*?#()`");
    // An empty argument has to be quoted, or nothing would be left of it in the command line.
    bool quote = argument.isEmpty();
    for (const QChar c : argument)
        quote = quote || reserved.contains(c);
    QString quoted;
    for (const QChar c : argument) {
        if (quote && (c == u'"' || c == u'`' || c == u'$' || c == u'\\'))
            quoted += u'\\';
        quoted += c;
        // Doubled with or without quotes; '%' is not among the reserved characters and does not
        // cause quoting by itself.
        if (c == u'%')
            quoted += u'%';
    }
    // The path /opt/a b/$x comes out as "/opt/a b/\$x", quotes included; EscapeString then doubles
    // that backslash.
    return quote ? u'"' + quoted + u'"' : quoted;
}

QString ConfigHome(const QProcessEnvironment& environment)
{
    const QString config = environment.value(QStringLiteral("XDG_CONFIG_HOME"));
    if (!config.isEmpty() && QDir::isAbsolutePath(config))
        return config;
    QString home = environment.value(QStringLiteral("HOME"));
    // HOME is taken from the environment passed in, and only when it is missing or empty there is
    // Qt asked for the home folder of the running process.
    if (home.isEmpty())
        home = QDir::homePath();
    return home + QStringLiteral("/.config");
}

} // namespace

QString EntryPath(const QProcessEnvironment& environment)
{
    return QDir::cleanPath(
        ConfigHome(environment) + QStringLiteral("/autostart/") + QString::fromLatin1(EntryName));
}

QString EntryPath()
{
    return EntryPath(QProcessEnvironment::systemEnvironment());
}

// Both values go in through a single two-argument arg() call, so a "%2" within the program's path
// is not mistaken for the second place marker.
QByteArray EntryText(const QString& folder, const QString& program)
{
    // Empty bytes can only mean refusal, as the fixed lines make any real entry non-empty; Enable
    // relies on this.
    if (Unwritable(folder) || Unwritable(program))
        return {};
    // The quoting comes first; the string escapes then apply to the whole
    // value, backslashes of the quoting included.
    const QString text = QStringLiteral("[Desktop Entry]\n"
                                        "Type=Application\n"
                                        "Name=Tolvane\n"
                                        "Comment=Watch the charger from login\n"
                                        "Exec=%1\n"
                                        "Path=%2\n"
                                        "Icon=tolvane\n"
                                        "Terminal=false\n"
                                        "X-GNOME-Autostart-enabled=true\n")
                             .arg(EscapeString(QuoteArgument(program)), EscapeString(folder));
    return text.toUtf8();
}

// Both name checks come before mkpath, so a refused name leaves the disk untouched. `problem` is
// written only on failure and must not be null.
bool Enable(
    const QString& entryPath, const QString& folder, const QString& program, QString* problem)
{
    if (!NamedInUtf8(folder) || !NamedInUtf8(program)) {
        *problem =
            AutostartText::tr("The name of the folder %1 or of the program is not valid UTF-8, "
                              "which a login entry cannot hold.")
                .arg(QDir::toNativeSeparators(folder));
        return false;
    }
    const QByteArray text = EntryText(folder, program);
    if (text.isEmpty()) {
        *problem = AutostartText::tr(
            "The folder's or the program's name holds a character a login entry cannot hold.");
        return false;
    }
    const QString dir = QFileInfo(entryPath).absolutePath();
    if (!QDir().mkpath(dir)) {
        *problem =
            AutostartText::tr("Cannot create the folder %1.").arg(QDir::toNativeSeparators(dir));
        return false;
    }
    // A failed write arrives as an exception and becomes a false result with a reason here, like
    // the other failures.
    try {
        WriteFileWhole(entryPath, text);
    } catch (const EFileError& e) {
        *problem = AutostartText::tr("Cannot write %1: %2")
                       .arg(QDir::toNativeSeparators(entryPath), e.reason());
        return false;
    }
    return true;
}

bool Disable(const QString& entryPath, QString* problem)
{
    QFile file(entryPath);
    // An entry that is already absent counts as success, so disabling twice is no error.
    if (!file.exists() || file.remove())
        return true;
    *problem = AutostartText::tr("Cannot remove %1: %2")
                   .arg(QDir::toNativeSeparators(entryPath), file.errorString());
    return false;
}

bool IsAutostartEnabled(const QString& entryPath, const QString& folder)
{
    QFile file(entryPath);
    // Far more than an entry needs: anything larger is not ours.
    if (!file.open(QIODevice::ReadOnly) || file.size() > 64 * 1024)
        return false;
    const QStringList lines = QString::fromUtf8(file.readAll()).split(u'\n', Qt::KeepEmptyParts);
    // Keys count only below the [Desktop Entry] header; those before it or in another group are
    // skipped.
    bool inEntry = false;
    bool on = true;
    QString path;
    for (QString line : lines) {
        // The split is at line feeds alone, so a file with CRLF ends leaves a carriage return that
        // would spoil the header comparison.
        if (line.endsWith(u'\r'))
            line.chop(1);
        if (line.startsWith(u'[')) {
            inEntry = line == QLatin1String("[Desktop Entry]");
            continue;
        }
        const qsizetype equals = line.indexOf(u'=');
        if (!inEntry || equals < 0)
            continue;
        const QString key = line.left(equals).trimmed();
        // Trimming comes before unescaping: an outer space written as \s is still two characters
        // then, and survives.
        const QString value = UnescapeString(QStringView(line).mid(equals + 1).trimmed());
        if (key == QLatin1String("Path"))
            path = value;
        else if (key == QLatin1String("Hidden") && value == QLatin1String("true"))
            on = false;
        else if (key == QLatin1String("X-GNOME-Autostart-enabled") &&
            value == QLatin1String("false"))
            on = false;
    }
    // Once switched off, a later line cannot switch it on again, and an entry without Path never
    // matches. Cleaning both sides makes /a/b/ equal /a/b, but symbolic links are not resolved.
    return on && !path.isEmpty() && QDir::cleanPath(path) == QDir::cleanPath(folder);
}

} // namespace Autostart
