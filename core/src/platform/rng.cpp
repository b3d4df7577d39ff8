#include "platform/rng.hpp"

#include <cerrno>
#include <cstring>
#include <sys/random.h>

namespace brenik::platform {

bool os_entropy(uint8_t* out, size_t n, std::string& error) {
    size_t done = 0;
    while (done < n) {
        // getrandom may return fewer bytes than asked (large requests, signals).
        ssize_t r = getrandom(out + done, n - done, 0);
        if (r < 0) {
            if (errno == EINTR) continue;
            error = std::strerror(errno);
            return false;
        }
        done += size_t(r);
    }
    return true;
}

std::optional<ChaCha12Rng> ChaCha12Rng::from_entropy(std::string& error) {
    std::array<uint8_t, 32> key{};
    if (!os_entropy(key.data(), key.size(), error)) return std::nullopt;
    return ChaCha12Rng(key);
}

}  // namespace brenik::platform
