#include "ConfigFile.h"

#include "IntParser.h"
#include "PinStore.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>
#include <QStringEncoder>

namespace {

// In the user's language.
struct ConfigText {
    Q_DECLARE_TR_FUNCTIONS(ConfigText)
};
// Reasons as the system gives them, without a final full stop.
QString Reason(const QString& text)
{
    return text.endsWith(u'.') ? text.chopped(1) : text;
}

QStringList SplitLines(const QString& text)
{
    QStringList lines;
    qsizetype start = 0;
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text[i];
        if (c != u'\r' && c != u'\n')
            continue;
        lines.append(text.mid(start, i - start));
        if (c == u'\r' && i + 1 < n && text[i + 1] == u'\n')
            ++i;
        start = i + 1;
    }
    if (start < n)
        lines.append(text.mid(start));
    return lines;
}
} // namespace

QString ConfigFilePath()
{
    return QDir::current().absoluteFilePath(QString::fromLatin1(ConfigFileName));
}

bool ConfigFileExists()
{
    const QFileInfo info(QString::fromLatin1(ConfigFileName));
    if (!info.isFile())
        return false;
    if (!info.isSymLink())
        return true;
    QFile target(info.canonicalFilePath());
    return target.open(QIODevice::ReadOnly);
}

QStringList DecodeConfigLines(const QByteArray& bytes)
{
    if (bytes.startsWith("\xEF\xBB\xBF")) {
        QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
        const QString text = decoder(bytes.mid(3));
        if (decoder.hasError())
            throw EEncodingError(ConfigText::tr(
                "No mapping for the Unicode character exists in the target multi-byte code page"));
        return SplitLines(text);
    }
    if (bytes.startsWith("\xFF\xFE"))
        return SplitLines(QStringDecoder(QStringConverter::Utf16LE)(bytes.mid(2)));
    if (bytes.startsWith("\xFE\xFF"))
        return SplitLines(QStringDecoder(QStringConverter::Utf16BE)(bytes.mid(2)));
    return SplitLines(QStringDecoder(QStringConverter::System)(bytes));
}

namespace {
QByteArray ReadConfigBytes()
{
    QFile file(QString::fromLatin1(ConfigFileName));
    QByteArray bytes;
    // One byte past the limit tells a file that is too large, whatever its
    // reported size (a pipe, a file still growing).
    if (file.open(QIODevice::ReadOnly))
        bytes = file.read(MaxConfigFileSize + 1);
    if (file.error() != QFileDevice::NoError)
        throw EFOpenError(
            ConfigText::tr("Cannot open file \"%1\". %2")
                .arg(QDir::toNativeSeparators(ConfigFilePath()), Reason(file.errorString())));
    if (bytes.size() > MaxConfigFileSize)
        throw EConfigTooLarge(ConfigText::tr("The file \"%1\" is too large for settings")
                                  .arg(QDir::toNativeSeparators(ConfigFilePath())));
    return bytes;
}

QStringList CheckedLines(const QByteArray& bytes)
{
    const QStringList lines = DecodeConfigLines(bytes);
    for (const QString& line : lines)
        if (line.size() > MaxConfigLineLength)
            throw EConfigTooLarge(ConfigText::tr("A line of \"%1\" is too long for settings")
                                      .arg(QDir::toNativeSeparators(ConfigFilePath())));
    return lines;
}
} // namespace

QStringList ReadConfigLines()
{
    return CheckedLines(ReadConfigBytes());
}

QString ConfigLine(const QStringList& lines, int index)
{
    return lines.value(index);
}

QByteArray EncodeConfigLines(const QStringList& lines)
{
    QByteArray bytes = QStringEncoder(QStringConverter::System)(lines.join(QStringLiteral("\r\n")));
    // A locale that is UTF-8 gets the mark, so that the reader knows.
    if (QStringEncoder(QStringConverter::System)(QStringView(u"\u00E9")) == QByteArray("\xC3\xA9"))
        bytes.prepend("\xEF\xBB\xBF");
    return bytes;
}

void WriteWholeFile(const QString& name, const QByteArray& bytes)
{
    WriteFileWhole(name, bytes);
}

void SaveConfigFile(const QString& charger, int opacity, int top, int left)
{
    WriteWholeFile(QString::fromLatin1(ConfigFileName),
        EncodeConfigLines({SingleLine(charger), QString(), QString::number(opacity),
            QString::number(top), QString::number(left)}));
}

void SaveConfigLater(const QString& charger, const QString& pin, int opacity, int top, int left,
    QObject* context, SaveDone done)
{
    // The charger the old file named owns a PIN stored the old way.
    QString previous;
    QString previousPin; // on line 2 of a file of the first format
    try {
        if (ConfigFileExists()) {
            const QStringList lines = ReadConfigLines();
            previous = ConfigLine(lines, 0);
            previousPin = ConfigLine(lines, 1);
        }
    } catch (const ErrorReport::Error&) {
        // An unreadable file owns nothing.
    }
    const QString saved = SingleLine(charger);
    const QString onePin = SingleLine(pin);
    const QDeadlineTimer until = PinStore::NewDeadline();
    const auto rest = [=] {
        // The file first: settings that a keyring cannot keep are not lost.
        try {
            SaveConfigFile(saved, opacity, top, left);
        } catch (const std::exception&) {
            done(std::current_exception(), QString());
            return;
        }
        PinStore::WritePinLater(saved, onePin, context, until, [=](const QString& problem) {
            // Without a keyring there is nothing to remove an empty PIN from.
            const QString kept = onePin.isEmpty() ? QString() : problem;
            PinStore::RetireLegacyPinLater(
                previous, saved, context, until, [=] { done(nullptr, kept); });
        });
    };
    // The old file is the only place that PIN lives: it goes to the old
    // charger's keyring entry before the file forgets it, so that a Stop
    // that charger is still owed can go out after a restart.
    if (previousPin.isEmpty() || previous.isEmpty() || previous == saved) {
        rest();
        return;
    }
    PinStore::WritePinLater(previous, previousPin, context, until, [=](const QString& problem) {
        if (problem.isEmpty())
            return rest();
        done(std::make_exception_ptr(ErrorReport::Error(
                 ConfigText::tr("the PIN of \"%1\" is kept only in config.txt, and the keyring "
                                "could not take it over: %2")
                     .arg(previous, problem))),
            QString());
    });
}

namespace {
// A line of the file as bytes: its text, then its line end.
struct LineBytes {
    QByteArray text;
    QByteArray end;
};
} // namespace

void SavePosition(int top, int left)
{
    const QByteArray bytes = ReadConfigBytes();
    const QStringList lines = CheckedLines(bytes);

    // The file is cut into lines as bytes, in its own encoding, so that
    // every other byte goes back exactly as it was read: the PIN of an old
    // file included.
    qsizetype mark = 0;
    int unit = 1;
    bool bigEndian = false;
    QStringEncoder encoder(QStringConverter::System);
    if (bytes.startsWith("\xEF\xBB\xBF")) {
        mark = 3;
        encoder = QStringEncoder(QStringConverter::Utf8);
    } else if (bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF")) {
        mark = 2;
        unit = 2;
        bigEndian = bytes.startsWith("\xFE\xFF");
        encoder = QStringEncoder(bigEndian ? QStringConverter::Utf16BE : QStringConverter::Utf16LE);
    }
    const auto codeAt = [&](qsizetype i) {
        const auto byte = [&](qsizetype k) { return uchar(bytes[k]); };
        if (unit == 1)
            return char16_t(byte(i));
        return char16_t(bigEndian ? byte(i) << 8 | byte(i + 1) : byte(i + 1) << 8 | byte(i));
    };
    QList<LineBytes> split;
    qsizetype start = mark;
    qsizetype i = mark;
    while (i + unit <= bytes.size()) {
        const char16_t c = codeAt(i);
        if (c != u'\r' && c != u'\n') {
            i += unit;
            continue;
        }
        qsizetype next = i + unit;
        if (c == u'\r' && next + unit <= bytes.size() && codeAt(next) == u'\n')
            next += unit;
        split.append(LineBytes{bytes.mid(start, i - start), bytes.mid(i, next - i)});
        start = i = next;
    }
    if (start < bytes.size())
        split.append(LineBytes{bytes.mid(start), QByteArray()});

    const QByteArray lineEnd = [&] {
        for (const LineBytes& line : split)
            if (!line.end.isEmpty())
                return line.end;
        return QByteArray(encoder(QStringView(u"\r\n")));
    }();
    bool changed = false;
    const auto set = [&](int index, int value) {
        if (TryStrToInt(lines.value(index)) == value)
            return;
        changed = true;
        while (split.size() <= index) {
            if (!split.isEmpty() && split.last().end.isEmpty())
                split.last().end = lineEnd;
            split.append(LineBytes{});
        }
        split[index].text = encoder(QString::number(value));
    };
    set(3, top);
    set(4, left);
    if (!changed)
        return;
    QByteArray out = bytes.left(mark);
    for (const LineBytes& line : split)
        out += line.text + line.end;
    WriteWholeFile(QString::fromLatin1(ConfigFileName), out);
}
