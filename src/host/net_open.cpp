// Opening a match from a program: over UDP, straight to the other player
// or through a room server.
#include <iostream>

#include "host/net_play.h"
#include "net/room_transport.h"

namespace zax {

// Opens the link by one of three routes: a room server when --online is given, a UDP listen for
// --host, and otherwise a connection to the --join address. A false return means the reason is
// already on stderr.
bool openNetLink(const Options& options, NetLink& link, const std::function<void()>& pump) {
    std::string error;
    if (!options.online.empty()) {
        net::Endpoint server;
        if (!net::parseRoomServer(options.online, server, error)) {
            std::cerr << "zaxball: " << error << "\n";
            return false;
        }
        auto room = net::RoomTransport::open(server, error);
        if (!room) {
            std::cerr << "zaxball: " << error << "\n";
            return false;
        }
        return openRoomLink(options, std::move(room), link, pump, {});
    }
    // waitConnected takes a plain function and a void pointer, so this adapter carries the
    // std::function through them. It holds a pointer to `pump`, which lives until this function
    // returns, and an empty `pump` is skipped.
    struct Pump {
        const std::function<void()>* f;
        static void call(void* p) {
            auto* self = static_cast<Pump*>(p);
            if (*self->f) (*self->f)();
        }
    } pumper{&pump};
    net::SessionConfig config = sessionConfig(options);
    if (options.netHost) {
        auto host = net::EnetTransport::listen(options.netPort, error);
        if (!host) {
            std::cerr << "zaxball: " << error << "\n";
            return false;
        }
        std::cerr << "zaxball: waiting for the other player on UDP port " << host->port()
                  << std::endl;
        if (!host->waitConnected(options.netWait, error, &Pump::call, &pumper)) {
            std::cerr << "zaxball: " << error << "\n";
            return false;
        }
        // The transport has to be in `link` before startSession below, which builds the session on
        // *link.transport.
        link.transport = std::move(host);
    } else {
        net::Endpoint to;
        if (!net::parseEndpoint(options.join, to, error)) {
            std::cerr << "zaxball: " << error << "\n";
            return false;
        }
        auto guest = net::EnetTransport::connect(to, error);
        // The test short-circuits, so a failed connect is not waited on; either failure leaves its
        // text in `error`.
        if (!guest || !guest->waitConnected(10.0, error, &Pump::call, &pumper)) {
            std::cerr << "zaxball: " << error << "\n";
            return false;
        }
        link.transport = std::move(guest);
    }
    return startSession(config, link, pump);
}

} // namespace zax
