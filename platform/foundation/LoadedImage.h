#pragma once

// The images (the program and its shared libraries) loaded into the process, as the dynamic
// loader lists them, with what a crash report needs to symbolicate a stack: where each image is
// loaded, its CPU type, its UUID (from the GNU build-id note) and the link-time address of its
// executable text segment. CPU types use the numbering crash reports carry (x86-64 0x01000007,
// ARM64 0x0100000C, ...).

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "foundation/Error.h"

namespace ns {

struct LoadedImage {
    /// The image's file; the program's own path for the main program.
    std::string path;
    /// Where the image's ELF header is in memory.
    uintptr_t loadAddress = 0;
    bool is64Bit = false;
    /// The ELF machine (e_machine).
    uint16_t machine = 0;
    /// CPU type and subtype in the crash-report numbering; -1 for a machine it has no number for.
    int32_t cpuType = -1;
    int32_t cpuSubtype = 0;
    /// The first 16 bytes of the GNU build-id (zero-padded when shorter); none without one.
    std::optional<std::array<uint8_t, 16>> uuid;
    /// The link-time (unrelocated) address of the first executable loadable segment.
    uint64_t textSegmentAddress = 0;
    /// Whether this is the program itself rather than a shared library.
    bool isMainProgram = false;
};

using ImageAddedCallback = std::function<void(const LoadedImage& image)>;

/// The loaded images in the loader's order: the main program first.
std::vector<LoadedImage> loadedImages();

/// Calls `callback` at once, on the calling thread, for every image loaded now, and later for
/// each image openImage() brings in, on the thread that opened it.
void addImageAddedCallback(ImageAddedCallback callback);

/// Loads the shared library at `path` (a file name is searched as the dynamic loader searches)
/// for the rest of the process, and reports the images it brought in to the callbacks.
std::optional<Error> openImage(const std::string& path);

/// The CPU type and subtype of an ELF machine, in the crash-report numbering.
std::pair<int32_t, int32_t> cpuTypeForMachine(uint16_t machine);

} // namespace ns
