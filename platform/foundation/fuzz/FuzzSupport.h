#pragma once

// Shared by the libFuzzer targets: a check that stops the run with a crash the fuzzer reports,
// and the seeds a target writes into its corpus folder before the first run. Each target
// defines fuzzSeeds() with inputs made the way its reader's tests make theirs (the writer of the
// same format, the fixtures' texts); scripts/fuzz.sh names the folder in QUORVANE_FUZZ_SEEDS.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace fuzz {

inline void check(bool condition)
{
    if (!condition)
        __builtin_trap();
}

inline std::string bytesOf(const uint8_t* data, size_t size)
{
    return std::string(reinterpret_cast<const char*>(data), size);
}

} // namespace fuzz

/// The target's seeds; each becomes one file of the corpus.
std::vector<std::string> fuzzSeeds();

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    const char* folder = std::getenv("QUORVANE_FUZZ_SEEDS");
    if (folder == nullptr || *folder == '\0')
        return 0;
    std::vector<std::string> seeds = fuzzSeeds();
    for (size_t i = 0; i < seeds.size(); ++i) {
        std::string path = std::string(folder) + "/seed-" + std::to_string(i);
        if (std::FILE* file = std::fopen(path.c_str(), "wb")) {
            std::fwrite(seeds[i].data(), 1, seeds[i].size(), file);
            std::fclose(file);
        }
    }
    return 0;
}
