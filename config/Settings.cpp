/*
 * Turns the lines of config.txt into a StoredSettings and finds a charger's PIN with its help.
 * LookUpPinLater reads the file anew on each call, decides whether the charger asked for is the
 * configured one, and answers from the file or through PinStore.
 */
#include "Settings.h"

#include "ConfigFile.h"
#include "IntParser.h"
#include "PinStore.h"

#include <QTimer>

#include <array>
#include <exception>

StoredSettings SettingsFromLines(const QStringList& lines)
{
    StoredSettings settings;
    settings.lines = lines;
    settings.charger = ConfigLine(lines, 0);
    settings.pin = ConfigLine(lines, 1);
    const std::array<std::optional<int>*, 3> numbers{
        &settings.opacity, &settings.top, &settings.left};
    for (std::size_t i = 0; i < numbers.size(); ++i) {
        try {
            *numbers[i] = StrToInt(ConfigLine(lines, int(i) + 2));
        } catch (const std::exception& e) {
            settings.problem = ErrorReport::MessageOf(e);
            break;
        }
    }
    return settings;
}

StoredSettings ReadStoredSettings()
{
    return SettingsFromLines(ReadConfigLines());
}

void LookUpPinLater(
    const QString& charger, QObject* context, std::function<void(const PinLookup&)> done)
{
    // A file that cannot be read names no charger.
    StoredSettings stored;
    if (ConfigFileExists()) {
        try {
            stored = ReadStoredSettings();
        } catch (const std::exception&) {
        }
    }
    // An empty name never counts as configured, even when the file names no charger either.
    const bool configured = !charger.isEmpty() && stored.charger == charger;
    const auto answer = [done = std::move(done), configured](
                            const QString& pin, const QString& problem) {
        done(PinLookup{pin, problem, configured});
    };
    // The zero timer delivers the PIN after this call has returned, as the keyring paths do.
    if (configured && !stored.pin.isEmpty())
        QTimer::singleShot(0, context, [answer, pin = stored.pin] { answer(pin, QString()); });
    else if (configured)
        PinStore::ReadConfiguredPinLater(charger, context, answer);
    else
        PinStore::ReadPinLater(charger, context, answer);
}
