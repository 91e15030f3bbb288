/*
 * Checks two geometry calculations row by row: placeWindow, which turns a saved placement, the
 * available areas and a preferred size into the rectangle to open at, and fitFrameInside, which
 * moves and shrinks a rectangle until its frame fits an area too. Each _data function fills a
 * table, and the test of the same name runs once for each of its rows. The screens are plain
 * rectangles handed to the functions, so no row depends on the display the tests run on.
 */
#include "platform/ui/WindowPlacement.h"

#include <QtTest>

Q_DECLARE_METATYPE(std::optional<WindowPlacement>)
Q_DECLARE_METATYPE(WindowPlacement)

// Where the window opens, from what was saved and the screens present.
class WindowPlacementTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void opensWhereItFits_data();
    void opensWhereItFits();
    void itsFrameIsFittedInsideTheArea_data();
    void itsFrameIsFittedInsideTheArea();
};

void WindowPlacementTest::opensWhereItFits_data() {
    QTest::addColumn<std::optional<WindowPlacement>>("saved");
    QTest::addColumn<QList<QRect>>("availableAreas"); // the primary screen first
    QTest::addColumn<WindowPlacement>("expected");
    const QSize preferred(1024, 768);
    // A 1920×1080 screen with a 30-pixel panel at the top, a 1280×1024 one to its right.
    const QRect wide(0, 30, 1920, 1050);
    const QRect right(1920, 0, 1280, 1024);
    const QList<QRect> both = {wide, right};

    // Centring adds half the spare room to the area's corner: x is (1920 - 1024) / 2 = 448 and y
    // is 30 + (1050 - 768) / 2 = 171.
    QTest::newRow("nothing saved: centred on the primary")
        << std::optional<WindowPlacement>() << both
        << WindowPlacement{QRect(448, 171, 1024, 768), false};
    QTest::newRow("nothing saved, a laptop under its panel: no larger than the area")
        << std::optional<WindowPlacement>() << QList<QRect>{QRect(0, 0, 1366, 740)}
        << WindowPlacement{QRect(171, 0, 1024, 740), false};
    QTest::newRow("nothing saved, 800×600: the whole area")
        << std::optional<WindowPlacement>() << QList<QRect>{QRect(0, 24, 800, 576)}
        << WindowPlacement{QRect(0, 24, 800, 576), false};
    QTest::newRow("saved on the primary: restored")
        << std::optional(WindowPlacement{QRect(100, 200, 1200, 800), false}) << both
        << WindowPlacement{QRect(100, 200, 1200, 800), false};
    QTest::newRow("saved on the second screen: restored there")
        << std::optional(WindowPlacement{QRect(2000, 100, 1000, 700), true}) << both
        << WindowPlacement{QRect(2000, 100, 1000, 700), true};
    // The saved corner is dropped, but the saved size is centred: x is (1920 - 1000) / 2 = 460 and
    // y is 30 + (1050 - 700) / 2 = 205.
    QTest::newRow("saved on a screen that is gone: the primary, same size, maximised kept")
        << std::optional(WindowPlacement{QRect(2000, 100, 1000, 700), true}) << QList<QRect>{wide}
        << WindowPlacement{QRect(460, 205, 1000, 700), true};
    // The saved top of 0 lies above the area's top of 30, which is enough to have the window
    // centred afresh instead of nudged down.
    QTest::newRow("saved under where the panel now is: the primary")
        << std::optional(WindowPlacement{QRect(0, 0, 1024, 768), false}) << both
        << WindowPlacement{QRect(448, 171, 1024, 768), false};
    // The window spans x from 1800 to 2199 and the two areas meet at 1920, so neither holds it
    // whole.
    QTest::newRow("saved across two screens: the primary")
        << std::optional(WindowPlacement{QRect(1800, 100, 400, 300), false}) << both
        << WindowPlacement{QRect(760, 405, 400, 300), false};
    QTest::newRow("saved larger than the screens now: bounded by the primary")
        << std::optional(WindowPlacement{QRect(0, 0, 3840, 2160), false}) << both
        << WindowPlacement{QRect(0, 30, 1920, 1050), false};
    QTest::newRow("saved geometry empty: as if nothing but the maximised state")
        << std::optional(WindowPlacement{QRect(), true}) << both
        << WindowPlacement{QRect(448, 171, 1024, 768), true};
    QTest::newRow("no screens at all: the preferred size at the origin")
        << std::optional<WindowPlacement>() << QList<QRect>()
        << WindowPlacement{QRect(QPoint(0, 0), preferred), false};
}

void WindowPlacementTest::opensWhereItFits() {
    QFETCH(std::optional<WindowPlacement>, saved);
    QFETCH(QList<QRect>, availableAreas);
    QFETCH(WindowPlacement, expected);
    const WindowPlacement placed = placeWindow(saved, availableAreas, QSize(1024, 768));
    QCOMPARE(placed.geometry, expected.geometry);
    QCOMPARE(placed.maximised, expected.maximised);
}

// The margins leave 1364 by 713 at (1, 20) for the window itself: 1366 - 1 - 1 across and 738 - 20
// - 5 down.
void WindowPlacementTest::itsFrameIsFittedInsideTheArea_data() {
    QTest::addColumn<QRect>("geometry");
    QTest::addColumn<QRect>("expected");
    // A laptop with a 30-pixel panel at the bottom; a title bar of 20, borders of 1 and 5.
    QTest::newRow("placed to fill the area's height: lowered and shortened by the frame")
        << QRect(171, 0, 1024, 738) << QRect(171, 20, 1024, 713);
    QTest::newRow("a frame that fits: left where it is")
        << QRect(100, 100, 800, 500) << QRect(100, 100, 800, 500);
    // The window would end at 600 + 800 = 1400 but must end by 1365 to leave a pixel for its
    // border, so x becomes 1365 - 800 = 565.
    QTest::newRow("its border past the right edge: moved in, same size")
        << QRect(600, 100, 800, 500) << QRect(565, 100, 800, 500);
    QTest::newRow("wider and higher than the area: the whole area")
        << QRect(-50, -50, 2000, 1000) << QRect(1, 20, 1364, 713);
}

void WindowPlacementTest::itsFrameIsFittedInsideTheArea() {
    QFETCH(QRect, geometry);
    QFETCH(QRect, expected);
    QCOMPARE(fitFrameInside(geometry, QMargins(1, 20, 1, 5), QRect(0, 0, 1366, 738)), expected);
}

QTEST_APPLESS_MAIN(WindowPlacementTest)
#include "WindowPlacementTest.moc"
