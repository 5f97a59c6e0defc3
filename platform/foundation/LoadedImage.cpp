#include "foundation/LoadedImage.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <mutex>
#include <set>
#include <tuple>

#include <dlfcn.h>
#include <elf.h>
#include <link.h>
#include <sys/auxv.h>
#include <unistd.h>

#include "foundation/NoDestructor.h"

namespace ns {

namespace {

// The platform's error code for a library that could not be loaded.
constexpr int64_t kExecutableLoadError = 3587;

std::string executablePath()
{
    std::string path(4096, '\0');
    ssize_t length = ::readlink("/proc/self/exe", path.data(), path.size());
    path.resize(length > 0 ? static_cast<size_t>(length) : 0);
    return path;
}

// The build-id note's first 16 bytes, from the image's loaded note segments.
std::optional<std::array<uint8_t, 16>> buildIdOf(const dl_phdr_info& info)
{
    for (int i = 0; i < info.dlpi_phnum; ++i) {
        const ElfW(Phdr)& header = info.dlpi_phdr[i];
        if (header.p_type != PT_NOTE)
            continue;
        // Notes are aligned to 4 bytes, or to 8 in a segment that says so.
        size_t align = header.p_align == 8 ? 8 : 4;
        auto roundUp = [align](size_t n) { return (n + align - 1) & ~(align - 1); };
        const auto* cursor = reinterpret_cast<const uint8_t*>(info.dlpi_addr + header.p_vaddr);
        const uint8_t* end = cursor + header.p_memsz;
        while (cursor + sizeof(ElfW(Nhdr)) <= end) {
            ElfW(Nhdr) note;
            std::memcpy(&note, cursor, sizeof note);
            const uint8_t* name = cursor + sizeof note;
            const uint8_t* description = name + roundUp(note.n_namesz);
            const uint8_t* next = description + roundUp(note.n_descsz);
            if (next > end || next <= cursor)
                break;
            if (note.n_type == NT_GNU_BUILD_ID && note.n_namesz == 4 &&
                std::memcmp(name, "GNU", 4) == 0) {
                std::array<uint8_t, 16> uuid{};
                std::memcpy(uuid.data(), description, std::min<size_t>(16, note.n_descsz));
                return uuid;
            }
            cursor = next;
        }
    }
    return std::nullopt;
}

LoadedImage describeImage(const dl_phdr_info& info)
{
    LoadedImage image;
    image.isMainProgram = info.dlpi_phdr == reinterpret_cast<const ElfW(Phdr)*>(getauxval(AT_PHDR));
    image.path = image.isMainProgram || !info.dlpi_name || !*info.dlpi_name ? executablePath()
                                                                            : info.dlpi_name;
    bool sawText = false;
    std::optional<uintptr_t> header;
    for (int i = 0; i < info.dlpi_phnum; ++i) {
        const ElfW(Phdr)& segment = info.dlpi_phdr[i];
        if (segment.p_type != PT_LOAD)
            continue;
        // The segment that maps the start of the file holds the ELF header.
        if (!header && segment.p_offset == 0)
            header = info.dlpi_addr + segment.p_vaddr;
        if (!sawText && (segment.p_flags & PF_X)) {
            image.textSegmentAddress = segment.p_vaddr;
            sawText = true;
        }
    }
    image.loadAddress = header.value_or(info.dlpi_addr);
    if (header) {
        const auto* ident = reinterpret_cast<const unsigned char*>(*header);
        if (std::memcmp(ident, ELFMAG, SELFMAG) == 0) {
            image.is64Bit = ident[EI_CLASS] == ELFCLASS64;
            // e_machine sits at the same offset in 32- and 64-bit headers.
            std::memcpy(&image.machine, ident + offsetof(Elf64_Ehdr, e_machine),
                        sizeof image.machine);
            std::tie(image.cpuType, image.cpuSubtype) = cpuTypeForMachine(image.machine);
        }
    }
    image.uuid = buildIdOf(info);
    return image;
}

struct ImageRegistry {
    // Held across a whole registration or load, so that each callback sees each image once;
    // recursive so that a callback may list the images again.
    std::recursive_mutex mutex;
    std::vector<ImageAddedCallback> callbacks;
    std::set<uintptr_t> reported;
};

ImageRegistry& registry()
{
    static NoDestructor<ImageRegistry> instance;
    return *instance;
}

} // namespace

std::pair<int32_t, int32_t> cpuTypeForMachine(uint16_t machine)
{
    constexpr int32_t kArchitecture64 = 0x01000000;
    switch (machine) {
    case EM_386: return {7, 3};
    case EM_X86_64: return {7 | kArchitecture64, 3};
    case EM_ARM: return {12, 0};
    case EM_AARCH64: return {12 | kArchitecture64, 0};
    case EM_PPC: return {18, 0};
    case EM_PPC64: return {18 | kArchitecture64, 0};
    default: return {-1, 0};
    }
}

std::vector<LoadedImage> loadedImages()
{
    std::vector<LoadedImage> images;
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void* context) {
            static_cast<std::vector<LoadedImage>*>(context)->push_back(describeImage(*info));
            return 0;
        },
        &images);
    return images;
}

void addImageAddedCallback(ImageAddedCallback callback)
{
    if (!callback)
        return;
    auto& images = registry();
    std::lock_guard lock(images.mutex);
    std::vector<LoadedImage> current = loadedImages();
    for (const auto& image : current)
        images.reported.insert(image.loadAddress);
    images.callbacks.push_back(callback);
    for (const auto& image : current)
        callback(image);
}

std::optional<Error> openImage(const std::string& path)
{
    auto& images = registry();
    std::lock_guard lock(images.mutex);
    // Kept open for the life of the process: its code may be running at any later time.
    if (!dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL)) {
        const char* reason = dlerror();
        return Error::withDescription(kCocoaErrorDomain, kExecutableLoadError,
                                      "could not load " + path + ": " +
                                          (reason ? reason : "unknown reason"));
    }
    std::vector<LoadedImage> added;
    for (auto& image : loadedImages()) {
        if (images.reported.insert(image.loadAddress).second)
            added.push_back(std::move(image));
    }
    // A copy, so that a callback may register another.
    std::vector<ImageAddedCallback> callbacks = images.callbacks;
    for (const auto& image : added) {
        for (const auto& callback : callbacks)
            callback(image);
    }
    return std::nullopt;
}

} // namespace ns
