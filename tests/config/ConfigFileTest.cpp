#include "support/TestMain.h"

#include "config/ConfigFile.h"
#include "config/PinStore.h"

#include <QDir>
#include <QFile>
#include <QProcess>

namespace {
void WriteBytes(const QString& name, const QByteArray& bytes)
{
    QFile file(name);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

using TestSupport::ReadBytes;
} // namespace

class ConfigFileTest : public QObject {
    Q_OBJECT
private slots:
    void decodes_data();
    void decodes();
    void invalidUtf8AfterMarkFails();
    void existence();
    void readsWholeLongLines();
    void missingFileNamesFullPath();
    void savesFiveLinesAndKeepsPinOutOfFile();
    void saveThroughSymlinkKeepsLink();
    void saveOverFolderFails();
    void pinStoreFailureLeavesOldFile();
    void childSaveWithoutKeyring();
};

void ConfigFileTest::decodes_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QStringList>("lines");
    QTest::newRow("empty") << QByteArray() << QStringList();
    QTest::newRow("crlf") << QByteArray("a\r\nb\r\n128") << QStringList{"a", "b", "128"};
    QTest::newRow("lf and cr") << QByteArray("a\nb\rc") << QStringList{"a", "b", "c"};
    QTest::newRow("final break ignored") << QByteArray("a\r\n") << QStringList{"a"};
    QTest::newRow("empty lines kept") << QByteArray("\r\n\r\n255") << QStringList{"", "", "255"};
    QTest::newRow("utf8 mark") << QByteArray("\xEF\xBB\xBF\xC3\xA9t\xC3\xA9\r\n1")
                               << QStringList{QString::fromUtf8("\xC3\xA9t\xC3\xA9"), "1"};
    QTest::newRow("utf16le mark") << QByteArray("\xFF\xFE"
                                                "a\0\r\0\n\0b\0",
                                         10)
                                  << QStringList{"a", "b"};
    QTest::newRow("utf16be mark") << QByteArray("\xFE\xFF\0a\0\n\0b", 8) << QStringList{"a", "b"};
    QTest::newRow("no mark is locale")
        << QByteArray("x\xC3\xA9") << QStringList{QString::fromUtf8("x\xC3\xA9")};
}

void ConfigFileTest::decodes()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QStringList, lines);
    QCOMPARE(DecodeConfigLines(bytes), lines);
}

void ConfigFileTest::invalidUtf8AfterMarkFails()
{
    QVERIFY_THROWS_EXCEPTION(EEncodingError,
        DecodeConfigLines("\xEF\xBB\xBF"
                          "a\xFF\xFE"
                          "b"));
}

void ConfigFileTest::existence()
{
    TestSupport::TempWorkDir dir;
    QVERIFY(!ConfigFileExists());
    QVERIFY(QDir().mkdir("config.txt"));
    QVERIFY(!ConfigFileExists());
    QVERIFY(QDir().rmdir("config.txt"));
    QVERIFY(QFile::link("nowhere.txt", "config.txt"));
    QVERIFY(!ConfigFileExists());
    WriteBytes("nowhere.txt", "x");
    QVERIFY(ConfigFileExists());
}

void ConfigFileTest::readsWholeLongLines()
{
    TestSupport::TempWorkDir dir;
    const QByteArray id(100000, 'k');
    WriteBytes("config.txt", id + "\r\npin\r\n1\r\n2\r\n3");
    const QStringList lines = ReadConfigLines();
    QCOMPARE(lines.size(), 5);
    QCOMPARE(lines[0].size(), 100000);
    QCOMPARE(lines[4], QStringLiteral("3"));
    QCOMPARE(ConfigLine(lines, 7), QString());
}

void ConfigFileTest::missingFileNamesFullPath()
{
    TestSupport::TempWorkDir dir;
    try {
        ReadConfigLines();
        QFAIL("no exception");
    } catch (const EFOpenError& e) {
        QCOMPARE(e.message(),
            QStringLiteral("Cannot open file \"%1/config.txt\". No such file or directory")
                .arg(QDir::currentPath()));
    }
}

void ConfigFileTest::savesFiveLinesAndKeepsPinOutOfFile()
{
    TestSupport::TempWorkDir dir;
    SaveConfig(QString::fromUtf8("Gar\xC3\xA4ge 1"), "9876", 200, -5, 1700);
    QCOMPARE(ReadBytes("config.txt"),
        QByteArray("\xEF\xBB\xBFGar\xC3\xA4ge 1\r\n\r\n200\r\n-5\r\n1700"));
    QCOMPARE(PinStore::ReadPin(), QStringLiteral("9876"));

    SaveConfig(QString(), QString(), 0, 0, 0);
    QCOMPARE(ReadBytes("config.txt"), QByteArray("\xEF\xBB\xBF\r\n\r\n0\r\n0\r\n0"));
    QCOMPARE(PinStore::ReadPin(), QString());
    QCOMPARE(QDir().entryList(QDir::Files | QDir::Hidden), QStringList{"config.txt"});
}

void ConfigFileTest::saveThroughSymlinkKeepsLink()
{
    TestSupport::TempWorkDir dir;
    WriteBytes("real.txt", "old");
    QVERIFY(QFile::link("real.txt", "config.txt"));
    SaveConfig("c", "p", 1, 2, 3);
    QVERIFY(QFileInfo("config.txt").isSymLink());
    QCOMPARE(ReadBytes("real.txt"),
        QByteArray("\xEF\xBB\xBF"
                   "c\r\n\r\n1\r\n2\r\n3"));
}

void ConfigFileTest::saveOverFolderFails()
{
    TestSupport::TempWorkDir dir;
    QVERIFY(QDir().mkdir("config.txt"));
    try {
        SaveConfig("c", "p", 1, 2, 3);
        QFAIL("no exception");
    } catch (const EFCreateError& e) {
        const QString start =
            QStringLiteral("Cannot create file \"%1/config.txt\". ").arg(QDir::currentPath());
        QVERIFY2(e.message().startsWith(start), qPrintable(e.message()));
        QVERIFY(!e.message().endsWith(u'.'));
    }
    QVERIFY(QFileInfo("config.txt").isDir());
}

void ConfigFileTest::pinStoreFailureLeavesOldFile()
{
    // A child of this test runs without any keyring to reach.
    TestSupport::TempWorkDir dir;
    WriteBytes("config.txt", "old\r\n\r\n1\r\n2\r\n3");
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + dir.path() + "/no-bus");
    env.insert("TOLVANE_KEYRING_CHILD", "1");
    child.setProcessEnvironment(env);
    child.start(QCoreApplication::applicationFilePath(), {"childSaveWithoutKeyring"});
    QVERIFY(child.waitForFinished(90000));
    QVERIFY2(child.exitCode() == 0, child.readAllStandardOutput().constData());
    QCOMPARE(ReadBytes("config.txt"), QByteArray("old\r\n\r\n1\r\n2\r\n3"));
    QCOMPARE(QDir().entryList(QDir::Files | QDir::Hidden), QStringList{"config.txt"});
}

void ConfigFileTest::childSaveWithoutKeyring()
{
    if (qgetenv("TOLVANE_KEYRING_CHILD") != "1")
        QSKIP("runs as a child of pinStoreFailureLeavesOldFile");
    PinStore::SetDeadline(std::chrono::seconds(20));
    try {
        SaveConfig("new", "SECRET-PIN", 1, 2, 3);
        QFAIL("no exception");
    } catch (const PinStore::PinStoreError& e) {
        QVERIFY2(e.message().startsWith("Cannot store the PIN"), qPrintable(e.message()));
        QVERIFY(!e.message().contains("SECRET-PIN"));
    }
}

TOLVANE_TEST_MAIN(ConfigFileTest)
#include "ConfigFileTest.moc"
