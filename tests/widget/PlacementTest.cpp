/*
 * Checks KeepInside, which moves the strip's rectangle so that it lies in the free area of one
 * screen. Each row gives a wished position, the free areas, the screens and the position expected.
 * The two lists go together by index, with the primary screen first. The rows run from a single
 * screen, through panels and pairs of screens, to input that gives no usable area.
 */
#include "support/TestMain.h"

#include "widget/Placement.h"

#include <QCoreApplication>

namespace {
// Width and height, from which the expected positions follow: on Wide the furthest left is 1280 -
// 314 = 966 and the furthest top 1024 - 46 = 978.
const QSize Strip(314, 46);
const QRect Wide(0, 0, 1280, 1024); // a 1280 × 1024 screen
const QRect Laptop(0, 0, 1366, 768);
} // namespace

// Where the strip goes, for the screens and panels it finds.
class PlacementTest : public QObject {
    Q_OBJECT
private slots:
    void keepsInside_data();
    void keepsInside();
};

void PlacementTest::keepsInside_data()
{
    QTest::addColumn<QPoint>("at");
    QTest::addColumn<QList<QRect>>("areas"); // what panels leave free
    QTest::addColumn<QList<QRect>>("screens");
    QTest::addColumn<QPoint>("placed");

    QTest::newRow("inside stays") << QPoint(300, 0) << QList{Wide} << QList{Wide} << QPoint(300, 0);
    // Touching both far edges is still inside; one pixel more in either direction would be moved.
    QTest::newRow("exactly in the corner")
        << QPoint(966, 978) << QList{Wide} << QList{Wide} << QPoint(966, 978);
    QTest::newRow("left 1200 on 1280")
        << QPoint(1200, 100) << QList{Wide} << QList{Wide} << QPoint(966, 100);
    QTest::newRow("top 0 under a top panel")
        << QPoint(300, 0) << QList{QRect(0, 24, 1280, 1000)} << QList{Wide} << QPoint(300, 24);
    // The panel leaves 738 rows, so the lowest top is 738 - 46 = 692.
    QTest::newRow("top 765 over a bottom panel")
        << QPoint(300, 765) << QList{QRect(0, 0, 1366, 738)} << QList{Laptop} << QPoint(300, 692);
    QTest::newRow("panel on the left")
        << QPoint(0, 300) << QList{QRect(48, 0, 1232, 1024)} << QList{Wide} << QPoint(48, 300);
    QTest::newRow("past the corner, both ways")
        << QPoint(1300, 1100) << QList{Wide} << QList{Wide} << QPoint(966, 978);
    QTest::newRow("left and above the screen")
        << QPoint(-300, -40) << QList{Wide} << QList{Wide} << QPoint(0, 0);
    QTest::newRow("far off every screen")
        << QPoint(-5000, -5000) << QList{Wide} << QList{Wide} << QPoint(0, 0);

    // Two screens side by side, the primary on the left; a panel at the
    // bottom of the primary only.
    const QRect right(1280, 0, 1920, 1080);
    const QList<QRect> two{Wide, right};
    const QList<QRect> twoFree{QRect(0, 0, 1280, 994), right};
    // 80 columns lie on the primary and 234 on the second screen, which therefore takes the strip,
    // at its left edge.
    QTest::newRow("two screens: across, mostly right")
        << QPoint(1200, 500) << twoFree << two << QPoint(1280, 500);
    // Now 180 columns lie on the primary and 134 on the second, so it goes back to 1280 - 314 =
    // 966.
    QTest::newRow("two screens: across, mostly left")
        << QPoint(1100, 500) << twoFree << two << QPoint(966, 500);
    // The second screen ends at 1280 + 1920 = 3200, and 3200 - 314 = 2886.
    QTest::newRow("two screens: right edge of the second")
        << QPoint(3100, 10) << twoFree << two << QPoint(2886, 10);
    // The primary's own free height counts, not the second screen's: 994 - 46 = 948.
    QTest::newRow("two screens: below the primary's panel")
        << QPoint(100, 990) << twoFree << two << QPoint(100, 948);
    // From 1123 the strip has 157 columns on each side of 1280; a tie goes to the first in the
    // list.
    QTest::newRow("two screens: as much on each, the primary wins")
        << QPoint(1123, 0) << twoFree << two << QPoint(966, 0);

    // The second screen is shorter: below it, the strip is on no screen.
    // Moving up onto it (326) is shorter than moving left onto the primary.
    const QRect shortRight(1920, 0, 1280, 720);
    const QList<QRect> uneven{QRect(0, 0, 1920, 1080), shortRight};
    // Up to 720 - 46 = 674 is a move of 326; left to 1920 - 314 = 1606 would be one of 394.
    QTest::newRow("on no screen: the nearest takes it")
        << QPoint(2000, 1000) << uneven << uneven << QPoint(2000, 674);
    // Either screen is 157 columns and 1022 rows away, so again the first one wins.
    QTest::newRow("on no screen: as near to both, the primary")
        << QPoint(1123, 2000) << QList{Wide, QRect(1280, 0, 1280, 1024)}
        << QList{Wide, QRect(1280, 0, 1280, 1024)} << QPoint(966, 978);
    // The second screen left of the primary, at negative coordinates.
    const QList<QRect> leftOfPrimary{Wide, QRect(-1280, 0, 1280, 1024)};
    // 300 columns lie left of 0 and 14 right of it. The left screen ends at 0, so the strip starts
    // at -314.
    QTest::newRow("screen at negative coordinates")
        << QPoint(-300, 200) << leftOfPrimary << leftOfPrimary << QPoint(-314, 200);

    // An empty rectangle as the free area falls back to the screen at the same index.
    QTest::newRow("free area unknown: the whole screen")
        << QPoint(1200, 0) << QList{QRect()} << QList{Wide} << QPoint(966, 0);
    // Lining up the right edges would give 300 - 314 = -14 and hide the strip's start, so the left
    // edge takes precedence.
    QTest::newRow("area narrower than the strip: its start shows")
        << QPoint(50, 10) << QList{QRect(100, 0, 200, 600)} << QList{QRect(0, 0, 300, 600)}
        << QPoint(100, 10);
    // With nothing to fit into, the position comes back unchanged.
    QTest::newRow("no screen known")
        << QPoint(-5000, 7) << QList<QRect>() << QList<QRect>() << QPoint(-5000, 7);
}

void PlacementTest::keepsInside()
{
    QFETCH(QPoint, at);
    QFETCH(QList<QRect>, areas);
    QFETCH(QList<QRect>, screens);
    QFETCH(QPoint, placed);
    QCOMPARE(KeepInside(QRect(at, Strip), areas, screens), placed);
}

// The screens are plain data here, so the test needs no display and QCoreApplication is enough.
TOLVANE_CORE_TEST_MAIN(PlacementTest)
#include "PlacementTest.moc"
