// The room server's decoder and rooms: the input is a run of frames from a
// few connections (one byte picks the connection and what happens, two give
// the length, then the frame). Everything the server sends back must be a
// frame a client reads, and the history a spectator gets must expand.
#include <map>

#include "net/room_protocol.h"
#include "rooms.h"

namespace {

namespace room = zax::room;
namespace srv = zax::server;

void check(std::span<const std::uint8_t> frame) {
    auto d = room::decodeFrame(frame, room::serverFrameLimit);
    if (d.error != room::DecodeError::none) __builtin_trap();
    if (d.frame.type == room::FrameType::history) {
        auto raw = room::expandChunk(d.frame.payload);
        if (!raw || !room::splitHistory(*raw)) __builtin_trap();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The client's own reading of anything, as a page or a program would.
    auto d = room::decodeFrame({data, size}, room::serverFrameLimit);
    if (d.error == room::DecodeError::none && d.frame.type == room::FrameType::history) {
        if (auto raw = room::expandChunk(d.frame.payload)) room::splitHistory(*raw);
    }
    if (size <= 64) room::parseCode({reinterpret_cast<const char*>(data), size});

    srv::Server s;
    s.log = nullptr;
    s.limits.spectatorsPerRoom = 2;
    s.limits.roomsPerAddress = 2;
    std::map<srv::ConnId, bool> open;
    std::vector<room::Code> codes;
    s.send = [&](srv::ConnId id, std::span<const std::uint8_t> b, srv::Delivery) {
        if (!open.count(id)) __builtin_trap();
        check(b);
        auto f = room::decodeFrame(b, room::serverFrameLimit);
        if (f.frame.type == room::FrameType::created) codes.push_back(f.frame.code);
    };
    s.close = [&](srv::ConnId id) { open.erase(id); };
    double t = 0;
    std::size_t at = 0;
    while (at + 3 <= size) {
        std::uint8_t op = data[at];
        std::size_t len = std::size_t{data[at + 1]} << 8 | data[at + 2];
        at += 3;
        len = std::min(len, size - at);
        srv::ConnId id = 1 + (op & 7);
        t += (op >> 6) * 0.5;
        if (!open.count(id) && !s.conns.count(id)) {
            open[id] = true;
            srv::accept(s, id, (op & 8) ? "a" : "b", t);
        }
        std::vector<std::uint8_t> frame(data + at, data + at + len);
        // Bit 5: a join or watch of a room that exists, with the code filled in.
        if ((op & 32) && !codes.empty() && frame.size() >= room::headerSize + room::codeChars)
            std::copy(codes.back().begin(), codes.back().end(), frame.begin() + room::headerSize);
        if (op & 16)
            srv::lost(s, id, t);
        else if (s.conns.count(id))
            srv::receive(s, id, frame, t);
        srv::tick(s, t);
        at += len;
    }
    srv::stop(s, t);
    if (!s.conns.empty() || !s.rooms.empty()) __builtin_trap();
    return 0;
}
