/*
 * Checks how exceptions turn into report text, and that a program with an event loop survives
 * them. Thrower raises one exception from a slot and another from its event override, covering the
 * two ways a throw can reach the loop. What gets reported is read back from
 * TestSupport::Reports(), a list the test functions share, so it is emptied before each. The other
 * tests call the text functions directly.
 */
#include "support/TestMain.h"

#include "app/Application.h"

#include "base/ErrorReport.h"
#include "config/IntParser.h"

#include <QTimer>

namespace {
class Thrower : public QObject {
public:
    void Fail() { throw std::runtime_error("disk on fire"); }

protected:
    bool event(QEvent* event) override
    {
        // Only a User event throws; other events take the normal path, so the object still behaves
        // as a plain QObject.
        if (event->type() == QEvent::User)
            throw EConvertError("'x' is not a valid integer value");
        return QObject::event(event);
    }
};
} // namespace

class ErrorReportTest : public QObject {
    Q_OBJECT
private slots:
    void init() { TestSupport::Reports().clear(); }
    void titleIsProgramName();
    void fullStop_data();
    void fullStop();
    void handlerExceptionIsReportedAndProgramGoesOn();
    void eventExceptionIsCaughtByTheApplication();
    void startupErrorText();
};

void ErrorReportTest::titleIsProgramName()
{
    // The test program's file name, first letter up, the rest down.
    QCOMPARE(ErrorReport::ApplicationTitle(), QStringLiteral("Test_error_report"));
}

// A stop is added after a letter or digit: "value 5" becomes "value 5.". Text ending in a stop, a
// quote or a blank, and empty text, comes back unchanged.
void ErrorReportTest::fullStop_data()
{
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("shown");
    QTest::newRow("plain") << "Stream write error"
                           << "Stream write error.";
    QTest::newRow("has stop") << "Done."
                              << "Done.";
    QTest::newRow("empty") << ""
                           << "";
    QTest::newRow("ends in quote") << "Cannot open \"x\""
                                   << "Cannot open \"x\"";
    QTest::newRow("ends in digit") << "value 5"
                                   << "value 5.";
    QTest::newRow("ends in blank") << "trailing "
                                   << "trailing ";
}

void ErrorReportTest::fullStop()
{
    QFETCH(QString, message);
    QFETCH(QString, shown);
    QCOMPARE(ErrorReport::WithFullStop(message), shown);
}

void ErrorReportTest::handlerExceptionIsReportedAndProgramGoesOn()
{
    Thrower thrower;
    QTimer timer;
    timer.setInterval(1);
    int ticks = 0;
    ErrorReport::ConnectHandler(&timer, &QTimer::timeout, &thrower, &Thrower::Fail);
    // The second tick can only come if the loop outlived the exception of the first.
    connect(&timer, &QTimer::timeout, this, [&ticks] { ++ticks; });
    timer.start();
    QTRY_VERIFY(ticks >= 2);
    timer.stop();
    QVERIFY(TestSupport::Reports().size() >= 2);
    QCOMPARE(TestSupport::Reports().first(), QStringLiteral("Test_error_report: disk on fire."));
}

void ErrorReportTest::eventExceptionIsCaughtByTheApplication()
{
    Thrower thrower;
    // The event queue takes ownership of the posted event, so it is not deleted here.
    QCoreApplication::postEvent(&thrower, new QEvent(QEvent::User));
    QTRY_COMPARE(TestSupport::Reports().size(), 1);
    QCOMPARE(TestSupport::Reports().first(),
        QStringLiteral("Test_error_report: 'x' is not a valid integer value."));
}

void ErrorReportTest::startupErrorText()
{
    const EConvertError error("'abc' is not a valid integer value");
    const QString text = ErrorReport::StartupErrorText(error);
    // The address varies from run to run, so only its form is matched: 16 uppercase hex digits.
    const QRegularExpression form(
        "^Exception EConvertError in module test_error_report at [0-9A-F]{16}\\.\n"
        "'abc' is not a valid integer value\\.$");
    QVERIFY2(form.match(text).hasMatch(), qPrintable(text));
}

TOLVANE_TEST_MAIN_WITH(TApplication, ErrorReportTest)
#include "ErrorReportTest.moc"
