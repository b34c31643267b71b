// SPDX-License-Identifier: MIT
// A canvas that defers its copies must read, and notify, exactly as one that
// makes them at once, whatever happens to the source in between.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <random>
#include <vector>

#include <scrollview/Canvas.h>

using namespace scrollview;

namespace {

// Owns its pixels and logs each notification, so that a deferring and a non-deferring instance can
// be compared.
class TOwnCanvas : public TCanvas {
public:
    TOwnCanvas(int AWidth, int AHeight, bool Defers) : FWidth(AWidth), FHeight(AHeight) {
        SetDefersCopies(Defers);
        Replace(0);
    }
    // Detaches while FPixels still exists, since members are destroyed after this body. The base
    // class thus learns of the loss while pixels that a pending copy may need are still readable.
    ~TOwnCanvas() override { SetSurface(nullptr, 0, 0, 0); }
    // New pixels, all `Fill`, the way an owner reloads a picture.
    void Replace(uint32_t Fill) {
        // Must come before the assign, which reuses the same storage for an equal size: a copy
        // still pending from this canvas has to see the old pixels, not `Fill`.
        SetSurface(nullptr, 0, 0, 0);
        FPixels.assign(size_t(FWidth) * FHeight, Fill);
        SetSurface(FPixels.data(), FWidth, FHeight, FWidth);
    }
    using TCanvas::DeferredCopy;
    // Holds the notifications in order, so a late, missing or repeated one shows up as a
    // difference.
    std::vector<TRect> FChanges;
    std::vector<uint32_t> FPixels;

protected:
    void Changed(const TRect& Area) override { FChanges.push_back(Area); }

private:
    int FWidth, FHeight;
};

// Goes through ScanLine rather than FPixels, because reading that way is what makes a pending copy
// happen.
std::vector<uint32_t> Read(const TCanvas& Canvas) {
    std::vector<uint32_t> out;
    for (int y = 0; y < Canvas.Height(); ++y)
        out.insert(out.end(), Canvas.ScanLine(y), Canvas.ScanLine(y) + Canvas.Width());
    return out;
}

TEST(CanvasDeferredCopy, IsRecordedThenMadeWhenRead) {
    TOwnCanvas source(4, 3, false), view(4, 3, true);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 4; ++x) source.ScanLine(y)[x] = 10 * y + x + 1;
    view.CopyRect(Rect(1, 1, 3, 3), &source, Rect(2, 0, 4, 2));
    ASSERT_NE(view.DeferredCopy(), nullptr);
    EXPECT_EQ(view.DeferredCopy()->Dest, Rect(1, 1, 3, 3));
    // The first pending pixel is source (2, 0), which reads 10 * 0 + 2 + 1 = 3.
    EXPECT_EQ(view.DeferredCopy()->Pixels[0], 3u);
    // Looks at the storage directly, since a ScanLine call would complete the copy.
    EXPECT_EQ(view.FPixels, std::vector<uint32_t>(12, 0)) << "the copy was made at once";
    // The notification is due at the CopyRect call, not when the pixels are finally written.
    EXPECT_EQ(view.FChanges, std::vector<TRect>{Rect(1, 1, 3, 3)});
    EXPECT_EQ(Read(view), (std::vector<uint32_t>{0, 0, 0, 0, 0, 3, 4, 0, 0, 13, 14, 0}));
    EXPECT_EQ(view.DeferredCopy(), nullptr);
}

// Two worlds run the same random steps on three pictures and two views; the
// views defer their copies in one world only. Every read must agree.
struct TWorld {
    explicit TWorld(bool Defers) {
        for (int i = 0; i < 3; ++i) Pictures.push_back(std::make_unique<TOwnCanvas>(6, 5, false));
        for (int i = 0; i < 2; ++i) Views.push_back(std::make_unique<TOwnCanvas>(5, 4, Defers));
    }
    // Indices 0 to 2 are pictures, 3 and 4 are views. The reference dangles once that picture is
    // replaced by a new object.
    TOwnCanvas& Canvas(int I) { return I < 3 ? *Pictures[I] : *Views[I - 3]; }
    std::vector<std::unique_ptr<TOwnCanvas>> Pictures, Views;
};

TEST(CanvasDeferredCopy, ReadsAndNotifiesAsCopiesMadeAtOnce) {
    for (unsigned seed = 1; seed <= 40; ++seed) {
        SCOPED_TRACE(seed);
        std::mt19937 random(seed);
        auto pick = [&](int N) { return int(random() % unsigned(N)); };
        auto rect = [&] {
            // Left runs from -2 to 6 and top from -2 to 5, with sizes down to zero, so empty,
            // clipped and wholly outside rectangles all occur.
            const int x = pick(9) - 2, y = pick(8) - 2;
            return Rect(x, y, x + pick(6), y + pick(5));
        };
        TWorld eager(false), deferring(true);
        uint32_t ink = 1;
        int deferred = 0;
        for (int step = 0; step < 300; ++step) {
            // All random values of a step are drawn before the loop over the worlds, so both
            // perform the same operation. `a` and `b` may be equal, which copies a canvas onto
            // itself.
            const int what = pick(10), a = pick(5), b = pick(5);
            const TRect dest = rect();
            TRect source = Rect(pick(8) - 1, pick(7) - 1, 0, 0);
            // Three steps in four use equal sizes; the rest pick a size of their own and usually
            // stretch.
            const bool sameSize = pick(4) != 0;
            source.Right = source.Left + (sameSize ? dest.Width() : pick(6));
            source.Bottom = source.Top + (sameSize ? dest.Height() : pick(5));
            for (TWorld* w : {&eager, &deferring}) {
                TOwnCanvas& to = w->Canvas(a);
                TOwnCanvas& from = w->Canvas(b);
                if (what < 6) {
                    to.CopyRect(dest, &from, source);
                } else if (what == 6) {
                    // The remainder of a negative number is negative in C++, so std::abs keeps the
                    // index in range: a Top of -2 gives row 2.
                    to.ScanLine(std::abs(dest.Top) % to.Height())[std::abs(dest.Left) % to.Width()] = ink;
                } else if (what == 7 && a < 3) {
                    to.Replace(ink);
                } else if (what == 8 && a < 3) {
                    // Destroys a picture from which a view may still have a copy pending. `to` is
                    // dangling afterwards, so the next line goes through Pictures again.
                    w->Pictures[a] = std::make_unique<TOwnCanvas>(6, 5, false);
                    w->Pictures[a]->Replace(ink);
                }
            }
            // Reading completes pending copies, so it happens in only about one step in ten,
            // leaving them to outlive later changes to their source.
            if (what == 9) {
                EXPECT_EQ(Read(eager.Canvas(a)), Read(deferring.Canvas(a))) << "step " << step;
            }
            // Counts views with a pending copy after each step, so one copy left pending for five
            // steps adds five.
            for (int i = 0; i < 2; ++i) deferred += deferring.Views[i]->DeferredCopy() != nullptr;
            ++ink;
        }
        for (int i = 0; i < 5; ++i) {
            EXPECT_EQ(Read(eager.Canvas(i)), Read(deferring.Canvas(i))) << "canvas " << i;
            EXPECT_EQ(eager.Canvas(i).FChanges, deferring.Canvas(i).FChanges) << "canvas " << i;
        }
        // Without this check the comparison would also pass if deferral never took place.
        EXPECT_GT(deferred, 0) << "no copy was ever deferred";
    }
}

}  // namespace
