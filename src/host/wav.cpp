#include "host/wav.h"

#include <sndfile.h>

#include <algorithm>
#include <cstdint>
#include <span>

#include "sound/sound_device.h"

namespace zax {

// 16-bit stereo PCM at the chip's own rate: each frame is one sample of the
// chip, so every write is heard from the sample of its virtual time on.
bool writeWav(const std::string& path, const std::vector<TimedPortWrite>& writes, double endTime,
              std::string& error) {
    SoundDevice device;
    SF_INFO info{};
    info.samplerate = device.rate();
    info.channels = 2;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    if (!file) {
        error = "cannot write " + path + ": " + sf_strerror(nullptr);
        return false;
    }
    std::span<const TimedPortWrite> pending(writes);
    std::int64_t frames = std::max<std::int64_t>(device.frameAt(endTime), 0);
    constexpr int block = 8192;
    std::vector<std::int16_t> buffer(2 * block);
    bool ok = true;
    while (frames > 0 && ok) {
        int n = static_cast<int>(std::min<std::int64_t>(frames, block));
        pending = pending.subspan(device.renderTimed(pending, buffer.data(), n));
        ok = sf_writef_short(file, buffer.data(), n) == n;
        frames -= n;
    }
    if (!ok) error = "cannot write " + path + ": " + sf_strerror(file);
    if (sf_close(file) != 0 && ok) {
        error = "cannot write " + path;
        ok = false;
    }
    return ok;
}

} // namespace zax
