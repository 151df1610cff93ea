// zaxball-netbench: network play's lockstep measured as a player meets it.
//
// Two of these, one hosting and one joining, play sync points on the
// window's timeline (one a refresh, 70.086 a second) over the game's own
// session and transport, each typing its paddle keys at random moments.
// For every key it prints how long it took from the press to the sync point
// that gave it to the game, against the one-machine figure (the press to
// the next sync point), the delay chosen, the refreshes missed because a
// sync point waited past the next refresh (stalls; the clock then stops,
// as the window's does), and the bytes a second each way.
//
//   zaxball-netbench --host PORT [--seconds S] [--seed N] [--label TEXT]
//   zaxball-netbench --join ADDR:PORT [--seconds S] [--seed N]
#include <time.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <random>
#include <string>
#include <vector>

#include "net/enet_transport.h"
#include "net/session.h"

using namespace zax::net;

namespace {

double now() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

void sleepUntil(double t) {
    auto ns = static_cast<long long>(t * 1e9);
    timespec ts{static_cast<time_t>(ns / 1000000000), static_cast<long>(ns % 1000000000)};
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &ts, nullptr) != 0) {
    }
}

double percentile(std::vector<double> v, double p) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, static_cast<std::size_t>(p * static_cast<double>(v.size())))];
}

double mean(const std::vector<double>& v) {
    double s = 0;
    for (double x : v)
        s += x;
    return v.empty() ? 0 : s / static_cast<double>(v.size());
}

int usage() {
    std::fprintf(stderr, "usage: zaxball-netbench --host PORT | --join ADDR:PORT [--seconds S] "
                         "[--seed N] [--label TEXT]\n");
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    bool hosting = false;
    std::string join, label = "network";
    int port = 0;
    double seconds = 30;
    unsigned seed = 1;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (i + 1 >= argc) return usage();
        if (a == "--host")
            hosting = true, port = std::atoi(argv[++i]);
        else if (a == "--join")
            join = argv[++i];
        else if (a == "--seconds")
            seconds = std::atof(argv[++i]);
        else if (a == "--seed")
            seed = static_cast<unsigned>(std::atoi(argv[++i]));
        else if (a == "--label")
            label = argv[++i];
        else
            return usage();
    }
    if (hosting == !join.empty() || seconds <= 0 || seconds > 3600) return usage();

    std::string error;
    std::unique_ptr<EnetTransport> transport;
    if (hosting) {
        transport = EnetTransport::listen(static_cast<std::uint16_t>(port), error);
        if (transport)
            std::fprintf(stderr, "netbench: listening on UDP port %d\n", transport->port());
    } else {
        Endpoint to;
        if (parseEndpoint(join, to, error)) transport = EnetTransport::connect(to, error);
    }
    if (!transport || !transport->waitConnected(60, error)) {
        std::fprintf(stderr, "netbench: %s\n", error.c_str());
        return 1;
    }
    SessionConfig config;
    config.role = hosting ? Role::host : Role::guest;
    config.gameVersion = "netbench 1";
    config.seed = 1;
    Session session(*transport, config);
    if (!session.handshake(peerTimeout, error, {})) {
        std::fprintf(stderr, "netbench: %s\n", error.c_str());
        return 1;
    }

    std::mt19937 random(seed * 2 + (hosting ? 0 : 1));
    std::uniform_real_distribution<double> unit(0, 1);
    const std::vector<NetKey> keys = hosting ? std::vector<NetKey>{{'a', 0}, {'d', 0}, {'s', 0}}
                                             : std::vector<NetKey>{{0, 75}, {0, 77}, {0, 80}};
    const long steps = static_cast<long>(seconds / syncPeriod);
    const double keysPerSecond = 3;

    std::deque<double> pressed; // own keys on their way, by press time
    std::vector<double> toRead, toNextRead;
    long stalls = 0;
    int maxDelay = 0;
    double start = now(), shift = 0, lastSync = start;
    TransportStats before = transport->stats();
    try {
        for (long k = 0; k < steps; ++k) {
            double due = start + shift + static_cast<double>(k) * syncPeriod;
            // As the window's host does: a look at the network every few
            // milliseconds of a wait.
            while (now() < due - 0.005) {
                sleepUntil(now() + 0.005);
                session.service();
            }
            sleepUntil(due);
            // Keys pressed since the last sync point, at random moments.
            double t = now();
            if (unit(random) < keysPerSecond * syncPeriod) {
                double press = lastSync + unit(random) * (t - lastSync);
                session.type(keys[static_cast<std::size_t>(k) % keys.size()]);
                pressed.push_back(press);
                toNextRead.push_back(t - press);
            }
            std::vector<NetKey> given = session.sync(k, [] { return 0; }, {});
            double after = now();
            lastSync = after;
            std::size_t hostKeys = session.lastTakeHostKeys();
            std::size_t own = hosting ? hostKeys : given.size() - hostKeys;
            for (std::size_t i = 0; i < own && !pressed.empty(); ++i) {
                toRead.push_back(after - pressed.front());
                pressed.pop_front();
            }
            maxDelay = std::max(maxDelay, session.stats().delay);
            // The refresh was missed: the window's clock stops meanwhile.
            if (after > due + syncPeriod) {
                ++stalls;
                if (std::getenv("NETBENCH_TRACE"))
                    std::fprintf(stderr, "stall at %ld (%.1f s) %.1f ms late\n", k, after - start,
                                 (after - due) * 1000);
                shift += after - due;
            }
        }
        session.finish(ByeReason::quit, steps - 1);
    } catch (const SessionEnded& e) {
        std::fprintf(stderr, "netbench: ended: %s\n", e.message.c_str());
        return 1;
    }
    double elapsed = now() - start;
    SessionStats s = session.stats();
    double added = mean(toRead) - mean(toNextRead);
    std::printf("%-22s %-5s delay %d (max %d) keys %zu press-to-read %.1f ms (p90 %.1f) "
                "one machine %.1f ms added %.1f ms stalls/min %.1f rtt median %.1f ms "
                "sent %.0f B/s received %.0f B/s\n",
                label.c_str(), hosting ? "host" : "guest", s.delay, maxDelay, toRead.size(),
                mean(toRead) * 1000, percentile(toRead, 0.9) * 1000, mean(toNextRead) * 1000,
                added * 1000, static_cast<double>(stalls) * 60 / elapsed, s.rttMedian * 1000,
                static_cast<double>(s.transport.bytesSent - before.bytesSent) / elapsed,
                static_cast<double>(s.transport.bytesReceived - before.bytesReceived) / elapsed);
    return 0;
}
