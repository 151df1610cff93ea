#pragma once
// Network play for every host: a Host between the game and the real host
// that gives the game's key reads only the keys both sides agreed on.
//
// The sync points are the game's key reads and the turns of a wait for a
// key within one read (an empty poll right after another, with no look at
// the clock between: a timed wait looks at the clock, a wait for a key
// does not). Both sides make the same calls in the same order, so they
// number the sync points alike. The real host's own keys are taken out of
// the game's queue as soon as it puts them there and sent; the queue holds
// only agreed keys, so it fills and drops exactly as on one keyboard.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "base/host.h"
#include "host/options.h"
#include "net/enet_transport.h"
#include "net/room_transport.h"
#include "net/session.h"
#include "net/watch.h"

namespace zax {

// The hash of the files a match depends on: both sides must have the same.
std::uint64_t gameFilesHash();
// The machine and game state as the state report has it, without the clock.
std::uint64_t stateHash();
// The main menu is on the screen, waiting for its choice.
bool mainMenuShowing();

// The sound card's registers as the game last set them, for a host that
// heard none of it: written again in the order they were first set.
struct PortShadow {
    void write(std::uint16_t port, std::uint8_t value);
    void replay(Host& to);

  private:
    struct Last {
        long order;
        int selected; // the register the port before this one chose; -1: none
        std::uint8_t value;
    };
    std::map<std::pair<std::uint16_t, int>, Last> ports;
    std::map<std::uint16_t, std::uint8_t> lastValue;
    long writes = 0;
};

struct NetHost final : Host {
    NetHost(Host& inner, net::KeySource& session);
    double now() override;
    void sleepUntil(double t) override;
    void idle() override;
    void present() override;
    void portWrite(std::uint16_t port, std::uint8_t value) override;
    void beforeKeyRead(long index) override;
    void keyTaken(long index, KeyPress key) override;
    // The program ended by itself: the other side hears it.
    void finish();
    // A spectator's window or page: until it has caught up, the game runs
    // on a clock of its own as fast as it can, with no picture and no
    // sound; then it follows live, its clock that far ahead of the host's.
    void fastForward();

    Host& inner;
    net::KeySource& session;
    // Called while a sync point waits for the other side (seconds so far).
    std::function<void(double)> waiting;
    // Called once when a spectator has caught up with the match.
    std::function<void()> wentLive;
    // Called once when the match ends otherwise than by the program's own
    // end, with what to tell the player.
    std::function<void(const std::string&)> ending;
    // The match is over, with this for the player.
    std::string endMessage;
    int endStatus = 0;
    bool ended = false;
    long step = 0; // the next sync point

  private:
    enum class Call { none, read, idle, other } last = Call::none;
    bool forwarding = false;
    double forwardTime = 0; // the game's clock while forwarding
    double offset = 0;      // the game's clock less the real host's
    PortShadow shadow;
    // Still forwarding; the first call after catching up goes live.
    bool forward();
    bool escapeGiven = false;
    std::string escapeBy;
    // A call of the real host, then a look at the network.
    template <class F> void innerCall(F&& call);
    // The real host's keys go to this side's typing, not the game's queue.
    template <class F> void withOwnQueue(F&& call);
    void syncPoint();
    [[noreturn]] void end(const net::SessionEnded& e);
};

// Connects as the options say (--host or --join), for the given host's
// waits: false with the message on stderr. The session and its transport
// live in `link`.
struct NetLink {
    std::unique_ptr<net::Transport> transport;
    std::unique_ptr<net::Session> session;
    std::unique_ptr<net::Watch> watch; // a spectator's, instead of a session
};
bool openNetLink(const Options& options, NetLink& link, const std::function<void()>& pump);
// The parts every host shares: the session's settings as the options say,
// and the handshake over `link.transport` (false with the message on stderr).
net::SessionConfig sessionConfig(const Options& options);
bool startSession(const net::SessionConfig& config, NetLink& link,
                  const std::function<void()>& pump);
// Through a room server reached over `room`: asks for the room the options
// name (--create, --room or --watch) and starts the session or the watch;
// `shown` gets a created room's code as soon as it is known.
bool openRoomLink(const Options& options, std::unique_ptr<net::RoomTransport> room, NetLink& link,
                  const std::function<void()>& pump,
                  const std::function<void(const std::string&)>& shown);
// Where a match is recorded unless --record says: a new numbered demo
// file where the game writes its files.
std::string matchDemoPath();
// The run of a networked program on `base`: runGame through a NetHost.
int runNetworked(Host& base, Options options, NetLink& link, bool realTime,
                 const std::function<void(NetHost&)>& setUp = {});

} // namespace zax
