#include "BusInterface.h"

#include "base/ErrorReport.h"
#include "charge/ChargeControl.h"
#include "charge/ReadingPoll.h"
#include "config/ChargeLimit.h"
#include "config/Settings.h"
#include "service/ServiceUrl.h"

#include <QCryptographicHash>
#include <QDBusConnectionInterface>
#include <QDir>
#include <QLoggingCategory>
#include <QPointer>
#include <QTimer>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <memory>
#include <unistd.h>

// Off unless asked for (QT_LOGGING_RULES="tolvane.bus.info=true"): what the
// bus asked of this Tolvane.
Q_LOGGING_CATEGORY(BusLog, "tolvane.bus", QtWarningMsg)

namespace {
// A read of a charger without a charge, the keyring's answer included: the
// command line waits 22 seconds for its answer.
constexpr int ReadOnceMs = 15000;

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
    connect(&core_, &ChargeControl::CommandAnsweredFor, this,
        [this](const QString& charger, Command command, bool ok, const QString& outcome) {
            ErrorReport::Guard([&] { Answered(charger, command, ok, outcome); });
        });
    // A command that waited behind another can be replaced by a newer one
    // for the same charger, and is then never sent: nothing more will come
    // for it.
    connect(&core_, &ChargeControl::PinLookedUp, this,
        [this](const QString& charger, const QString& problem, bool startsDropped) {
            ErrorReport::Guard([&] { PinLookedUp(charger, problem, startsDropped); });
        });
    connect(&core_, &ChargeControl::CommandsIdleFor, this, [this](const QString& charger) {
        ErrorReport::Guard([this, &charger] {
            FailAll(charger, Bus::NotSent, tr("a later command replaced it before it was sent"));
        });
    });
}

BusInterface::~BusInterface()
{
    FailAll(Bus::NotSent, tr("Tolvane closed before the charger answered"));
    for (const auto& [tag, call] : std::exchange(reading_, {}))
        bus_.send(call.createErrorReply(
            QString::fromLatin1(Bus::NotSent), tr("Tolvane closed before the charger answered")));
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
        why = tr("no session bus: %1").arg(bus_.lastError().message());
    } else if (!bus_.registerObject(path, this, QDBusConnection::ExportScriptableSlots)) {
        why = tr("%1 is taken on the session bus").arg(path);
    } else if (!bus_.registerService(name)) {
        // The name comes last: whoever sees it finds the object there.
        why = tr("%1 is taken on the session bus: %2").arg(name, bus_.lastError().message());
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

QString BusInterface::ChargerOrShown(const QString& charger) const
{
    return charger.trimmed().isEmpty() ? core_.CurrentCharger().id : charger.trimmed();
}

quint64 BusInterface::Await(const QString& charger, Command command, bool plan)
{
    setDelayedReply(true);
    waiting_.push_back({charger, command, message(), ++lastTag_, plan});
    return lastTag_;
}

// A Start or a limit for a charger whose PIN was being read: without one it
// never goes out; with one, a plan that waits for its cheap hours is taken.
void BusInterface::PinLookedUp(const QString& charger, const QString& problem, bool startsDropped)
{
    const QString plan = core_.Status(charger).limitShown;
    const bool planTaken = problem.isEmpty() && !plan.isEmpty() && !core_.CommandsBusy(charger);
    const std::vector<Waiting> answered = TakeWaiting([&](const Waiting& waiting) {
        return waiting.charger == charger && waiting.command == Command::Start &&
            (startsDropped || (planTaken && waiting.plan));
    });
    for (const Waiting& waiting : answered)
        bus_.send(startsDropped
                ? waiting.call.createErrorReply(QString::fromLatin1(Bus::NoPin),
                      tr("no PIN for %1 can be read from the keyring: %2; nothing was sent")
                          .arg(charger, problem))
                : waiting.call.createReply(plan));
}

// The core sends nothing without a charger, or for a limit it does not
// take: nothing would ever answer.
void BusInterface::FailUnsent(const QString& charger, const QString& why)
{
    if (charger.isEmpty())
        FailAll(charger, Bus::NoCharger, tr("no charger is set in this Tolvane"));
    else if (core_.CommandsBusy(charger) || core_.PinPending(charger))
        return;
    else if (charger != core_.CurrentCharger().id && !core_.HasCharge(charger) && !core_.Closing())
        FailAll(charger, Bus::NoPin,
            tr("no PIN for %1 can be read from the keyring; nothing was sent. Enter it once in "
               "the settings with that charger")
                .arg(charger));
    else
        FailAll(charger, Bus::NotSent, why);
}

QString BusInterface::Start(const QString& charger)
{
    qCInfo(BusLog).noquote() << "Start" << charger;
    const QString id = ChargerOrShown(charger);
    Await(id, Command::Start);
    ErrorReport::Guard([&] { core_.Start(id); });
    FailUnsent(id, tr("no Start went out"));
    return {};
}

QString BusInterface::Stop(const QString& charger)
{
    qCInfo(BusLog).noquote() << "Stop" << charger;
    const QString id = ChargerOrShown(charger);
    Await(id, Command::Stop);
    ErrorReport::Guard([&] { core_.Stop(id); });
    FailUnsent(id, tr("no Stop went out"));
    return {};
}

QString BusInterface::Charge(const QString& limit, const QString& charger)
{
    qCInfo(BusLog).noquote() << "Charge" << limit << charger;
    const QString typed = limit.trimmed();
    QString why;
    const std::optional<ChargeLimit> parsed = ParseChargeLimit(typed, &why);
    if (!parsed) {
        sendErrorReply(
            QString::fromLatin1(Bus::BadLimit), tr("'%1' is no limit: %2").arg(typed, why));
        return {};
    }
    const QString id = ChargerOrShown(charger);
    const bool plan = !Limit::StartsAtOnce(*parsed);
    const quint64 tag = Await(id, Command::Start, plan);
    const QDBusMessage call = message();
    ErrorReport::Guard([&] { core_.StartLimit(*parsed, typed, id); });
    // A plan that waits for its cheap hours sends nothing yet, and is taken:
    // the answer is the plan. The shown charger's PIN comes with the
    // settings, and never takes a plan back.
    const bool pinPending = core_.PinPending(id) && id != core_.CurrentCharger().id;
    if (plan && !id.isEmpty() && !core_.CommandsBusy(id) && !pinPending) {
        const QString plan = core_.Status(id).limitShown;
        if (!plan.isEmpty() && Unwait(tag)) {
            bus_.send(call.createReply(plan));
            return {};
        }
    }
    FailUnsent(id, tr("no Start for the limit '%1' went out").arg(typed));
    return {};
}

namespace {
QVariantMap StatusMap(const ChargeStatus& status)
{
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

QVariantMap StatusWithCharges(const ChargeStatus& status)
{
    QVariantMap map = StatusMap(status);
    QVariantList charges;
    for (const ChargeStatus& charge : status.charges)
        charges.append(StatusMap(charge));
    map.insert(QStringLiteral("charges"), charges);
    return map;
}
} // namespace

QVariantMap BusInterface::Status(const QString& charger)
{
    qCInfo(BusLog).noquote() << "Status" << charger;
    const QString id = ChargerOrShown(charger);
    // A charger the core does not watch has no readings here: it is asked.
    if (!id.isEmpty() && id != core_.CurrentCharger().id && !core_.HasCharge(id) &&
        !core_.Closing()) {
        setDelayedReply(true);
        ReadOnce(id);
        return {};
    }
    return StatusWithCharges(core_.Status(charger.trimmed()));
}

void BusInterface::ReadOnce(const QString& charger)
{
    const QDBusMessage call = message();
    const quint64 tag = ++lastTag_;
    reading_.emplace_back(tag, call);
    // One limit for the keyring and the readings alike.
    QTimer::singleShot(ReadOnceMs, this, [this, tag, call] {
        if (Unread(tag))
            bus_.send(call.createErrorReply(QString::fromLatin1(Bus::Refused),
                tr("no readings came within %1 seconds").arg(ReadOnceMs / 1000)));
    });
    LookUpPinLater(charger, this, [this, charger, tag, call](const PinLookup& found) {
        ErrorReport::Guard([&] {
            if (found.problem.isEmpty() || found.configured)
                return ReadWithPin(charger, found.pin, tag);
            if (Unread(tag))
                bus_.send(call.createErrorReply(QString::fromLatin1(Bus::NoPin),
                    tr("no PIN for %1 can be read from the keyring: %2; nothing was sent")
                        .arg(charger, found.problem)));
        });
    });
}

// All four at once, as the command line does without a strip: a charger
// that does not answer costs one time limit, not four.
void BusInterface::ReadWithPin(const QString& charger, const QString& pin, quint64 tag)
{
    const auto found = std::find_if(
        reading_.begin(), reading_.end(), [tag](const auto& r) { return r.first == tag; });
    if (found == reading_.end())
        return;
    const QDBusMessage call = found->second;
    struct Read {
        std::array<QString, 4> readings;
        QVariantMap problems;
        std::size_t left = ReadingSteps.size();
    };
    auto read = std::make_shared<Read>();
    const QPointer<BusInterface> self(this);
    for (std::size_t i = 0; i < ReadingSteps.size(); ++i) {
        const QString url =
            BuildServiceUrl(charger, pin, QString::fromLatin1(ReadingSteps[i].action));
        core_.Link().Read(
            url, [self, read, i, charger, pin, tag, call](const ServiceAnswer& answer) {
                const AnswerShown shown = ShowAnswer(int(i), answer, pin);
                // A number too long for the strip is still a reading here.
                if (shown.text != u'?')
                    read->readings[i] = shown.text;
                else if (SignedReading(shown.reading))
                    read->readings[i] = shown.reading;
                else {
                    read->readings[i] = shown.text;
                    read->problems.insert(QLatin1String(ReadingSteps[i].key), shown.problem);
                }
                if (--read->left > 0 || !self || !self->Unread(tag))
                    return;
                ChargeStatus status = self->core_.Status(charger);
                status.readings = read->readings;
                QVariantMap map = StatusWithCharges(status);
                map.insert(QStringLiteral("problems"), read->problems);
                self->bus_.send(call.createReply(QVariant(map)));
            });
    }
}

void BusInterface::Raise()
{
    qCInfo(BusLog).noquote() << "Raise";
    ErrorReport::Guard([this] { emit RaiseRequested(); });
}

void BusInterface::FetchPrices()
{
    qCInfo(BusLog).noquote() << "FetchPrices";
    ErrorReport::Guard([this] { emit FetchPricesRequested(); });
}

// Every caller waiting for this command hears the answer that came: one
// given while the same command was already under way shares its answer.
void BusInterface::Answered(
    const QString& charger, Command command, bool ok, const QString& outcome)
{
    const std::vector<Waiting> done = TakeWaiting([&](const Waiting& waiting) {
        return waiting.command == command && waiting.charger == charger;
    });
    for (const Waiting& waiting : done)
        bus_.send(ok ? waiting.call.createReply(outcome)
                     : waiting.call.createErrorReply(QString::fromLatin1(Bus::Refused), outcome));
}

void BusInterface::FailAll(const char* error, const QString& why)
{
    for (const Waiting& waiting : std::exchange(waiting_, {}))
        bus_.send(waiting.call.createErrorReply(QString::fromLatin1(error), why));
}

void BusInterface::FailAll(const QString& charger, const char* error, const QString& why)
{
    const std::vector<Waiting> done =
        TakeWaiting([&](const Waiting& waiting) { return waiting.charger == charger; });
    for (const Waiting& waiting : done)
        bus_.send(waiting.call.createErrorReply(QString::fromLatin1(error), why));
}

// The calls taken out of those waiting, in the order they came.
std::vector<BusInterface::Waiting> BusInterface::TakeWaiting(
    const std::function<bool(const Waiting&)>& taken)
{
    const auto first = std::stable_partition(
        waiting_.begin(), waiting_.end(), [&](const Waiting& waiting) { return !taken(waiting); });
    std::vector<Waiting> calls(
        std::make_move_iterator(first), std::make_move_iterator(waiting_.end()));
    waiting_.erase(first, waiting_.end());
    return calls;
}

bool BusInterface::Unwait(quint64 tag)
{
    const auto found = std::find_if(waiting_.begin(), waiting_.end(),
        [tag](const Waiting& waiting) { return waiting.tag == tag; });
    if (found == waiting_.end())
        return false;
    waiting_.erase(found);
    return true;
}

bool BusInterface::Unread(quint64 tag)
{
    const auto found = std::find_if(
        reading_.begin(), reading_.end(), [tag](const auto& r) { return r.first == tag; });
    if (found == reading_.end())
        return false;
    reading_.erase(found);
    return true;
}
