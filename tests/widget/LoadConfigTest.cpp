#include "support/TestMain.h"

#include "config/PinStore.h"
#include "dialogs/Unit5.h"
#include "widget/Unit4.h"

#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QScreen>
#include <QTimer>

namespace {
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
    void runsOnlyAtFirstActivation();

private:
    void Reset();
};

void LoadConfigTest::initTestCase()
{
    static_cast<TApplication*>(qApp)->CreateForms();
    PinStore::WritePin(QString());
}

void LoadConfigTest::init()
{
    Reset();
}

void LoadConfigTest::Reset()
{
    Form5->hide();
    Form4->Timer1->stop();
    Form4->SetAlphaBlendValue(TForm4::InitialAlpha);
    Form4->move(TForm4::InitialLeft, TForm4::InitialTop);
    ChargerId = Unset;
    ChargerPin = Unset;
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
    QTest::newRow("two lines") << QByteArray("c1\r\np1") << "c1"
                               << "p1" << 128 << initial << true;
    QTest::newRow("empty file") << QByteArray() << ""
                                << "" << 128 << initial << true;
    QTest::newRow("hex opacity") << QByteArray("c\r\np\r\n$FF\r\n0\r\n0") << "c"
                                 << "p" << 255 << QPoint(0, 0) << false;
    QTest::newRow("blank before number") << QByteArray("c\r\np\r\n 128\r\n0\r\n0") << "c"
                                         << "p" << 128 << QPoint(0, 0) << false;
    QTest::newRow("blank after number") << QByteArray("c\r\np\r\n64 \r\n0\r\n0") << "c"
                                        << "p" << 128 << initial << true;
    QTest::newRow("hex -1 is 255") << QByteArray("c\r\np\r\n$FFFFFFFF\r\n0\r\n0") << "c"
                                   << "p" << 255 << QPoint(0, 0) << false;
    QTest::newRow("300 is 44") << QByteArray("c\r\np\r\n300\r\n0\r\n0") << "c"
                               << "p" << 44 << QPoint(0, 0) << false;
    QTest::newRow("bad top") << QByteArray("c\r\np\r\n100\r\nten\r\n0") << "c"
                             << "p" << 100 << initial << true;
    QTest::newRow("bad left") << QByteArray("c\r\np\r\n100\r\n30\r\n") << "c"
                              << "p" << 100 << QPoint(TForm4::InitialLeft, 30) << true;
    QTest::newRow("invalid utf8 after mark") << QByteArray("\xEF\xBB\xBF"
                                                           "c\xFF\r\np\r\n1\r\n0\r\n0")
                                             << Unset << Unset << 128 << initial << true;
    QTest::newRow("utf16 file") << QByteArray("\xFF\xFE"
                                              "c\0\n\0p\0\n\0"
                                              "9\0\n\0"
                                              "1\0\n\0"
                                              "2\0",
                                       20)
                                << "c"
                                << "p" << 9 << QPoint(2, 1) << false;
    QTest::newRow("off every screen") << QByteArray("c\r\np\r\n1\r\n-5000\r\n-5000") << "c"
                                      << "p" << 1 << initial << false;
    QTest::newRow("partly on screen") << QByteArray("c\r\np\r\n1\r\n-40\r\n-300") << "c"
                                      << "p" << 1 << QPoint(-300, -40) << false;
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

    Form4->LoadConfig();
    QVERIFY(Form4->Timer1->isActive());
    QCOMPARE(ChargerId, id);
    QCOMPARE(ChargerPin, pin);
    QCOMPARE(int(Form4->AlphaBlendValue()), alpha);
    QCOMPARE(Form4->pos(), pos);
    QCOMPARE(Form5->isVisible(), settingsShown);
    QVERIFY(!settingsShown || Form5->isModal());
}

void LoadConfigTest::pinComesFromKeyringWhenLineIsEmpty()
{
    TestSupport::TempWorkDir dir;
    PinStore::WritePin("from-keyring");
    QFile config("config.txt");
    QVERIFY(config.open(QIODevice::WriteOnly));
    config.write("c\r\n\r\n128\r\n0\r\n0");
    config.close();
    Form4->LoadConfig();
    QCOMPARE(ChargerPin, QStringLiteral("from-keyring"));
    QVERIFY(!Form5->isVisible());
}

void LoadConfigTest::missingFileOrFolderOpensSettings()
{
    TestSupport::TempWorkDir dir;
    Form4->LoadConfig();
    QVERIFY(Form5->isVisible());
    QVERIFY(!Form4->Timer1->isActive());
    QCOMPARE(ChargerId, Unset);

    Reset();
    QVERIFY(QDir().mkdir("config.txt"));
    Form4->LoadConfig();
    QVERIFY(Form5->isVisible());
    QVERIFY(!Form4->Timer1->isActive());
}

void LoadConfigTest::runsOnlyAtFirstActivation()
{
    TestSupport::TempWorkDir dir;
    Form4->show();
    Form4->activateWindow(); // as the application's Run does
    QTRY_VERIFY(Form5->isVisible()); // no file: the settings open at the first activation
    Form5->close();

    QWidget other;
    other.show();
    other.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&other));
    Form4->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(Form4));
    QTest::qWait(0);
    QVERIFY(!Form5->isVisible());
    Form4->hide();
}

TOLVANE_TEST_MAIN(LoadConfigTest)
#include "LoadConfigTest.moc"
