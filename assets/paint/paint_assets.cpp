// Writes the program's pictures into the folder given as the only argument.
// Every shape is laid out in fractions of the picture size, so each size is
// drawn afresh rather than scaled from a smaller one.

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QImageWriter>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>
#include <QTextStream>

#include <cmath>
#include <cstdio>
#include <numbers>
#include <utility>

namespace {

const QColor groundGrey(0xD4, 0xD4, 0xD4);
const QColor gearGrey(0x40, 0x40, 0x40);

// Icon colours and outline, shared by the PNG and the SVG.
const QColor iconTop(0x2C, 0xA0, 0x78);
const QColor iconBottom(0x15, 0x62, 0x47);
const QColor boltFill(0xFF, 0xD5, 0x4A);
const QColor boltEdge(0x0E, 0x46, 0x33);
constexpr double iconSize = 128.0;
constexpr double iconInset = 8.0;
constexpr double iconRadius = 26.0;
constexpr double boltEdgeWidth = 5.0;
const QPolygonF boltPoints{{
    {70, 14},
    {34, 72},
    {59, 72},
    {47, 116},
    {95, 52},
    {70, 52},
    {90, 14},
}};

QImage blank(int size, const QColor& fill)
{
    QImage image(size, size, QImage::Format_ARGB32);
    image.fill(fill);
    return image;
}

bool save(const QImage& image, const QString& path, int quality = -1)
{
    QImageWriter writer(path);
    if (quality >= 0)
        writer.setQuality(quality);
    if (!writer.write(image)) {
        std::fprintf(
            stderr, "cannot write %s: %s\n", qPrintable(path), qPrintable(writer.errorString()));
        return false;
    }
    return true;
}

QImage gear(int size)
{
    QImage image = blank(size, groundGrey);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);

    const double s = size;
    const QPointF c(s / 2, s / 2);
    const double tipR = 0.47 * s;
    const double rootR = 0.34 * s;
    const double holeR = 0.14 * s;
    constexpr int teeth = 8;
    const double period = 2 * std::numbers::pi / teeth;
    // Teeth narrow towards the tip so they read as teeth and not as a star.
    const double tipHalf = period * 0.19;
    const double rootHalf = period * 0.29;
    auto at = [&](double r, double a) { return c + QPointF(r * std::cos(a), r * std::sin(a)); };

    QPolygonF outline;
    for (int i = 0; i < teeth; ++i) {
        const double a = -std::numbers::pi / 2 + i * period;
        outline << at(rootR, a - rootHalf) << at(tipR, a - tipHalf) << at(tipR, a + tipHalf)
                << at(rootR, a + rootHalf);
        constexpr int steps = 4;
        for (int k = 1; k < steps; ++k) {
            const double from = a + rootHalf;
            const double to = a + period - rootHalf;
            outline << at(rootR, from + (to - from) * k / steps);
        }
    }
    QPainterPath path;
    path.addPolygon(outline);
    path.closeSubpath();
    QPainterPath hole;
    hole.addEllipse(c, holeR, holeR);
    p.fillPath(path.subtracted(hole), gearGrey);
    return image;
}

QImage cross(int size)
{
    QImage image = blank(size, groundGrey);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);

    const double s = size;
    const double ringWidth = s / 10; // two pixels at the small size
    const QPointF c(s / 2, s / 2);
    const double ringR = s / 2 - ringWidth / 2 - s / 20;
    const double arm = ringR * 0.46;

    p.setPen(QPen(gearGrey, ringWidth));
    p.drawEllipse(c, ringR, ringR);
    // A touch thinner than the ring so the crossing stays open at 20 px.
    p.setPen(QPen(gearGrey, s * 0.09, Qt::SolidLine, Qt::FlatCap));
    p.drawLine(c + QPointF(-arm, -arm), c + QPointF(arm, arm));
    p.drawLine(c + QPointF(-arm, arm), c + QPointF(arm, -arm));
    return image;
}

QImage icon(int size)
{
    QImage image = blank(size, Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(size / iconSize, size / iconSize);

    const QRectF square(iconInset, iconInset, iconSize - 2 * iconInset, iconSize - 2 * iconInset);
    QLinearGradient ground(square.topLeft(), square.bottomLeft());
    ground.setColorAt(0, iconTop);
    ground.setColorAt(1, iconBottom);
    p.setPen(Qt::NoPen);
    p.setBrush(ground);
    p.drawRoundedRect(square, iconRadius, iconRadius);

    p.setPen(QPen(boltEdge, boltEdgeWidth, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(boltFill);
    p.drawPolygon(boltPoints);
    return image;
}

bool openText(QFile& file)
{
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text))
        return true;
    std::fprintf(stderr, "cannot write %s\n", qPrintable(file.fileName()));
    return false;
}

bool writeIconSvg(const QString& path)
{
    QFile file(path);
    if (!openText(file))
        return false;
    QString points;
    for (const QPointF& pt : boltPoints)
        points += QStringLiteral("%1,%2 ").arg(pt.x()).arg(pt.y());
    const double side = iconSize - 2 * iconInset;

    QTextStream out(&file);
    out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" << iconSize << "\" height=\""
        << iconSize << "\" viewBox=\"0 0 " << iconSize << ' ' << iconSize << "\">\n"
        << "  <defs>\n"
        << "    <linearGradient id=\"ground\" gradientUnits=\"userSpaceOnUse\" x1=\"0\" y1=\""
        << iconInset << "\" x2=\"0\" y2=\"" << iconSize - iconInset << "\">\n"
        << "      <stop offset=\"0\" stop-color=\"" << iconTop.name() << "\"/>\n"
        << "      <stop offset=\"1\" stop-color=\"" << iconBottom.name() << "\"/>\n"
        << "    </linearGradient>\n"
        << "  </defs>\n"
        << "  <rect x=\"" << iconInset << "\" y=\"" << iconInset << "\" width=\"" << side
        << "\" height=\"" << side << "\" rx=\"" << iconRadius << "\" fill=\"url(#ground)\"/>\n"
        << "  <polygon points=\"" << points.trimmed() << "\" fill=\"" << boltFill.name()
        << "\" stroke=\"" << boltEdge.name() << "\" stroke-width=\"" << boltEdgeWidth
        << "\" stroke-linejoin=\"round\"/>\n"
        << "</svg>\n";
    return true;
}

// The tray's pictures: the bolt on a disc, so that they read at 16 px.
// Laid out on the icon's 128 grid; the bolt is drawn a little smaller than
// on the icon so that it clears the disc's edge.
enum class TrayLook { Idle, Charging, Limit, Attention };

constexpr double trayDiscRadius = 61.0;
constexpr double trayBoltScale = 0.82;
constexpr double badgeRadius = 29.0;
const QPointF trayCentre(64, 64);
const QPointF badgeCentre(99, 99);
const QColor idleDisc(0x6E, 0x6E, 0x6E);
const QColor attentionTop(0xE5, 0x4B, 0x3C);
const QColor attentionBottom(0x9E, 0x1E, 0x14);
const QColor badgeInk(0x20, 0x20, 0x20);

QPolygonF trayBolt()
{
    QPolygonF bolt;
    for (const QPointF& pt : boltPoints)
        bolt << trayCentre + (pt - trayCentre) * trayBoltScale;
    return bolt;
}

QImage tray(TrayLook look, int size)
{
    QImage image = blank(size, Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(size / iconSize, size / iconSize);

    QLinearGradient ground(0, trayCentre.y() - trayDiscRadius, 0, trayCentre.y() + trayDiscRadius);
    const bool attention = look == TrayLook::Attention;
    ground.setColorAt(0, look == TrayLook::Idle ? idleDisc : attention ? attentionTop : iconTop);
    ground.setColorAt(1,
        look == TrayLook::Idle ? idleDisc.darker(130)
            : attention        ? attentionBottom
                               : iconBottom);
    p.setPen(Qt::NoPen);
    p.setBrush(ground);
    p.drawEllipse(trayCentre, trayDiscRadius, trayDiscRadius);

    // Idle is a white outline of the bolt: nothing flows.
    const bool idle = look == TrayLook::Idle;
    p.setPen(QPen(idle ? QColor(Qt::white) : boltEdge, idle ? 9.0 : boltEdgeWidth, Qt::SolidLine,
        Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(idle ? QBrush(Qt::NoBrush) : QBrush(boltFill));
    p.drawPolygon(trayBolt());

    if (look != TrayLook::Limit && !attention)
        return image;
    // A badge in the corner: a clock for a running limit, "!" for a Stop
    // not confirmed or a charger out of reach.
    p.setPen(QPen(badgeInk, 6.0));
    p.setBrush(Qt::white);
    p.drawEllipse(badgeCentre, badgeRadius, badgeRadius);
    if (look == TrayLook::Limit) {
        p.setPen(QPen(badgeInk, 7.0, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(badgeCentre, badgeCentre + QPointF(0, -17));
        p.drawLine(badgeCentre, badgeCentre + QPointF(12, 0));
        return image;
    }
    p.setPen(QPen(attentionBottom, 9.0, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(badgeCentre + QPointF(0, -16), badgeCentre + QPointF(0, 4));
    p.drawPoint(badgeCentre + QPointF(0, 16));
    return image;
}

// One colour, no gradient: the desktop recolours a symbolic icon to suit a
// dark or a light panel.
bool writeSymbolicSvg(const QString& path)
{
    QFile file(path);
    if (!openText(file))
        return false;
    constexpr double side = 16.0;
    QString points;
    for (const QPointF& pt : boltPoints) {
        const QPointF at = QPointF(side / 2, side / 2) + (pt - trayCentre) * (side / iconSize);
        points += QStringLiteral("%1,%2 ").arg(at.x(), 0, 'f', 3).arg(at.y(), 0, 'f', 3);
    }
    QTextStream out(&file);
    out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" << side << "\" height=\"" << side
        << "\" viewBox=\"0 0 " << side << ' ' << side << "\">\n"
        << "  <polygon points=\"" << points.trimmed() << "\" fill=\"#2e3436\"/>\n"
        << "</svg>\n";
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: paint_assets <output folder>\n");
        return 2;
    }
    const QDir dir(QString::fromLocal8Bit(argv[1]));
    if (!dir.exists() && !QDir().mkpath(dir.path())) {
        std::fprintf(stderr, "cannot create %s\n", argv[1]);
        return 1;
    }

    // The widget shows these at 20 px; the doubled ones serve scaled screens.
    constexpr int jpegQuality = 95;
    bool ok = save(gear(20).convertToFormat(QImage::Format_RGB32), dir.filePath("gear.png"));
    ok = save(gear(40).convertToFormat(QImage::Format_RGB32), dir.filePath("gear@2x.png")) && ok;
    // Grey only: a one-channel JPEG has no colour subsampling to blur the edges.
    ok = save(cross(20).convertToFormat(QImage::Format_Grayscale8), dir.filePath("cross.jpg"),
             jpegQuality) &&
        ok;
    ok = save(cross(40).convertToFormat(QImage::Format_Grayscale8), dir.filePath("cross@2x.jpg"),
             jpegQuality) &&
        ok;
    ok = save(icon(128), dir.filePath("tolvane.png")) && ok;
    ok = writeIconSvg(dir.filePath("tolvane.svg")) && ok;
    ok = writeSymbolicSvg(dir.filePath("tolvane-symbolic.svg")) && ok;
    // Panels show tray pictures at 16 to 24 px; the doubled ones serve
    // scaled screens.
    const std::pair<TrayLook, const char*> looks[] = {{TrayLook::Idle, "idle"},
        {TrayLook::Charging, "charging"}, {TrayLook::Limit, "limit"},
        {TrayLook::Attention, "attention"}};
    for (const auto& [look, name] : looks)
        for (const int scale : {1, 2})
            ok = save(tray(look, 22 * scale),
                     dir.filePath(QStringLiteral("tray-%1%2.png")
                                      .arg(QLatin1String(name),
                                          scale == 2 ? QStringLiteral("@2x") : QString()))) &&
                ok;
    return ok ? 0 : 1;
}
