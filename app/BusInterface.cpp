#include "BusInterface.h"

#include "base/ErrorReport.h"
#include "charge/ChargeControl.h"
#include "config/ChargeLimit.h"

#include <QCryptographicHash>
#include <QDBusConnectionInterface>
#include <QDir>
#include <QLoggingCategory>

#include <algorithm>
#include <cstdlib>
#include <unistd.h>

// Off unless asked for (QT_LOGGING_RULES="tolvane.bus.info=true"): what the
// bus asked of this Tolvane.
Q_LOGGING_CATEGORY(BusLog, "tolvane.bus", QtWarningMsg)

namespace {
// The folder's own bytes, symbolic links resolved: a name that is not UTF-8
// has no exact QString, and `realpath` in a shell hashes these same bytes.
QString NameOfFolder(const QByteArray& path)
{
    QByteArray canonical = path;
    if (char* resolved = ::realpath(path.constData(), nullptr)) {
        canonical = resolved;
        std::free(resolved);
    } else {
        canonical = QFile::encodeName(QDir::cleanPath(QFile::decodeName(path)));
    }
    const QByteArray hash = QCryptographicHash::hash(canonical, QCryptographicHash::Sha256);
    return QStringLiteral("org.tolvane.Tolvane.f") + QString::fromLatin1(hash.toHex().left(16));
}
} // namespace

QString Bus::ServiceName(const QString& folder)
{
    return NameOfFolder(QFile::encodeName(folder));
}

QString Bus::ServiceNameHere()
{
    // Not QDir::currentPath(): it has U+FFFD for bytes that are not UTF-8.
    char* here = ::getcwd(nullptr, 0);
    if (!here)
        return ServiceName(QDir::currentPath());
    const QByteArray path(here);
    std::free(here);
    return NameOfFolder(path);
}

BusInterface::BusInterface(ChargeControl& core, const QDBusConnection& bus, QObject* parent)
    : QObject(parent)
    , core_(core)
    , bus_(bus)
{
    // Directly: the reply goes out with the answer, before the queue moves
    // on to what waited behind it.
    connect(&core_, &ChargeControl::CommandAnswered, this,
        [this](Command command, bool ok, const QString& outcome) {
            ErrorReport::Guard([&] { Answered(command, ok, outcome); });
        });
    // A command that waited behind another can be replaced by a newer one
    // and is then never sent: nothing more will come for it.
    connect(&core_, &ChargeControl::CommandsIdle, this, [this] {
        ErrorReport::Guard([this] {
            FailAll(Bus::NotSent, QStringLiteral("a later command replaced it before it was sent"));
        });
    });
}

BusInterface::~BusInterface()
{
    FailAll(Bus::NotSent, QStringLiteral("Tolvane closed before the charger answered"));
    if (!name_.isEmpty()) {
        bus_.unregisterService(name_);
        bus_.unregisterObject(QString::fromLatin1(Bus::Path));
    }
}

bool BusInterface::Register(QString* problem)
{
    QString why;
    const QString path = QString::fromLatin1(Bus::Path);
    const QString name = Bus::ServiceNameHere();
    if (!bus_.isConnected()) {
        why = QStringLiteral("no session bus: %1").arg(bus_.lastError().message());
    } else if (!bus_.registerObject(path, this, QDBusConnection::ExportScriptableSlots)) {
        why = QStringLiteral("%1 is taken on the session bus").arg(path);
    } else if (!bus_.registerService(name)) {
        // The name comes last: whoever sees it finds the object there.
        why = QStringLiteral("%1 is taken on the session bus: %2")
                  .arg(name, bus_.lastError().message());
        bus_.unregisterObject(path);
    }
    if (!why.isEmpty()) {
        // The strip works all the same; only scripts cannot reach it.
        qCWarning(BusLog).noquote() << "Tolvane cannot be reached from outside:" << why;
        if (problem)
            *problem = why;
        return false;
    }
    name_ = name;
    qCInfo(BusLog).noquote() << "on the session bus as" << name;
    return true;
}

void BusInterface::Await(Command command)
{
    setDelayedReply(true);
    waiting_.push_back({command, message()});
}

// The core sends nothing without a charger, or for a limit it does not
// take: nothing would ever answer.
void BusInterface::FailUnsent(const QString& what)
{
    if (core_.CommandsBusy())
        return;
    if (core_.CurrentCharger().id.isEmpty())
        FailAll(Bus::NoCharger, QStringLiteral("no charger is set in this Tolvane"));
    else
        FailAll(Bus::NotSent, QStringLiteral("no %1 went out").arg(what));
}

QString BusInterface::Start()
{
    qCInfo(BusLog).noquote() << "Start";
    Await(Command::Start);
    ErrorReport::Guard([this] { core_.Start(); });
    FailUnsent(QStringLiteral("Start"));
    return {};
}

QString BusInterface::Stop()
{
    qCInfo(BusLog).noquote() << "Stop";
    Await(Command::Stop);
    ErrorReport::Guard([this] { core_.Stop(); });
    FailUnsent(QStringLiteral("Stop"));
    return {};
}

QString BusInterface::Charge(const QString& limit)
{
    qCInfo(BusLog).noquote() << "Charge" << limit;
    const QString typed = limit.trimmed();
    QString why;
    const std::optional<ChargeLimit> parsed = ParseChargeLimit(typed, &why);
    if (!parsed) {
        sendErrorReply(QString::fromLatin1(Bus::BadLimit),
            QStringLiteral("'%1' is no limit: %2").arg(typed, why));
        return {};
    }
    Await(Command::Start);
    ErrorReport::Guard([&] { core_.StartLimit(*parsed, typed); });
    FailUnsent(QStringLiteral("Start for the limit '%1'").arg(typed));
    return {};
}

QVariantMap BusInterface::Status()
{
    qCInfo(BusLog).noquote() << "Status";
    const ChargeStatus status = core_.Status();
    return {
        {QStringLiteral("charger"), status.charger},
        {QStringLiteral("voltage"), status.readings[0]},
        {QStringLiteral("current"), status.readings[1]},
        {QStringLiteral("power"), status.readings[2]},
        {QStringLiteral("energy"), status.readings[3]},
        {QStringLiteral("limit"), status.limit},
        {QStringLiteral("left"), status.left},
        {QStringLiteral("lastOutcome"), status.lastOutcome},
        {QStringLiteral("stopUnconfirmed"), status.stopUnconfirmed},
    };
}

void BusInterface::Raise()
{
    qCInfo(BusLog).noquote() << "Raise";
    ErrorReport::Guard([this] { emit RaiseRequested(); });
}

// Every caller waiting for this command hears the answer that came: one
// given while the same command was already under way shares its answer.
void BusInterface::Answered(Command command, bool ok, const QString& outcome)
{
    const auto answered = std::stable_partition(waiting_.begin(), waiting_.end(),
        [command](const Waiting& waiting) { return waiting.command != command; });
    std::vector<Waiting> done(
        std::make_move_iterator(answered), std::make_move_iterator(waiting_.end()));
    waiting_.erase(answered, waiting_.end());
    for (const Waiting& waiting : done)
        bus_.send(ok ? waiting.call.createReply(outcome)
                     : waiting.call.createErrorReply(QString::fromLatin1(Bus::Refused), outcome));
}

void BusInterface::FailAll(const char* error, const QString& why)
{
    for (const Waiting& waiting : std::exchange(waiting_, {}))
        bus_.send(waiting.call.createErrorReply(QString::fromLatin1(error), why));
}
