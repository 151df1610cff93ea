#pragma once
// The transport over UDP: ENet, with one reliable channel and one whose
// packets may be lost, for one peer. Packets larger than a message are
// dropped by ENet unread.
#include <memory>
#include <string>

#include "net/transport.h"

namespace zax::net {

// The port a host listens on when none is given.
constexpr std::uint16_t defaultPort = 24950;

struct Endpoint {
    std::string host; // a name or a dotted IPv4 address; empty: any
    std::uint16_t port = defaultPort;
};

// "HOST", "HOST:PORT" or ":PORT"; false with the reason in `error`.
bool parseEndpoint(const std::string& text, Endpoint& out, std::string& error);

class EnetTransport final : public Transport {
  public:
    ~EnetTransport() override;
    // Listens on `port` (0: any free one) of every address of this machine.
    static std::unique_ptr<EnetTransport> listen(std::uint16_t port, std::string& error);
    static std::unique_ptr<EnetTransport> connect(const Endpoint& to, std::string& error);
    // Until the other side is there (a guest joined, the host answered),
    // at most `seconds`; `wait` is called between turns of at most 50 ms.
    bool waitConnected(double seconds, std::string& error, void (*wait)(void*) = nullptr,
                       void* context = nullptr);
    std::uint16_t port() const;

    void send(const std::vector<std::uint8_t>& bytes, Delivery delivery) override;
    std::optional<std::vector<std::uint8_t>> receive(double seconds) override;
    bool connected() const override;
    double now() const override;
    void close(double seconds) override;
    TransportStats stats() const override;

    struct State;

  private:
    explicit EnetTransport(std::unique_ptr<State> state);
    std::unique_ptr<State> state;
};

} // namespace zax::net
