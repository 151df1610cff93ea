// Network play: the messages, the lockstep between two sides, and two real
// programs playing over loopback, with hostile peers among them.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <deque>
#include <fstream>
#include <memory>
#include <mutex>
#include <regex>
#include <sstream>
#include <thread>

#include "fixture.h"
#include "net/enet_transport.h"
#include "net/lockstep.h"
#include "net/protocol.h"
#include "net/session.h"
#include "program_run.h"

namespace net_play_test {

using namespace zax::net;

// Each message kind makes one round trip through encode and decode. The same bytes are then cut at
// every length from 0 to one short and lengthened by one, so decode has to account for the exact
// packet size.
TEST(NetProtocol, EveryMessageReadsBackAsWritten) {
    // The range runs from step 880 to horizon 900 and the keys lie inside it. Two keys share step
    // 890, so decode's order check must refuse falling steps but accept equal ones.
    Keys keys{900, 880, 870, 850, 4, {{880, {'a', 0}}, {890, {0, 75}}, {890, {27, 1}}}};
    std::vector<Message> all = {Hello{protocolVersion, Role::guest, "zaxball 0.1.0", 77, 5, 3},
                                keys,
                                StateHash{140, 0x1234567890abcdefULL},
                                Bye{ByeReason::stateMismatch, 12},
                                Ping{99},
                                Pong{100}};
    for (const Message& m : all) {
        std::vector<std::uint8_t> bytes = encode(m);
        std::string error;
        auto back = decode(bytes.data(), bytes.size(), error);
        ASSERT_TRUE(back) << error;
        // Message is a variant, so this compares the kind of message as well as its contents.
        EXPECT_EQ(*back, m);
        // Every shorter or longer packet is refused whole.
        for (std::size_t n = 0; n < bytes.size(); ++n)
            EXPECT_FALSE(decode(bytes.data(), n, error)) << "cut to " << n;
        // One trailing zero is enough: a decoder that stops after the last field and ignores the
        // rest would accept it.
        bytes.push_back(0);
        EXPECT_FALSE(decode(bytes.data(), bytes.size(), error));
    }
}

TEST(NetProtocol, MessagesThatBreakTheRulesAreRefused) {
    // Starts from a Keys message with range 90 to 100, delay 2 and one key at step 95, then lets
    // the caller change it. Keeping the rest in order ties a refusal to the changed field.
    auto keysWith = [](auto change) {
        Keys k{100, 90, 0, 0, 2, {{95, {'a', 0}}}};
        change(k);
        return encode(k);
    };
    struct Case {
        const char* what;
        std::vector<std::uint8_t> bytes;
    } cases[] = {
        {"unknown type", {99, 1, 2}},
        {"empty", {}},
        {"oversized", std::vector<std::uint8_t>(maxMessageSize + 1, 5)},
        {"range backwards", keysWith([](Keys& k) { k.from = 101; })},
        {"range too long", keysWith([](Keys& k) { k.from = 0, k.horizon = maxSpan + 5; })},
        {"key outside its range", keysWith([](Keys& k) { k.keys[0].step = 101; })},
        {"keys out of order", keysWith([](Keys& k) {
             // Steps 96 and 95 both lie within 90 to 100, so the falling order is what is left to
             // refuse.
             k.keys = {{96, {'a', 0}}, {95, {'b', 0}}};
         })},
        {"delay 0", keysWith([](Keys& k) { k.delay = 0; })},
        {"horizon past the limit", keysWith([](Keys& k) { k.horizon = maxStep + 1; })},
        {"bye with no reason", {4, 0, 0, 0, 0, 0}},
        {"hello with an unknown role", {1, 1, 0, 9, 0}},
    };
    // For the empty case data() may be a null pointer, so decode has to check the size before it
    // reads the type byte.
    for (const Case& c : cases) {
        std::string error;
        EXPECT_FALSE(decode(c.bytes.data(), c.bytes.size(), error)) << c.what;
    }
    // A count that claims more keys than the packet holds.
    std::vector<std::uint8_t> k = keysWith([](Keys&) {});
    // The index 16 depends on how encode lays out a Keys message. If a field before the count is
    // added, removed or resized, this index must move with it, or the test damages some other
    // byte.
    k[16] = 60;
    std::string error;
    EXPECT_FALSE(decode(k.data(), k.size(), error));
}

// Two sides passing their messages straight to each other, each playing
// sync points as soon as it may; what each game's queue gets, in order.
struct Pair {
    Lockstep host{Role::host}, guest{Role::guest};
    // play() and the hand-made step in one delay case push one entry per sync point, starting at
    // 0, so hostGot[s] is what the host took at sync point s. The tests index by step and rely on
    // this.
    std::vector<std::vector<NetKey>> hostGot, guestGot;
    // The guest's reply is built after it has received the host's message, so it can already
    // reflect a new delay. A failed ASSERT leaves this function but not its caller.
    void exchange() {
        std::string error;
        ByeReason reason;
        ASSERT_TRUE(guest.receive(host.outgoing(), error, reason)) << error;
        ASSERT_TRUE(host.receive(guest.outgoing(), error, reason)) << error;
    }
    // Carries on from one play() call to the next: after play(20) the following call begins at
    // step 20, and the steps passed to typing are these absolute numbers.
    long next = 0;
    // One step is typing, prepare on both sides, the exchange, then take. Keys must be typed
    // before prepare so that it can schedule them, and take must wait until both sides are ready
    // for that step.
    void play(long steps, const std::function<void(long)>& typing) {
        for (long end = next + steps; next < end; ++next) {
            long s = next;
            typing(s);
            host.prepare(s);
            guest.prepare(s);
            exchange();
            // Ready on both sides after a single exchange shows that neither has to wait another
            // round when no message is lost. The four horizons are printed because they show which
            // side fell behind.
            ASSERT_TRUE(host.ready(s) && guest.ready(s))
                << s << " " << host.peerHorizon << " " << guest.peerHorizon << " " << host.myHorizon
                << " " << guest.myHorizon;
            hostGot.push_back(host.take(s));
            guestGot.push_back(guest.take(s));
        }
    }
};

// A key typed at step s is taken at s plus the delay, by both sides. Within a step the host's keys
// come before the guest's, and each side's own keys keep the order they were typed in.
TEST(NetLockstep, BothQueuesGetTheSameKeysAtTheSameSyncPointHostFirst) {
    Pair p;
    p.play(40, [&](long s) {
        // The guest types first here, yet the host's key is expected first below: the order in a
        // step follows the role, not the time of typing.
        if (s == 3) p.guest.type({0, 75}), p.host.type({'a', 0});
        if (s == 10) p.host.type({'d', 0}), p.host.type({'s', 0});
        if (s == 10) p.guest.type({0, 77});
        // Not the guest's to give: never sent.
        if (s == 12) p.guest.type({'2', 0}), p.guest.type({'a', 0});
    });
    EXPECT_EQ(p.hostGot, p.guestGot);
    // The delay is read from the host rather than written as a number, so the expected positions
    // follow the default if it changes.
    int delay = p.host.delay;
    ASSERT_EQ(p.hostGot[3 + delay], (std::vector<NetKey>{{'a', 0}, {0, 75}}));
    ASSERT_EQ(p.hostGot[10 + delay], (std::vector<NetKey>{{'d', 0}, {'s', 0}, {0, 77}}));
    // Only '2' is searched for, because an 'a' is rightly present from the host at step 3. The
    // comparison of both queues above covers the rest.
    for (const auto& step : p.guestGot)
        for (NetKey k : step)
            EXPECT_NE(k.code, '2');
}

// Plays 20 steps on the starting delay, changes it on the host alone and checks that the guest
// takes over both the new value and the step it starts from.
TEST(NetLockstep, ADelayChangeTakesEffectWhereBothSidesSaySo) {
    Pair p;
    p.play(20, [](long) {});
    p.host.changeDelay(6);
    // Noted before the guest has heard of the change, so the later comparison shows that the guest
    // adopted the host's own starting point.
    long from = p.host.delayFrom;
    p.play(60, [&](long s) {
        if (s == 30) p.host.type({'x', 0}), p.guest.type({'p', 0});
    });
    EXPECT_EQ(p.guest.delay, 6);
    EXPECT_EQ(static_cast<long>(p.guest.delayFrom), from);
    EXPECT_EQ(p.hostGot, p.guestGot);
    // The keys typed at step 30 come after the change has settled, so they are due at 30 + 6 = 36,
    // host first.
    EXPECT_EQ(p.hostGot[30 + 6], (std::vector<NetKey>{{'x', 0}, {'p', 0}}));
}

// Changes of the delay at awkward moments: before the first key read,
// twice before the horizon moves, and one the guest hears only after the
// keys past its point. None is an error and both queues stay alike.
TEST(NetLockstep, ADelayChangeAtAnyMomentIsAgreedWithoutError) {
    struct Case {
        const char* name;
        // Runs on a fresh Pair before the common 60 steps. It may play steps of its own, as long
        // as it leaves p.next and both queues in line with each other.
        std::function<void(Pair&)> act;
    };
    const std::vector<Case> cases = {
        {"before the first key read", [](Pair& p) { p.host.changeDelay(5); }},
        {"twice before the horizon moves",
         [](Pair& p) {
             p.play(10, [](long) {});
             p.host.changeDelay(6);
             // Nothing is prepared or exchanged between the two calls, so the guest gets no
             // message that shows the delay of 6 on its own.
             p.host.changeDelay(3);
         }},
        {"heard after the keys past its point",
         [](Pair& p) {
             p.play(10, [](long) {});
             // Copied before changeDelay, so this message still carries the old delay and its old
             // starting point.
             Keys stale = p.host.outgoing();
             p.host.changeDelay(7);
             // p.next is 10 here. Preparing that step under the new delay moves the host's horizon
             // on, so `late` covers steps that `stale` did not.
             p.host.prepare(p.next);
             Keys late = p.host.outgoing();
             std::string error;
             ByeReason reason;
             // The guest learns the horizon from a message of a host that
             // did not say its delay yet, then the change.
             stale.horizon = late.horizon;
             // Together with the horizon and the keys, this gives the guest the range of `late`
             // under the old delay. It therefore already holds steps past the change point when
             // the real change arrives.
             stale.from = late.from;
             stale.keys = late.keys;
             ASSERT_TRUE(p.guest.receive(stale, error, reason)) << error;
             ASSERT_TRUE(p.guest.receive(late, error, reason)) << error;
             EXPECT_EQ(p.guest.delay, 7);
             // The guest cannot change the delay for steps it already holds, so its starting point
             // must be no earlier than the horizon it was told.
             EXPECT_GT(static_cast<long>(p.guest.delayFrom), late.horizon - 1);
             // Step 10 is finished by hand because the host has already prepared it, and play()
             // would prepare it again. Both results are pushed and p.next moves on, so index and
             // step still match.
             p.hostGot.push_back(p.host.take(p.next));
             p.guest.prepare(p.next);
             ASSERT_TRUE(p.host.receive(p.guest.outgoing(), error, reason)) << error;
             p.guestGot.push_back(p.guest.take(p.next));
             ++p.next;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Pair p;
        c.act(p);
        long changedFrom = p.host.delayFrom;
        // Both sides type at every step divisible by 7, so keys fall before, around and after the
        // changeover. A key lost, doubled or moved on one side would make the queues differ.
        p.play(60, [&](long s) {
            if (s % 7 == 0) p.host.type({'x', 0}), p.guest.type({'p', 0});
        });
        EXPECT_EQ(p.guest.delay, p.host.delay);
        // At least, not equal: a guest that hears of the change late starts it later than the host
        // does, as in the third case.
        EXPECT_GE(static_cast<long>(p.guest.delayFrom), changedFrom);
        EXPECT_EQ(p.hostGot, p.guestGot);
    }
}

// Messages overlap: a later one repeats keys that an earlier one gave. One lost packet is
// therefore made good by the next, and a packet that arrives out of order adds nothing.
TEST(NetLockstep, LostAndOvertakenMessagesChangeNothing) {
    Lockstep host{Role::host}, guest{Role::guest};
    std::string error;
    ByeReason reason;
    host.type({'q', 0});
    host.prepare(0);
    Keys first = host.outgoing();
    host.prepare(1);
    host.prepare(2);
    Keys later = host.outgoing(); // repeats what `first` said
    ASSERT_TRUE(guest.receive(later, error, reason));
    ASSERT_TRUE(guest.receive(first, error, reason)) << "an old message is old news";
    // The guest has now been told of 'q' twice, by `later` and then by `first`. One 'q' in the
    // result shows that the repeat was not queued again. It was typed for step 0, so it is due at
    // step 0 + delay.
    EXPECT_EQ(guest.take(host.delay), (std::vector<NetKey>{{'q', 0}}));
    // A guest that gives a key of player 1 is refused.
    Lockstep bad{Role::guest};
    // Step 3 lies within the range 0 to 5, so the message is well formed. What is wrong is whose
    // key it is, hence the check on forbiddenKeys and not just on the refusal.
    Keys forged{5, 0, 0, 0, 2, {{3, {'a', 0}}}};
    host.prepare(3);
    EXPECT_FALSE(host.receive(forged, error, reason));
    EXPECT_EQ(reason, ByeReason::forbiddenKeys);
    // Keys for sync points no one can have reached.
    Keys far{2000, 1990, 0, 0, 2, {}};
    EXPECT_FALSE(guest.receive(far, error, reason));
}

// --- Two real programs --------------------------------------------------

using Program = program::Background;

// Drops the two entries that are not part of the comparison between runs. Erasing a name that is
// not there does nothing, so any state file can be passed.
std::map<std::string, std::string> gameLines(const std::string& path) {
    auto all = fixture::readState(path);
    all.erase("time");
    all.erase("frame");
    return all;
}

// Each program gets a directory of its own with the same game files, so the two agree on the data
// without sharing files. Scripts, logs, demos and states go to `work`.
class NetMatch : public ::testing::Test {
  protected:
    fixture::TempDir hostDir, guestDir, work;
    void SetUp() override {
        fixture::writeGameFiles(hostDir);
        fixture::writeGameFiles(guestDir);
    }
    std::string file(const std::string& name) const { return (work.path / name).string(); }
    std::string script(const std::string& name, const std::string& text) const {
        // The stream is a temporary that closes at the end of this statement, so the whole script
        // is on disk before its path is handed to a program.
        std::ofstream(file(name)) << text;
        return file(name);
    }
    // A host that waits up to 30 s for a guest, and a raw transport
    // connected to it, for the tests that play a hostile guest.
    std::unique_ptr<EnetTransport> hostAndConnect(Program& host, const std::string& what) {
        std::string hostScript = script("idle.txt", "at 30 quit\n");
        // Port 0 lets the system choose a free port, so runs side by side do not collide. The
        // chosen number is read back from the program's output.
        host.start({ZAX_GAME_EXE, "--dir", hostDir.path.string(), "--headless", "--script",
                    hostScript, "--host", "0", "--net-wait", "30"},
                   file(what + ".err"));
        std::string port = host.waitFor("UDP port ([0-9]+)");
        EXPECT_FALSE(port.empty()) << host.err();
        // Without this return std::stoi would throw on the empty text and hide the failure just
        // recorded.
        if (port.empty()) return nullptr;
        std::string error;
        auto t = EnetTransport::connect({"127.0.0.1", static_cast<std::uint16_t>(std::stoi(port))},
                                        error);
        EXPECT_TRUE(t && t->waitConnected(10, error)) << error;
        if (!t || !t->connected()) return nullptr;
        return t;
    }
};

// Start-up, a typed level, then the two-player game; nobody moves, so the
// ball leaves the field until one side has 4 points.
TEST_F(NetMatch, TwoProgramsPlayATwoPlayerGameToTheSameEndAndBothDemosReplayToIt) {
    // `at` gives a time and `after` a wait since the line before, so the second key falls at 5 and
    // the third at 6. The state at 400 is taken long after the last key.
    std::string hostScript = script("host.txt", "at 4 key space\n"
                                                "after 1 key 1\n" // the campaign: not offered
                                                "after 1 key 3\n"
                                                "after 0.5 type level1\n"
                                                "after 0.2 key enter\n"
                                                "after 0.5 key 2\n"
                                                "after 3 key a\n"
                                                "at 400 state " +
                                                    file("host-end.txt") + "\n");
    std::string guestScript = script("guest.txt", "at 12 key right\n"
                                                  "after 1 key 2\n" // not the guest's to give
                                                  "after 1 key down\n"
                                                  "at 400 state " +
                                                      file("guest-end.txt") + "\n");
    Program host, guest;
    // The delay and the seed are given to the host alone. The guest's command line has neither, so
    // equal end states also show that it plays with the host's settings.
    host.start({ZAX_GAME_EXE, "--dir", hostDir.path.string(), "--headless", "--script", hostScript,
                "--host", "0", "--net-delay", "4", "--seed", "42", "--end-state",
                file("host-final.txt"), "--record", file("host.demo")},
               file("host.err"));
    std::string port = host.waitFor("UDP port ([0-9]+)");
    ASSERT_FALSE(port.empty()) << host.err();
    guest.start({ZAX_GAME_EXE, "--dir", guestDir.path.string(), "--headless", "--script",
                 guestScript, "--join", "127.0.0.1:" + port, "--end-state",
                 file("guest-final.txt")},
                file("guest.err"));
    EXPECT_EQ(host.wait(), 0) << host.err();
    EXPECT_EQ(guest.wait(), 0) << guest.err();

    auto end = fixture::readState(file("host-end.txt"));
    // The first 11 characters are exactly "Final Score"; whatever follows them in the row is left
    // out of the comparison.
    EXPECT_EQ(end["row 01"].substr(0, 11), "Final Score");
    EXPECT_EQ(end["gameMode"], "2");
    EXPECT_TRUE(end["points1"] == "4" || end["points2"] == "4");
    auto hostFinal = gameLines(file("host-final.txt"));
    EXPECT_EQ(hostFinal, gameLines(file("guest-final.txt")));
    // The guest recorded where the game keeps its files.
    std::string guestDemo = guest.waitFor("recording the match in (.*)");
    ASSERT_FALSE(guestDemo.empty());
    // Each demo is played in a new directory with fresh game files, so nothing left by the match
    // or by the other replay can affect it.
    for (const std::string& demo : {file("host.demo"), guestDemo}) {
        fixture::TempDir replay;
        fixture::writeGameFiles(replay);
        // No seed, level or network option is passed, so the demo itself has to supply what the
        // match depended on.
        auto r = program::run({ZAX_GAME_EXE, "--dir", replay.path.string(), "--headless", "--play",
                               demo, "--end-state", file("replay.txt")});
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(gameLines(file("replay.txt")), hostFinal) << demo;
    }
}

// Esc on either side ends the match on both, at the same key read.
TEST_F(NetMatch, TheGuestsEscEndsTheMatchForBothInTheSameState) {
    // The host chooses the game at 5 and the guest presses Esc at 8, so the key arrives while the
    // match is running.
    std::string hostScript =
        script("host.txt", "at 4 key space\nafter 1 key 2\nat 400 state " + file("h.txt") + "\n");
    std::string guestScript =
        script("guest.txt", "at 8 key esc\nat 400 state " + file("g.txt") + "\n");
    Program host, guest;
    host.start({ZAX_GAME_EXE, "--dir", hostDir.path.string(), "--headless", "--script", hostScript,
                "--host", "0", "--net-delay", "3", "--end-state", file("host-final.txt")},
               file("host.err"));
    std::string port = host.waitFor("UDP port ([0-9]+)");
    ASSERT_FALSE(port.empty()) << host.err();
    guest.start({ZAX_GAME_EXE, "--dir", guestDir.path.string(), "--headless", "--script",
                 guestScript, "--join", "127.0.0.1:" + port, "--end-state",
                 file("guest-final.txt")},
                file("guest.err"));
    EXPECT_EQ(host.wait(), 0) << host.err();
    EXPECT_EQ(guest.wait(), 0) << guest.err();
    // Both programs must name the guest as the one who pressed Esc, so the host's output is
    // checked for the same words.
    for (const Program* p : {&host, &guest})
        EXPECT_NE(p->err().find("player 2 (the guest) pressed Esc"), std::string::npos) << p->err();
    auto end = gameLines(file("host-final.txt"));
    EXPECT_EQ(end, gameLines(file("guest-final.txt")));
    EXPECT_EQ(end["quitGame"], "true"); // the game in play took the Esc first
}

// A peer that breaks the rules in each of these ways is turned away, and
// the host program ends with a message instead of crashing or hanging.
TEST_F(NetMatch, HostilePeersAreRefusedAndNeverStallTheHost) {
    struct Case {
        const char* what;
        std::function<void(Transport&)> act;
        // Text that the host must print, in addition to exiting with status 3. It tells one kind
        // of refusal from another, which the status alone does not.
        const char* message;
    };
    // Version and role are right and the hash is the caller's, so a refusal of this hello points
    // to the game files.
    auto hello = [](std::uint64_t hash) {
        return encode(Hello{protocolVersion, Role::guest, "zaxball 0.1.0", hash, 0, 1});
    };
    const Case cases[] = {
        {"garbage",
         [](Transport& t) {
             t.send({0xde, 0xad, 0xbe, 0xef}, Delivery::reliable);
         },
         "bad message"},
        {"other game files", [&](Transport& t) { t.send(hello(1), Delivery::reliable); },
         "different game files"},
        {"keys before the hello",
         [](Transport& t) {
             // A well-formed message, so it is refused for coming before the hello and not for its
             // contents.
             t.send(encode(Keys{3, 0, 0, 0, 2, {}}), Delivery::reliable);
         },
         "no hello"},
        {"silence", [](Transport&) {}, "no hello"},
        // ENet drops a packet larger than any message unread.
        {"oversized",
         [](Transport& t) { t.send(std::vector<std::uint8_t>(4000, 1), Delivery::reliable); },
         "no hello"},
    };
    // A refused peer ends the host program, so each case starts a new one and connects afresh.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Program host;
        auto t = hostAndConnect(host, c.what);
        ASSERT_TRUE(t);
        c.act(*t);
        // Whatever the host answers is read and dropped.
        for (int i = 0; i < 2000 && t->connected(); ++i)
            t->receive(0.005);
        // Turned away, not hanging: a host still running after 30 s fails here.
        EXPECT_EQ(host.wait(120), 3) << host.err();
        EXPECT_NE(host.err().find(c.message), std::string::npos) << host.err();
    }
}

// A guest that joins properly and then misbehaves during play.
TEST_F(NetMatch, AGuestThatCheatsOrFloodsIsTurnedAwayDuringPlay) {
    struct Case {
        const char* what;
        // The Lockstep is the guest's own, already prepared for step 0, so a case can start from a
        // genuine message and spoil one part of it.
        std::function<void(Transport&, Lockstep&)> act;
        const char* message;
    };
    const Case cases[] = {
        {"keys of player 1",
         [](Transport& t, Lockstep& l) {
             // Taken from a real message and then altered: the key at from + 1 lies inside the new
             // range ending at from + 2. It passes the range check, and the refusal comes from the
             // rule on who may give which key.
             Keys k = l.outgoing();
             k.horizon = k.from + 2;
             k.keys = {{k.from + 1, {'a', 0}}};
             t.send(encode(k), Delivery::reliable);
         },
         "may not give"},
        {"a flood",
         [](Transport& t, Lockstep&) {
             // Sending stops as soon as the host has cut the connection; 20000 is just the upper
             // bound.
             for (int i = 0; i < 20000 && t.connected(); ++i)
                 t.send(encode(Ping{1}), Delivery::latest);
         },
         "too many messages"},
        {"a second hello",
         [](Transport& t, Lockstep&) {
             t.send(encode(Hello{protocolVersion, Role::guest, "zaxball 0.1.0", 0, 0, 1}),
                    Delivery::reliable);
         },
         "second hello"},
        {"going silent", [](Transport&, Lockstep&) {}, "stopped answering"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Program host;
        auto t = hostAndConnect(host, c.what);
        ASSERT_TRUE(t);
        std::string error;
        // A proper hello, with the host's files' hash read from its own.
        std::optional<Hello> theirs;
        // Waits at most about 10 s (1000 tries of 0.01 s) for the host's hello. Pings that come
        // first are answered with their own stamp, so the peer behaves properly up to this point.
        for (int i = 0; i < 1000 && !theirs; ++i)
            if (auto p = t->receive(0.01)) {
                auto m = decode(p->data(), p->size(), error);
                if (m && std::holds_alternative<Ping>(*m))
                    t->send(encode(Pong{std::get<Ping>(*m).stamp}), Delivery::latest);
                if (m && std::holds_alternative<Hello>(*m)) theirs = std::get<Hello>(*m);
            }
        ASSERT_TRUE(theirs);
        // Version and data hash are copied from the host's hello, so the join succeeds and the
        // misbehaviour that follows is judged during play.
        t->send(encode(Hello{protocolVersion, Role::guest, theirs->gameVersion, theirs->dataHash, 0,
                             1}),
                Delivery::reliable);
        Lockstep l{Role::guest};
        l.prepare(0);
        t->send(encode(l.outgoing()), Delivery::latest);
        // After this the loop only reads and drops messages. In the silent case pings therefore go
        // unanswered while the connection itself stays open.
        c.act(*t, l);
        for (int i = 0; i < 3000 && t->connected(); ++i)
            t->receive(0.005);
        EXPECT_EQ(host.wait(120), 3) << host.err();
        EXPECT_NE(host.err().find(c.message), std::string::npos) << host.err();
    }
}

} // namespace net_play_test

namespace net_play_test {

using namespace zax::net;

// Two transports joined in memory, for a session on each of two threads.
struct Pipe {
    // Guards both queues. Each end pushes to one and pops from the other, on different threads.
    std::mutex lock;
    std::deque<std::vector<std::uint8_t>> toHost, toGuest;
    struct End final : Transport {
        Pipe& pipe;
        bool host;
        End(Pipe& p, bool h) : pipe(p), host(h) {}
        // The delivery kind is ignored: every message arrives once and in order, so a session over
        // this pipe is not tested against loss.
        void send(const std::vector<std::uint8_t>& bytes, Delivery) override {
            std::lock_guard<std::mutex> hold(pipe.lock);
            (host ? pipe.toGuest : pipe.toHost).push_back(bytes);
        }
        // The queue is looked at before the time is checked, so a wait of 0 seconds still returns
        // a message that is already there.
        std::optional<std::vector<std::uint8_t>> receive(double seconds) override {
            double end = now() + seconds;
            do {
                {
                    // The inner block releases the lock before the sleep below. Holding it there
                    // would keep the other end from sending the very message this one waits for.
                    std::lock_guard<std::mutex> hold(pipe.lock);
                    auto& q = host ? pipe.toHost : pipe.toGuest;
                    if (!q.empty()) {
                        auto p = std::move(q.front());
                        q.pop_front();
                        return p;
                    }
                }
                std::this_thread::sleep_for(std::chrono::microseconds(100));
            } while (now() < end);
            return std::nullopt;
        }
        // The link never reports a break, so a session here has to learn of the end from the other
        // side's messages.
        bool connected() const override { return true; }
        double now() const override {
            return std::chrono::duration<double>(
                       std::chrono::steady_clock::now().time_since_epoch())
                .count();
        }
        void close(double) override {}
        TransportStats stats() const override { return {}; }
    };
    End host{*this, true}, guest{*this, false};
};

// Both sessions run the same loop, with a state hash that is equal up to step 139 and different
// from 140 on. Each must end with stateMismatch, and the host must name step 140.
TEST(NetSession, TwoGamesThatDriftApartAreStoppedAtTheNextStateHash) {
    Pipe pipe;
    SessionConfig hostConfig, guestConfig;
    hostConfig.role = Role::host, guestConfig.role = Role::guest;
    // The delay and the seed are set in the host's configuration only; the last check of the test
    // shows that the handshake passed the seed on.
    hostConfig.fixedDelay = 2;
    hostConfig.seed = 99;
    Session host(pipe.host, hostConfig), guest(pipe.guest, guestConfig);
    // Host hashes differ from the guest's from sync point 140 on; each side
    // plays until its session ends.
    auto play = [](Session& session, bool drifts, std::optional<SessionEnded>& ended,
                   std::string& error) {
        // On failure `error` is filled and `ended` stays empty, so the caller can tell a failed
        // handshake from a match that ended.
        if (!session.handshake(5, error, {})) return;
        try {
            // The bound keeps a missed mismatch from looping forever: after 1000 steps `ended` is
            // still empty and the test fails.
            for (long s = 0; s < 1000; ++s)
                session.sync(s, [&] { return drifts && s >= 140 ? 2 : 1; }, {});
        } catch (const SessionEnded& e) {
            ended = e;
        }
    };
    std::optional<SessionEnded> ended, guestEnded;
    std::string error, guestError;
    // The two sides wait for each other's messages, so one needs its own thread. It writes its
    // results to separate variables, and the assertions stay on the main thread.
    std::thread other([&] { play(guest, false, guestEnded, guestError); });
    play(host, true, ended, error);
    // The guest's results may be read only after the join; before it the other thread could still
    // be writing them.
    other.join();
    ASSERT_TRUE(error.empty() && guestError.empty()) << error << guestError;
    ASSERT_TRUE(guestEnded);
    EXPECT_TRUE(guestEnded->reason == ByeReason::stateMismatch) << guestEnded->message;
    ASSERT_TRUE(ended);
    EXPECT_EQ(ended->reason, ByeReason::stateMismatch);
    EXPECT_NE(ended->message.find("at sync point 140"), std::string::npos) << ended->message;
    EXPECT_EQ(ended->status, 3);
    EXPECT_EQ(guest.seed(), 99u);
}

} // namespace net_play_test
