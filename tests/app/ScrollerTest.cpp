// SPDX-License-Identifier: MIT
#include <scrollview/Canvas.h>
#include "Form1Fixture.h"

using namespace scrollview;

namespace {

// The view shows picture columns left..left+n-1 of rows 0..355.
void ExpectViewShows(Form1Test* Test, int Left, int PictureWidth, std::function<uint32_t(int, int)> View) {
    // A narrow picture fills only part of the view: width 500 at left 0 compares 500 columns and
    // leaves the rest unchecked, while width 1600 at left 800 compares 800, up to picture column
    // 1599. PictureColour gives 24 bits, so the top byte is set before comparing.
    const int columns = std::min(800, PictureWidth - Left);
    for (int y : {0, 1, 177, 355})
        for (int x = 0; x < columns; ++x)
            ASSERT_EQ(View(x, y), 0xFF000000u | PictureColour(Left + x, y)) << "view x " << x << " y " << y;
}

// Lefts must hold at least one entry, because the pixel check after the last tick reads its
// back().
struct TScrollCase {
    const char* Name;
    int Width, Height;
    std::vector<int> Lefts;  // SourceRect.Left after ticks 1, 2, ...
};

// A class of its own lets this suite have its own parameter type and keep Form1Test's window, fake
// service and message recorder.
class ScrollerTest : public Form1Test, public ::testing::WithParamInterface<TScrollCase> {};

// The left edge runs from 0 to the picture's width minus 800, then returns to 0. Width 801
// therefore alternates between 1 and 0, and a width of 800 or less stays at 0.
TEST_P(ScrollerTest, EachTickMovesTheViewOnePixelAndWrapsAfterTheLastPosition) {
    const TScrollCase& c = GetParam();
    Create(TestPicture(c.Width, c.Height));
    // A failed load leaves the rectangles empty, so stop here rather than report misleading
    // differences below.
    ASSERT_TRUE(FBoxes.Entries().empty());
    EXPECT_EQ(Form1->SourceRect, Rect(0, 0, 800, 356));
    EXPECT_EQ(Form1->DestRect, Rect(0, 0, 800, 356));
    EXPECT_EQ(Form1->Label1->Caption(), "SourceRect.Left = 0");
    for (size_t i = 0; i < c.Lefts.size(); ++i) {
        Tick();
        // Positions build on one another, so the assertions below stop at the first wrong tick
        // instead of repeating the failure for the rest.
        const int left = c.Lefts[i];
        ASSERT_EQ(Form1->SourceRect, Rect(left, 0, left + 800, 356)) << "tick " << i + 1;
        ASSERT_EQ(Form1->Label1->Caption(), "SourceRect.Left = " + std::to_string(left));
    }
    EXPECT_EQ(Form1->DestRect, Rect(0, 0, 800, 356));
    // Pixels are compared once, at the final position, so the last entry of Lefts decides which
    // part of the picture is verified.
    ExpectViewShows(this, c.Lefts.back(), c.Width, [this](int X, int Y) { return ViewPixel(X, Y); });
}

// Both ends are included: Up(1, 800) gives 800 entries, one for each tick. From above To gives an
// empty list.
std::vector<int> Up(int From, int To) {
    std::vector<int> v;
    for (int i = From; i <= To; ++i) v.push_back(i);
    return v;
}

INSTANTIATE_TEST_SUITE_P(Pictures, ScrollerTest,
                         ::testing::Values(TScrollCase{"W1600_OneCycleShowsTheRightmostColumns", 1600, 356, Up(1, 800)},
                                           TScrollCase{"W1600_WrapsToZero", 1600, 356,
                                                       [] {
                                                           // Tick 800 reaches left 800, tick 801 wraps to 0 and
                                                           // tick 802 gives 1, which shows that scrolling
                                                           // resumes after the wrap.
                                                           auto v = Up(1, 800);
                                                           v.push_back(0);
                                                           v.push_back(1);
                                                           return v;
                                                       }()},
                                           TScrollCase{"W801_Alternates", 801, 356, {1, 0, 1, 0}},
                                           TScrollCase{"W800_NeverMoves", 800, 356, {0, 0, 0}},
                                           TScrollCase{"W500_NeverMoves", 500, 356, {0, 0}},
                                           TScrollCase{"Taller_ShowsOnlyTheTopRows", 900, 500, {1, 2, 3}}),
                         [](const auto& info) { return std::string(info.param.Name); });

// An empty vector still writes BG.bmp, with zero bytes, unlike nullopt, which writes no file. This
// counts as a successful load: no box appears and the rectangles get their full 800 x 356 size,
// where a failed load leaves them at zero.
TEST_F(Form1Test, AZeroLengthPictureIsEmptyAndTheViewNeverMoves) {
    Create(std::vector<uint8_t>{});
    EXPECT_TRUE(FBoxes.Entries().empty());
    EXPECT_EQ(Form1->BGBitmap->Width(), 0);
    EXPECT_EQ(Form1->SourceRect, Rect(0, 0, 800, 356));
    EXPECT_EQ(Form1->Label1->Caption(), "SourceRect.Left = 0");
    Tick();
    Tick();
    EXPECT_EQ(Form1->SourceRect, Rect(0, 0, 800, 356));
    EXPECT_EQ(Form1->Label1->Caption(), "SourceRect.Left = 0");
}

struct TLoadFailure {
    const char* Name;
    std::optional<std::vector<uint8_t>> File;
    const char* Message;  // expected in the error box's text
};

class PictureFailureTest : public Form1Test, public ::testing::WithParamInterface<TLoadFailure> {};

TEST_P(PictureFailureTest, IsReportedAndTheWindowStillOpensWithTheTimerReady) {
    Create(GetParam().File);
    const auto entries = FBoxes.Entries();
    // Exactly one report is expected, and the assertion guards the indexing of entries[0] below.
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_NE(entries[0].Text.find(GetParam().Message), std::string::npos) << entries[0].Text;
    EXPECT_NE(entries[0].Text.find("BG.bmp"), std::string::npos) << entries[0].Text;
    EXPECT_EQ(entries[0].Caption, Application->Title());

    ASSERT_NE(Form1->BGBitmap, nullptr);
    EXPECT_EQ(Form1->BGBitmap->Width(), 0);
    // Zero rectangles and the label's unchanged caption show that the set-up done after a good
    // load did not happen.
    EXPECT_EQ(Form1->SourceRect, TRect{});
    EXPECT_EQ(Form1->DestRect, TRect{});
    EXPECT_EQ(Form1->Label1->Caption(), "Label1");
    ASSERT_NE(Form1->MMTimer1, nullptr) << "the timer set-up runs before the picture loads";
    EXPECT_EQ(Form1->MMTimer1->Interval(), 10u);

    // Ticks run on an empty picture: the view goes back to Left 0 and draws nothing.
    Tick();
    // The tick sets the right edge to 800 but leaves the bottom at the 0 it had after the failed
    // load, so the source area has no height.
    EXPECT_EQ(Form1->SourceRect, Rect(0, 0, 800, 0));
    EXPECT_EQ(Form1->Label1->Caption(), "SourceRect.Left = 0");
}

INSTANTIATE_TEST_SUITE_P(Files, PictureFailureTest,
                         ::testing::Values(TLoadFailure{"Missing", std::nullopt, "Cannot open"},
                                           TLoadFailure{"NotABitmap",
                                                        std::vector<uint8_t>{'G', 'I', 'F', '8', '9', 'a', 0, 0},
                                                        "not a bitmap"},
                                           TLoadFailure{"Truncated",
                                                        [] {
                                                            // A row of 900 pixels at 3 bytes each takes 2700
                                                            // bytes, so a file cut to 1000 bytes keeps its
                                                            // headers but not even one complete row.
                                                            auto v = TestPicture(900, 356);
                                                            v.resize(1000);
                                                            return v;
                                                        }(),
                                                        "truncated"}),
                         [](const auto& info) { return std::string(info.param.Name); });

}  // namespace
