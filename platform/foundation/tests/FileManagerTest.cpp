/*
 * Tests a file manager and its path helpers inside a sandbox home that is replaced for each test.
 * The tests cover writing, reading, copying, moving and removing files, creating directories,
 * reading attributes and listings, and the errors each operation reports. The fixture shares the
 * default manager and builds paths under the current Documents folder. Failures come back through
 * an optional ns::Error out-parameter, which expectError checks for domain, code, quoted path, a
 * single line and the file-path key. The last tests cover path string helpers and how a sandbox's
 * data directory is chosen and set up.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "foundation/Data.h"
#include "foundation/Date.h"
#include "foundation/Error.h"
#include "foundation/FileManager.h"
#include "foundation/Sandbox.h"
#include "foundation/Value.h"

using ns::Data;
using ns::FileManager;
namespace path = ns::path;

namespace {

class FileManagerTest : public ::testing::Test {
protected:
    // The Documents folder changes with every sandbox, so the path is worked out on each call
    // instead of once.
    std::string inDocuments(std::string_view name) const
    {
        return path::appendingPathComponent(ns::Sandbox::documentsDirectory(), name);
    }
    // A fatal assertion inside this void helper ends only the helper, and the calling test carries
    // on.
    void write(const std::string& file, std::string_view contents)
    {
        ASSERT_TRUE(m_files.createFileAtPath(file, Data::fromString(contents)));
    }
    // A failed read returns "<missing>", so comparisons print a readable mismatch instead of
    // stopping the test.
    std::string read(const std::string& file)
    {
        auto contents = m_files.contentsAtPath(file);
        return contents ? contents->toString() : "<missing>";
    }
    // The failure is one line naming what failed and the path, with the platform's code.
    static void expectError(const std::optional<ns::Error>& error, int code,
                            const std::string& path)
    {
        ASSERT_TRUE(error);
        EXPECT_EQ(error->domain(), ns::kCocoaErrorDomain);
        EXPECT_EQ(error->code(), code);
        std::string description = error->localizedDescription();
        EXPECT_NE(description.find("\"" + path + "\""), std::string::npos) << description;
        EXPECT_EQ(description.find('\n'), std::string::npos) << description;
        // The path is also stored under kFilePathErrorKey in the error's userInfo.
        EXPECT_EQ(error->userInfo().get(ns::kFilePathErrorKey), ns::Value(path));
    }

    // Every fixture instance refers to the same default manager.
    FileManager& m_files = FileManager::defaultManager();
};

} // namespace

TEST_F(FileManagerTest, sandbox_folders_are_the_standard_directories)
{
    std::string home = ns::homeDirectory();
    // With the expand flag true the paths are absolute under home. With it false, "~/Library" is
    // returned unexpanded.
    EXPECT_EQ(ns::searchPathForDirectoriesInDomains(ns::SearchPathDirectory::Document,
                                                    ns::SearchPathDomainMask::User, true),
              std::vector<std::string>{home + "/Documents"});
    EXPECT_EQ(ns::searchPathForDirectoriesInDomains(ns::SearchPathDirectory::Caches,
                                                    ns::SearchPathDomainMask::User, true),
              std::vector<std::string>{home + "/Library/Caches"});
    EXPECT_EQ(ns::searchPathForDirectoriesInDomains(ns::SearchPathDirectory::Library,
                                                    ns::SearchPathDomainMask::User, false),
              std::vector<std::string>{"~/Library"});
    EXPECT_EQ(path::expandingTildeInPath("~/Library"), home + "/Library");
    // The temporary directory ends in a slash, unlike the other folders.
    EXPECT_EQ(ns::temporaryDirectory(), home + "/tmp/");
    for (const std::string& folder :
         {ns::Sandbox::documentsDirectory(), ns::Sandbox::cachesDirectory(),
          ns::Sandbox::preferencesDirectory(), ns::Sandbox::temporaryDirectory()}) {
        bool isDirectory = false;
        EXPECT_TRUE(m_files.fileExistsAtPath(folder, &isDirectory) && isDirectory) << folder;
    }
}

TEST_F(FileManagerTest, each_test_runs_in_a_fresh_sandbox)
{
    // The static keeps its value between runs of this test in one process. On a repeated run it is
    // compared with the previous sandbox, which must be gone. On the first run it is empty.
    static std::string previousHome;
    EXPECT_NE(ns::homeDirectory(), previousHome);
    if (!previousHome.empty()) {
        EXPECT_FALSE(m_files.fileExistsAtPath(previousHome)) << "the last sandbox was removed";
    }
    previousHome = ns::homeDirectory();
    EXPECT_TRUE(m_files.contentsOfDirectoryAtPath(ns::Sandbox::documentsDirectory())->empty());
    // The next test checks that this file does not survive into its sandbox.
    write(inDocuments("left-behind"), "x");
}

TEST_F(FileManagerTest, each_test_runs_in_a_fresh_sandbox_again)
{
    EXPECT_FALSE(m_files.fileExistsAtPath(inDocuments("left-behind")));
}

TEST_F(FileManagerTest, files_are_written_whole_and_replaced_whole)
{
    std::string file = inDocuments("1400000000Amr.amr");
    write(file, "first");
    // Writing to an existing path replaces its contents. The listing afterwards holds only the
    // file itself.
    write(file, "second, longer");
    EXPECT_EQ(read(file), "second, longer");
    EXPECT_EQ(*m_files.contentsOfDirectoryAtPath(ns::Sandbox::documentsDirectory()),
              std::vector<std::string>{"1400000000Amr.amr"})
        << "no temporary file is left beside it";

    std::optional<ns::Error> error;
    std::string missingFolder = inDocuments("no/such/folder/file");
    // Creating a file does not create missing parent folders. Reading a missing file reports the
    // read-specific code instead.
    EXPECT_FALSE(m_files.createFileAtPath(missingFolder, Data(), &error));
    expectError(error, ns::kFileNoSuchFileError, missingFolder);
    EXPECT_FALSE(m_files.contentsAtPath(inDocuments("missing"), &error));
    expectError(error, ns::kFileReadNoSuchFileError, inDocuments("missing"));
}

TEST_F(FileManagerTest, data_written_without_overwriting_never_replaces_a_file)
{
    std::string file = inDocuments("A.jpg");
    EXPECT_TRUE(ns::writeDataToFile(Data::fromString("first"), file,
                                    ns::DataWritingOptions::WithoutOverwriting));
    std::optional<ns::Error> error;
    // WithoutOverwriting refuses an existing path with the file-exists code and keeps the first
    // contents. An Atomic write afterwards does replace it.
    EXPECT_FALSE(ns::writeDataToFile(Data::fromString("second"), file,
                                     ns::DataWritingOptions::WithoutOverwriting, &error));
    expectError(error, ns::kFileWriteFileExistsError, file);
    EXPECT_EQ(read(file), "first");
    EXPECT_EQ(*m_files.contentsOfDirectoryAtPath(ns::Sandbox::documentsDirectory()),
              std::vector<std::string>{"A.jpg"})
        << "no temporary file is left beside it";
    EXPECT_TRUE(
        ns::writeDataToFile(Data::fromString("third"), file, ns::DataWritingOptions::Atomic));
    EXPECT_EQ(read(file), "third");
}

TEST_F(FileManagerTest, directories_are_created_with_or_without_their_parents)
{
    std::string nested = inDocuments("a/b/c");
    std::optional<ns::Error> error;
    // Without intermediates a missing parent fails. With them, an existing directory is accepted,
    // but without them it is a file-exists error.
    EXPECT_FALSE(m_files.createDirectoryAtPath(nested, false, &error));
    expectError(error, ns::kFileNoSuchFileError, nested);
    EXPECT_TRUE(m_files.createDirectoryAtPath(nested, true));
    EXPECT_TRUE(m_files.createDirectoryAtPath(nested, true)) << "an existing directory is fine";
    EXPECT_FALSE(m_files.createDirectoryAtPath(nested, false, &error));
    expectError(error, ns::kFileWriteFileExistsError, nested);
    write(inDocuments("plain"), "x");
    // A regular file already at the path fails even when intermediates are allowed.
    EXPECT_FALSE(m_files.createDirectoryAtPath(inDocuments("plain"), true, &error));
}

TEST_F(FileManagerTest, copy_and_move_never_replace_what_is_there)
{
    std::string source = inDocuments("vazera1400000000.png");
    std::string copy = inDocuments("copy.png");
    write(source, "photo");
    ASSERT_TRUE(m_files.copyItemAtPath(source, copy));
    EXPECT_EQ(read(copy), "photo");

    write(inDocuments("taken"), "old");
    std::optional<ns::Error> error;
    EXPECT_FALSE(m_files.copyItemAtPath(source, inDocuments("taken"), &error));
    expectError(error, ns::kFileWriteFileExistsError, inDocuments("taken"));
    // Move and copy refuse an existing destination and report its path. A missing source is
    // reported against the source: with the no-such-file code by move, and with the read code by
    // copy.
    EXPECT_FALSE(m_files.moveItemAtPath(source, inDocuments("taken"), &error));
    expectError(error, ns::kFileWriteFileExistsError, inDocuments("taken"));
    EXPECT_EQ(read(inDocuments("taken")), "old");
    EXPECT_EQ(read(source), "photo");

    ASSERT_TRUE(m_files.moveItemAtPath(source, inDocuments("filename-from-server.png")));
    EXPECT_FALSE(m_files.fileExistsAtPath(source));
    EXPECT_EQ(read(inDocuments("filename-from-server.png")), "photo");
    EXPECT_FALSE(m_files.moveItemAtPath(source, inDocuments("elsewhere"), &error));
    expectError(error, ns::kFileNoSuchFileError, source);
    EXPECT_FALSE(m_files.copyItemAtPath(source, inDocuments("elsewhere"), &error));
    expectError(error, ns::kFileReadNoSuchFileError, source);

    // Whole directories copy with everything in them.
    ASSERT_TRUE(m_files.createDirectoryAtPath(inDocuments("tree/inner"), true));
    write(inDocuments("tree/inner/leaf"), "leaf");
    // Copying a directory copies its whole tree, and the destination name may contain a space.
    ASSERT_TRUE(m_files.copyItemAtPath(inDocuments("tree"), inDocuments("tree copy")));
    EXPECT_EQ(read(inDocuments("tree copy/inner/leaf")), "leaf");
}

TEST_F(FileManagerTest, remove_takes_files_and_whole_trees)
{
    ASSERT_TRUE(m_files.createDirectoryAtPath(inDocuments("tree/inner"), true));
    write(inDocuments("tree/inner/leaf"), "x");
    write(inDocuments("file"), "x");
    // A link goes alone; the tree it points to stays.
    ASSERT_EQ(::symlink(inDocuments("tree").c_str(), inDocuments("link").c_str()), 0);
    EXPECT_TRUE(m_files.removeItemAtPath(inDocuments("link")));
    EXPECT_TRUE(m_files.fileExistsAtPath(inDocuments("tree/inner/leaf")));
    EXPECT_TRUE(m_files.removeItemAtPath(inDocuments("file")));
    EXPECT_TRUE(m_files.removeItemAtPath(inDocuments("tree")));
    EXPECT_TRUE(m_files.contentsOfDirectoryAtPath(ns::Sandbox::documentsDirectory())->empty());
    std::optional<ns::Error> error;
    EXPECT_FALSE(m_files.removeItemAtPath(inDocuments("file"), &error));
    expectError(error, ns::kFileNoSuchFileError, inDocuments("file"));
}

TEST_F(FileManagerTest, attributes_and_listings)
{
    write(inDocuments("b.wav"), "12345");
    ASSERT_TRUE(m_files.createDirectoryAtPath(inDocuments("a"), false));
    auto attributes = m_files.attributesOfItemAtPath(inDocuments("b.wav"));
    ASSERT_TRUE(attributes);
    // kFileSize is the byte count, 5 for "12345", and the modification date must lie within a
    // minute of now.
    EXPECT_EQ(attributes->get(ns::kFileSize), ns::Value(5));
    EXPECT_EQ(attributes->get(ns::kFileType), ns::Value(ns::kFileTypeRegular));
    EXPECT_LT(std::abs(attributes->get(ns::kFileModificationDate).asDate().timeIntervalSinceNow()),
              60.0);
    EXPECT_EQ(m_files.attributesOfItemAtPath(inDocuments("a"))->get(ns::kFileType),
              ns::Value(ns::kFileTypeDirectory));
    // The listing holds bare names in name order, not creation order: "a" was made after "b.wav"
    // but comes first.
    EXPECT_EQ(*m_files.contentsOfDirectoryAtPath(ns::Sandbox::documentsDirectory()),
              (std::vector<std::string>{"a", "b.wav"}));

    std::optional<ns::Error> error;
    EXPECT_FALSE(m_files.attributesOfItemAtPath(inDocuments("none"), &error));
    expectError(error, ns::kFileReadNoSuchFileError, inDocuments("none"));
    // Listing a regular file as a directory fails with the read no-such-file code.
    EXPECT_FALSE(m_files.contentsOfDirectoryAtPath(inDocuments("b.wav"), &error));
    expectError(error, ns::kFileReadNoSuchFileError, inDocuments("b.wav"));
}

TEST_F(FileManagerTest, creation_dates_come_from_the_birth_time_and_survive_later_writes)
{
    std::string first = inDocuments("first.bin");
    std::string second = inDocuments("second.bin");
    write(first, "1");
    write(second, "2");
    // statx is asked for the birth time directly. If the file system does not report it in
    // stx_mask, the test is skipped instead of failed.
    struct statx birth {};
    ASSERT_EQ(::statx(AT_FDCWD, first.c_str(), 0, STATX_BTIME, &birth), 0);
    if (!(birth.stx_mask & STATX_BTIME))
        GTEST_SKIP() << "the file system keeps no birth times";

    auto created = [&](const std::string& file) {
        return m_files.attributesOfItemAtPath(file)->get(ns::kFileCreationDate).asDate();
    };
    ns::Date firstCreated = created(first);
    ns::Date secondCreated = created(second);
    EXPECT_LE(firstCreated, secondCreated);
    EXPECT_LT(std::abs(firstCreated.timeIntervalSinceNow()), 60.0);

    // Modification times turned the other way round leave the creation order as it was.
    auto setModified = [](const std::string& file, time_t seconds) {
        // The first entry is the access time and the second the modification time, and both are
        // set to the given second.
        struct timespec times[2] = {{seconds, 0}, {seconds, 0}};
        ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
    };
    time_t now = std::time(nullptr);
    // The first file's modification time moves a day (86400 s) ahead and the second's a day back.
    // Their creation dates must still match the values read before.
    setModified(first, now + 86400);
    setModified(second, now - 86400);
    EXPECT_EQ(created(first), firstCreated);
    EXPECT_EQ(created(second), secondCreated);
    // The modification date reflects exactly the second that was set.
    EXPECT_EQ(m_files.attributesOfItemAtPath(first)->get(ns::kFileModificationDate).asDate(),
              ns::Date::fromTimeIntervalSince1970(static_cast<double>(now + 86400)));
}

TEST_F(FileManagerTest, a_file_can_be_made_private)
{
    std::string secret = inDocuments("secret");
    // Passing kFilePosixPermissions 0600 at creation limits the file to reading and writing by its
    // owner.
    ASSERT_TRUE(m_files.createFileAtPath(secret, Data::fromString("x"),
                                         ns::Dictionary{{ns::kFilePosixPermissions, 0600}}));
    EXPECT_EQ(m_files.attributesOfItemAtPath(secret)->get(ns::kFilePosixPermissions),
              ns::Value(0600));
    write(secret, "y");
    EXPECT_EQ(m_files.attributesOfItemAtPath(secret)->get(ns::kFilePosixPermissions),
              ns::Value(0644))
        << "without the attribute a file is an ordinary one";
}

TEST(Path, string_operations_follow_the_platform)
{
    struct Case {
        std::string got;
        std::string expected;
    };
    // Each case holds a helper's result and the expected string. Appending "/x/" to "/docs/"
    // collapses the doubled slash and drops the trailing one. The last component of "/" is "/"
    // itself. An extension is taken only from the final component and only after its last dot, so
    // ".hidden" and "/docs.d/file" have none.
    const Case cases[] = {
        {path::appendingPathComponent("/docs", "1400000000Amr"), "/docs/1400000000Amr"},
        {path::appendingPathComponent("/docs/", "/x/"), "/docs/x"},
        {path::appendingPathComponent("", "x"), "x"},
        {path::appendingPathComponent("/", "x"), "/x"},
        {path::appendingPathExtension("/docs/1400000000Amr", "amr"), "/docs/1400000000Amr.amr"},
        {path::lastPathComponent("/docs/a.png"), "a.png"},
        {path::lastPathComponent("/docs/dir/"), "dir"},
        {path::lastPathComponent("/"), "/"},
        {path::deletingLastPathComponent("/docs/a.png"), "/docs"},
        {path::deletingLastPathComponent("/a"), "/"},
        {path::deletingLastPathComponent("a"), ""},
        {path::pathExtension("/docs/a.tar.gz"), "gz"},
        {path::pathExtension("/docs.d/file"), ""},
        {path::pathExtension(".hidden"), ""},
        {path::deletingPathExtension("/docs/a.png"), "/docs/a"},
        {path::deletingPathExtension("zh-Hans.lproj"), "zh-Hans"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.got, c.expected);
}

TEST(Sandbox, data_directory_comes_from_the_command_line)
{
    using Arguments = std::vector<std::string_view>;
    // The directory may follow --data-dir as a separate argument or be joined to it with "=". With
    // neither, the fallback path ends in the program name.
    EXPECT_EQ(ns::Sandbox::dataDirectoryFromArguments(Arguments{"quorvane", "--data-dir", "/d"}),
              "/d");
    EXPECT_EQ(ns::Sandbox::dataDirectoryFromArguments(Arguments{"quorvane", "--data-dir=/e"}),
              "/e");
    std::string fallback = ns::Sandbox::dataDirectoryFromArguments(Arguments{"quorvane"});
    EXPECT_TRUE(fallback.ends_with("/quorvane")) << fallback;
}

TEST(Sandbox, setting_up_a_directory_creates_its_folders_and_a_fresh_store)
{
    // Outside the test's own sandbox, which setting up another one removes.
    std::string directory = (std::filesystem::temp_directory_path() / "quorvane-setup-XXXXXX");
    ASSERT_TRUE(::mkdtemp(directory.data()));
    std::string previous = ns::homeDirectory();
    // Setting up switches home to the given directory, removes the temporary sandbox left behind,
    // and creates the standard folders such as Library/Preferences.
    ASSERT_TRUE(ns::Sandbox::setUp(directory));
    EXPECT_FALSE(FileManager::defaultManager().fileExistsAtPath(previous))
        << "the temporary sandbox left behind is removed";
    EXPECT_EQ(ns::homeDirectory(), directory);
    bool isDirectory = false;
    EXPECT_TRUE(FileManager::defaultManager().fileExistsAtPath(directory + "/Library/Preferences",
                                                               &isDirectory) &&
                isDirectory);
    // Leaving a sandbox that was not made temporary keeps its files.
    ns::Sandbox::tearDown();
    EXPECT_TRUE(FileManager::defaultManager().fileExistsAtPath(directory + "/Documents"));
    // The directory is removed by hand, because tearDown leaves a sandbox that was not made
    // temporary in place.
    FileManager::defaultManager().removeItemAtPath(directory);
}
