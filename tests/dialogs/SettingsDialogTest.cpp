#include "support/ScriptedService.h"
#include "support/TestMain.h"

#include "config/PinStore.h"
#include "dialogs/Unit5.h"
#include "widget/ImageLabel.h"
#include "widget/Unit4.h"

#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSlider>
#include <QTimer>

using TestSupport::ReadBytes;

class SettingsDialogTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void showsCurrentValues();
    void okSavesAndAppliesAtOnce();
    void okWhenFileCannotBeWrittenKeepsDialogOpen();
    void okWhenFolderIsGoneKeepsDialogOpen();
    void titleBarCloseDiscards();

private:
    ScriptedService service_;
};

void SettingsDialogTest::initTestCase()
{
    QVERIFY(service_.Start());
    static_cast<TApplication*>(qApp)->CreateForms();
}

void SettingsDialogTest::init()
{
    TestSupport::Reports().clear();
    Form5->hide();
    Form4->Timer1->stop();
    ChargerId.clear();
    ChargerPin.clear();
    Form4->SetAlphaBlendValue(TForm4::InitialAlpha);
}

void SettingsDialogTest::showsCurrentValues()
{
    Form5->ShowModal();
    QCOMPARE(Form5->TrackBar1->value(), 128); // the widget's opacity, not the slider's 255
    QCOMPARE(Form5->Edit1->text(), QString());
    Form5->hide();

    ChargerId = "garage";
    ChargerPin = "4711";
    Form4->SetAlphaBlendValue(77);
    emit Form4->Image1->clicked(); // the gear
    QVERIFY(Form5->isVisible());
    QVERIFY(Form5->isModal());
    QCOMPARE(Form5->Edit1->text(), QStringLiteral("garage"));
    QCOMPARE(Form5->Edit2->text(), QStringLiteral("4711"));
    QCOMPARE(Form5->Edit2->echoMode(), QLineEdit::Password);
    QCOMPARE(Form5->TrackBar1->value(), 77);
}

void SettingsDialogTest::okSavesAndAppliesAtOnce()
{
    TestSupport::TempWorkDir dir;
    Form4->move(40, 30);
    Form5->ShowModal();
    Form5->Edit1->setText("bay 2");
    Form5->Edit2->setText("s3cret");
    Form5->TrackBar1->setValue(0);
    Form5->Button1->click();

    QVERIFY(TestSupport::Reports().isEmpty());
    QVERIFY(!Form5->isVisible());
    QCOMPARE(ReadBytes("config.txt"),
        QByteArray("\xEF\xBB\xBF"
                   "bay 2\r\n\r\n0\r\n30\r\n40"));
    QCOMPARE(PinStore::ReadPin(), QStringLiteral("s3cret"));
    QVERIFY(!Form5->Memo1->toPlainText().contains("s3cret"));
    QCOMPARE(ChargerId, QStringLiteral("bay 2"));
    QCOMPARE(ChargerPin, QStringLiteral("s3cret"));
    QCOMPARE(int(Form4->AlphaBlendValue()), 0);
    QCOMPARE(Form4->windowOpacity(), 0.0);
    QCOMPARE(Form4->pos(), QPoint(40, 30));
    QVERIFY(Form4->Timer1->isActive());
    QCOMPARE(Form4->MemoLines(), (QStringList{"bay 2", "", "0", "30", "40"}));

    // The next poll asks with the new settings.
    service_.ClearTargets();
    Form4->Button1->click();
    QTRY_COMPARE(service_.Targets().size(), 4);
    QCOMPARE(service_.Targets().first(),
        QStringLiteral("/api.php?charger=bay%202&pin=s3cret&whatisvoltage=ask"));
    QTRY_VERIFY(!Form4->PollRunning());
}

void SettingsDialogTest::okWhenFileCannotBeWrittenKeepsDialogOpen()
{
    TestSupport::TempWorkDir dir;
    QVERIFY(QDir().mkdir("config.txt")); // a folder where the file must go
    Form5->ShowModal();
    Form5->Edit1->setText("typed");
    Form5->Button1->click();

    QCOMPARE(TestSupport::Reports().size(), 1);
    QVERIFY2(TestSupport::Reports().first().startsWith(
                 QStringLiteral("Test_settings_dialog: Cannot create file \"%1/config.txt\". ")
                     .arg(QDir::currentPath())),
        qPrintable(TestSupport::Reports().first()));
    QVERIFY(Form5->isVisible());
    QCOMPARE(Form5->Edit1->text(), QStringLiteral("typed"));
    QCOMPARE(ChargerId, QString());
    QVERIFY(!Form4->Timer1->isActive());
    QVERIFY(QFileInfo("config.txt").isDir());
}

void SettingsDialogTest::okWhenFolderIsGoneKeepsDialogOpen()
{
    TestSupport::TempWorkDir dir;
    QVERIFY(QDir().mkdir("gone"));
    QVERIFY(QDir::setCurrent("gone"));
    QVERIFY(QDir(dir.path()).rmdir("gone"));
    Form5->ShowModal();
    Form5->Edit1->setText("typed");
    Form5->Button1->click();
    QCOMPARE(TestSupport::Reports().size(), 1);
    QVERIFY2(TestSupport::Reports().first().contains("Cannot create file"),
        qPrintable(TestSupport::Reports().first()));
    QVERIFY(Form5->isVisible());
    QVERIFY(!Form4->Timer1->isActive());
}

void SettingsDialogTest::titleBarCloseDiscards()
{
    TestSupport::TempWorkDir dir;
    Form5->ShowModal();
    Form5->Edit1->setText("never saved");
    Form5->close();
    QVERIFY(!Form5->isVisible());
    QCOMPARE(ChargerId, QString());
    QVERIFY(!Form4->Timer1->isActive());
    QVERIFY(!QFile::exists("config.txt"));
    Form5->ShowModal(); // reopened: shows the settings in force, not what was typed
    QCOMPARE(Form5->Edit1->text(), QString());
}

TOLVANE_TEST_MAIN(SettingsDialogTest)
#include "SettingsDialogTest.moc"
