#pragma once
// Whole pictures handed from the game's thread to the thread that sends
// them to the display, so that the game never waits for the display.
//
// Three window-sized pictures: the game draws into one it alone holds, the
// sender sends one it alone holds, and the third is the latest finished
// picture waiting between them. Handing over and taking are each one
// atomic exchange of which picture is which, so neither side ever waits for
// the other and the sender only ever sees pictures the game finished. A
// picture handed over before the sender took the one before supersedes it;
// what both changed is sent together.
//
// Each picture keeps the rows it lacks of the latest one, so that the game
// redraws only those and the rows that changed, not the whole window.
#include <array>
#include <atomic>
#include <cstdint>
#include <vector>

namespace zax {

// Window rows, one flag a row.
struct RowSet {
    bool all = false;
    std::vector<std::uint8_t> rows;
    void clear(int height);
    void add(int y0, int y1); // [y0, y1)
    void add(const RowSet& other);
    bool empty() const;
    // The marked rows as runs [begin, end) within `height`.
    std::vector<std::pair<int, int>> runs(int height) const;
};

struct Frame {
    int width = 0, height = 0;
    std::vector<std::uint32_t> pixels;
    // What differs from the picture taken before it: set by the game's
    // thread before handing over, read by the sender after taking.
    RowSet changed;
};

class FrameExchange {
  public:
    // The game's side. The picture to draw into next; `lacking` is what it
    // lacks of the latest picture handed over (all of it when its size
    // differs from width x height, to which it is then resized and blacked).
    Frame& drawing(int width, int height, RowSet*& lacking);
    // Hands the drawn picture over, `rows` being what changed in it since
    // the picture before. Never waits.
    void handOver(const RowSet& rows);

    // The sender's side: waits for a picture not yet taken and takes it;
    // null once closed.
    const Frame* take();

    // Ends take()'s waits, at once and for good.
    void close();

  private:
    static constexpr unsigned indexMask = 3, fresh = 4, closed = 8;
    std::array<Frame, 3> frames;
    std::array<RowSet, 3> lacks; // the game's thread's alone
    unsigned drawn = 0, sent = 2;
    std::atomic<unsigned> waiting{1};
};

} // namespace zax
