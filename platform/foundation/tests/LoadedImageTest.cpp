// The loaded-image list against the program file itself: the build-id is read here from the
// file's section headers, independently of the loader's in-memory view the list uses.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <elf.h>
#include <unistd.h>

#include "foundation/LoadedImage.h"

namespace {

std::string programPath()
{
    // readlink does not add a terminator, so the returned length sizes the string. A failure gives
    // an empty path.
    char path[4096];
    ssize_t length = ::readlink("/proc/self/exe", path, sizeof path);
    return length > 0 ? std::string(path, static_cast<size_t>(length)) : std::string();
}

// Values read straight from the program file. buildId holds at most the first 16 bytes of the
// build id, zero-padded when the id is shorter. firstExecutableSegment stays 0 when no executable
// loadable segment is found.
struct ProgramFile {
    std::optional<std::array<uint8_t, 16>> buildId;
    uint64_t firstExecutableSegment = 0;
};

// Reads the whole file into memory and treats it as a 64-bit ELF. It scans the program headers for
// the first executable PT_LOAD segment, then walks each note section looking for the GNU build-id
// note.
ProgramFile readProgramFile(const std::string& path)
{
    std::ifstream stream(path, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(stream)), {});
    ProgramFile file;
    Elf64_Ehdr header;
    // A file shorter than the ELF header, including an empty or unreadable one, yields an empty
    // result.
    if (bytes.size() < sizeof header)
        return file;
    std::memcpy(&header, bytes.data(), sizeof header);
    for (int i = 0; i < header.e_phnum; ++i) {
        Elf64_Phdr segment;
        std::memcpy(&segment, bytes.data() + header.e_phoff + i * header.e_phentsize,
                    sizeof segment);
        // Stops at the first loadable segment with the execute flag. Its virtual address is what
        // textSegmentAddress is compared against.
        if (segment.p_type == PT_LOAD && (segment.p_flags & PF_X)) {
            file.firstExecutableSegment = segment.p_vaddr;
            break;
        }
    }
    for (int i = 0; i < header.e_shnum; ++i) {
        Elf64_Shdr section;
        std::memcpy(&section, bytes.data() + header.e_shoff + i * header.e_shentsize,
                    sizeof section);
        if (section.sh_type != SHT_NOTE)
            continue;
        // Notes are padded to 8 bytes only when the section says so, otherwise to 4. A name size
        // of 4 rounds to 4 either way, while 5 rounds to 8.
        size_t align = section.sh_addralign == 8 ? 8 : 4;
        auto round = [align](size_t n) { return (n + align - 1) / align * align; };
        // Keeps walking while a whole note header still fits inside the section.
        for (size_t at = section.sh_offset;
             at + sizeof(Elf64_Nhdr) <= section.sh_offset + section.sh_size;) {
            Elf64_Nhdr note;
            std::memcpy(&note, bytes.data() + at, sizeof note);
            const char* name = bytes.data() + at + sizeof note;
            // The description begins after the name, with the name's size rounded up to the
            // alignment.
            const char* description = name + round(note.n_namesz);
            if (note.n_type == NT_GNU_BUILD_ID && std::strcmp(name, "GNU") == 0) {
                std::array<uint8_t, 16> id{};
                // Copies at most 16 bytes: a 20-byte id keeps its first 16, and an 8-byte id
                // leaves the last 8 as zero.
                std::memcpy(id.data(), description, std::min<size_t>(16, note.n_descsz));
                file.buildId = id;
            }
            // The next note starts after the padded description. If several build-id notes appear,
            // the last one read wins.
            at = static_cast<size_t>(description - bytes.data()) + round(note.n_descsz);
        }
    }
    return file;
}

} // namespace

TEST(LoadedImage, list_starts_with_the_program_flagged_main_with_its_build_id_as_uuid)
{
    std::vector<ns::LoadedImage> images = ns::loadedImages();
    // Expects more than one image: the program and at least one library.
    ASSERT_GT(images.size(), 1u);
    const ns::LoadedImage& program = images.front();
    EXPECT_TRUE(program.isMainProgram);
    EXPECT_EQ(program.path, programPath());
    ProgramFile file = readProgramFile(program.path);
    ASSERT_TRUE(file.buildId) << "the program is linked with a build-id";
    ASSERT_TRUE(program.uuid);
    EXPECT_EQ(*program.uuid, *file.buildId);
    EXPECT_EQ(program.textSegmentAddress, file.firstExecutableSegment);
    // The bytes at loadAddress must begin with the ELF magic.
    EXPECT_EQ(std::memcmp(reinterpret_cast<const void*>(program.loadAddress), ELFMAG, SELFMAG), 0)
        << "the load address is where the ELF header is";
    EXPECT_EQ(program.is64Bit, sizeof(void*) == 8);
#if defined(__x86_64__)
    // The expected values match the machine table in the next test.
    EXPECT_EQ(program.cpuType, 0x01000007);
#elif defined(__aarch64__)
    EXPECT_EQ(program.cpuType, 0x0100000C);
#endif
    // Only the first image may carry the main-program flag.
    for (size_t i = 1; i < images.size(); ++i)
        EXPECT_FALSE(images[i].isMainProgram) << images[i].path;
}

TEST(LoadedImage, cpu_types_follow_the_crash_report_numbering)
{
    struct Case {
        uint16_t machine;
        int32_t type;
        int32_t subtype;
    };
    // Maps ELF machine numbers to (type, subtype) pairs. EM_RISCV has type -1.
    const Case cases[] = {
        {EM_X86_64, 0x01000007, 3},
        {EM_386, 7, 3},
        {EM_AARCH64, 0x0100000C, 0},
        {EM_ARM, 12, 0},
        {EM_PPC, 18, 0},
        {EM_RISCV, -1, 0},
    };
    for (const auto& c : cases) {
        // Labels any failure with the machine number being checked.
        SCOPED_TRACE(c.machine);
        EXPECT_EQ(ns::cpuTypeForMachine(c.machine), std::make_pair(c.type, c.subtype));
    }
}

TEST(LoadedImage, callback_sees_every_image_at_once_and_each_image_opened_later)
{
    struct Seen {
        std::mutex mutex;
        std::vector<std::string> paths;
    };
    // Callbacks stay for the life of the process: the record they fill must too.
    auto seen = std::make_shared<Seen>();
    ns::addImageAddedCallback([seen](const ns::LoadedImage& image) {
        std::lock_guard lock(seen->mutex);
        seen->paths.push_back(image.path);
    });
    // Registering the callback must report every image already loaded at once, starting with the
    // program.
    size_t atOnce = seen->paths.size();
    EXPECT_EQ(atOnce, ns::loadedImages().size());
    EXPECT_EQ(seen->paths.front(), programPath());

    // A small library of the C library's that nothing here links.
    EXPECT_FALSE(ns::openImage("libBrokenLocale.so.1"));
    ASSERT_EQ(seen->paths.size(), atOnce + 1);
    EXPECT_NE(seen->paths.back().find("libBrokenLocale"), std::string::npos);
    // Opening the same library again must report nothing new.
    EXPECT_FALSE(ns::openImage("libBrokenLocale.so.1"));
    EXPECT_EQ(seen->paths.size(), atOnce + 1) << "an image already loaded is not reported again";

    // A failed open's error description must contain the path it tried.
    auto error = ns::openImage("/nonexistent/libnothing.so");
    ASSERT_TRUE(error);
    EXPECT_NE(error->localizedDescription().find("/nonexistent/libnothing.so"), std::string::npos);
}
