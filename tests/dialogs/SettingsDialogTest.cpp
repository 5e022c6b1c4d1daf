#include "support/TestMain.h"

#include "config/PinStore.h"
#include "dialogs/Unit5.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QSlider>

using TestSupport::ReadBytes;

class SettingsDialogTest : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup() { dialog_.hide(); }
    void showsCurrentValues();
    void okSavesAndReportsWhatWasConfirmed();
    void okFailureKeepsDialogOpen_data();
    void okFailureKeepsDialogOpen();
    void titleBarCloseDiscards();

private:
    TForm5 dialog_;
};

void SettingsDialogTest::init()
{
    TestSupport::Reports().clear();
}

void SettingsDialogTest::showsCurrentValues()
{
    dialog_.ShowModal(ConfigRecord{QString(), QString(), 128, 0, 300});
    QCOMPARE(dialog_.OpacitySlider()->value(), 128); // the widget's opacity, not the slider's 255
    QCOMPARE(dialog_.ChargerField()->text(), QString());
    dialog_.hide();

    dialog_.ShowModal(ConfigRecord{"garage", "4711", 77, 0, 300});
    QVERIFY(dialog_.isVisible());
    QVERIFY(dialog_.isModal());
    QCOMPARE(dialog_.ChargerField()->text(), QStringLiteral("garage"));
    QCOMPARE(dialog_.PinField()->text(), QStringLiteral("4711"));
    QCOMPARE(dialog_.PinField()->echoMode(), QLineEdit::Password);
    QCOMPARE(dialog_.OpacitySlider()->value(), 77);
}

void SettingsDialogTest::okSavesAndReportsWhatWasConfirmed()
{
    TestSupport::TempWorkDir dir;
    QSignalSpy confirmed(&dialog_, &TForm5::Confirmed);
    dialog_.ShowModal(ConfigRecord{"old", "1", 128, 30, 40});
    dialog_.ChargerField()->setText("bay 2");
    dialog_.PinField()->setText("s3cret");
    dialog_.OpacitySlider()->setValue(0);
    dialog_.OkButton()->click();

    QVERIFY(TestSupport::Reports().isEmpty());
    QVERIFY(!dialog_.isVisible());
    QCOMPARE(ReadBytes("config.txt"),
        QByteArray("\xEF\xBB\xBF"
                   "bay 2\r\n\r\n0\r\n30\r\n40"));
    QCOMPARE(PinStore::ReadPin(), QStringLiteral("s3cret"));
    const auto* scratch = dialog_.findChild<QPlainTextEdit*>("Memo1");
    QVERIFY(!scratch->toPlainText().contains("s3cret"));
    QCOMPARE(confirmed.size(), 1);
    QCOMPARE(confirmed[0][0].toStringList(), (QStringList{"bay 2", "", "0", "30", "40"}));
    QCOMPARE(confirmed[0][1].toString(), QStringLiteral("s3cret"));
}

void SettingsDialogTest::okFailureKeepsDialogOpen_data()
{
    QTest::addColumn<QString>("where");
    QTest::addColumn<QString>("reportStart");
    QTest::newRow("a folder where the file must go") << "folder"
                                                     << "Cannot create file \"%1/config.txt\". ";
    QTest::newRow("the working folder is gone") << "gone"
                                                << "Cannot create file \"";
}

void SettingsDialogTest::okFailureKeepsDialogOpen()
{
    QFETCH(QString, where);
    QFETCH(QString, reportStart);
    TestSupport::TempWorkDir dir;
    if (where == "folder") {
        QVERIFY(QDir().mkdir("config.txt"));
    } else {
        QVERIFY(QDir().mkdir("gone"));
        QVERIFY(QDir::setCurrent("gone"));
        QVERIFY(QDir(dir.path()).rmdir("gone"));
    }
    QSignalSpy confirmed(&dialog_, &TForm5::Confirmed);
    dialog_.ShowModal(ConfigRecord{});
    dialog_.ChargerField()->setText("typed");
    dialog_.OkButton()->click();

    QCOMPARE(TestSupport::Reports().size(), 1);
    const QString expected = "Test_settings_dialog: " + reportStart.arg(QDir::currentPath());
    QVERIFY2(TestSupport::Reports().first().startsWith(expected),
        qPrintable(TestSupport::Reports().first()));
    QVERIFY(dialog_.isVisible());
    QCOMPARE(dialog_.ChargerField()->text(), QStringLiteral("typed"));
    QVERIFY(confirmed.isEmpty());
    if (where == "folder")
        QVERIFY(QFileInfo("config.txt").isDir());
}

void SettingsDialogTest::titleBarCloseDiscards()
{
    TestSupport::TempWorkDir dir;
    QSignalSpy confirmed(&dialog_, &TForm5::Confirmed);
    dialog_.ShowModal(ConfigRecord{});
    dialog_.ChargerField()->setText("never saved");
    dialog_.close();
    QVERIFY(!dialog_.isVisible());
    QVERIFY(confirmed.isEmpty());
    QVERIFY(!QFile::exists("config.txt"));
    dialog_.ShowModal(ConfigRecord{}); // reopened: the settings in force, not what was typed
    QCOMPARE(dialog_.ChargerField()->text(), QString());
}

TOLVANE_TEST_MAIN(SettingsDialogTest)
#include "SettingsDialogTest.moc"
