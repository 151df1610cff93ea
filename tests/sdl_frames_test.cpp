// The hand-over of whole pictures from the game's thread to the sending
// thread: the sender sees only finished pictures, the latest one, and with
// the rows it must send it keeps a copy equal to what the game drew.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <future>
#include <thread>
#include <vector>

#include "host/sdl/sdl_frames.h"

namespace sdl_frames_test {

using zax::Frame;
using zax::FrameExchange;
using zax::RowSet;

RowSet rowsOf(int height, std::initializer_list<int> ys) {
    RowSet r;
    r.clear(height);
    for (int y : ys)
        r.add(y, y + 1);
    return r;
}

TEST(FrameExchange, ASupersededPictureSendsItsRowsWithTheNext) {
    FrameExchange ex;
    RowSet* lacking = nullptr;
    ex.drawing(4, 8, lacking);
    EXPECT_TRUE(lacking->all); // a fresh picture is drawn whole
    ex.handOver(rowsOf(8, {1}));
    ex.drawing(4, 8, lacking);
    // The second picture lacks what the first changed...
    EXPECT_TRUE(lacking->all);
    ex.handOver(rowsOf(8, {5}));
    // ...and the sender, which took neither, gets the latest with both rows.
    const Frame* f = ex.take();
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->changed.runs(8), (std::vector<std::pair<int, int>>{{1, 2}, {5, 6}}));
    // Pictures handed over after a take: each lacks what the two others
    // changed since it was drawn, and the sender gets what changed since the
    // picture it took.
    ex.drawing(4, 8, lacking);
    ex.handOver(rowsOf(8, {3}));
    ex.drawing(4, 8, lacking);
    EXPECT_TRUE(lacking->all); // the third picture, never drawn
    ex.handOver(rowsOf(8, {6}));
    ex.drawing(4, 8, lacking);
    EXPECT_FALSE(lacking->all);
    EXPECT_EQ(lacking->runs(8), (std::vector<std::pair<int, int>>{{6, 7}}));
    f = ex.take();
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->changed.runs(8), (std::vector<std::pair<int, int>>{{3, 4}, {6, 7}}));
}

// Picture k's row y holds the last picture number up to k that changed the
// row: row 0 changes in every picture, the others now and then.
bool rowChanges(long k, int y) {
    return y == 0 || (k * 7 + y * 13) % 5 == 0;
}
std::uint32_t rowValue(long k, int y) {
    while (k > 0 && !rowChanges(k, y))
        --k;
    return static_cast<std::uint32_t>(k);
}

// The game draws only what changed and what its picture lacks, and changes
// the window's size now and then; the sender, taking at its own pace, keeps
// a copy from the rows it is told, as it keeps the window. Every picture it
// takes is newer than the last and, whole, the game's picture.
TEST(FrameExchange, TheSenderSeesEveryPictureWholeAndNewer) {
    constexpr long pictures = 20000;
    constexpr int height = 24;
    auto widthOf = [](long k) { return (k / 1500) % 2 ? 6 : 9; };
    FrameExchange ex;
    auto sender = std::async(std::launch::async, [&] {
        std::vector<std::uint32_t> copy;
        int copyWidth = 0;
        long last = -1, taken = 0, wrong = 0;
        while (last < pictures - 1) {
            const Frame* f = ex.take();
            if (!f) return std::string("closed before the last picture");
            ++taken;
            const int w = f->width;
            bool whole = f->changed.all || w != copyWidth;
            if (whole) copy.assign(static_cast<std::size_t>(w) * height, 0);
            copyWidth = w;
            RowSet all;
            all.all = true;
            for (auto [y0, y1] : (whole ? all : f->changed).runs(height))
                for (int y = y0; y < y1; ++y)
                    for (int x = 0; x < w; ++x)
                        copy[static_cast<std::size_t>(y) * w + x] =
                            f->pixels[static_cast<std::size_t>(y) * w + x];
            const long k = copy[0];
            if (k <= last) return "picture " + std::to_string(k) + " after " + std::to_string(last);
            last = k;
            if (w != widthOf(k)) return "picture " + std::to_string(k) + " of the wrong size";
            for (int y = 0; y < height; ++y)
                for (int x = 0; x < w; ++x)
                    if (copy[static_cast<std::size_t>(y) * w + x] != rowValue(k, y)) ++wrong;
            if (wrong)
                return "picture " + std::to_string(k) + ": " + std::to_string(wrong) +
                       " pixels not the game's";
            // The picture the sender holds is its own: the game, drawing on,
            // never writes into it.
            if (taken % 3 == 0) std::this_thread::yield(); // now slower, now faster
            for (int x = 0; x < w; ++x)
                if (f->pixels[static_cast<std::size_t>(x)] != static_cast<std::uint32_t>(k))
                    return "picture " + std::to_string(k) + " drawn over while sent";
        }
        return std::string();
    });
    for (long k = 0; k < pictures; ++k) {
        const int w = widthOf(k);
        RowSet* lacking = nullptr;
        Frame& f = ex.drawing(w, height, lacking);
        RowSet changed;
        changed.clear(height);
        for (int y = 0; y < height; ++y)
            if (rowChanges(k, y)) changed.add(y, y + 1);
        if (k == 0 || widthOf(k - 1) != w) changed.all = true;
        RowSet draw = *lacking;
        draw.add(changed);
        for (auto [y0, y1] : draw.runs(height))
            for (int y = y0; y < y1; ++y)
                for (int x = 0; x < w; ++x)
                    f.pixels[static_cast<std::size_t>(y) * w + x] = rowValue(k, y);
        ex.handOver(changed);
    }
    ASSERT_EQ(sender.wait_for(std::chrono::seconds(60)), std::future_status::ready)
        << "the sender never took the last picture";
    EXPECT_EQ(sender.get(), "");
}

TEST(FrameExchange, ClosingEndsAWaitingSender) {
    FrameExchange ex;
    std::promise<void> waiting;
    auto sender = std::async(std::launch::async, [&] {
        waiting.set_value();
        return ex.take();
    });
    waiting.get_future().wait();
    ex.close();
    ASSERT_EQ(sender.wait_for(std::chrono::seconds(60)), std::future_status::ready)
        << "take() still waiting after close()";
    EXPECT_EQ(sender.get(), nullptr);
    // Closed for good: a picture handed over later is never taken.
    RowSet* lacking = nullptr;
    ex.drawing(2, 2, lacking);
    ex.handOver(rowsOf(2, {0}));
    EXPECT_EQ(ex.take(), nullptr);
}

} // namespace sdl_frames_test
