#include "HandOver.h"

#include "BusInterface.h"
#include "DirectCommand.h"
#include "charge/Limit.h"
#include "config/ChargeLimit.h"

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusServiceWatcher>
#include <QDir>
#include <QEventLoop>
#include <QTextStream>
#include <QTimer>

namespace {

// What a person reads on the terminal, in the user's language.
struct HandOverText {
    Q_DECLARE_TR_FUNCTIONS(HandOverText)
};

// A command may wait behind another under way: two of the request's ten
// seconds, and a little for the bus.
constexpr int CommandWaitMs = 22000;
// A Tolvane that has just taken the folder offers its interface a moment
// later.
constexpr int RegistrationWaitMs = 5000;
constexpr int RaiseWaitMs = 5000;

QString Folder()
{
    return QDir::toNativeSeparators(QDir::currentPath());
}

// Waits, without spinning, until the name is on the bus or the time is up.
bool WaitForService(const QDBusConnection& bus, const QString& name)
{
    QDBusConnectionInterface* daemon = bus.interface();
    if (!daemon)
        return false;
    QEventLoop loop;
    const QDBusServiceWatcher watcher(
        name, bus, QDBusServiceWatcher::WatchForRegistration, nullptr);
    QObject::connect(&watcher, &QDBusServiceWatcher::serviceRegistered, &loop, &QEventLoop::quit);
    // Asked after the watcher is in place, so a registration in between
    // is not missed.
    if (daemon->isServiceRegistered(name))
        return true;
    QTimer::singleShot(RegistrationWaitMs, &loop, &QEventLoop::quit);
    loop.exec();
    return daemon->isServiceRegistered(name);
}

// The call, or an error message (type Error) saying why it failed.
QDBusMessage Call(const QString& method, const QVariantList& arguments, int waitMs)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return QDBusMessage::createError(QDBusError::Disconnected,
            HandOverText::tr("no session bus: %1").arg(bus.lastError().message()));
    const QString name = Bus::ServiceNameHere();
    if (!WaitForService(bus, name))
        return QDBusMessage::createError(QDBusError::ServiceUnknown,
            HandOverText::tr("it is not on the session bus as %1").arg(name));
    QDBusMessage call = QDBusMessage::createMethodCall(
        name, QString::fromLatin1(Bus::Path), QString::fromLatin1(Bus::Interface), method);
    call.setArguments(arguments);
    return bus.call(call, QDBus::Block, waitMs);
}

bool Is(const QDBusMessage& reply, const char* error)
{
    return reply.errorName() == QLatin1String(error);
}

// An error of the running Tolvane's own, as opposed to one of the bus.
bool FromTolvane(const QDBusMessage& reply)
{
    return reply.errorName().startsWith(QString::fromLatin1(Bus::Interface) + u'.');
}

StatusReport ReportOf(const QVariantMap& status)
{
    StatusReport report;
    report.fromRunning = true;
    report.charger = status.value(QStringLiteral("charger")).toString();
    const char* keys[] = {"voltage", "current", "power", "energy"};
    // Given for a charger that was read for this answer alone.
    const QVariantMap problems = qdbus_cast<QVariantMap>(status.value(QStringLiteral("problems")));
    for (std::size_t i = 0; i < report.readings.size(); ++i) {
        const QString shown = status.value(QLatin1String(keys[i])).toString();
        const QString problem = problems.value(QLatin1String(keys[i])).toString();
        // The strip shows "?" for a reading that did not come.
        if (!problem.isEmpty()) {
            report.problems[i] = problem;
        } else if (shown.isEmpty()) {
            report.problems[i] = QStringLiteral("not polled yet");
            report.shownProblems[i] = HandOverText::tr("not polled yet");
        } else if (shown == u'?') {
            report.problems[i] = QStringLiteral("the last poll got none (see the strip)");
            report.shownProblems[i] = HandOverText::tr("the last poll got none (see the strip)");
        } else
            report.readings[i] = shown;
    }
    report.limit = status.value(QStringLiteral("limit")).toString();
    report.left = status.value(QStringLiteral("left")).toString();
    report.lastOutcome = status.value(QStringLiteral("lastOutcome")).toString();
    report.stopUnconfirmed = status.value(QStringLiteral("stopUnconfirmed")).toBool();
    for (const QVariant& charge : qdbus_cast<QVariantList>(status.value(QStringLiteral("charges"))))
        report.charges.append(qdbus_cast<QVariantMap>(charge));
    return report;
}

} // namespace

bool HandOverToRunning(const CommandLineRequest& request, int* exitCode)
{
    using Action = CommandLineRequest::Action;
    QString method;
    QVariantList arguments;
    switch (request.action) {
    case Action::Start:
        method = QStringLiteral("Start");
        break;
    case Action::Stop:
        method = QStringLiteral("Stop");
        break;
    case Action::Charge:
        method = QStringLiteral("Charge");
        arguments << request.limit;
        break;
    case Action::Status:
        method = QStringLiteral("Status");
        break;
    default:
        return false;
    }
    arguments << request.charger;

    QTextStream out(stdout);
    QTextStream err(stderr);
    const QDBusMessage reply = Call(method, arguments, CommandWaitMs);
    if (reply.type() == QDBusMessage::ReplyMessage) {
        if (request.action == Action::Status) {
            const QVariantMap status = qdbus_cast<QVariantMap>(reply.arguments().value(0));
            *exitCode = PrintStatus(ReportOf(status), request.json, out, err);
        } else {
            // A plan says when it charges: it may wait for hours.
            const std::optional<ChargeLimit> limit = ParseChargeLimit(request.limit.trimmed());
            if (limit && !Limit::StartsAtOnce(*limit))
                out << reply.arguments().value(0).toString() << '\n';
            *exitCode = ExitOk;
        }
        return true;
    }

    if (FromTolvane(reply)) {
        // The running one's words: "Stop failed at 22:40:01: HTTP 500".
        err << "tolvane: " << reply.errorMessage() << '\n';
        *exitCode = Is(reply, Bus::BadLimit) ? ExitBadArguments : ExitFailed;
        return true;
    }
    const bool late = reply.errorName() == QLatin1String("org.freedesktop.DBus.Error.NoReply");
    const QString why = late
        ? HandOverText::tr("it did not answer within %1 seconds").arg(CommandWaitMs / 1000)
        : reply.errorMessage();
    if (request.action == Action::Status) {
        // A poll of its own goes behind nobody's back.
        err << HandOverText::tr("tolvane: the Tolvane running in %1 cannot be asked: %2; polling "
                                "the charger directly")
                   .arg(Folder(), why)
            << '\n';
        return false;
    }
    // Sent from here, a Start could undo the running one's Stop, unseen by
    // its guard.
    err << (late ? HandOverText::tr("tolvane: the Tolvane running in %1 cannot be reached: %2; see "
                                    "its strip for the outcome")
                 : HandOverText::tr("tolvane: the Tolvane running in %1 cannot be reached: %2; "
                                    "nothing was sent"))
               .arg(Folder(), why)
        << '\n';
    *exitCode = ExitFailed;
    return true;
}

bool RaiseRunning(QString* problem)
{
    const QDBusMessage reply = Call(QStringLiteral("Raise"), {}, RaiseWaitMs);
    if (reply.type() == QDBusMessage::ReplyMessage)
        return true;
    if (problem)
        *problem = reply.errorMessage();
    return false;
}
