// The least a strip like the widget can cost: a frameless window that stays
// on top, ten labels where the widget has them, four of them given new text
// every 5 s. No network, no settings, no dialogs. scripts/measure-floor.sh
// holds the widget against it.

#include <QApplication>
#include <QFont>
#include <QLabel>
#include <QTimer>
#include <QWidget>

#include <array>

namespace {

struct Place {
    int x, y, width, height;
    int pointSize;
    bool bold;
    const char* text;
};

// As the widget's form lays them out; the value labels get room for their
// longest text up front, so that a new text never resizes anything.
constexpr std::array<Place, 10> Places{{
    {152, 1, 23, 13, 8, false, "Volts"},
    {198, 1, 21, 13, 8, false, "Amp"},
    {230, 1, 15, 13, 8, false, "kW"},
    {262, 1, 21, 13, 8, false, "kWh"},
    {152, 20, 40, 16, 10, false, ""},
    {198, 20, 30, 16, 10, false, ""},
    {230, 20, 30, 16, 10, false, ""},
    {262, 20, 30, 16, 10, false, ""},
    {8, 1, 80, 13, 8, false, "demo"},
    {96, 1, 8, 16, 10, true, "0"},
}};

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QWidget strip(nullptr, Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    strip.setWindowTitle(QStringLiteral("Floor strip"));
    strip.setFixedSize(314, 46);

    std::array<QLabel*, 10> labels{};
    for (std::size_t i = 0; i < Places.size(); ++i) {
        const Place& place = Places[i];
        QLabel* label = new QLabel(QString::fromLatin1(place.text), &strip);
        QFont font(QStringLiteral("Tahoma"), place.pointSize);
        font.setBold(place.bold);
        label->setFont(font);
        label->setTextFormat(Qt::PlainText);
        label->setGeometry(place.x, place.y, place.width, place.height);
        labels[i] = label;
    }

    // Values that change on every tick, as a charging car's readings do.
    int tick = 0;
    QTimer clock;
    clock.setInterval(5000);
    QObject::connect(&clock, &QTimer::timeout, [&] {
        ++tick;
        labels[4]->setText(QString::number(228 + tick % 5));
        labels[5]->setText(QString::number(15.5 + (tick % 10) / 10.0, 'f', 1));
        labels[6]->setText(QString::number(3.4 + (tick % 7) / 10.0, 'f', 1));
        labels[7]->setText(QString::number(tick * 0.3, 'f', 1));
    });
    clock.start();

    strip.move(300, 0);
    strip.show();
    return app.exec();
}
