// The page's way to the room server: the browser's WebSocket, one frame a
// binary message. The page keeps the socket and queues what arrives; the
// game takes the messages inside its waits, which give the page back to
// the browser until a message comes or the time is up.
#include "host/web/web_online.h"

#include <emscripten.h>

#include <iostream>

#include "host/net_play.h"
#include "net/room_transport.h"

// Provided by the page (web/zaxball-lib.js).
extern "C" {
int zax_ws_open(const char* url); // 0 when the address is not a WebSocket's
void zax_ws_send(const std::uint8_t* bytes, int size);
int zax_ws_state(); // 0 connecting, 1 open, 2 closed
// The size of the next message, copied to `to` when it fits in `room`, and
// dropped; -1 when none is queued.
int zax_ws_take(std::uint8_t* to, int room);
void zax_ws_close();
void zax_ws_wait(double ms); // until a message or a change of state, at most ms
void zax_room_code(const char* code);
void zax_net_note(const char* text);
}

namespace zax {

namespace {

class WebRoomWire final : public net::RoomWire {
  public:
    Event service(double seconds, std::vector<std::uint8_t>& frame) override {
        double end = emscripten_get_now() + seconds * 1000.0;
        for (;;) {
            if (closedTold) return Event::none;
            int state = zax_ws_state();
            if (state >= 1 && !linkedTold) {
                linkedTold = true;
                return Event::linked;
            }
            // Into a buffer of its own: the look costs nothing when no
            // message waits, which is most of them.
            int n = zax_ws_take(buffer.data(), static_cast<int>(buffer.size()));
            if (n >= 0 && static_cast<std::size_t>(n) <= room::serverFrameLimit) {
                frame.assign(buffer.begin(), buffer.begin() + n);
                counts.bytesReceived += frame.size();
                ++counts.packetsReceived;
                return Event::frame;
            }
            if (n >= 0) continue; // larger than any frame the server sends
            if (state == 2) {
                closedTold = true;
                return Event::closed;
            }
            double left = end - emscripten_get_now();
            if (left <= 0) return Event::none;
            zax_ws_wait(left);
        }
    }
    void put(const std::vector<std::uint8_t>& frame) override {
        zax_ws_send(frame.data(), static_cast<int>(frame.size()));
        counts.bytesSent += frame.size();
        ++counts.packetsSent;
    }
    void hangUp() override { zax_ws_close(); }
    void drop() override { zax_ws_close(); }
    net::TransportStats stats() const override { return counts; }

  private:
    std::vector<std::uint8_t> buffer = std::vector<std::uint8_t>(room::serverFrameLimit);
    bool linkedTold = false, closedTold = false;
    net::TransportStats counts;
};

} // namespace

int playOnline(Host& host, Options options) {
    if (options.online.empty()) {
        std::cerr << "zaxball: a page plays online only through a room server\n";
        return 2;
    }
    if (!zax_ws_open(options.online.c_str())) {
        std::cerr << "zaxball: '" << options.online
                  << "' is not a room server's address (ws://HOST:PORT or wss://...)\n";
        return 2;
    }
    NetLink link;
    auto room = net::RoomTransport::over(std::make_unique<WebRoomWire>());
    if (!openRoomLink(options, std::move(room), link, {},
                      [](const std::string& code) { zax_room_code(code.c_str()); }))
        return 3;
    return runNetworked(host, options, link, false, [&](NetHost& net) {
        if (link.watch) net.fastForward();
        net.waiting = [](double waited) {
            // Brief waits are the lockstep's own; longer ones the player sees.
            if (waited > 0.5) zax_net_note("Waiting for the other player...");
        };
        net.ending = [](const std::string& message) { zax_net_note(message.c_str()); };
    });
}

} // namespace zax
