/*
 * Runs the server as a child process and talks to it from the caller's own thread. The clients
 * have no threads, so sockets are read only while one of their calls runs. ServerProcess has to
 * start first, because its start fills in the two ports the clients connect to. UdpClient queues
 * whole messages and WsClient gathers raw bytes, but both hand out one message at a time through
 * next, so a test can treat either kind alike and pass the result to decode. Waits are bounded,
 * and a timeout comes back as false or an empty optional. ENet must be initialised before a
 * UdpClient connects.
 */
#pragma once
// The room server as a test meets it: the real program on loopback, on
// ports the system picks, and clients of both kinds (UDP through ENet, and
// a WebSocket client small enough to misbehave on purpose).
#include <arpa/inet.h>
#include <enet/enet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "net/room_protocol.h"

namespace serverfix {

using Bytes = std::vector<std::uint8_t>;
using Clock = std::chrono::steady_clock;

// Measured on the steady clock, so a change of the system's time can neither cut a bounded wait
// short nor stretch it.
inline double secondsSince(Clock::time_point t) {
    return std::chrono::duration<double>(Clock::now() - t).count();
}

struct ServerProcess {
    pid_t pid = -1;
    int out = -1;
    int udpPort = 0, wsPort = 0;
    std::filesystem::path logFile;
    std::string stdoutText;

    // Starts the server with `args` and waits (bounded) for its ports.
    bool start(const std::vector<std::string>& args, std::string& why) {
        // The process id and a random number keep servers started by tests running side by side
        // out of each other's logs.
        logFile = std::filesystem::temp_directory_path() /
                  ("zaxserver-" + std::to_string(::getpid()) + "-" +
                   std::to_string(std::random_device{}()) + ".log");
        int fds[2];
        if (::pipe(fds) != 0) return why = "pipe", false;
        pid = ::fork();
        if (pid == 0) {
            ::dup2(fds[1], 1);
            int err = ::open(logFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            ::dup2(err, 2);
            ::close(fds[0]);
            // Port 0 asks the system for a free port, which is why the real numbers must be read
            // back from the server's output. The caller's arguments come after these.
            std::vector<std::string> all{ZAX_SERVER_EXE, "--udp-port", "0", "--ws-port", "0"};
            all.insert(all.end(), args.begin(), args.end());
            // Holds pointers into the strings of `all`, so `all` must not change between here and
            // execv.
            std::vector<char*> argv;
            for (auto& a : all)
                argv.push_back(a.data());
            argv.push_back(nullptr);
            ::execv(argv[0], argv.data());
            ::_exit(127);
        }
        ::close(fds[1]);
        // With the parent's write end closed, a read here reports end of file once the server has
        // gone, so a server that dies at start-up ends the wait early.
        out = fds[0];
        std::string line;
        if (!readLine(line, 20)) return why = "no ports from the server: " + line, false;
        auto udp = line.find("udp "), ws = line.find(" ws ");
        if (udp == std::string::npos || ws == std::string::npos) return why = line, false;
        udpPort = std::stoi(line.substr(line.rfind(':', ws) + 1));
        wsPort = std::stoi(line.substr(line.rfind(':') + 1));
        return true;
    }

    // Takes one line off the front of stdoutText and leaves what follows it for later calls. On a
    // timeout or end of file it returns false with the unfinished text in `line`, for the caller's
    // message, and keeps that text buffered.
    bool readLine(std::string& line, double seconds) {
        auto t0 = Clock::now();
        while (secondsSince(t0) < seconds) {
            auto nl = stdoutText.find('\n');
            if (nl != std::string::npos) {
                line = stdoutText.substr(0, nl);
                stdoutText.erase(0, nl + 1);
                return true;
            }
            pollfd p{out, POLLIN, 0};
            if (::poll(&p, 1, 100) > 0) {
                char buf[4096];
                ssize_t n = ::read(out, buf, sizeof buf);
                if (n <= 0) break;
                stdoutText.append(buf, static_cast<std::size_t>(n));
            }
        }
        line = stdoutText;
        return false;
    }

    std::string log() const {
        std::ifstream f(logFile);
        std::stringstream s;
        s << f.rdbuf();
        return s.str();
    }

    // Waits (bounded) until the log holds `text` `count` times.
    bool waitLog(const std::string& text, int count, double seconds) {
        auto t0 = Clock::now();
        while (secondsSince(t0) < seconds) {
            std::string l = log();
            int n = 0;
            // The search resumes one character after each match, so overlapping matches count too:
            // "aa" is found twice in "aaa".
            for (auto p = l.find(text); p != std::string::npos; p = l.find(text, p + 1))
                ++n;
            if (n >= count) return true;
            ::poll(nullptr, 0, 20);
        }
        return false;
    }

    // Stops it as the system would; its exit status, -1 when it had to be killed.
    int stop() {
        if (pid <= 0) return -1;
        ::kill(pid, SIGTERM);
        int raw = 0;
        auto t0 = Clock::now();
        while (::waitpid(pid, &raw, WNOHANG) == 0) {
            if (secondsSince(t0) > 20) {
                ::kill(pid, SIGKILL);
                ::waitpid(pid, &raw, 0);
                pid = -1;
                return -1;
            }
            ::poll(nullptr, 0, 10);
        }
        // The child has been reaped and its number may be used again, so it is forgotten here; a
        // second stop, such as the destructor's, then returns at once without signalling anything.
        pid = -1;
        std::string rest;
        char buf[4096];
        ssize_t n;
        // The server has exited, so this reads what it printed last, up to the end of file, and
        // lets a test look for its closing lines in stdoutText.
        while ((n = ::read(out, buf, sizeof buf)) > 0)
            stdoutText.append(buf, static_cast<std::size_t>(n));
        ::close(out);
        return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    }

    ~ServerProcess() {
        stop();
        // The error code overload does not throw when the file is missing, which matters in a
        // destructor.
        std::error_code ec;
        std::filesystem::remove(logFile, ec);
    }
};

// A native client: one ENet host with one peer.
struct UdpClient {
    ENetHost* host = nullptr;
    ENetPeer* peer = nullptr;
    bool connected = false, disconnected = false;
    std::deque<Bytes> frames;

    bool connect(int port) {
        // No address makes this a client-only host; it has one peer, one channel and no bandwidth
        // limits.
        host = enet_host_create(nullptr, 1, 1, 0, 0);
        if (!host) return false;
        ENetAddress a{};
        enet_address_set_host_ip(&a, "127.0.0.1");
        // ENet takes the port in host byte order, unlike the sockaddr_in that WsClient fills.
        a.port = static_cast<enet_uint16>(port);
        peer = enet_host_connect(host, &a, 1, 0);
        auto t0 = Clock::now();
        while (!connected && !disconnected && secondsSince(t0) < 10)
            service(50);
        return connected;
    }
    void send(const Bytes& b) {
        if (!peer || disconnected) return;
        enet_peer_send(peer, 0, enet_packet_create(b.data(), b.size(), ENET_PACKET_FLAG_RELIABLE));
        // Puts the packet on the wire now; otherwise it would wait for the next service call.
        enet_host_flush(host);
    }
    // Waits up to `ms` for a first event, then takes the others already there without waiting.
    // This is where connected, disconnected and frames change, so a loop waiting on them has to
    // keep calling it.
    void service(int ms) {
        ENetEvent ev;
        int wait = ms;
        while (enet_host_service(host, &ev, static_cast<enet_uint32>(wait)) > 0) {
            wait = 0;
            if (ev.type == ENET_EVENT_TYPE_CONNECT) connected = true;
            if (ev.type == ENET_EVENT_TYPE_DISCONNECT) disconnected = true;
            if (ev.type == ENET_EVENT_TYPE_RECEIVE) {
                frames.emplace_back(ev.packet->data, ev.packet->data + ev.packet->dataLength);
                // A received packet belongs to the receiver; its bytes were copied into frames
                // just above.
                enet_packet_destroy(ev.packet);
            }
        }
    }
    // The next frame, waiting at most `seconds`.
    std::optional<Bytes> next(double seconds = 10) {
        auto t0 = Clock::now();
        // Frames queued before a disconnect are still handed out, so a refusal followed by a close
        // can be read.
        while (frames.empty() && !disconnected && secondsSince(t0) < seconds)
            service(20);
        if (frames.empty()) service(0);
        if (frames.empty()) return std::nullopt;
        Bytes b = std::move(frames.front());
        frames.pop_front();
        return b;
    }
    // Waits (bounded) until the server has closed the connection.
    bool waitClosed(double seconds = 20) {
        auto t0 = Clock::now();
        while (!disconnected && secondsSince(t0) < seconds)
            service(20);
        return disconnected;
    }
    ~UdpClient() {
        // Frees the peer along with the host and sends no disconnect, so the server is not told
        // that the client left.
        if (host) enet_host_destroy(host);
    }
};

// A WebSocket client written for misbehaving: raw TCP, the upgrade by hand.
struct WsClient {
    int fd = -1;
    std::string in;
    bool closed = false;

    bool open(int port, bool upgrade = true) {
        fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(static_cast<std::uint16_t>(port));
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) return false;
        // Leaves a bare TCP connection on which the caller can send a partial request, or nothing,
        // through raw.
        if (!upgrade) return true;
        raw("GET / HTTP/1.1\r\nHost: 127.0.0.1\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
            "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n"
            "Sec-WebSocket-Protocol: zaxball-room\r\n\r\n");
        auto t0 = Clock::now();
        while (in.find("\r\n\r\n") == std::string::npos && !closed && secondsSince(t0) < 10)
            pump(50);
        auto end = in.find("\r\n\r\n");
        if (end == std::string::npos || in.find(" 101 ") == std::string::npos) return false;
        // Only the response head is dropped; bytes after it may already be the first message.
        in.erase(0, end + 4);
        return true;
    }
    void raw(const std::string& s) {
        std::size_t done = 0;
        while (done < s.size()) {
            // send may take only part of the data, hence the loop. MSG_NOSIGNAL turns a write to a
            // closed connection into an error instead of a SIGPIPE that would end the test
            // program.
            ssize_t n = ::send(fd, s.data() + done, s.size() - done, MSG_NOSIGNAL);
            if (n <= 0) {
                closed = true;
                return;
            }
            done += static_cast<std::size_t>(n);
        }
    }
    // One binary message, masked as a client must.
    void send(const Bytes& b) {
        std::string f;
        // The final-fragment bit with opcode 2, binary: each message goes out as a single frame.
        f += static_cast<char>(0x82);
        if (b.size() < 126) {
            f += static_cast<char>(0x80 | b.size());
        } else if (b.size() < 65536) {
            // 126 announces a two-byte length, high byte first: 300 bytes are sent as 1, 44.
            f += static_cast<char>(0x80 | 126);
            f += static_cast<char>(b.size() >> 8);
            f += static_cast<char>(b.size() & 255);
        } else {
            // 127 announces an eight-byte length, high byte first: 100000 ends in the bytes 1,
            // 134, 160 after five zeros.
            f += static_cast<char>(0x80 | 127);
            for (int i = 7; i >= 0; --i)
                f += static_cast<char>((static_cast<std::uint64_t>(b.size()) >> (8 * i)) & 255);
        }
        const char mask[4] = {0x12, 0x34, 0x56, 0x78};
        f.append(mask, 4);
        for (std::size_t i = 0; i < b.size(); ++i)
            f += static_cast<char>(b[i] ^ mask[i % 4]);
        raw(f);
    }
    void pump(int ms) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, ms) <= 0) return;
        char buf[65536];
        ssize_t n = ::recv(fd, buf, sizeof buf, 0);
        if (n <= 0) {
            closed = true;
            return;
        }
        in.append(buf, static_cast<std::size_t>(n));
    }
    // The next message from the server (close frames end the stream).
    std::optional<Bytes> next(double seconds = 10) {
        auto t0 = Clock::now();
        while (secondsSince(t0) < seconds) {
            if (in.size() >= 2) {
                auto op = static_cast<std::uint8_t>(in[0]) & 15;
                // `at` is where the payload begins, and moves on once a longer length field has
                // been read.
                std::size_t len = static_cast<std::uint8_t>(in[1]) & 127, at = 2;
                if (len == 126 && in.size() >= 4) {
                    len = static_cast<std::uint8_t>(in[2]) << 8 | static_cast<std::uint8_t>(in[3]);
                    at = 4;
                } else if (len == 127 && in.size() >= 10) {
                    len = 0;
                    for (int i = 0; i < 8; ++i)
                        len = len << 8 | static_cast<std::uint8_t>(in[2 + i]);
                    at = 10;
                }
                // A length still at 126 or 127 with `at` at 2 means the extended length has not
                // fully arrived, so the marker must not be taken for a size. Otherwise the frame
                // is cut out once its whole payload is in.
                if (!(len >= 126 && at == 2) && in.size() >= at + len) {
                    Bytes b(in.begin() + static_cast<long>(at),
                            in.begin() + static_cast<long>(at + len));
                    in.erase(0, at + len);
                    if (op == 8) {
                        closed = true;
                        return std::nullopt;
                    }
                    // Text and binary frames are returned; other opcodes, such as ping, are
                    // dropped unanswered.
                    if (op == 2 || op == 1) return b;
                    continue;
                }
            }
            // Checked after parsing, so complete messages received before the connection ended are
            // still returned.
            if (closed) return std::nullopt;
            pump(20);
        }
        return std::nullopt;
    }
    bool waitClosed(double seconds = 30) {
        auto t0 = Clock::now();
        while (!closed && secondsSince(t0) < seconds) {
            // Input is thrown away unparsed, so messages not yet read are lost and a close frame
            // arriving now does not count; the wait ends when the connection itself does.
            in.clear();
            pump(50);
        }
        return closed;
    }
    ~WsClient() {
        if (fd >= 0) ::close(fd);
    }
};

inline zax::room::Decoded decode(const std::optional<Bytes>& b) {
    // A missing message becomes a decode error with an empty frame, so a test can compare fields
    // without first checking that something arrived.
    if (!b) return {zax::room::DecodeError::tooShort, {}};
    return zax::room::decodeFrame(*b, zax::room::serverFrameLimit);
}

} // namespace serverfix
