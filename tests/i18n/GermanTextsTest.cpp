#include "charge/CoreFixture.h"
#include "support/TestMain.h"

#include "dialogs/Unit1.h"
#include "dialogs/Unit5.h"
#include "i18n/Translations.h"
#include "widget/Unit4.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QMenu>

#include <algorithm>
#include <array>
#include <utility>

// The windows' texts under a German locale (LANGUAGE=de, set by the test's
// environment), by object name: a text left untranslated fails here.
class GermanTextsTest : public QObject, private CoreFixture {
    Q_OBJECT
private slots:
    void init() { SetUp(); }
    void cleanup() { TearDown(); }
    void windowTexts_data();
    void windowTexts();
    void stripMenu();
    void qtsOwnTexts();
    void screenshots();
};

namespace {
// The caption of a label or button, or the window's title for its own name.
QString TextOf(QWidget* window, const QString& name)
{
    if (window->objectName() == name)
        return window->windowTitle();
    if (auto* label = window->findChild<QLabel*>(name))
        return label->text();
    if (auto* button = window->findChild<QAbstractButton*>(name))
        return button->text();
    return QStringLiteral("<no %1>").arg(name);
}
} // namespace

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
    QTest::newRow("timer hint")
        << "TForm1"
        << "Label1"
        << "Minuten, eine Energiemenge wie 10 kWh oder eine Endzeit wie 06:30"
        << "Minutes, an energy such as 10 kWh, or a stop time such as 06:30";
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
    TForm1 timer;
    TForm5 settings;
    TForm4 strip(*core_);
    QWidget* shown = window == "TForm1" ? static_cast<QWidget*>(&timer)
        : window == "TForm5"            ? static_cast<QWidget*>(&settings)
                                        : static_cast<QWidget*>(&strip);
    QCOMPARE(TextOf(shown, name), german);
    // The windows keep their fixed layout: a word longer than the label, and
    // than the English one, would be cut.
    if (auto* label = shown->findChild<QLabel*>(name); label && !label->wordWrap()) {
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
    for (QAction* action : strip.Menu()->actions())
        if (!action->isSeparator())
            texts << action->text();
    QCOMPARE(texts,
        QStringList({"Ladestationen", "Ladeverlauf…", "Tarif…", "Einstellungen…",
            "Beim Anmelden starten", "Wach halten, solange ein Limit lädt", "Schließen"}));
}

void GermanTextsTest::qtsOwnTexts()
{
    // From the system's qtbase_de.qm: the close question's Cancel button.
    QCOMPARE(QCoreApplication::translate("QPlatformTheme", "Cancel"), QStringLiteral("Abbrechen"));
}

// Pictures of the German windows, saved into TOLVANE_SCREENSHOT_DIR when set.
void GermanTextsTest::screenshots()
{
    const QString folder = qEnvironmentVariable("TOLVANE_SCREENSHOT_DIR");
    TForm1 timer;
    TForm5 settings;
    TForm4 strip(*core_);
    settings.ShowModal(ConfigRecord{QStringLiteral("demo"), QString(), 200, 0, 300});
    timer.show();
    QMenu* menu = strip.Menu();
    menu->popup(QPoint(0, 0));
    const std::array<std::pair<QWidget*, const char*>, 3> shots{
        {{&settings, "settings-de.png"}, {&timer, "timer-de.png"}, {menu, "menu-de.png"}}};
    for (const auto& [window, name] : shots) {
        QVERIFY(QTest::qWaitForWindowExposed(window));
        const QImage picture = window->grab().toImage();
        QVERIFY(!picture.isNull());
        if (!folder.isEmpty())
            QVERIFY(picture.save(folder + u'/' + QLatin1String(name)));
    }
    menu->hide();
    settings.hide();
}

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    InstallTranslations(app);
    GermanTextsTest test;
    return TestSupport::RunTests(&test, argc, argv);
}

#include "GermanTextsTest.moc"
