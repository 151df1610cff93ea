/*
 * Tracks which window rows changed and passes finished pictures between two threads by swapping
 * indexes. The game calls drawing(), repaints the rows it is told are lacking, then calls
 * handOver(); the sender loops on take() until it returns null. One atomic word holds the waiting
 * picture's index in its low two bits, plus the fresh and closed flags. `drawn`, `sent` and that
 * index are always three different numbers, so no picture has two holders.
 */
#include "host/sdl/sdl_frames.h"

#include <algorithm>

namespace zax {

void RowSet::clear(int height) {
    all = false;
    rows.assign(static_cast<std::size_t>(std::max(height, 0)), 0);
}

// The range is clipped to the window: with 200 rows, add(-5, 3) marks rows 0 to 2. A reversed
// range marks nothing.
void RowSet::add(int y0, int y1) {
    y0 = std::max(y0, 0);
    y1 = std::min(y1, static_cast<int>(rows.size()));
    for (int y = y0; y < y1; ++y)
        rows[static_cast<std::size_t>(y)] = 1;
}

void RowSet::add(const RowSet& other) {
    if (all) return;
    // Rows of sets with different heights do not correspond, so everything counts as marked.
    if (other.all || other.rows.size() != rows.size()) {
        all = true;
        return;
    }
    for (std::size_t y = 0; y < rows.size(); ++y)
        rows[y] |= other.rows[y];
}

bool RowSet::empty() const {
    return !all && std::find(rows.begin(), rows.end(), 1) == rows.end();
}

// Flags 0 1 1 0 1 give the runs [1, 3) and [4, 5).
std::vector<std::pair<int, int>> RowSet::runs(int height) const {
    std::vector<std::pair<int, int>> out;
    if (all) {
        if (height > 0) out.emplace_back(0, height);
        return out;
    }
    const int n = std::min(height, static_cast<int>(rows.size()));
    for (int y = 0; y < n;) {
        if (!rows[static_cast<std::size_t>(y)]) {
            ++y;
            continue;
        }
        int start = y;
        while (y < n && rows[static_cast<std::size_t>(y)])
            ++y;
        out.emplace_back(start, y);
    }
    return out;
}

Frame& FrameExchange::drawing(int width, int height, RowSet*& lacking) {
    Frame& f = frames[drawn];
    RowSet& lack = lacks[drawn];
    if (f.width != width || f.height != height) {
        f.width = width;
        f.height = height;
        f.pixels.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), 0);
        lack.clear(height);
        lack.all = true;
    }
    // At an unchanged size the old pixels are still there, so the caller must repaint these rows
    // before handOver(), which clears the set.
    lacking = &lack;
    return f;
}

void FrameExchange::handOver(const RowSet& rows) {
    Frame& f = frames[drawn];
    for (unsigned i = 0; i < frames.size(); ++i)
        if (i != drawn) lacks[i].add(rows);
    lacks[drawn].clear(f.height);
    unsigned now = waiting.load(std::memory_order_acquire);
    for (;;) {
        // Reset on every try: if the exchange failed because the sender took the waiting picture,
        // that picture's changes must no longer be merged in.
        f.changed = rows;
        // A picture the sender has not taken is superseded: the screen
        // still shows the one before it, so what it changed goes too.
        // Only the sender takes, and only reads, so it is safe to read.
        if (now & fresh) {
            const Frame& old = frames[now & indexMask];
            if (old.width != f.width || old.height != f.height)
                f.changed.all = true;
            else
                f.changed.add(old.changed);
        }
        // With `drawn` 0 and the word at 5 (index 1, fresh), the new word is 4 and the game draws
        // into picture 1 next. The closed flag is carried along so that it cannot be lost.
        const unsigned next = drawn | fresh | (now & closed);
        if (waiting.compare_exchange_weak(now, next, std::memory_order_acq_rel,
                                          std::memory_order_acquire))
            break;
    }
    drawn = now & indexMask;
    waiting.notify_one();
}

const Frame* FrameExchange::take() {
    unsigned now = waiting.load(std::memory_order_acquire);
    for (;;) {
        // Closing comes first, so a fresh picture still waiting is not sent.
        if (now & closed) return nullptr;
        if (!(now & fresh)) {
            waiting.wait(now, std::memory_order_acquire);
            now = waiting.load(std::memory_order_acquire);
            continue;
        }
        // The swap gives back the picture sent before, without the fresh flag, so a pointer from
        // take() is good only until the next call.
        if (waiting.compare_exchange_weak(now, sent, std::memory_order_acq_rel,
                                          std::memory_order_acquire)) {
            sent = now & indexMask;
            return &frames[sent];
        }
    }
}

void FrameExchange::close() {
    waiting.fetch_or(closed, std::memory_order_acq_rel);
    waiting.notify_all();
}

} // namespace zax
