/*
 * Checks how an argument list turns into one request, which message refuses a bad list, and which
 * folder the program picks and enters. The parsing tests are tables whose rows leave out the
 * program name; the test bodies put it in front, parse, and compare the action first and then the
 * values that belong to it. DesktopFolder() gets its environment as a parameter, so the variables
 * of the machine have no part in the result. enterFolderCreatesIt() is the exception that works on
 * the disk and moves the whole process, so it has to go back itself.
 */
#include "support/TestMain.h"

#include "app/CommandLine.h"
#include "app/WorkingFolder.h"

#include <QDir>
#include <QTemporaryDir>

using Action = CommandLineRequest::Action;
// Lets the enum be a column type in the tables below. It has to stand outside any namespace and
// before the first addColumn<Action>().
Q_DECLARE_METATYPE(CommandLineRequest::Action)

class CommandLineTest : public QObject {
    Q_OBJECT
private slots:
    void parse_data();
    void parse();
    void historyCommands_data();
    void historyCommands();
    void helpNamesEveryAction();
    void desktopFolder_data();
    void desktopFolder();
    void enterFolderCreatesIt();
};

// For a BadArguments row only the error column counts: parse() returns before it looks at value,
// json and desktop. In the other rows the error is left empty and not read.
void CommandLineTest::parse_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<Action>("action");
    QTest::addColumn<QString>("value"); // the limit, the file, or else the charger
    QTest::addColumn<bool>("json");
    QTest::addColumn<bool>("desktop");
    QTest::addColumn<QString>("error"); // part of the message for a bad argument

    // No arguments at all is a valid request: it opens the window.
    QTest::newRow("nothing") << QStringList{} << Action::Window << "" << false << false << "";
    QTest::newRow("from the menu")
        << QStringList{"--desktop"} << Action::Window << "" << false << true << "";
    QTest::newRow("help") << QStringList{"--help"} << Action::Help << "" << false << false << "";
    QTest::newRow("-h") << QStringList{"-h"} << Action::Help << "" << false << false << "";
    // Help beside an action is not the "only one of" error that two actions give; it simply takes
    // over.
    QTest::newRow("help wins") << QStringList{"--start", "--help"} << Action::Help << "" << false
                               << false << "";
    QTest::newRow("version") << QStringList{"--version"} << Action::Version << "" << false << false
                             << "";
    QTest::newRow("start") << QStringList{"--start"} << Action::Start << "" << false << false << "";
    // The same action twice is still one action. --charge is stricter, as a row further down
    // shows, because each use brings a limit of its own.
    QTest::newRow("start twice") << QStringList{"--start", "--start"} << Action::Start << ""
                                 << false << false << "";
    QTest::newRow("stop") << QStringList{"--stop"} << Action::Stop << "" << false << false << "";
    // --desktop is no action, only a mark that goes with one, so it combines with --stop and comes
    // back in its own field.
    QTest::newRow("stop from the menu's action")
        << QStringList{"--desktop", "--stop"} << Action::Stop << "" << false << true << "";
    QTest::newRow("charge minutes")
        << QStringList{"--charge", "45"} << Action::Charge << "45" << false << false << "";
    // The limit comes back as the text that was given, "10 kWh" with its blank, not as a parsed
    // number.
    QTest::newRow("charge energy, one argument")
        << QStringList{"--charge=10 kWh"} << Action::Charge << "10 kWh" << false << false << "";
    QTest::newRow("charge until") << QStringList{"--charge", "06:30"} << Action::Charge << "06:30"
                                  << false << false << "";
    QTest::newRow("status") << QStringList{"--status"} << Action::Status << "" << false << false
                            << "";
    QTest::newRow("status json") << QStringList{"--json", "--status"} << Action::Status << ""
                                 << true << false << "";
    QTest::newRow("export") << QStringList{"--export-history", "out file.csv"}
                            << Action::ExportHistory << "out file.csv" << false << false << "";
    QTest::newRow("stop another charger") << QStringList{"--stop", "--charger", "work"}
                                          << Action::Stop << "work" << false << false << "";
    // The name is trimmed, " work " becoming "work", while --json and --charger may follow the
    // action in any order.
    QTest::newRow("status of another charger")
        << QStringList{"--status", "--json", "--charger= work "} << Action::Status << "work" << true
        << false << "";
    QTest::newRow("charger alone") << QStringList{"--charger", "work"} << Action::BadArguments << ""
                                   << false << false << "--charger needs a name, and goes";
    // The action decides whether a charger may be named. An export takes none, while a report
    // does, as the next row shows.
    QTest::newRow("charger with export")
        << QStringList{"--export-history", "f.csv", "--charger", "work"} << Action::BadArguments
        << "" << false << false << "goes with --start, --stop, --charge, --status or --report";
    QTest::newRow("report of one charger")
        << QStringList{"--report", "2025-03", "--pdf", "m.pdf", "--charger", "home"}
        << Action::Report << "home" << false << false << "";
    QTest::newRow("charger with a tariff")
        << QStringList{"--tariff", "EUR 0.30", "--charger", "home"} << Action::BadArguments << ""
        << false << false << "--charger needs a name, and goes";

    QTest::newRow("unknown option") << QStringList{"--frobnicate"} << Action::BadArguments << ""
                                    << false << false << "Unknown option 'frobnicate'";
    QTest::newRow("no PIN option") << QStringList{"--pin", "1234"} << Action::BadArguments << ""
                                   << false << false << "Unknown option 'pin'";
    QTest::newRow("stray argument") << QStringList{"--start", "now"} << Action::BadArguments << ""
                                    << false << false << "unexpected argument 'now'";
    QTest::newRow("two actions") << QStringList{"--start", "--stop"} << Action::BadArguments << ""
                                 << false << false << "only one of";
    // --json changes how the status is printed, so it is refused both alone and beside another
    // action.
    QTest::newRow("json alone") << QStringList{"--json"} << Action::BadArguments << "" << false
                                << false << "--json goes with --status only";
    QTest::newRow("json with start") << QStringList{"--start", "--json"} << Action::BadArguments
                                     << "" << false << false << "--json goes with --status only";
    QTest::newRow("charge without limit") << QStringList{"--charge"} << Action::BadArguments << ""
                                          << false << false << "Missing value after '--charge'";
    // A blank limit counts as none given, which gets a message of its own and not the "is no
    // limit" one.
    QTest::newRow("charge with an empty limit")
        << QStringList{"--charge", " "} << Action::BadArguments << "" << false << false
        << "--charge needs a limit";
    QTest::newRow("charge twice") << QStringList{"--charge", "45", "--charge", "50"}
                                  << Action::BadArguments << "" << false << false
                                  << "--charge only once";
    // The limit is already checked while parsing, so a bad one is refused before any charger or
    // running program is looked for.
    QTest::newRow("charge with no limit the timer field takes")
        << QStringList{"--charge", "banana"} << Action::BadArguments << "" << false << false
        << "'banana' is no limit: ";
    // The text is a well-formed amount of energy and fails on its size alone: 2000 is above the
    // 1000 kWh allowed.
    QTest::newRow("charge with too much energy")
        << QStringList{"--charge=2000 kWh"} << Action::BadArguments << "" << false << false
        << "at most 1000 kWh";
    // It looks like a time, so the message explains the range of the clock instead of calling it
    // no limit.
    QTest::newRow("charge until an hour that is none")
        << QStringList{"--charge", "25:00"} << Action::BadArguments << "" << false << false
        << "from 00:00 to 23:59";
    // An empty file name is refused here and doesn't wait for the export to fail on it.
    QTest::newRow("export without file")
        << QStringList{"--export-history", ""} << Action::BadArguments << "" << false << false
        << "needs a file name";
}

void CommandLineTest::parse()
{
    QFETCH(QStringList, arguments);
    QFETCH(Action, action);
    QFETCH(QString, value);
    QFETCH(bool, json);
    QFETCH(bool, desktop);
    QFETCH(QString, error);

    // The parser expects the program's own path as the first element, as in argv. Without it the
    // first real argument would be taken for the path.
    arguments.prepend(QStringLiteral("/usr/bin/tolvane"));
    const CommandLineRequest request = ParseCommandLine(arguments);
    QCOMPARE(request.action, action);
    // The message is complete as it stands, with the program's name in front. The rest of the
    // request has no meaning after an error, so the test ends here.
    if (action == Action::BadArguments) {
        QVERIFY2(request.text.contains(error), qPrintable(request.text));
        QVERIFY(request.text.startsWith(QLatin1String("tolvane: ")));
        return;
    }
    // Which field holds the value follows from the action: {"--charge", "45"} compares the limit,
    // {"--stop", "--charger", "work"} the charger, and a plain {"--start"} an empty charger.
    QCOMPARE(request.action == Action::Charge         ? request.limit
            : request.action == Action::ExportHistory ? request.file
                                                      : request.charger,
        value);
    QCOMPARE(request.json, json);
    QCOMPARE(request.desktop, desktop);
}

// The expected values are joined into one text, built in the same form by historyCommands(). A
// report for 2025-03 with only a PDF gives "2025-03-01 pdf march.pdf csv ", with a blank at the
// end because the CSV name is empty.
void CommandLineTest::historyCommands_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<Action>("action");
    // What was asked, or part of the message for a bad argument.
    QTest::addColumn<QString>("asked");

    // A tariff without --from applies from the current day, so the expected text needs the date of
    // the run.
    const QString today = QDate::currentDate().toString(Qt::ISODate);
    QTest::newRow("tariff from today")
        << QStringList{"--tariff", "EUR 0.12 23:00-07:00, 0.30"} << Action::SetTariff
        << "EUR 0.12 23:00-07:00, 0.30 from " + today;
    QTest::newRow("tariff from a day") << QStringList{"--from", "2025-03-01", "--tariff", "CHF 0.3"}
                                       << Action::SetTariff << "CHF 0.3 from 2025-03-01";
    // The value of --tariff is optional, and leaving it out turns setting into showing. --prices
    // behaves the same way.
    QTest::newRow("tariff alone prints them")
        << QStringList{"--tariff"} << Action::ShowTariffs << "";
    QTest::newRow("prices from a day")
        << QStringList{"--prices", "nordpool:SE3:SEK@http://127.0.0.1:1", "--from", "2026-01-01"}
        << Action::SetPrices << "nordpool:SE3:SEK@http://127.0.0.1:1 from 2026-01-01";
    QTest::newRow("prices alone print them") << QStringList{"--prices"} << Action::ShowPrices << "";
    QTest::newRow("report, PDF") << QStringList{"--report", "2025-03", "--pdf", "march.pdf"}
                                 << Action::Report << "2025-03-01 pdf march.pdf csv ";
    QTest::newRow("report, both") << QStringList{"--csv", "m.csv", "--report", "2025-12", "--pdf",
                                         "m.pdf"}
                                  << Action::Report << "2025-12-01 pdf m.pdf csv m.csv";

    // The one price covers 23:00 to 07:00 only, which leaves the rest of the day without any; the
    // message asks for a price that fills it.
    QTest::newRow("a tariff the grammar refuses")
        << QStringList{"--tariff", "EUR 0.12 23:00-07:00"} << Action::BadArguments
        << "--tariff: Add a price without a time range";
    // The form is right but February has no 30th, so the day must be checked against the calendar
    // and not just its pattern.
    QTest::newRow("a day that is none")
        << QStringList{"--tariff", "EUR 0.3", "--from", "2025-02-30"} << Action::BadArguments
        << "--from takes a day as 2025-03-01";
    QTest::newRow("from without tariff") << QStringList{"--from", "2025-03-01"}
                                         << Action::BadArguments << "--from goes with --tariff";
    // --from must not be swallowed as the text of --tariff. That leaves a request to show the
    // tariffs, which has no use for a first day.
    QTest::newRow("from with tariff alone") << QStringList{"--tariff", "--from", "2025-03-01"}
                                            << Action::BadArguments << "--from goes with --tariff";
    QTest::newRow("a source that is none")
        << QStringList{"--prices", "energy-charts"} << Action::BadArguments << "--prices: ";
    QTest::newRow("from with prices alone") << QStringList{"--prices", "--from", "2025-03-01"}
                                            << Action::BadArguments << "--prices SOURCE only";
    QTest::newRow("prices and tariff")
        << QStringList{"--prices", "energy-charts:DE-LU", "--tariff", "EUR 0.3"}
        << Action::BadArguments << "give only one of";
    // As with the days, 2025-13 has the right form but names no month.
    QTest::newRow("a month that is none") << QStringList{"--report", "2025-13", "--pdf", "x.pdf"}
                                          << Action::BadArguments << "--report takes a month";
    // A report needs at least one file to go to; the rows above show that one is enough and that
    // both may be given.
    QTest::newRow("report without file") << QStringList{"--report", "2025-03"}
                                         << Action::BadArguments << "needs --pdf FILE or --csv";
    QTest::newRow("pdf without report") << QStringList{"--pdf", "x.pdf"} << Action::BadArguments
                                        << "--pdf and --csv go with --report only";
    QTest::newRow("report and tariff") << QStringList{"--report", "2025-03", "--tariff"}
                                       << Action::BadArguments << "give only one of";
}

// For ShowTariffs and ShowPrices no branch applies, so only the action is checked. A month comes
// back as its first day, 2025-12 as 2025-12-01.
void CommandLineTest::historyCommands()
{
    QFETCH(QStringList, arguments);
    QFETCH(Action, action);
    QFETCH(QString, asked);

    arguments.prepend(QStringLiteral("/usr/bin/tolvane"));
    const CommandLineRequest request = ParseCommandLine(arguments);
    QCOMPARE(request.action, action);
    if (action == Action::BadArguments)
        QVERIFY2(request.text.contains(asked), qPrintable(request.text));
    else if (action == Action::SetTariff)
        QCOMPARE(request.tariff + " from " + request.from.toString(Qt::ISODate), asked);
    else if (action == Action::SetPrices)
        QCOMPARE(request.prices + " from " + request.from.toString(Qt::ISODate), asked);
    else if (action == Action::Report)
        QCOMPARE(
            request.month.toString(Qt::ISODate) + " pdf " + request.pdf + " csv " + request.csv,
            asked);
}

void CommandLineTest::helpNamesEveryAction()
{
    const CommandLineRequest request = ParseCommandLine({"/usr/bin/tolvane", "--help"});
    // The option is also the failure message, so a missing one is named. The last entry is the
    // usage line, checked along with the options.
    for (const char* option :
        {"--start", "--stop", "--charge <LIMIT>", "--status", "--json", "--export-history <FILE>",
            "--tariff <TEXT>", "--prices <SOURCE>", "--from <YYYY-MM-DD>", "--report <YYYY-MM>",
            "--pdf <FILE>", "--csv <FILE>", "--version", "Usage: tolvane"})
        QVERIFY2(request.text.contains(QLatin1String(option)), option);
    // Known to the menu entry only.
    QVERIFY(!request.text.contains(QLatin1String("--desktop")));
    QVERIFY(!request.text.contains(QLatin1String("--pin")));
    // The help does contain "--tariff <TEXT>" and "--prices <SOURCE>"; these two longer names must
    // not show up in it.
    QVERIFY(!request.text.contains(QLatin1String("--tariffs")));
    QVERIFY(!request.text.contains(QLatin1String("--prices-kept")));
}

// The order is TOLVANE_HOME, then XDG_DATA_HOME, then .local/share under HOME. TOLVANE_HOME is the
// folder itself, while "tolvane" is appended to the other two.
void CommandLineTest::desktopFolder_data()
{
    QTest::addColumn<QStringList>("environment");
    QTest::addColumn<QString>("expected");

    QTest::newRow("default") << QStringList{"HOME=/home/ann"} << "/home/ann/.local/share/tolvane";
    // The slash at the end must not be doubled when "tolvane" is appended.
    QTest::newRow("XDG_DATA_HOME")
        << QStringList{"HOME=/home/ann", "XDG_DATA_HOME=/data/ann/"} << "/data/ann/tolvane";
    QTest::newRow("relative XDG_DATA_HOME ignored")
        << QStringList{"HOME=/home/ann", "XDG_DATA_HOME=data"} << "/home/ann/.local/share/tolvane";
    QTest::newRow("TOLVANE_HOME first")
        << QStringList{"HOME=/home/ann", "XDG_DATA_HOME=/data/ann", "TOLVANE_HOME=/srv/car"}
        << "/srv/car";
    // A relative TOLVANE_HOME is taken from HOME, whereas a relative XDG_DATA_HOME is passed over.
    // The result never depends on the folder the program was started in.
    QTest::newRow("relative TOLVANE_HOME from the home folder")
        << QStringList{"HOME=/home/ann", "TOLVANE_HOME=cars/blue"} << "/home/ann/cars/blue";
}

void CommandLineTest::desktopFolder()
{
    QFETCH(QStringList, environment);
    QFETCH(QString, expected);
    // Starts out empty, so a variable that a row doesn't list counts as unset, even if the machine
    // has it.
    QProcessEnvironment env;
    // Splits at the first equals sign only, so a value may hold others.
    for (const QString& pair : environment)
        env.insert(pair.section(u'=', 0, 0), pair.section(u'=', 1));
    QCOMPARE(DesktopFolder(env), expected);
}

void CommandLineTest::enterFolderCreatesIt()
{
    const QString previous = QDir::currentPath();
    QTemporaryDir root;
    // Neither "share" nor "tolvane" exists yet, so EnterFolder() has to create both levels.
    const QString folder = root.filePath(QStringLiteral("share/tolvane"));
    QString problem;
    QVERIFY2(EnterFolder(folder, &problem), qPrintable(problem));
    // Noted first and compared only after going back, so that a mismatch can't leave the process
    // in a folder that root is about to delete.
    const QString entered = QDir::currentPath();
    QDir::setCurrent(previous);
    // The system reports the current folder with links resolved, so the expected path must be
    // resolved too in case the temporary folder lies behind a link.
    QCOMPARE(entered, QFileInfo(folder).canonicalFilePath());

    // A file where the folder should be.
    const QString blocked = root.filePath(QStringLiteral("file"));
    QFile file(blocked);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    // No folder can be made beneath a plain file, whoever runs the test; taking away write
    // permission would not stop root.
    QVERIFY(!EnterFolder(blocked + QStringLiteral("/tolvane"), &problem));
    QVERIFY(problem.contains(QLatin1String("Cannot create")));
    // A failed attempt must leave the process where it was.
    QCOMPARE(QDir::currentPath(), previous);
}

TOLVANE_CORE_TEST_MAIN(CommandLineTest)
#include "CommandLineTest.moc"
