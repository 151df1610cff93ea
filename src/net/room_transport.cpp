#include "net/room_transport.h"

#include <algorithm>
#include <chrono>
#include <deque>
#include <map>

#include "net/protocol.h"
#include "net/session.h"

namespace zax::net {

namespace {

constexpr std::size_t queueLimit = 1024;
// The server allows a few hundred messages a second; the lockstep may send
// its latest keys every millisecond, and only the newest of them matters.
constexpr double latestInterval = 0.006;
// A ping when nothing went for this long, or nothing came: the server
// answers every ping, so its silence can be timed.
constexpr double pingInterval = 5.0;
constexpr double quietInterval = 1.0;
// Of a gap between two looks at the wire, at most this much beyond the
// wait asked for counts as the server's silence; the rest is this process
// not getting the CPU, while what the server sent waits unread.
constexpr double stallAllowance = 0.25;

double steadyNow() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

} // namespace

struct RoomTransport::State {
    std::unique_ptr<RoomWire> wire;
    bool linked = false; // connected to the server
    bool open = true;    // the wire is not closed
    bool started = false, gone = false, watching = false, live = false;
    room::Seat seat = room::Seat::none;
    std::string code, why;
    std::deque<std::vector<std::uint8_t>> queue;
    // The newest latest-delivery message of each kind (its first byte):
    // a ping must not take the place of keys that wait for their turn, or
    // a side that is long between key reads would leave the other waiting.
    std::map<std::uint8_t, std::vector<std::uint8_t>> pendingLatest;
    double lastLatest = -1, lastSent = 0, lastPing = 0;
    // The server's silence, timed only while looking at the wire.
    double silence = 0, lastLooked = steadyNow(), lastHeard = steadyNow();
    double serverTimeout = peerTimeout;

    void put(const std::vector<std::uint8_t>& frame, Delivery delivery = Delivery::reliable) {
        if (!open || gone) return;
        if (delivery == Delivery::latest)
            wire->putLatest(frame);
        else
            wire->put(frame);
        lastSent = steadyNow();
    }

    void frame(std::span<const std::uint8_t> bytes) {
        auto d = room::decodeFrame(bytes, room::serverFrameLimit);
        if (d.error != room::DecodeError::none) return;
        const room::Frame& f = d.frame;
        switch (f.type) {
        case room::FrameType::created: code = room::showCode(f.code); break;
        case room::FrameType::start:
            seat = f.seat;
            started = true;
            break;
        case room::FrameType::watching: watching = started = true; break;
        case room::FrameType::live: live = true; break;
        case room::FrameType::history:
            if (auto raw = room::expandChunk(f.payload)) {
                if (auto entries = room::splitHistory(*raw))
                    for (const auto& e : *entries)
                        keep(e.seat, e.blob);
            }
            break;
        case room::FrameType::relayed:
            if (watching) {
                keep(f.seat, f.payload);
            } else if (f.seat != seat && queue.size() < queueLimit &&
                       f.payload.size() <= maxMessageSize) {
                queue.emplace_back(f.payload.begin(), f.payload.end());
            }
            break;
        case room::FrameType::gone:
            if (f.seat != seat && !watching) {
                gone = true;
                why = "the other player left the room";
            }
            break;
        case room::FrameType::ended:
            gone = true;
            why = std::string(room::roomEndText(f.end));
            break;
        case room::FrameType::refused:
            gone = true;
            why = "the server refused: " + std::string(f.text);
            break;
        default: break;
        }
    }

    // A spectator keeps every message, its sender's seat first: it reads
    // the whole match, however long.
    void keep(room::Seat from, std::span<const std::uint8_t> blob) {
        if (blob.size() > maxMessageSize) return;
        std::vector<std::uint8_t> tagged;
        tagged.reserve(blob.size() + 1);
        tagged.push_back(static_cast<std::uint8_t>(from));
        tagged.insert(tagged.end(), blob.begin(), blob.end());
        queue.push_back(std::move(tagged));
    }

    void look(double waited) {
        double t = steadyNow();
        silence += std::clamp(t - lastLooked, 0.0, std::max(0.0, waited) + stallAllowance);
        lastLooked = t;
    }
    void heard() {
        silence = 0;
        lastHeard = steadyNow();
    }

    bool service(double seconds) {
        std::vector<std::uint8_t> bytes;
        RoomWire::Event event = wire->service(seconds, bytes);
        look(seconds);
        switch (event) {
        case RoomWire::Event::none:
            // Judged only when nothing more has come: what did is read.
            if (linked && open && !gone && silence >= serverTimeout) {
                gone = true;
                why = "the room server stopped answering";
                wire->drop();
                open = false;
            }
            return false;
        case RoomWire::Event::linked:
            linked = true;
            heard();
            break;
        case RoomWire::Event::frame:
            heard();
            frame(bytes);
            break;
        case RoomWire::Event::closed:
            open = false;
            if (!gone) why = "the server closed the connection";
            gone = true;
            break;
        }
        return true;
    }

    // The newest latest-keys message when its turn has come, and a ping
    // when nothing else went for a while.
    void due() {
        double t = steadyNow();
        if (!pendingLatest.empty() && t - lastLatest >= latestInterval) {
            for (const auto& [kind, bytes] : pendingLatest)
                put(room::encodeGame(bytes), Delivery::latest);
            pendingLatest.clear();
            lastLatest = t;
        }
        if (linked && (t - lastSent >= pingInterval || t - lastHeard >= quietInterval) &&
            t - lastPing >= quietInterval) {
            put(room::encodePing());
            lastPing = t;
        }
    }
};

RoomTransport::RoomTransport(std::unique_ptr<State> s) : state(std::move(s)) {}
RoomTransport::~RoomTransport() = default;

std::unique_ptr<RoomTransport> RoomTransport::open(const Endpoint& server, std::string& error) {
    auto wire = openEnetRoomWire(server, error);
    if (!wire) return nullptr;
    return over(std::move(wire));
}

std::unique_ptr<RoomTransport> RoomTransport::over(std::unique_ptr<RoomWire> wire) {
    auto state = std::make_unique<State>();
    state->wire = std::move(wire);
    return std::unique_ptr<RoomTransport>(new RoomTransport(std::move(state)));
}

bool RoomTransport::enter(RoomRequest request, const room::Code& code, double seconds,
                          const std::function<void(const std::string&)>& shown,
                          const std::function<void()>& pump, std::string& error) {
    State& s = *state;
    double end = now() + seconds;
    bool asked = false, told = false;
    while (!s.started) {
        if (s.gone || now() >= end) {
            error = s.gone ? s.why
                           : (s.linked ? "nobody joined the room in time"
                                       : "no answer from the room server");
            return false;
        }
        s.service(0.05);
        if (s.linked && !asked) {
            asked = true;
            switch (request) {
            case RoomRequest::create: s.put(room::encodeCreate()); break;
            case RoomRequest::join: s.put(room::encodeJoin(code)); break;
            case RoomRequest::watch: s.put(room::encodeWatch(code)); break;
            }
        }
        if (!told && !s.code.empty()) {
            told = true;
            if (shown) shown(s.code);
        }
        s.due();
        if (pump) pump();
    }
    return true;
}

room::Seat RoomTransport::seat() const {
    return state->seat;
}

bool RoomTransport::live() const {
    return state->live;
}

void RoomTransport::send(const std::vector<std::uint8_t>& bytes, Delivery delivery) {
    State& s = *state;
    // A spectator's keys are never sent.
    if (!s.started || s.gone || s.watching || bytes.empty() || bytes.size() > room::gameBlobLimit)
        return;
    if (delivery == Delivery::latest) {
        s.pendingLatest[bytes.front()] = bytes;
        s.due();
        return;
    }
    s.put(room::encodeGame(bytes));
}

std::optional<std::vector<std::uint8_t>> RoomTransport::receive(double seconds) {
    State& s = *state;
    double end = now() + std::max(0.0, seconds);
    for (;;) {
        s.due();
        if (!s.queue.empty()) {
            std::vector<std::uint8_t> packet = std::move(s.queue.front());
            s.queue.pop_front();
            return packet;
        }
        if (s.gone) return std::nullopt;
        double left = end - now();
        // Short turns while a latest-keys message waits for its turn.
        double cap = s.pendingLatest.empty() ? 1.0 : latestInterval;
        bool any = s.service(std::clamp(left, 0.0, cap));
        if (!any && left <= 0) {
            while (s.service(0) && s.queue.empty()) {
            }
            if (s.queue.empty()) return std::nullopt;
        }
    }
}

bool RoomTransport::connected() const {
    return state->started && !state->gone;
}

double RoomTransport::now() const {
    return steadyNow();
}

void RoomTransport::close(double seconds) {
    State& s = *state;
    if (!s.pendingLatest.empty()) {
        for (const auto& [kind, bytes] : s.pendingLatest)
            s.put(room::encodeGame(bytes));
        s.pendingLatest.clear();
    }
    if (!s.open) return;
    // The match is over for this side: the room ends with it.
    if (s.started && !s.gone && !s.watching) s.put(room::encodeEnd());
    s.wire->hangUp();
    double end = now() + seconds;
    while (s.open && now() < end)
        s.service(0.01);
    if (s.open) s.wire->drop();
    s.open = false;
    s.gone = true;
}

TransportStats RoomTransport::stats() const {
    return state->wire->stats();
}

std::string RoomTransport::endReason() const {
    return state->why;
}

} // namespace zax::net
