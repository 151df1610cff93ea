/*
 * Keeps the host pointer usable at all times: clearing it brings back the null host.
 */
#include "base/host.h"

#include <algorithm>

namespace zax {

namespace {

struct NullHost final : Host {
    double t = 0;
    double now() override { return t; }
    void sleepUntil(double until) override { t = std::max(t, until); }
    // Idling moves the clock by a millisecond, so timed waits still end.
    void idle() override { t += 0.001; }
    void present() override {}
    void portWrite(std::uint16_t, std::uint8_t) override {}
};
NullHost nullHost;
Host* currentHost = &nullHost;

} // namespace

Host& host() {
    return *currentHost;
}
void setHost(Host* h) {
    currentHost = h ? h : &nullHost;
}

} // namespace zax
