/*
 * Compares what the program says under a German locale with the expected wording: window captions
 * and menus, the texts of the layers below, and those of a running core. Two tests check the
 * reverse, that what scripts read stays English. main() installs the translations once the
 * application exists and before the tests run, so the windows and texts they make can be looked up
 * in German. init() and cleanup() hand over to CoreFixture, where core_ comes from. Texts with a
 * clock time pass through WithoutTimes(), so that the result does not depend on the hour.
 */
#include "app/CommandLine.h"
#include "app/DirectCommand.h"
#include "charge/CoreFixture.h"
#include "charge/Limit.h"
#include "charge/ReadingPoll.h"
#include "charge/history/HistoryRecord.h"
#include "charge/limits/StopTime.h"
#include "charge/plan/ChargePlan.h"
#include "config/ChargeLimit.h"
#include "config/Tariff.h"
#include "support/TestMain.h"

#include "dialogs/Unit1.h"
#include "dialogs/Unit5.h"
#include "i18n/Translations.h"
#include "widget/CloseFlow.h"
#include "widget/TrayIcon.h"
#include "widget/Unit4.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QProcess>
#include <QRegularExpression>

#include <algorithm>
#include <array>
#include <functional>
#include <utility>

// A text as a lower layer words it, for a row of the table.
using Worded = std::function<QString()>;
// Lets a QTest column carry the function itself, so a text is worded when its row runs and not
// while the table is filled.
Q_DECLARE_METATYPE(Worded)

// The windows' texts under a German locale (LANGUAGE=de, set by the test's
// environment), by object name: a text left untranslated fails here.
class GermanTextsTest : public QObject, private CoreFixture {
    Q_OBJECT
private slots:
    // Qt Test calls init() and cleanup() around each data row as well as around each plain test.
    void init() { SetUp(); }
    void cleanup() { TearDown(); }
    void windowTexts_data();
    void windowTexts();
    void stripMenu();
    void qtsOwnTexts();
    void lowerLayerTexts_data();
    void lowerLayerTexts();
    void coreTexts_data();
    void coreTexts();
    void statusStaysEnglishForScripts();
    void coreStatusStaysEnglishForScripts();
    void screenshots();
};

namespace {
// Masks the clock times so that a text can be compared whole. The longer pattern goes first: if
// the shorter one did, 14:05:09 would become HH:MM:09 and no longer match HH:MM:SS.
QString WithoutTimes(QString text)
{
    static const QRegularExpression seconds(QStringLiteral("[0-9]{2}:[0-9]{2}:[0-9]{2}"));
    static const QRegularExpression minutes(QStringLiteral("\\b[0-9]{2}:[0-9]{2}\\b"));
    return text.replace(seconds, QStringLiteral("HH:MM:SS"))
        .replace(minutes, QStringLiteral("HH:MM"));
}

// Local time on a fixed day, turned into UTC for the plan. The expected text names the same local
// hours, so the row does not hang on one time zone.
QDateTime LocalAt(int hour, int minute)
{
    return QDateTime(QDate(2026, 12, 16), QTime(hour, minute)).toUTC();
}

// The caption of a label or button, or the window's title for its own name.
QString TextOf(QWidget* window, const QString& name)
{
    if (window->objectName() == name)
        return window->windowTitle();
    if (auto* label = window->findChild<QLabel*>(name))
        return label->text();
    if (auto* button = window->findChild<QAbstractButton*>(name))
        return button->text();
    // A missing widget shows up as a readable mismatch, such as <no Label9>, and not as a null
    // pointer.
    return QStringLiteral("<no %1>").arg(name);
}
} // namespace

// The expected text is the german column; the english one only serves as a measure of width in
// windowTexts(). PIN is the same word in both, so that row passes with or without a translation.
void GermanTextsTest::windowTexts_data()
{
    QTest::addColumn<QString>("window");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("german");
    QTest::addColumn<QString>("english");
    QTest::newRow("settings title") << "TForm5"
                                    << "TForm5"
                                    << "Einstellungen"
                                    << "Settings";
    QTest::newRow("settings charger") << "TForm5"
                                      << "Label1"
                                      << "Station"
                                      << "Charger";
    QTest::newRow("settings PIN") << "TForm5"
                                  << "Label2"
                                  << "PIN"
                                  << "PIN";
    QTest::newRow("settings opacity") << "TForm5"
                                      << "Label3"
                                      << "Alpha"
                                      << "Opacity";
    QTest::newRow("timer title") << "TForm1"
                                 << "TForm1"
                                 << "Timer (Minuten)"
                                 << "Timer (minutes)";
    QTest::newRow("timer start") << "TForm1"
                                 << "Button1"
                                 << "Mit Timer starten"
                                 << "Start with timer";
    // The word "by" stays in the German hint because it is what the field reads: "7.5 kWh by
    // 07:00" is parsed under this same locale further down.
    QTest::newRow("timer hint")
        << "TForm1"
        << "Label1"
        << "Minuten (45), Energie (10 kWh), eine Uhrzeit (06:30) oder 20 kWh by 07:00"
        << "Minutes (45), an energy (10 kWh), a clock time (06:30) or 20 kWh by 07:00";
    QTest::newRow("strip volts") << "TForm4"
                                 << "Label1"
                                 << "Volt"
                                 << "Volts";
    QTest::newRow("strip amps") << "TForm4"
                                << "Label2"
                                << "A"
                                << "Amp";
    QTest::newRow("strip stop") << "TForm4"
                                << "Button3"
                                << "Stopp"
                                << "Stop";
    QTest::newRow("strip timer") << "TForm4"
                                 << "Button4"
                                 << "Timer-Start"
                                 << "Timer Start";
}

void GermanTextsTest::windowTexts()
{
    QFETCH(QString, window);
    QFETCH(QString, name);
    QFETCH(QString, german);
    QFETCH(QString, english);
    // Built anew for each row, after main() has installed the translations, because a caption set
    // in a constructor is looked up at that moment.
    TForm1 timer;
    TForm5 settings;
    TForm4 strip(*core_);
    // The casts give the three branches one type. A window name other than the first two ends at
    // the strip.
    QWidget* shown = window == "TForm1" ? static_cast<QWidget*>(&timer)
        : window == "TForm5"            ? static_cast<QWidget*>(&settings)
                                        : static_cast<QWidget*>(&strip);
    QCOMPARE(TextOf(shown, name), german);
    // The windows keep their fixed layout: a word longer than the label, and
    // than the English one, would be cut.
    if (auto* label = shown->findChild<QLabel*>(name); label && !label->wordWrap()) {
        // A German word may be wider than its label only as far as the English one already is.
        // With a label of 40 pixels and an English word of 44, a German one of 43 passes and one
        // of 45 fails. Wrapping labels are left out, since they can use more lines, and so are
        // buttons and titles, for which the lookup finds no QLabel.
        const QFontMetrics metrics = label->fontMetrics();
        QVERIFY2(metrics.horizontalAdvance(german) <=
                std::max(label->contentsRect().width(), metrics.horizontalAdvance(english)),
            qPrintable(german));
    }
}

void GermanTextsTest::stripMenu()
{
    TForm4 strip(*core_);
    QStringList texts;
    // Reads the actions without opening the menu. Separators are skipped; the other entries must
    // match in number and order too.
    for (QAction* action : strip.findChild<QMenu*>("StripMenu")->actions())
        if (!action->isSeparator())
            texts << action->text();
    QCOMPARE(texts,
        QStringList({"Ladestationen", "Ladeverlauf…", "Tarif…", "Einstellungen…",
            "Beim Anmelden starten", "Wach halten, solange ein Limit lädt", "Schließen"}));
}

// translate() gives back its source text when no translator knows it, so a missing Qt catalogue
// shows here as "Cancel".
void GermanTextsTest::qtsOwnTexts()
{
    // From the system's qtbase_de.qm: the close question's Cancel button.
    QCOMPARE(QCoreApplication::translate("QPlatformTheme", "Cancel"), QStringLiteral("Abbrechen"));
}

void GermanTextsTest::lowerLayerTexts_data()
{
    QTest::addColumn<Worded>("worded");
    QTest::addColumn<QString>("german");
    // The lambda keeps only the pointer, which is enough for string literals: they still exist
    // when the row runs. The parsed limit is dropped, since only the reason for the refusal
    // matters.
    const auto refusal = [](const char* typed) {
        return [typed] {
            QString why;
            ParseChargeLimit(QString::fromUtf8(typed), &why);
            return why;
        };
    };
    QTest::newRow("timer field: minutes with a unit")
        << Worded(refusal("90 min")) << "Die Minuten als ganze Zahl allein eingeben, wie 90.";
    QTest::newRow("timer field: 12-hour clock")
        << Worded(refusal("6 pm")) << "Die Uhrzeit im 24-Stunden-Format schreiben, wie 18:30.";
    // The input has a decimal point, the description a German comma.
    QTest::newRow("timer field: energy, decimal comma")
        << Worded([] { return DescribeChargeLimit(*ParseChargeLimit(QStringLiteral("7.5 kWh"))); })
        << "Laden, bis 7,5 kWh geladen sind";
    // The German sentence still writes 0.30 with a point, as that is the form a tariff has to be
    // typed in.
    QTest::newRow("tariff: decimal comma") << Worded([] {
        QString why;
        ParseTariff(QStringLiteral("0,30"), &why);
        return why;
    }) << "Preise mit Dezimalpunkt schreiben, wie 0.30: ein Komma trennt einen Preis vom nächsten.";
    // The reason "connection refused" is translated too, not just the sentence around it.
    QTest::newRow("request failure") << Worded([] {
        return WithoutTimes(
            ShowAnswer(0, ServiceAnswer{false, {}, QStringLiteral("connection refused")}, {}).tip);
    }) << "Kein Wert um HH:MM:SS: Verbindung abgelehnt";
    QTest::newRow("history end reason")
        << Worded([] { return EndReasonText(EndReason::StopClicked); }) << "Stopp geklickt";
    // The stop falls on the day after now, so the tip has to name the day: 16 December 2026 is a
    // Wednesday, "Mi.".
    QTest::newRow("stop time another day") << Worded([] {
        const QDateTime now(QDate(2026, 12, 15), QTime(20, 0));
        return StopTimeTip(QDateTime(QDate(2026, 12, 16), QTime(6, 30)), now);
    }) << "Laden endet um 06:30 am Mi., 16. Dez.";
    QTest::newRow("plan description") << Worded([] {
        ChargePlan plan;
        plan.runs = {{LocalAt(1, 0), LocalAt(2, 0)}, {LocalAt(3, 0), LocalAt(4, 10)}};
        plan.deadline = LocalAt(7, 0);
        // 5'400'000'000 comes out as 5,40 EUR, so one euro counts 1'000'000'000 here. The finish
        // in the text, 04:10, is the end of the last run and not the 07:00 deadline.
        plan.cost = 5'400'000'000;
        plan.currency = QStringLiteral("EUR");
        return DescribePlan(plan);
    }) << "Lädt 01:00–02:00 und 03:00–04:10, fertig um 04:10, etwa 5,40 EUR";
    QTest::newRow("plan note: not ready by the deadline") << Worded([] {
        TestClock clock;
        ChargePlan plan;
        // The run began an hour ago and lasts ten more minutes, while the deadline passed a minute
        // ago: charging goes on although the time is up.
        plan.runs = {{clock.NowUtc().addSecs(-3600), clock.NowUtc().addSecs(600)}};
        plan.deadline = clock.NowUtc().addSecs(-60);
        plan.powerKw = 11;
        Limit limit(*ParseChargeLimit(QStringLiteral("7.5 kWh by 07:00")), clock);
        // The limit goes through its stages in order: planned, start accepted, then followed. Both
        // planners return the same late plan, so replanning cannot win the time back.
        limit.Begin([&](const ChargeLimit&) { return plan; });
        limit.StartAccepted();
        return WithoutTimes(limit
                                .FollowPlan(false,
                                    [&](double, const QDateTime&, const QDateTime&, double,
                                        const std::optional<PlanSlot>&) { return plan; })
                                .note);
    }) << "Nicht fertig bis HH:MM: noch 7,5 kWh zu laden; das Laden geht weiter.";
    QTest::newRow("--status")
        << Worded([] {
               StatusReport report;
               report.charger = QStringLiteral("demo");
               report.fromRunning = true;
               // Volts, amps, kilowatts and kilowatt-hours, in that order. They are texts and are
               // printed as given, so the points stay even in the German output.
               report.readings = {QStringLiteral("230"), QStringLiteral("16"),
                   QStringLiteral("3.7"), QStringLiteral("12.5")};
               // A watched charger with nothing but a name prints as "work, no limit".
               report.charges = {{{QStringLiteral("charger"), QStringLiteral("work")}}};
               QString printed;
               QTextStream out(&printed);
               QString errors;
               QTextStream err(&errors);
               // Passing false asks for the text form; statusStaysEnglishForScripts() passes true
               // and gets JSON.
               PrintStatus(report, false, out, err);
               out.flush();
               return printed;
           })
        // What the running one gives for its limit and commands stays English.
        << "Ladestation: demo\nSpannung: 230 V\nStromstärke: 16 A\nLeistung: 3.7 kW\n"
           "Energie: 12.5 kWh\nLimit: none\nLetzter Befehl: none yet\n"
           "Ebenfalls beobachtet: work, no limit\n";
    QTest::newRow("bad argument") << Worded([] {
        // As in argv, the first entry is the program's own name.
        return ParseCommandLine({QStringLiteral("tolvane"), QStringLiteral("--json")}).text;
    }) << "tolvane: --json gehört nur zu --status\nSiehe „tolvane --help“.";
    // The program words --help before its application object is made.
    QTest::newRow("--help of the program") << Worded([] {
        // A child process inherits this one's environment, and with it the German locale.
        QProcess program;
        program.start(qEnvironmentVariable("TOLVANE_BINARY"), {QStringLiteral("--help")});
        program.waitForFinished();
        // Only the first line and the one for --stop are compared. value(0) gives an empty text
        // when a line is missing, and simplified() folds the padding between option and
        // description into one blank.
        const QStringList lines = QString::fromUtf8(program.readAllStandardOutput()).split(u'\n');
        return lines.value(0) + u'\n' +
            lines.filter(QRegularExpression(QStringLiteral("^\\s+--stop\\b")))
                .value(0)
                .simplified();
    }) << "Aufruf: tolvane [Optionen]\n--stop Laden beenden.";
}

void GermanTextsTest::lowerLayerTexts()
{
    QFETCH(Worded, worded);
    QFETCH(QString, german);
    QCOMPARE(worded(), german);
}

// The start of a row's name matters, because coreTexts() picks the text to read by it. "summary",
// "tooltip", "close" and "tray" each have a branch, and a name with another beginning lands in the
// one for a failed command. An empty limit stands for a plain start without one.
void GermanTextsTest::coreTexts_data()
{
    QTest::addColumn<QString>("limit");
    QTest::addColumn<bool>("startAnswered");
    QTest::addColumn<QString>("german");
    QTest::newRow("summary of an energy limit") << "7.5 kWh" << true << "noch 7,5 kWh";
    QTest::newRow("summary of one minute") << "1" << true << "noch 1 Minute";
    QTest::newRow("tooltip of a minutes limit") << "35" << true << "Laden endet um HH:MM";
    QTest::newRow("tooltip of an energy limit")
        << "7.5 kWh" << true << "Laden endet nach 7,5 kWh: 0,0 geladen";
    QTest::newRow("tray tooltip of an energy limit") << "7.5 kWh" << true << "noch 7,5 kWh";
    QTest::newRow("command outcome")
        << "" << false << "Start fehlgeschlagen um HH:MM:SS: Verbindung abgelehnt";
    QTest::newRow("close question")
        << "35" << false
        << "Ein Laden mit Limit hat noch 35 Minuten. Wird Tolvane jetzt "
           "beendet, lädt die Ladestation weiter, bis Tolvane wieder "
           "gestartet wird.";
}

// What the real core words for the strip, its menu and its questions.
void GermanTextsTest::coreTexts()
{
    QFETCH(QString, limit);
    QFETCH(bool, startAnswered);
    QFETCH(QString, german);
    core_->SetCharger({QStringLiteral("demo"), QStringLiteral("1234")});
    // The spies have to be connected before the start, or the signals it sends would be missed.
    QSignalSpy outcomes(core_.get(), &ChargeControl::CommandAnswered);
    QSignalSpy tips(core_.get(), &ChargeControl::FigureTipChanged);
    const QString tag = QString::fromLatin1(QTest::currentDataTag());
    if (limit.isEmpty())
        core_->Start();
    else
        core_->StartLimit(*ParseChargeLimit(limit), limit);
    // Rows with false leave the start unanswered: the close question must count the limit already,
    // and the outcome row gets its failure further down.
    if (startAnswered)
        AnswerCommand(true);
    QString worded;
    if (tag.startsWith(QLatin1String("summary")))
        worded = core_->Summary(QStringLiteral("demo"));
    else if (tag.startsWith(QLatin1String("tooltip")))
        worded = tips.last().at(0).toString();
    else if (tag.startsWith(QLatin1String("close")))
        worded = CloseFlow::Worded(core_->WhatClosingLeaves());
    else if (tag.startsWith(QLatin1String("tray")))
        worded = LookOf(core_->Status()).toolTip.split(u'\n').last();
    else {
        // Answers the start that is still open. The third argument of CommandAnswered is the
        // sentence for the user.
        AnswerCommand(false, QStringLiteral("connection refused"));
        worded = outcomes.last().at(2).toString();
    }
    QCOMPARE(WithoutTimes(worded), german);
}

// What scripts read keeps its English words and decimal points.
void GermanTextsTest::statusStaysEnglishForScripts()
{
    // The result keeps the reason twice, once in English for scripts and once translated for
    // people.
    const AnswerShown shown =
        ShowAnswer(2, ServiceAnswer{false, {}, QStringLiteral("timed out")}, {});
    QCOMPARE(shown.problem, QStringLiteral("timed out"));
    QCOMPARE(shown.shownProblem, QStringLiteral("Zeitüberschreitung"));
    StatusReport report;
    report.charger = QStringLiteral("demo");
    // The third reading, the power, is empty because its request failed; the problems below use
    // the same index 2.
    report.readings = {
        QStringLiteral("230"), QStringLiteral("16"), QString(), QStringLiteral("12.5")};
    report.problems[2] = shown.problem;
    report.shownProblems[2] = shown.shownProblem;
    QString printed;
    QString errors;
    QTextStream out(&printed);
    QTextStream err(&errors);
    // One missing reading is enough for ExitFailed, although the other three are there.
    QCOMPARE(PrintStatus(report, true, out, err), ExitFailed);
    out.flush();
    err.flush();
    // In JSON the English reason takes the place of the power, while the energy stays a bare
    // number. The German reason goes to the error stream.
    QVERIFY2(printed.contains(QStringLiteral("\"power\": \"timed out\"")), qPrintable(printed));
    QVERIFY2(printed.contains(QStringLiteral("\"energy\": 12.5")), qPrintable(printed));
    QCOMPARE(errors, QStringLiteral("tolvane: keine Leistung: Zeitüberschreitung\n"));
}

// The running core's status goes to --status --json and the session bus:
// English words and decimal points, whatever the locale.
void GermanTextsTest::coreStatusStaysEnglishForScripts()
{
    core_->SetCharger({QStringLiteral("demo"), QStringLiteral("1234")});
    core_->StartLimit(*ParseChargeLimit(QStringLiteral("7.5 kWh")), QStringLiteral("7.5 kWh"));
    // The limit is still reported after its start was refused, together with that failure.
    AnswerCommand(false, QStringLiteral("connection refused"));
    const ChargeStatus status = core_->Status();
    QCOMPARE(status.limit, QStringLiteral("Charging stops after 7.5 kWh"));
    QCOMPARE(status.left, QStringLiteral("7.5 kWh"));
    QCOMPARE(WithoutTimes(status.lastOutcome),
        QStringLiteral("Start failed at HH:MM:SS: connection refused"));
    // A clock time, its day (when not today) in English too.
    core_->StartLimit(*ParseChargeLimit(QStringLiteral("06:30")), QStringLiteral("06:30"));
    // The next 06:30 is today or on another day, depending on the clock, so the date is optional.
    // An English one such as "on Wed 16 Dec" matches, a German "Mi., 16. Dez." does not.
    QVERIFY2(
        QRegularExpression(
            QStringLiteral("^Charging stops at 06:30( on [A-Z][a-z]{2} [0-9]+ [A-Z][a-z]{2})?$"))
            .match(core_->Status().limit)
            .hasMatch(),
        qPrintable(core_->Status().limit));
}

// Pictures of the German windows, saved into TOLVANE_SCREENSHOT_DIR when set.
void GermanTextsTest::screenshots()
{
    // Without the folder the test still opens and draws the three windows; only the saving is
    // skipped. QImage::save() creates no folders, so the one named must exist.
    const QString folder = qEnvironmentVariable("TOLVANE_SCREENSHOT_DIR");
    TForm1 timer;
    TForm5 settings;
    TForm4 strip(*core_);
    settings.ShowModal(ConfigRecord{QStringLiteral("demo"), QString(), 200, 0, 300});
    timer.show();
    auto* menu = strip.findChild<QMenu*>("StripMenu");
    // popup() returns at once, where exec() would wait for a choice.
    menu->popup(QPoint(0, 0));
    const std::array<std::pair<QWidget*, const char*>, 3> shots{
        {{&settings, "settings-de.png"}, {&timer, "timer-de.png"}, {menu, "menu-de.png"}}};
    for (const auto& [window, name] : shots) {
        // Waits until the window system has exposed the window, so one that does not appear fails
        // here and not as an odd picture.
        QVERIFY(QTest::qWaitForWindowExposed(window));
        const QImage picture = window->grab().toImage();
        QVERIFY(!picture.isNull());
        if (!folder.isEmpty())
            QVERIFY(picture.save(folder + u'/' + QLatin1String(name)));
    }
    menu->hide();
    settings.hide();
}

// Written out in place of the TOLVANE_TEST_MAIN macro, so that InstallTranslations() can come
// between the application and the tests.
int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    InstallTranslations(app);
    GermanTextsTest test;
    return TestSupport::RunTests(&test, argc, argv);
}

#include "GermanTextsTest.moc"
