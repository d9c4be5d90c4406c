/*
 * Tests dialog-unit conversion, font substitution and pixel sizing, and the banner's text, colour
 * and face; the font checks rely on installed CJK faces found through the substitutions.
 */
#include <QFontInfo>
#include <QFontMetrics>

#include <gtest/gtest.h>

#include "common/gui/BannerLabel.h"
#include "common/gui/DialogUnits.h"
#include "common/gui/Fonts.h"

namespace vm::gui {
namespace {

TEST(DialogUnitsTest, ConvertsWithQuarterWidthAndEighthHeightRounded) {
    // Base 7 by 14 makes X and Y agree (7/4 = 14/8), so each case has one expected value for both
    // axes; 158 units give 158*7/4 = 276.5, which rounds half up to 277.
    const DialogUnits du(7, 14);
    struct Case { int units, x, y; };
    const Case cases[] = {
        {0, 0, 0}, {4, 7, 7}, {8, 14, 14}, {1, 2, 2},  // 1.75 -> 2
        {158, 277, 277},                               // 276.5 rounds up
        {98, 172, 172},                                // 171.5 rounds up
        {55, 96, 96},                                  // 96.25 rounds down
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.units);
        EXPECT_EQ(du.X(c.units), c.x);
        EXPECT_EQ(du.Y(c.units), c.y);
    }
    EXPECT_EQ(du.Size(158, 98), QSize(277, 172));
}

TEST(DialogUnitsTest, RectangleConvertsBothCornersNotTheSize) {
    // With a base width of 6, x=1 maps to 2 pixels (1.5 rounded) and x=2 to 3:
    // a control 1 unit wide at x=1 is 1 pixel wide, not X(1) = 2.
    const DialogUnits du(6, 12);
    // Corners, not size: left X(1) = 2, right X(2)-1 = 3-1 = 2, so width 1; top Y(1) = 12/8 = 1.5
    // rounds to 2, bottom Y(2)-1 = 2, so height 1.
    const QRect r = du.Rect(1, 1, 1, 1);
    EXPECT_EQ(r.left(), 2);
    EXPECT_EQ(r.width(), 1);
    EXPECT_EQ(r.top(), 2);     // 1.5 -> 2
    EXPECT_EQ(r.height(), 1);  // Y(2) = 3
    const QRect panel = du.Rect(0, 0, 158, 55);
    // From the origin, converting corners gives the same as converting the size, since X(0) = Y(0)
    // = 0.
    EXPECT_EQ(panel, QRect(0, 0, du.X(158), du.Y(55)));
}

TEST(DialogUnitsTest, UnitsFollowTheDialogFont) {
    const DialogUnits small(PointFont(kSongFace, 10));
    const DialogUnits large(PointFont(kSongFace, 12));
    EXPECT_GT(small.AverageCharWidth(), 0);
    // Letters are narrower than the font is tall, so a base width at or above the height means a
    // bad measurement.
    EXPECT_LT(small.AverageCharWidth(), small.CharHeight());
    EXPECT_GT(large.X(158), small.X(158));
    EXPECT_GT(large.Y(98), small.Y(98));
}

TEST(FontsTest, SongAndKaiResolveToInstalledCjkFaces) {
    const QString song = QFontInfo(PointFont(kSongFace, 10)).family();
    const QString kai = QFontInfo(PointFont(kKaiFace, 10)).family();
    // The family names come from the substitution lists, so a machine without those fonts fails
    // here rather than skipping.
    EXPECT_TRUE(song.contains("UMing")) << song.toStdString();
    EXPECT_TRUE(kai.contains("UKai")) << kai.toStdString();
    // The Kai face must carry a character of the banner's company line.
    EXPECT_TRUE(QFontMetrics(PointFont(kKaiFace, 10)).inFont(QChar(0x6709)));  // 有
}

TEST(FontsTest, PixelHeightsFollowTheWindowsRule) {
    // Negative: character height; positive: cell height.
    EXPECT_EQ(PixelFont(kKaiFace, -28, 560).pixelSize(), 28);
    const QFont cell = PixelFont(kKaiFace, 36, 600);
    // The cell rule rescales once, so a cell one pixel off 36 is accepted.
    EXPECT_NEAR(QFontMetrics(cell).height(), 36, 1);
    EXPECT_EQ(cell.weight(), 600);
}

TEST(BannerTest, TextNamesTheExamOrTheProduct) {
    EXPECT_EQ(BannerText({}), QString("***有限公司\nQuorvane"));
    EXPECT_EQ(BannerText("期末考试"), QString("***有限公司\n期末考试"));
}

TEST(BannerTest, LabelIsBlueKaiAndFollowsTheExamName) {
    // 36 is positive, so it sets the banner font's cell height.
    BannerLabel banner(36, 600);
    EXPECT_EQ(banner.text(), QString("***有限公司\nQuorvane"));
    EXPECT_EQ(banner.palette().color(QPalette::WindowText), QColor(0, 0, 255));
    EXPECT_TRUE(QFontInfo(banner.font()).family().contains("UKai"));
    banner.SetExamName("期末考试");
    EXPECT_EQ(banner.text(), QString("***有限公司\n期末考试"));
}

}  // namespace
}  // namespace vm::gui
