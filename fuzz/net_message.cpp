// Network messages: decoded strictly; whatever decodes writes back to the
// same bytes, and a lockstep fed with it keeps its bounds.
#include <cstdint>
#include <string>

#include "net/lockstep.h"
#include "net/protocol.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string error;
    auto m = zax::net::decode(data, size, error);
    if (!m) return 0;
    if (zax::net::encode(*m) != std::vector<std::uint8_t>(data, data + size)) __builtin_trap();
    if (auto* keys = std::get_if<zax::net::Keys>(&*m)) {
        for (zax::net::Role role : {zax::net::Role::host, zax::net::Role::guest}) {
            zax::net::Lockstep lock(role);
            lock.prepare(0);
            zax::net::ByeReason reason;
            if (lock.receive(*keys, error, reason) &&
                lock.theirs.size() > zax::net::maxKeysPerMessage)
                __builtin_trap();
        }
    }
    return 0;
}
