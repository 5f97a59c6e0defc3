#include "security/Random.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>

#include <openssl/rand.h>

namespace sec {

bool copyRandomBytes(std::span<uint8_t> buffer)
{
    size_t offset = 0;
    while (offset < buffer.size()) {
        // The generator counts in int: fill very large buffers in pieces.
        size_t length = std::min<size_t>(buffer.size() - offset, INT_MAX);
        if (RAND_bytes(buffer.data() + offset, static_cast<int>(length)) != 1)
            return false;
        offset += length;
    }
    return true;
}

uint32_t random32()
{
    uint8_t bytes[4];
    if (!copyRandomBytes(bytes)) {
        // arc4random cannot fail; its callers have no error path, and predictable numbers
        // would be worse than stopping.
        std::fprintf(stderr, "sec: the secure random generator failed\n");
        std::abort();
    }
    return uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 |
           uint32_t(bytes[3]) << 24;
}

uint32_t randomUniform(uint32_t upperBound)
{
    if (upperBound < 2)
        return 0;
    // Reject the values below 2^32 mod upperBound, so the rest spans a whole number of
    // upperBound-sized runs and every remainder is equally likely.
    uint32_t threshold = (0u - upperBound) % upperBound;
    for (;;) {
        uint32_t value = random32();
        if (value >= threshold)
            return value % upperBound;
    }
}

} // namespace sec
