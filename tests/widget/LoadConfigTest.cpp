/*
 * Checks how the strip takes its settings from config.txt: five lines holding charger, PIN,
 * opacity, top and left, read from the working folder. One core and one form serve nearly all
 * cases. Reset gives them known values before each case, so a value a load did not touch can be
 * told from one it set. Each case writes its file into a temporary working folder, calls
 * LoadConfig or StartUp, and looks at the core's charger, the strip and the request for the
 * settings window. PINs left out of the file come from the keyring, and the last case runs itself
 * again in a child that has none.
 */
#include "support/PinWait.h"
#include "support/TestMain.h"

#include "charge/ChargeControl.h"
#include "config/CountdownFile.h"
#include "config/PinStore.h"
#include "service/RequestRunner.h"
#include "widget/Unit4.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QScreen>
#include <QSignalSpy>
#include <QTimer>

namespace {
// Stands for a charger no load has touched, which an empty string could not: an empty file does
// set an empty name.
const QString Unset = QStringLiteral("<unset>");
}

class LoadConfigTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void loads_data();
    void loads();
    void pinComesFromKeyringWhenLineIsEmpty();
    void missingFileOrFolderOpensSettings();
    void loadsOnceAtStartUp();
    void firstChargerNamedAtOnce();
    void missingPinIsExplained();

private:
    void Reset();
    bool SettingsShown() const { return !settingsShown_->isEmpty(); }
    // The form refers to the core and the spy watches the form. Members go in reverse order, so
    // this order keeps each alive as long as it is used.
    std::unique_ptr<ChargeControl> core_;
    std::unique_ptr<TForm4> form_;
    std::unique_ptr<QSignalSpy> settingsShown_;
};

void LoadConfigTest::initTestCase()
{
    // The old form goes before the core it refers to is replaced.
    form_.reset();
    core_ = std::make_unique<ChargeControl>();
    form_ = std::make_unique<TForm4>(*core_);
    settingsShown_ = std::make_unique<QSignalSpy>(form_.get(), &TForm4::SettingsRequested);
    // No PIN may be left from an earlier run. A child without a keyring has nowhere to write.
    if (!TestSupport::WithoutKeyring())
        TestPins::Write("c", QString());
}

// QtTest calls this before each data row as well, so no row of loads() sees what the one before it
// set.
void LoadConfigTest::init()
{
    Reset();
}

void LoadConfigTest::Reset()
{
    settingsShown_->clear();
    // Stopped here, so that a running clock after a load shows that this load started it.
    core_->PollClock()->stop();
    form_->SetAlphaBlendValue(TForm4::InitialAlpha);
    form_->move(TForm4::InitialLeft, TForm4::InitialTop);
    form_->SetCharger(Unset, Unset);
}

void LoadConfigTest::loads_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("id");
    QTest::addColumn<QString>("pin");
    QTest::addColumn<int>("alpha");
    QTest::addColumn<QPoint>("pos");
    QTest::addColumn<bool>("settingsShown");

    const QPoint initial(TForm4::InitialLeft, TForm4::InitialTop);
    QTest::newRow("good") << QByteArray("c1\r\np1\r\n200\r\n10\r\n20") << "c1"
                          << "p1" << 200 << QPoint(20, 10) << false;
    // What was read before the file ended counts; the rest keeps the values from Reset, and the
    // settings open.
    QTest::newRow("two lines") << QByteArray("c1\r\np1") << "c1"
                               << "p1" << 128 << initial << true;
    QTest::newRow("empty file") << QByteArray() << ""
                                << "" << 128 << initial << true;
    // A dollar sign starts a hexadecimal number: $FF is 255.
    QTest::newRow("hex opacity") << QByteArray("c\r\np\r\n$FF\r\n0\r\n0") << "c"
                                 << "p" << 255 << QPoint(0, 0) << false;
    QTest::newRow("blank before number") << QByteArray("c\r\np\r\n 128\r\n0\r\n0") << "c"
                                         << "p" << 128 << QPoint(0, 0) << false;
    // A blank may stand before a number but not after it. The bad line ends the reading: the valid
    // zeros below it are not used, and the strip stays where it was.
    QTest::newRow("blank after number") << QByteArray("c\r\np\r\n64 \r\n0\r\n0") << "c"
                                        << "p" << 128 << initial << true;
    // $FFFFFFFF is -1 in 32 bits, and its lowest byte is 255.
    QTest::newRow("hex -1 is 255") << QByteArray("c\r\np\r\n$FFFFFFFF\r\n0\r\n0") << "c"
                                   << "p" << 255 << QPoint(0, 0) << false;
    // Only the lowest byte of the opacity counts: 300 - 256 = 44.
    QTest::newRow("300 is 44") << QByteArray("c\r\np\r\n300\r\n0\r\n0") << "c"
                               << "p" << 44 << QPoint(0, 0) << false;
    QTest::newRow("bad top") << QByteArray("c\r\np\r\n100\r\nten\r\n0") << "c"
                             << "p" << 100 << initial << true;
    // Top and left are applied one by one: the 30 counts although the left after it is empty.
    QTest::newRow("bad left") << QByteArray("c\r\np\r\n100\r\n30\r\n") << "c"
                              << "p" << 100 << QPoint(TForm4::InitialLeft, 30) << true;
    // After a UTF-8 mark a bad byte spoils the whole file: not even the charger changes. The
    // literal is split because the c would otherwise be read as a further hex digit of \xBF.
    QTest::newRow("invalid utf8 after mark") << QByteArray("\xEF\xBB\xBF"
                                                           "c\xFF\r\np\r\n1\r\n0\r\n0")
                                             << Unset << Unset << 128 << initial << true;
    // The size is given because the text holds zero bytes, at which a plain literal would end: 2
    // for the mark and 18 for nine characters. The splits keep a digit from joining the \0 before
    // it into one octal escape.
    QTest::newRow("utf16 file") << QByteArray("\xFF\xFE"
                                              "c\0\n\0p\0\n\0"
                                              "9\0\n\0"
                                              "1\0\n\0"
                                              "2\0",
                                       20)
                                << "c"
                                << "p" << 9 << QPoint(2, 1) << false;
    // The strip is kept inside the screen's free area; the file keeps its
    // values until the next save.
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    QTest::newRow("off every screen") << QByteArray("c\r\np\r\n1\r\n-5000\r\n-5000") << "c"
                                      << "p" << 1 << area.topLeft() << false;
    // On an area that starts at 0,0 a corner of 14 by 6 pixels would still show: 314 - 300 and 46
    // - 40. The strip is moved in whole all the same.
    QTest::newRow("partly on screen") << QByteArray("c\r\np\r\n1\r\n-40\r\n-300") << "c"
                                      << "p" << 1 << area.topLeft() << false;
    // QRect::right() is the last column inside, hence the + 1. On an area 1280 wide from 0, left
    // is 1279 - 80 = 1199 and becomes 1280 - 314 = 966.
    QTest::newRow("mostly right of the screen")
        << QByteArray("c\r\np\r\n1\r\n10\r\n") + QByteArray::number(area.right() - 80) << "c"
        << "p" << 1 << QPoint(area.right() + 1 - 314, 10) << false;
    // The same downwards with the strip's height: on an area 1024 high from 0, top is 1020 and
    // becomes 1024 - 46 = 978.
    QTest::newRow("below the screen")
        << QByteArray("c\r\np\r\n1\r\n") + QByteArray::number(area.bottom() - 3) + "\r\n20"
        << "c"
        << "p" << 1 << QPoint(20, area.bottom() + 1 - 46) << false;
}

void LoadConfigTest::loads()
{
    QFETCH(QByteArray, file);
    QFETCH(QString, id);
    QFETCH(QString, pin);
    QFETCH(int, alpha);
    QFETCH(QPoint, pos);
    QFETCH(bool, settingsShown);

    TestSupport::TempWorkDir dir;
    QFile config("config.txt");
    QVERIFY(config.open(QIODevice::WriteOnly));
    config.write(file);
    config.close();

    form_->LoadConfig();
    // Polling starts for every row, also for those that open the settings: a damaged file still
    // starts it, a missing one does not.
    QVERIFY(core_->PollClock()->isActive());
    QCOMPARE(core_->CurrentCharger().id, id);
    QCOMPARE(core_->CurrentCharger().pin, pin);
    QCOMPARE(int(form_->CurrentSettings().opacity), alpha);
    QCOMPARE(form_->pos(), pos);
    QCOMPARE(SettingsShown(), settingsShown);
}

// A new program's first charger is named on the strip as its settings are
// read, not by a poll.
void LoadConfigTest::firstChargerNamedAtOnce()
{
    TestSupport::TempWorkDir dir;
    QFile config("config.txt");
    QVERIFY(config.open(QIODevice::WriteOnly));
    config.write("first\r\n1\r\n255\r\n0\r\n0");
    config.close();
    // A core and form of its own, since Reset has already given the shared ones a charger. The
    // core is declared first so that it outlives the form.
    ChargeControl core;
    TForm4 form(core);
    QSignalSpy shown(&core, &ChargeControl::ChargerShown);
    form.LoadConfig();
    // No event loop runs between the load and the checks, so no poll can have set the label.
    core.PollClock()->stop();
    QCOMPARE(shown.size(), 1);
    QCOMPARE(form.findChild<QLabel*>("Label9")->text(), QStringLiteral("first"));
}

void LoadConfigTest::pinComesFromKeyringWhenLineIsEmpty()
{
    TestSupport::TempWorkDir dir;
    TestPins::Write("c", "from-keyring");
    QFile config("config.txt");
    QVERIFY(config.open(QIODevice::WriteOnly));
    config.write("c\r\n\r\n128\r\n0\r\n0");
    config.close();
    form_->LoadConfig();
    // The PIN arrives after LoadConfig has returned, so the check waits and lets events run.
    QTRY_COMPARE(core_->CurrentCharger().pin, QStringLiteral("from-keyring"));
    QVERIFY(!SettingsShown());
}

void LoadConfigTest::missingFileOrFolderOpensSettings()
{
    TestSupport::TempWorkDir dir;
    form_->LoadConfig();
    QVERIFY(SettingsShown());
    QVERIFY(!core_->PollClock()->isActive());
    QCOMPARE(core_->CurrentCharger().id, Unset);

    // Clears the spy and the clock, or the first half's request would satisfy the second half's
    // check.
    Reset();
    // A folder of that name exists but cannot be read as a file, and has to count as missing.
    QVERIFY(QDir().mkdir("config.txt"));
    form_->LoadConfig();
    QVERIFY(SettingsShown());
    QVERIFY(!core_->PollClock()->isActive());
}

void LoadConfigTest::loadsOnceAtStartUp()
{
    TestSupport::TempWorkDir dir;
    form_->show();
    form_->StartUp(); // as the application's Run does after the first show
    QVERIFY(SettingsShown()); // no file: the settings open

    // Neither a second call nor a return from another window loads again.
    form_->StartUp();
    QWidget other;
    other.show();
    other.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&other));
    form_->raise();
    QTest::qWait(0);
    // With no file, another load would ask for the settings again, so a single request shows a
    // single load.
    QCOMPARE(settingsShown_->size(), 1);
    form_->hide();
}

void LoadConfigTest::missingPinIsExplained()
{
    // A child of this test runs without a keyring to reach: it polls
    // without a PIN, and the charger's tooltip says why.
    if (TestSupport::WithoutKeyring()) {
        // The times nest: this deadline of 20 seconds ends within the 30 of the wait below, and
        // that within the 90 the parent gives its child.
        PinStore::SetDeadline(std::chrono::seconds(20));
        form_->LoadConfig();
        QTRY_VERIFY_WITH_TIMEOUT(SettingsShown(), 30000);
        QCOMPARE(core_->CurrentCharger().pin, QString());
        const QString tip = form_->findChild<QLabel*>("Label9")->toolTip();
        QVERIFY2(tip.startsWith("No PIN could be read from the keyring: "), qPrintable(tip));
        // The child must stop here; going on, it would need a keyring and start a child of its
        // own.
        return;
    }
    TestSupport::TempWorkDir dir;
    QFile config("config.txt");
    QVERIFY(config.open(QIODevice::WriteOnly));
    config.write("c\r\n\r\n128\r\n0\r\n0");
    config.close();
    // None stored: a charger that needs none; nobody is asked.
    TestPins::Write("c", QString());
    form_->LoadConfig();
    QTRY_COMPARE(form_->findChild<QLabel*>("Label9")->toolTip(),
        QStringLiteral("No PIN could be read from the keyring: none is stored. Requests go "
                       "without one."));
    QVERIFY(!SettingsShown());
    // A PIN stored later is found by the next load, which also has to clear the explanation from
    // the tooltip.
    TestPins::Write("c", "1234");
    form_->LoadConfig();
    QTRY_COMPARE(core_->CurrentCharger().pin, QStringLiteral("1234"));
    QCOMPARE(form_->findChild<QLabel*>("Label9")->toolTip(), QString());
    QVERIFY(!SettingsShown());

    // The child inherits this working folder, and so reads the config.txt with the empty PIN line
    // written above.
    QByteArray output;
    QVERIFY2(
        TestSupport::RunWithoutKeyring("missingPinIsExplained", &output) == 0, output.constData());
}

TOLVANE_TEST_MAIN(LoadConfigTest)
#include "LoadConfigTest.moc"
