// A player's answers through the pipe: read line by line from a file of the
// input as the game reads its standard input, then parsed. No line is
// longer than the limit, and an answer holds no more keys than the keyboard.
#include <sys/mman.h>
#include <unistd.h>

#include <string>

#include "base/keyboard.h"
#include "host/player_pipe.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    int fd = memfd_create("answers", 0);
    if (fd < 0) return 0;
    if (write(fd, data, size) != static_cast<ssize_t>(size) || lseek(fd, 0, SEEK_SET) != 0) {
        close(fd);
        return 0;
    }
    zax::PlayerPipe pipe;
    pipe.in = fd;
    std::string error;
    while (auto line = pipe.receive(error)) {
        if (line->size() > zax::playerLineLongest) __builtin_trap();
        auto answer = zax::parsePlayerAnswer(*line, error);
        if (answer.has_value() == !error.empty()) __builtin_trap();
        if (answer && answer->keys.size() > static_cast<std::size_t>(zax::keyQueueCapacity))
            __builtin_trap();
        error.clear();
    }
    if (error.empty()) __builtin_trap();
    close(fd);
    return 0;
}
