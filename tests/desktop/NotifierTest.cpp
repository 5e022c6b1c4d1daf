#include "support/NotificationService.h"

#include "desktop/Notifier.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QSignalSpy>
#include <QTest>

#include <memory>

namespace {

using Topic = Notifier::Topic;
using Note = NotificationService::Note;

// A round trip to the notification service on the session bus connection,
// the one the notifier uses. The bus keeps the order of messages between two
// connections, so once this is answered, every answer to a note sent before
// it has been handed to the notifier. Without a service the bus answers with
// an error, in the same order.
bool Settle()
{
    const QDBusMessage ping =
        QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.Notifications"),
            QStringLiteral("/org/freedesktop/Notifications"),
            QStringLiteral("org.freedesktop.DBus.Peer"), QStringLiteral("Ping"));
    QDBusPendingCallWatcher watcher(QDBusConnection::sessionBus().asyncCall(ping, 5'000));
    QSignalSpy finished(&watcher, &QDBusPendingCallWatcher::finished);
    // Even an answer already in reaches the watcher, like the notifier's
    // earlier ones, only through this thread's event loop.
    return finished.wait(10'000);
}

// Sends one note and waits until the service has it and the notifier has
// its answer.
bool Send(Notifier& notifier, NotificationService& service, Topic topic,
    const QString& summary = QStringLiteral("Charging stopped"))
{
    const qsizetype before = service.Notes().size();
    notifier.Notify(topic, summary, QStringLiteral("body"));
    QSignalSpy noted(&service, &NotificationService::Noted);
    while (service.Notes().size() == before) {
        if (!noted.wait(10'000))
            return false;
    }
    return Settle();
}

} // namespace

class NotifierTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void noteCarriesTheProgramsNameAndText();
    void laterNoteReplacesOnlyItsOwnTopic_data();
    void laterNoteReplacesOnlyItsOwnTopic();
    void newestKnownIdWins_data();
    void newestKnownIdWins();
    void errorAnswersLeaveNoId();
    void noBusOrServiceDoesNoHarm();
    void notifierGoneBeforeTheAnswer();
};

void NotifierTest::initTestCase()
{
    QVERIFY2(QDBusConnection::sessionBus().isConnected(),
        "needs a D-Bus session bus (scripts/test-session.sh)");
}

void NotifierTest::noteCarriesTheProgramsNameAndText()
{
    NotificationService service;
    QVERIFY(service.Registered());
    Notifier notifier;
    QSignalSpy noted(&service, &NotificationService::Noted);

    const QString body = QStringLiteral("Charger A&B <1> still draws 16.0 A\nsince 23:10");
    notifier.Notify(Topic::StillCharging, QStringLiteral("Still charging"), body);
    // Sent without waiting for the service, which answers only from this
    // thread's event loop.
    QVERIFY(service.Notes().isEmpty());
    QVERIFY(noted.wait());

    QCOMPARE(service.Notes().size(), 1);
    const Note note = service.Notes().constFirst();
    QCOMPARE(note.app, QStringLiteral("Tolvane"));
    QCOMPARE(note.icon, QStringLiteral("tolvane"));
    QCOMPARE(note.summary, QStringLiteral("Still charging"));
    QCOMPARE(note.body, body);
    QCOMPARE(note.replaces, 0u);
    QVERIFY(note.actions.isEmpty());
    QCOMPARE(
        note.hints, (QVariantMap{{QStringLiteral("desktop-entry"), QStringLiteral("tolvane")}}));
    QCOMPARE(note.timeout, -1);
}

void NotifierTest::laterNoteReplacesOnlyItsOwnTopic_data()
{
    // topics: S(top), C(harging), R(eachability), one note each in turn;
    // replaced: what each note's replaces_id must be (ids count from 1).
    QTest::addColumn<QString>("topics");
    QTest::addColumn<QList<quint32>>("replaced");

    QTest::newRow("same topic") << "SS" << QList<quint32>{0, 1};
    QTest::newRow("another topic") << "SR" << QList<quint32>{0, 0};
    QTest::newRow("three in a row") << "CCC" << QList<quint32>{0, 1, 1};
    QTest::newRow("interleaved") << "SCSRCR" << QList<quint32>{0, 0, 1, 0, 2, 3};
}

void NotifierTest::laterNoteReplacesOnlyItsOwnTopic()
{
    QFETCH(QString, topics);
    QFETCH(QList<quint32>, replaced);

    NotificationService service;
    QVERIFY(service.Registered());
    Notifier notifier;
    for (const QChar letter : topics) {
        const Topic topic = letter == 'S' ? Topic::Stop
            : letter == 'C'               ? Topic::StillCharging
                                          : Topic::Reachability;
        QVERIFY(Send(notifier, service, topic));
    }

    QList<quint32> seen;
    for (const Note& note : service.Notes())
        seen << note.replaces;
    QCOMPARE(seen, replaced);
}

void NotifierTest::newestKnownIdWins_data()
{
    // Two notes of one topic go out before either is answered; the answers
    // are then released in either order, the second possibly an error.
    QTest::addColumn<bool>("newestFirst");
    QTest::addColumn<bool>("secondFails");
    QTest::addColumn<quint32>("replaced"); // by the third note

    QTest::newRow("answered in order") << false << false << 2u;
    QTest::newRow("newest answered first") << true << false << 2u;
    QTest::newRow("newest fails") << false << true << 1u;
    QTest::newRow("newest fails first") << true << true << 1u;
}

void NotifierTest::newestKnownIdWins()
{
    QFETCH(bool, newestFirst);
    QFETCH(bool, secondFails);
    QFETCH(quint32, replaced);

    NotificationService service;
    QVERIFY(service.Registered());
    Notifier notifier;
    QSignalSpy noted(&service, &NotificationService::Noted);

    service.Hold(true);
    notifier.Notify(Topic::Stop, QStringLiteral("first"), {});
    QVERIFY(noted.wait());
    if (secondFails)
        service.SetError(QStringLiteral("org.freedesktop.DBus.Error.Failed"));
    notifier.Notify(Topic::Stop, QStringLiteral("second"), {});
    QVERIFY(noted.wait());
    QCOMPARE(service.Notes().at(1).replaces, 0u); // the first was not answered yet

    service.SetError({});
    service.Hold(false);
    service.Release(newestFirst);
    QVERIFY(Settle());
    QVERIFY(Send(notifier, service, Topic::Stop, QStringLiteral("third")));
    QCOMPARE(service.Notes().at(2).replaces, replaced);
}

void NotifierTest::errorAnswersLeaveNoId()
{
    NotificationService service;
    QVERIFY(service.Registered());
    Notifier notifier;

    service.SetError(
        QStringLiteral("org.freedesktop.Notifications.Error.ExcessNotificationGenerated"));
    QVERIFY(Send(notifier, service, Topic::Reachability));
    QVERIFY(Send(notifier, service, Topic::Reachability));
    service.SetError({});
    QVERIFY(Send(notifier, service, Topic::Reachability));
    QVERIFY(Send(notifier, service, Topic::Reachability));

    QList<quint32> seen;
    for (const Note& note : service.Notes())
        seen << note.replaces;
    QCOMPARE(seen, (QList<quint32>{0, 0, 0, 1}));
}

void NotifierTest::noBusOrServiceDoesNoHarm()
{
    // A connection that never got through to a bus.
    const QString deadName = QStringLiteral("tolvane-test-no-bus");
    const QDBusConnection dead =
        QDBusConnection::connectToBus(QStringLiteral("unix:path=/nonexistent/bus"), deadName);
    QVERIFY(!dead.isConnected());
    Notifier offline(dead);
    offline.Notify(Topic::Stop, QStringLiteral("lost"), {});

    // No one owns the service's name yet.
    Notifier notifier;
    notifier.Notify(Topic::Stop, QStringLiteral("lost"), {});
    notifier.Notify(Topic::Stop, QStringLiteral("lost"), {});
    QVERIFY(Settle());

    NotificationService service;
    QVERIFY(service.Registered());
    offline.Notify(Topic::Stop, QStringLiteral("lost"), {});
    QVERIFY(Send(notifier, service, Topic::Stop, QStringLiteral("arrives")));
    QCOMPARE(service.Notes().size(), 1);
    QCOMPARE(service.Notes().at(0).summary, QStringLiteral("arrives"));
    QCOMPARE(service.Notes().at(0).replaces, 0u);
    QVERIFY(Send(notifier, service, Topic::Stop));
    QCOMPARE(service.Notes().at(1).replaces, 1u);

    QDBusConnection::disconnectFromBus(deadName);
}

void NotifierTest::notifierGoneBeforeTheAnswer()
{
    NotificationService service;
    QVERIFY(service.Registered());
    auto notifier = std::make_unique<Notifier>();
    QSignalSpy noted(&service, &NotificationService::Noted);

    service.Hold(true);
    notifier->Notify(Topic::Stop, QStringLiteral("first"), {});
    QVERIFY(noted.wait());
    notifier.reset();
    service.Release();
    QVERIFY(Settle());
}

QTEST_GUILESS_MAIN(NotifierTest)
#include "NotifierTest.moc"
