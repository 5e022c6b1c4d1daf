/*
 * Keeps the state of running charges in a small text file and reads it back. The writer builds the
 * whole text in memory, percent-encodes free text, and only then replaces or removes the file. The
 * loader picks a format by the first line, gathers key=value lines under the latest "charger="
 * line, and last splits second-format records that concern two chargers. A malformed time, limit
 * or count rejects the whole file instead of giving a partial list. The single-charge and end-only
 * functions are thin layers over the same file, which is the only state they share.
 */
#include "CountdownFile.h"

#include "ChargeLimit.h"
#include "ConfigFile.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QUrl>

#include <cmath>
#include <utility>

namespace {
QString FileName()
{
    return QString::fromLatin1(CountdownFileName);
}

// Takes only times marked as UTC: one ending in "06:30:00.000Z" passes, while the same text
// without the Z would read as local time and is refused.
std::optional<QDateTime> ParseEnd(const QByteArray& text)
{
    QDateTime end = QDateTime::fromString(QString::fromLatin1(text), Qt::ISODateWithMs);
    if (!end.isValid() || end.timeSpec() != Qt::UTC)
        return std::nullopt;
    return end;
}

// Values may hold '=' or anything else a charger's name holds; never a
// line break.
QByteArray Encode(const QString& value)
{
    // Spaces, '=', '/' and line breaks all become %XX, so "Home 1" is stored as "Home%201". The
    // boot line relies on this when it is split at its one space.
    return QUrl::toPercentEncoding(value);
}

QString Decode(const QByteArray& value)
{
    return QUrl::fromPercentEncoding(value);
}
} // namespace

// The list replaces everything in the file, so a charger left out of it is forgotten.
void SaveCharges(const std::vector<SavedCharge>& charges)
{
    // Each charger begins with its own "charger=" line.
    QByteArray bytes = "tolvane-charge 3\n";
    for (const SavedCharge& saved : charges) {
        // The loader treats a record without an end, a Stop or a limit as corrupt, so writing one
        // would make the other chargers' records unreadable too.
        if (saved.Empty())
            continue;
        bytes += "charger=" + Encode(saved.charger) + '\n';
        if (saved.end)
            bytes += "end=" + saved.end->toUTC().toString(Qt::ISODateWithMs).toLatin1() + '\n';
        // Both halves or nothing: the count of milliseconds means something only together with the
        // boot it was taken in.
        if (saved.bootEndMs && !saved.bootId.isEmpty())
            bytes +=
                "boot=" + Encode(saved.bootId) + ' ' + QByteArray::number(*saved.bootEndMs) + '\n';
        if (!saved.stopOwed.isEmpty())
            bytes += "stop=" + Encode(saved.stopOwed) + '\n';
        if (!saved.endText.isEmpty())
            bytes += "end-text=" + Encode(saved.endText) + '\n';
        if (!saved.note.isEmpty())
            bytes += "note=" + Encode(saved.note) + '\n';
        if (!saved.limit.isEmpty())
            bytes += "limit=" + Encode(saved.limit) + '\n';
        // Round trips exactly: the count must not drift with each restart.
        auto number = [](double value) { return QByteArray::number(value, 'g', 17); };
        if (saved.baseline)
            bytes += "baseline=" + number(*saved.baseline) + '\n';
        if (saved.last)
            bytes += "last=" + number(*saved.last) + '\n';
        // Zero is the field's default, so leaving the line out reads back the same.
        if (saved.added != 0)
            bytes += "added=" + number(saved.added) + '\n';
        // Runs, power and lateness are stored only along with a deadline. The loader wants a power
        // above zero, so a record with a deadline must carry one.
        if (saved.deadline) {
            const auto utc = [](const QDateTime& t) {
                return t.toUTC().toString(Qt::ISODateWithMs).toLatin1();
            };
            // Each run is "from/to" and runs are parted by spaces; ISO times hold neither
            // character. No runs give a bare "plan=", which loads as an empty list.
            QByteArrayList runs;
            for (const auto& [from, to] : saved.runs)
                runs.append(utc(from) + '/' + utc(to));
            bytes += "deadline=" + utc(*saved.deadline) + '\n';
            bytes += "plan=" + runs.join(' ') + '\n';
            bytes += "plan-power=" + number(saved.planPowerKw) + '\n';
            if (saved.late)
                bytes += "late=1\n";
        }
    }
    // Checked before the disk is touched, so a refusal leaves the previous file in place. Exactly
    // the maximum still passes, here and in the loader.
    if (bytes.size() > MaxCountdownFileSize)
        throw EWriteError(QCoreApplication::translate("FileText",
            "The saved limits would take %1 bytes, more than %2 can hold; nothing was saved.")
                              .arg(bytes.size())
                              .arg(QLatin1String(CountdownFileName)));
    // Encoded values hold no line break, so a single one means that only the header was built and
    // no charge is left to save.
    if (bytes.count('\n') == 1) {
        if (!ClearCountdownEnd())
            throw EFCreateError(
                QCoreApplication::translate("FileText", "Cannot remove file \"%1\".")
                    .arg(QFileInfo(FileName()).absoluteFilePath()));
        return;
    }
    WriteWholeFile(FileName(), bytes);
}

void SaveCharge(const SavedCharge& saved)
{
    // This drops the records of all other chargers; with several in use, pass the full list to
    // SaveCharges.
    SaveCharges({saved});
}

// QFile::rename does not overwrite, so a second call within the same second finds the name taken,
// returns empty and leaves the file where it is.
QString SetCountdownAside(const QDateTime& now)
{
    const QString aside = QStringLiteral("countdown.damaged-%1.txt")
                              .arg(now.toLocalTime().toString(QStringLiteral("yyyyMMdd-HHmmss")));
    return QFile::rename(FileName(), aside) ? aside : QString();
}

// Nothing comes back both for a missing and for a corrupt file; only `corrupt` tells them apart.
std::optional<SavedCharge> LoadCharge(bool* corrupt)
{
    const std::vector<SavedCharge> charges = LoadCharges(corrupt);
    return charges.empty() ? std::nullopt : std::optional(charges.front());
}

std::vector<SavedCharge> LoadCharges(bool* corrupt, QStringList* named)
{
    if (corrupt)
        *corrupt = false;
    // A named pipe or a device would block the start in open().
    const QFileInfo info(FileName());
    if (!info.exists())
        return {};
    // Records parsed before the bad line are dropped as well, so callers get either the complete
    // list or none.
    auto bad = [corrupt]() -> std::vector<SavedCharge> {
        if (corrupt)
            *corrupt = true;
        return {};
    };
    if (!info.isFile())
        return bad();
    QFile file(FileName());
    if (!file.open(QIODevice::ReadOnly))
        return bad();
    // Even a file too large to take up names the chargers that may be
    // charging; they are read leniently from as much as is read at all.
    const QList<QByteArray> lines = file.read(MaxCountdownFileSize).split('\n');
    // Runs ahead of the size and header checks so that names survive a rejection. Names are added
    // to what the list already holds, without duplicates.
    if (named)
        for (const QByteArray& line : lines)
            if (const QByteArray trimmed = line.trimmed(); trimmed.startsWith("charger="))
                if (const QString id = Decode(trimmed.mid(8));
                    !id.isEmpty() && !named->contains(id))
                    named->append(id);
    if (info.size() > MaxCountdownFileSize)
        return bad();
    const QByteArray header = lines.value(0).trimmed();
    // Any other first line is tried as the one-line format, where it is the end itself and the
    // charger stays empty.
    if (header != "tolvane-charge 2" && header != "tolvane-charge 3") {
        SavedCharge saved;
        saved.end = ParseEnd(header);
        if (!saved.end)
            return bad();
        return {saved};
    }
    std::vector<SavedCharge> charges;
    for (const QByteArray& raw : lines.mid(1)) {
        const QByteArray line = raw.trimmed();
        // Only the first '=' separates, so later ones stay in the value. Keys not handled below
        // are ignored.
        const qsizetype eq = line.indexOf('=');
        if (line.isEmpty() || eq < 0)
            continue;
        const QByteArray key = line.left(eq);
        const QByteArray value = line.mid(eq + 1);
        if (key == "charger") {
            charges.emplace_back().charger = Decode(value);
            continue;
        }
        // A value ahead of the first "charger=" line belongs to nobody.
        if (charges.empty())
            return bad();
        SavedCharge& saved = charges.back();
        if (key == "end") {
            saved.end = ParseEnd(value);
            if (!saved.end)
                return bad();
        } else if (key == "boot") {
            const QList<QByteArray> parts = value.split(' ');
            bool ok = false;
            const qint64 ms = parts.value(1).toLongLong(&ok);
            // A malformed boot line is passed over, not rejected: both fields stay unset and the
            // record's wall-clock end still stands.
            if (parts.size() == 2 && ok) {
                saved.bootId = Decode(parts[0]);
                saved.bootEndMs = ms;
            }
        } else if (key == "stop") {
            saved.stopOwed = Decode(value);
        } else if (key == "stop-charger") {
            saved.stopCharger = Decode(value);
        } else if (key == "end-text") {
            saved.endText = Decode(value);
        } else if (key == "note") {
            saved.note = Decode(value);
        } else if (key == "limit") {
            // A limit edited by hand into something the field would not
            // take is no limit to keep.
            saved.limit = Decode(value);
            if (!ParseChargeLimit(saved.limit))
                return bad();
        } else if (key == "deadline") {
            saved.deadline = ParseEnd(value);
            if (!saved.deadline)
                return bad();
        } else if (key == "plan") {
            for (const QByteArray& run : value.split(' ')) {
                if (run.isEmpty())
                    continue;
                const QList<QByteArray> ends = run.split('/');
                const std::optional<QDateTime> from = ParseEnd(ends.value(0));
                const std::optional<QDateTime> to = ParseEnd(ends.value(1));
                // A run of no length is accepted, a reversed one is not. A missing half arrives as
                // empty text and fails to parse.
                if (ends.size() != 2 || !from || !to || *to < *from)
                    return bad();
                saved.runs.append({*from, *to});
            }
        } else if (key == "late") {
            saved.late = value == "1";
        } else if (key == "plan-power") {
            bool ok = false;
            saved.planPowerKw = value.toDouble(&ok);
            // Written as !(x > 0) so that NaN fails too; infinity needs the separate test.
            if (!ok || !(saved.planPowerKw > 0) || !std::isfinite(saved.planPowerKw))
                return bad();
        } else if (key == "baseline" || key == "last" || key == "added") {
            bool ok = false;
            const double number = value.toDouble(&ok);
            if (!ok || !std::isfinite(number))
                return bad();
            if (key == "baseline")
                saved.baseline = number;
            else if (key == "last")
                saved.last = number;
            else
                saved.added = number;
        }
    }
    std::vector<SavedCharge> split;
    for (SavedCharge& saved : charges) {
        if (saved.charger.isEmpty() || saved.Empty())
            return bad();
        // The second format kept a Stop owed to another charger in the same
        // record: it is that charger's own.
        if (!saved.stopCharger.isEmpty() && saved.stopCharger != saved.charger) {
            // With a limit on A and a Stop owed to B, A keeps its limit and B gets a record with
            // the Stop and its note texts. If A has nothing else, only B's record remains.
            SavedCharge stop;
            stop.charger = std::exchange(saved.stopCharger, QString());
            stop.stopOwed = std::exchange(saved.stopOwed, QString());
            stop.endText = std::exchange(saved.endText, QString());
            stop.note = std::exchange(saved.note, QString());
            if (!saved.Empty())
                split.push_back(saved);
            split.push_back(stop);
            continue;
        }
        // Here it merely repeats the charger; cleared, the record compares equal to one from the
        // third format.
        saved.stopCharger.clear();
        split.push_back(saved);
    }
    return split;
}

// Written without a header, which is how LoadCharges recognises this format.
void SaveCountdownEnd(const QDateTime& end)
{
    WriteWholeFile(FileName(), end.toUTC().toString(Qt::ISODateWithMs).toLatin1() + '\n');
}

std::optional<QDateTime> LoadCountdownEnd()
{
    const std::optional<SavedCharge> saved = LoadCharge();
    return saved ? saved->end : std::nullopt;
}

bool ClearCountdownEnd()
{
    // Removing a missing file fails, so the second test makes that count as success.
    return QFile::remove(FileName()) || !QFile::exists(FileName());
}
