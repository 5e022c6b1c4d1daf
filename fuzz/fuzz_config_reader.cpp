// Arbitrary bytes as "config.txt": decoding either fails for a file marked
// UTF-8 that is not, or gives lines free of line breaks, the same from
// memory as from a real file.

#include "config/ConfigFile.h"

#include <QByteArray>
#include <QString>
#include <QStringDecoder>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <unistd.h>

namespace {

// Unicode's table of well-formed UTF-8 byte sequences, row by row.
bool WellFormedUtf8(const unsigned char* p, std::size_t n)
{
    std::size_t i = 0;
    while (i < n) {
        const unsigned c = p[i];
        auto in = [&](std::size_t k, unsigned lo, unsigned hi) {
            return i + k < n && p[i + k] >= lo && p[i + k] <= hi;
        };
        if (c <= 0x7F) {
            i += 1;
        } else if (c >= 0xC2 && c <= 0xDF && in(1, 0x80, 0xBF)) {
            i += 2;
        } else if (c == 0xE0 && in(1, 0xA0, 0xBF) && in(2, 0x80, 0xBF)) {
            i += 3;
        } else if (((c >= 0xE1 && c <= 0xEC) || c == 0xEE || c == 0xEF) && in(1, 0x80, 0xBF) &&
            in(2, 0x80, 0xBF)) {
            i += 3;
        } else if (c == 0xED && in(1, 0x80, 0x9F) && in(2, 0x80, 0xBF)) {
            i += 3;
        } else if (c == 0xF0 && in(1, 0x90, 0xBF) && in(2, 0x80, 0xBF) && in(3, 0x80, 0xBF)) {
            i += 4;
        } else if (c >= 0xF1 && c <= 0xF3 && in(1, 0x80, 0xBF) && in(2, 0x80, 0xBF) &&
            in(3, 0x80, 0xBF)) {
            i += 4;
        } else if (c == 0xF4 && in(1, 0x80, 0x8F) && in(2, 0x80, 0xBF) && in(3, 0x80, 0xBF)) {
            i += 4;
        } else {
            return false;
        }
    }
    return true;
}

// CR LF, LF and CR each end a line; a final break adds none.
QStringList ExpectedLines(QString text)
{
    if (text.isEmpty())
        return {};
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(u'\r', u'\n');
    if (text.endsWith(u'\n'))
        text.chop(1);
    return text.split(u'\n');
}

QString Decoded(const QByteArray& bytes)
{
    if (bytes.startsWith("\xEF\xBB\xBF"))
        return QStringDecoder(QStringConverter::Utf8)(bytes.mid(3));
    if (bytes.startsWith("\xFF\xFE"))
        return QStringDecoder(QStringConverter::Utf16LE)(bytes.mid(2));
    if (bytes.startsWith("\xFE\xFF"))
        return QStringDecoder(QStringConverter::Utf16BE)(bytes.mid(2));
    return QStringDecoder(QStringConverter::System)(bytes);
}

[[noreturn]] void Fail(const char* what)
{
    std::fprintf(stderr, "%s\n", what);
    std::abort();
}

// Lines, or the message of the encoding error.
struct Outcome {
    std::optional<QStringList> lines;
    QString error;
    bool operator==(const Outcome&) const = default;
};

template <typename Read> Outcome Capture(Read read)
{
    try {
        return {read(), QString()};
    } catch (const EEncodingError& e) {
        return {std::nullopt, e.message()};
    }
    // Anything else escapes and ends the run as a finding.
}

std::filesystem::path workDir;

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    char pattern[] = "/tmp/tolvane-fuzz-config.XXXXXX";
    if (!mkdtemp(pattern))
        Fail("cannot make a working folder");
    workDir = pattern;
    // ReadConfigLines resolves the name against the current folder.
    if (chdir(pattern) != 0)
        Fail("cannot enter the working folder");
    std::atexit([] {
        std::error_code ignored;
        std::filesystem::remove_all(workDir, ignored);
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const bool utf8Mark = bytes.startsWith("\xEF\xBB\xBF");

    const Outcome fromMemory = Capture([&] { return DecodeConfigLines(bytes); });
    if (!fromMemory.lines) {
        if (!utf8Mark)
            Fail("encoding error without a UTF-8 mark");
        if (WellFormedUtf8(data + 3, size - 3))
            Fail("encoding error for well-formed UTF-8");
    } else {
        if (utf8Mark && !WellFormedUtf8(data + 3, size - 3))
            Fail("malformed UTF-8 after the mark was accepted");
        const QStringList& lines = *fromMemory.lines;
        for (const QString& line : lines)
            if (line.contains(u'\r') || line.contains(u'\n'))
                Fail("a line holds a line break");
        if (lines != ExpectedLines(Decoded(bytes)))
            Fail("lines differ from the reference split");
        for (int i = -1; i < 7; ++i) {
            const QString expected = i >= 0 && i < lines.size() ? lines[i] : QString();
            if (ConfigLine(lines, i) != expected)
                Fail("ConfigLine differs from the line list");
        }
    }

    // A real file is slower; every 32nd input is enough to keep both paths equal.
    static unsigned counter = 0;
    if (counter++ % 32 == 0) {
        std::FILE* file = std::fopen("config.txt", "wb");
        if (!file || std::fwrite(data, 1, size, file) != size || std::fclose(file) != 0)
            Fail("cannot write config.txt");
        if (Capture([] { return ReadConfigLines(); }) != fromMemory)
            Fail("reading the file differs from decoding its bytes");
    }
    return 0;
}
