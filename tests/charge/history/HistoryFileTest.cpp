#include "HistoryScript.h"
#include "support/TestMain.h"

#include "charge/history/HistoryCsv.h"
#include "charge/history/HistoryStore.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTimer>

namespace {

const QDateTime Origin(QDate(2025, 3, 1), QTime(21, 0), Qt::UTC);
const QString File = QStringLiteral("history.sqlite");
// Two minutes of charging, then the charger stops by itself.
const QString Charge = QStringLiteral("polls 0-120 16 11 3+0.02; polls 125-725 0 0 3.5");

void WriteBytes(const QString& name, const QByteArray& bytes)
{
    QFile file(name);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// A connection of the test's own, as another program would hold one.
class OtherProgram {
public:
    OtherProgram()
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), Name);
        db.setDatabaseName(File);
        db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=0"));
        QVERIFY(db.open());
    }
    ~OtherProgram()
    {
        QSqlDatabase::database(Name).close();
        QSqlDatabase::removeDatabase(Name);
    }
    QVariant Value(const QString& statement)
    {
        QSqlQuery query(QSqlDatabase::database(Name));
        if (!query.exec(statement))
            return QStringLiteral("error: ") + query.lastError().text();
        return query.next() ? query.value(0) : QVariant();
    }

private:
    static constexpr const char* Name = "other-program";
};

// One charge, recorded by an earlier run.
void RecordEarlierCharge()
{
    HistoryScript earlier(File, Origin);
    earlier.Run(Charge);
}

QStringList AsideFiles()
{
    return QDir().entryList({QStringLiteral("history.damaged-*")}, QDir::Files, QDir::Name);
}

} // namespace

class HistoryFileTest : public QObject {
    Q_OBJECT
private slots:
    void newFileIsOfTheCurrentSchemaInWal();
    void damagedFileIsKeptAndANewOneStarts_data();
    void damagedFileIsKeptAndANewOneStarts();
    void newerFileIsLeftUntouched();
    void lockedFileIsWrittenOnceFree();
    void readOnlyFileIsWrittenOnceWritable();
    void whatWaitsInMemoryIsBounded();
    void exportRefusesWhatItCannotRead_data();
    void exportRefusesWhatItCannotRead();
};

void HistoryFileTest::newFileIsOfTheCurrentSchemaInWal()
{
    TestSupport::TempWorkDir dir;
    HistoryScript story(File, Origin);
    // Made with the first session, not before.
    QVERIFY(!QFile::exists(File));
    story.Run(Charge);
    OtherProgram other;
    QCOMPARE(other.Value("PRAGMA user_version").toInt(), HistoryStore::SchemaVersion);
    QCOMPARE(other.Value("PRAGMA journal_mode").toString(), QStringLiteral("wal"));
    QCOMPARE(other.Value("SELECT count(*) FROM sessions").toInt(), 1);
}

void HistoryFileTest::damagedFileIsKeptAndANewOneStarts_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QByteArray noise(8192, '\0');
    for (int i = 0; i < noise.size(); ++i)
        noise[i] = char((i * 7919 + 13) % 251);
    QTest::newRow("not a database") << noise;
    QTest::newRow("a text file") << QByteArray("charger,start\r\n");
    // A real history whose pages after the first were overwritten.
    QByteArray broken;
    {
        TestSupport::TempWorkDir elsewhere;
        {
            HistoryScript story(File, Origin);
            story.Run(Charge);
            story.Run("polls 1000-1120 16 11 4+0.02; polls 1125-1725 0 0 4.5");
        }
        broken = TestSupport::ReadBytes(File);
    }
    for (int i = 4096; i < broken.size(); ++i)
        broken[i] = char(0x5a);
    QTest::newRow("overwritten pages") << broken;
}

void HistoryFileTest::damagedFileIsKeptAndANewOneStarts()
{
    QFETCH(QByteArray, bytes);
    TestSupport::TempWorkDir dir;
    WriteBytes(File, bytes);
    HistoryScript story(File, Origin);
    story.Run(Charge);
    const QStringList aside = AsideFiles();
    QCOMPARE(aside.size(), 1);
    QCOMPARE(TestSupport::ReadBytes(aside[0]), bytes);
    QVERIFY2(story.History().Problem().contains(aside[0]), qPrintable(story.History().Problem()));
    QVERIFY(story.History().Problem().contains(QStringLiteral("a new history was started")));
    // The charge was recorded in the new file all the same.
    QCOMPARE(story.History().Sessions().size(), 1);
    QCOMPARE(story.Notes().size(), 1);
    HistoryStore file(File);
    QVERIFY(file.OpenForReading());
    QCOMPARE(file.Sessions().size(), 1);
}

void HistoryFileTest::newerFileIsLeftUntouched()
{
    TestSupport::TempWorkDir dir;
    {
        OtherProgram newer;
        newer.Value("CREATE TABLE sessions (id INTEGER PRIMARY KEY, kind TEXT)");
        newer.Value("PRAGMA user_version = 7");
    }
    const QByteArray before = TestSupport::ReadBytes(File);
    HistoryScript story(File, Origin);
    story.Run(Charge);
    QCOMPARE(TestSupport::ReadBytes(File), before);
    QVERIFY(AsideFiles().isEmpty());
    const QString problem = story.History().Problem();
    QVERIFY2(problem.contains(QStringLiteral("newer Tolvane (schema 7; this one knows %1)")
                                  .arg(HistoryStore::SchemaVersion)),
        qPrintable(problem));
    QVERIFY(problem.contains(QStringLiteral("no charging is recorded")));
    // Sessions and their notes go on without the file.
    QCOMPARE(story.Notes().size(), 1);
    QString error;
    QVERIFY(!ExportHistoryCsv(File, QStringLiteral("out.csv"), std::nullopt, std::nullopt, &error));
    QVERIFY2(error.contains(QStringLiteral("newer Tolvane")), qPrintable(error));
    QVERIFY(!QFile::exists(QStringLiteral("out.csv")));
}

void HistoryFileTest::lockedFileIsWrittenOnceFree()
{
    TestSupport::TempWorkDir dir;
    HistoryScript story(File, Origin);
    story.Run("polls 0-60 16 11 3+0.02");
    {
        OtherProgram other;
        other.Value("BEGIN IMMEDIATE");
        other.Value(
            "INSERT INTO sessions (charger, start_utc, last_reading_utc) VALUES ('x', 0, 0)");
        story.Run("polls 65-125 16 11 4.25+0.02");
        const QString problem = story.History().Problem();
        QVERIFY2(problem.startsWith(QStringLiteral("Not recorded: the minute to 22:02 (")),
            qPrintable(problem));
        QVERIFY(problem.contains(QStringLiteral("locked")));
        other.Value("ROLLBACK");
    }
    story.Run("polls 130-180 16 11 5.78+0.02");
    // Written with the next minute: nothing was lost after all.
    QCOMPARE(story.History().Problem(), QStringLiteral("Recording resumed at 22:02."));
    story.Run("stop 181; poll 185 0 0 6");
    HistoryStore file(File);
    QVERIFY(file.OpenForReading());
    const QList<SessionRecord> sessions = file.Sessions();
    QCOMPARE(sessions.size(), 1);
    QCOMPARE(sessions[0].energyKwh, 3.0);
    QCOMPARE(sessions[0].end, Origin.addSecs(185));
    QCOMPARE(file.Samples(sessions[0].id).size(), 4);
}

void HistoryFileTest::readOnlyFileIsWrittenOnceWritable()
{
    TestSupport::TempWorkDir dir;
    RecordEarlierCharge();
    TestSupport::ReadOnlyFolder readOnly(dir.path());
    QVERIFY(readOnly.Set(true));
    HistoryScript story(File, Origin);
    story.Run("polls 3600-3720 16 11 4+0.02");
    QString problem = story.History().Problem();
    QVERIFY2(problem.contains(QStringLiteral("cannot be recorded in")) &&
            problem.contains(QStringLiteral("tried again every minute")),
        qPrintable(problem));
    // Shown from memory meanwhile.
    QCOMPARE(story.History().Sessions().size(), 1);

    QVERIFY(readOnly.Set(false));
    auto* retry = story.History().findChild<QTimer*>(QStringLiteral("HistoryRetry"));
    QVERIFY(retry && retry->isActive());
    TestSupport::FireTimeout(retry);
    problem = story.History().Problem();
    QVERIFY2(problem.startsWith(QStringLiteral("Recording resumed at ")), qPrintable(problem));
    QVERIFY(!retry->isActive());
    story.Run("stop 3721; poll 3725 0 0 6");

    HistoryStore file(File);
    QVERIFY(file.OpenForReading());
    const QList<SessionRecord> sessions = file.Sessions();
    QCOMPARE(sessions.size(), 2);
    QCOMPARE(sessions[0].start, Origin.addSecs(3600));
    QCOMPARE(sessions[0].end, Origin.addSecs(3725));
    QCOMPARE(file.Samples(sessions[0].id).size(), 3);
}

void HistoryFileTest::whatWaitsInMemoryIsBounded()
{
    TestSupport::TempWorkDir dir;
    RecordEarlierCharge();
    TestSupport::ReadOnlyFolder readOnly(dir.path());
    QVERIFY(readOnly.Set(true));
    HistoryScript story(File, Origin);
    // A day and ten minutes of charging: the first ten minutes do not fit.
    story.Run("polls 3600-90595 16 11 4+0.001; stop 90596; poll 90600 0 0 100");
    QVERIFY2(
        story.History().Problem().contains(QStringLiteral("10 minutes of samples, 0 sessions")),
        qPrintable(story.History().Problem()));
    QVERIFY(readOnly.Set(false));
    TestSupport::FireTimeout(story.History().findChild<QTimer*>(QStringLiteral("HistoryRetry")));
    QVERIFY2(story.History().Problem().contains(QStringLiteral("is lost: 10 minutes")),
        qPrintable(story.History().Problem()));
    HistoryStore file(File);
    QVERIFY(file.OpenForReading());
    const QList<SessionRecord> sessions = file.Sessions();
    QCOMPARE(sessions.size(), 2);
    QCOMPARE(file.Samples(sessions[0].id).size(), HistoryWriter::MostUnwrittenSamples);
}

void HistoryFileTest::exportRefusesWhatItCannotRead_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("message");
    QTest::newRow("no file") << QByteArray()
                             << "Cannot read the charging history: history.sqlite does not exist.";
    QTest::newRow("damaged") << QByteArray("not a database at all, not even close") << "is damaged";
    QTest::newRow("empty") << QByteArray("") << "holds no charging history";
}

void HistoryFileTest::exportRefusesWhatItCannotRead()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, message);
    TestSupport::TempWorkDir dir;
    if (QTest::currentDataTag() != QLatin1String("no file"))
        WriteBytes(File, bytes);
    QString error;
    QVERIFY(!ExportHistoryCsv(File, QStringLiteral("out.csv"), std::nullopt, std::nullopt, &error));
    QVERIFY2(error.contains(message), qPrintable(error));
    QVERIFY(!QFile::exists(QStringLiteral("out.csv")));
    // Reading never moves or changes what it read.
    QCOMPARE(TestSupport::ReadBytes(File), bytes);
    QVERIFY(AsideFiles().isEmpty());
}

TOLVANE_CORE_TEST_MAIN(HistoryFileTest)
#include "HistoryFileTest.moc"
