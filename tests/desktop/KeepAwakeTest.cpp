#include "support/TestMain.h"

#include "desktop/KeepAwake.h"

#include <QCoreApplication>
#include <QDBusContext>
#include <QDBusError>
#include <QSignalSpy>

#include <poll.h>
#include <unistd.h>

// The login manager as far as the sleep inhibitor goes, on its own
// connection to the test's session bus: each Inhibit hands out the write end
// of a pipe and keeps the read end, which sees the end of the file once
// every copy of the write end is closed.
class LoginManagerStandIn : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.login1.Manager")
public:
    LoginManagerStandIn()
        : bus_(QDBusConnection::connectToBus(QDBusConnection::SessionBus, "login-stand-in"))
    {
        bus_.registerObject("/org/freedesktop/login1", this, QDBusConnection::ExportAllSlots);
        QVERIFY(bus_.registerService("org.freedesktop.login1"));
    }
    ~LoginManagerStandIn() override
    {
        bus_.unregisterService("org.freedesktop.login1");
        bus_.unregisterObject("/org/freedesktop/login1");
        QDBusConnection::disconnectFromBus("login-stand-in");
        for (int fd : readEnds)
            close(fd);
    }

    // Whether the file handed out last is still open somewhere.
    bool LastHeld() const
    {
        pollfd p{readEnds.last(), POLLIN, 0};
        return poll(&p, 1, 0) == 0;
    }

    bool refuse = false;
    QStringList asked; // "what who mode" of each call
    QList<int> readEnds;

public slots:
    QDBusUnixFileDescriptor Inhibit(
        const QString& what, const QString& who, const QString& /*why*/, const QString& mode)
    {
        asked.append(what + ' ' + who + ' ' + mode);
        if (refuse) {
            sendErrorReply(QDBusError::AccessDenied, "Permission denied");
            return {};
        }
        int ends[2];
        if (pipe(ends) != 0)
            qFatal("no pipe");
        readEnds.append(ends[0]);
        // The descriptor is copied into the reply; ours closes at once.
        QDBusUnixFileDescriptor handed(ends[1]);
        close(ends[1]);
        return handed;
    }

private:
    QDBusConnection bus_;
};

class KeepAwakeTest : public QObject {
    Q_OBJECT
private slots:
    void heldWhileWanted();
    void answerAfterItIsNoLongerWanted();
    void saysWhyItCannot_data();
    void saysWhyItCannot();
};

void KeepAwakeTest::heldWhileWanted()
{
    LoginManagerStandIn manager;
    KeepAwake awake(QDBusConnection::sessionBus());
    QSignalSpy changed(&awake, &KeepAwake::Changed);
    awake.SetWanted(true);
    QVERIFY(changed.wait());
    QVERIFY(awake.Held());
    QCOMPARE(awake.Problem(), QString());
    QCOMPARE(manager.asked, QStringList{"sleep Tolvane block"});
    QVERIFY(manager.LastHeld());
    awake.SetWanted(false);
    QVERIFY(!awake.Held());
    // The answer's own copy goes with it on the event loop.
    QTRY_VERIFY(!manager.LastHeld());
    // Wanted again: a new one.
    awake.SetWanted(true);
    QVERIFY(changed.wait());
    QCOMPARE(manager.readEnds.size(), 2);
    QVERIFY(manager.LastHeld());
}

// The limit ended while the login manager had not answered yet: what it
// hands out is not kept.
void KeepAwakeTest::answerAfterItIsNoLongerWanted()
{
    LoginManagerStandIn manager;
    KeepAwake awake(QDBusConnection::sessionBus());
    awake.SetWanted(true);
    awake.SetWanted(false);
    QTRY_COMPARE(manager.readEnds.size(), 1);
    QTRY_VERIFY(!manager.LastHeld());
    QVERIFY(!awake.Held());
}

void KeepAwakeTest::saysWhyItCannot_data()
{
    QTest::addColumn<bool>("running");
    QTest::addColumn<QString>("why");
    QTest::newRow("refused") << true << "Permission denied";
    QTest::newRow("no login manager") << false << "org.freedesktop.login1";
}

void KeepAwakeTest::saysWhyItCannot()
{
    QFETCH(bool, running);
    QFETCH(QString, why);
    std::unique_ptr<LoginManagerStandIn> manager;
    if (running) {
        manager = std::make_unique<LoginManagerStandIn>();
        manager->refuse = true;
    }
    KeepAwake awake(QDBusConnection::sessionBus());
    QSignalSpy changed(&awake, &KeepAwake::Changed);
    awake.SetWanted(true);
    QVERIFY(changed.wait());
    QVERIFY(!awake.Held());
    QVERIFY2(awake.Problem().startsWith("The computer must stay awake until the limit ends:"),
        qPrintable(awake.Problem()));
    QVERIFY2(awake.Problem().contains(why), qPrintable(awake.Problem()));
    // Not wanted: nothing to say.
    awake.SetWanted(false);
    QCOMPARE(awake.Problem(), QString());
}

TOLVANE_CORE_TEST_MAIN(KeepAwakeTest)
#include "KeepAwakeTest.moc"
