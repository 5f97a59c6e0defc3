// Pasteboards are shared by the processes of one user. The tests that show it run this program
// again as the peer process (the disabled PasteboardPeer tests, picked by a filter), handing it
// the test's pasteboard directory.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include <sys/wait.h>

#include "foundation/Exception.h"
#include "foundation/FileManager.h"
#include "foundation/PropertyListSerialization.h"
#include "foundation/Value.h"
#include "testmain/LogCapture.h"
#include "testmain/TestProcess.h"
#include "uikit/Pasteboard.h"

using ns::Data;
using ns::Dictionary;
using ns::Value;
using ui::Pasteboard;

namespace {

// Set only in the spawned peer; the peer test skips itself without it.
constexpr const char* kPeerVariable = "QUORVANE_PASTEBOARD_PEER";
// The peer writes rounds 1 through 60, and the reader expects to end on 60.
constexpr int64_t kRounds = 60;
// Each round carries a 50000-byte blob, so roundIn can tell a whole round from a mixed one.
constexpr size_t kBlobSize = 50000;

pid_t spawnPeer(const std::string& test)
{
    // Hands the peer the current pasteboard directory through Pasteboard::kDirectoryVariable, so
    // both processes use the same folder.
    pid_t pid = ns::testing::spawnTestProcess(
        "PasteboardPeer." + test,
        {std::string(Pasteboard::kDirectoryVariable) + "=" + Pasteboard::directory(),
         std::string(kPeerVariable) + "=1"});
    EXPECT_NE(pid, -1) << "the peer did not start";
    return pid;
}

// The exit status of the finished peer; -1 when it did not exit normally.
int exitStatus(int status)
{
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// One round of the peer's writes: the round number and a blob whose every byte says it.
Dictionary roundValue(int64_t round)
{
    // Every blob byte is the round cast to uint8_t; for rounds 1 to 60 that is the round itself.
    return Dictionary{{"round", round},
                      {"blob", Data(std::vector<uint8_t>(kBlobSize, static_cast<uint8_t>(round)))}};
}

// The round a value holds when it is one whole round; -1 otherwise.
int64_t roundIn(const Value& value)
{
    const auto* dictionary = value.ifDictionary();
    if (!dictionary)
        return -1;
    int64_t round = dictionary->get("round").integerValue();
    // Rebuilds the value the peer writes for the stored round number and compares the whole
    // dictionary; a round field of 7 with a blob of 6s, or a short blob, gives -1.
    return Value(*dictionary) == Value(roundValue(round)) ? round : -1;
}

} // namespace

TEST(Pasteboard, named_pasteboards_are_found_only_once_created)
{
    // A lookup without create finds nothing, and an empty name is refused even with create.
    EXPECT_FALSE(Pasteboard::pasteboardWithName("org.example.slot.0", false));
    EXPECT_FALSE(Pasteboard::pasteboardWithName("", true));
    auto slot = Pasteboard::pasteboardWithName("org.example.slot.0", true);
    ASSERT_TRUE(slot);
    EXPECT_EQ(slot->name(), "org.example.slot.0");
    // A new pasteboard is not persistent until it is asked to be.
    EXPECT_FALSE(slot->isPersistent());
    EXPECT_EQ(slot->dataForPasteboardType("org.example"), std::nullopt);

    slot->setPersistent(true);
    // A second lookup finds the same board, now persistent.
    auto found = Pasteboard::pasteboardWithName("org.example.slot.0", false);
    ASSERT_TRUE(found);
    EXPECT_TRUE(found->isPersistent());
    EXPECT_FALSE(Pasteboard::pasteboardWithName("org.example.slot.1", false));

    // Names that are no file names are kept apart all the same.
    auto odd = Pasteboard::pasteboardWithName("../a/b%", true);
    ASSERT_TRUE(odd);
    odd->setValue("odd", "t");
    EXPECT_EQ(Pasteboard::pasteboardWithName("../a/b%", false)->valueForPasteboardType("t"),
              Value("odd"));
    // "../a/b%" and "../a/b" stay separate boards: the first is found, the second was never made.
    EXPECT_FALSE(Pasteboard::pasteboardWithName("../a/b", false));

    auto general = Pasteboard::generalPasteboard();
    EXPECT_TRUE(general->isPersistent());
    general->setPersistent(false);
    EXPECT_TRUE(general->isPersistent()) << "the general pasteboard is always persistent";
}

TEST(Pasteboard, data_and_property_list_values_by_type)
{
    auto board = Pasteboard::pasteboardWithName("chatnest_data", true);
    Dictionary records{
        {"app1", Dictionary{{"command", "1010"}, {"thumbData", Data::fromString("jpg")}}}};
    // Stores a property list under one type; reading that type back as data gives its serialized
    // form.
    board->setValue(records, "content");
    EXPECT_EQ(board->valueForPasteboardType("content"), Value(records));
    EXPECT_TRUE(board->valueForPasteboardType("other").isAbsent());
    auto binary = board->dataForPasteboardType("content");
    ASSERT_TRUE(binary);
    EXPECT_EQ(ns::PropertyListSerialization::propertyListWithData(*binary), Value(records));

    // Setting data replaces everything, other types included.
    board->setData(Data(), "content");
    // Empty data stays present and empty rather than reading as absent.
    EXPECT_EQ(board->dataForPasteboardType("content"), Data());
    board->setData(Data::fromString("\x01\x02"), "org.example");
    EXPECT_EQ(board->dataForPasteboardType("content"), std::nullopt);
    EXPECT_EQ(board->dataForPasteboardType("org.example"), Data::fromString("\x01\x02"));

    board->setValue("text", "public.text");
    // A string value reads back as the plain bytes of the text, not as a serialized property list.
    EXPECT_EQ(board->dataForPasteboardType("public.text"), Data::fromString("text"));

    // Null and absent values throw and leave the stored text in place.
    EXPECT_THROW(board->setValue(ns::null, "content"), ns::Exception);
    EXPECT_THROW(board->setValue(Value(), "content"), ns::Exception);
    EXPECT_EQ(board->valueForPasteboardType("public.text"), Value("text")) << "nothing lost";
}

TEST(Pasteboard, an_unreadable_file_reads_as_empty_and_is_set_aside_on_the_next_write)
{
    auto board = Pasteboard::pasteboardWithName("broken", true);
    board->setValue("before", "t");
    // Each named board is kept in the directory as <name>.pasteboard; the test overwrites it with
    // text that is no property list.
    std::string path = Pasteboard::directory() + "/broken.pasteboard";
    ASSERT_TRUE(ns::FileManager::defaultManager().fileExistsAtPath(path));
    std::ofstream(path, std::ios::trunc) << "not a property list";

    // The unreadable file reads as empty instead of failing.
    EXPECT_TRUE(board->valueForPasteboardType("t").isAbsent());
    board->setValue("after", "t");
    EXPECT_EQ(board->valueForPasteboardType("t"), Value("after"));
    // The write moved the bad file aside under a .corrupt suffix before writing afresh.
    EXPECT_TRUE(ns::FileManager::defaultManager().fileExistsAtPath(path + ".corrupt"));
}

TEST(Pasteboard, a_folder_that_cannot_be_made_is_reported_once_for_each_reason)
{
    // Folders below a plain file cannot be made; every step in them fails the same way.
    const std::string file = Pasteboard::directory() + "/plain-file";
    std::ofstream(file) << "x";
    ns::testing::LogCapture log;
    const std::vector<std::string> folders{file + "/pasteboards", file + "/other"};
    for (const std::string& folder : folders) {
        // Points the pasteboards at a folder that cannot exist; every write and lookup below runs
        // against it.
        Pasteboard::setDirectory(folder);
        for (int round = 0; round < 20; ++round) {
            Pasteboard::generalPasteboard()->setValue("text", "t");
            auto board = Pasteboard::pasteboardWithName("slot." + std::to_string(round), true);
            ASSERT_TRUE(board);
            board->setValue(Value(round), "t");
            // Creation still returns a board, but its writes cannot be stored, so reads find
            // nothing.
            EXPECT_TRUE(board->valueForPasteboardType("t").isAbsent());
            EXPECT_FALSE(Pasteboard::pasteboardWithName("missing", false));
        }
    }
    // Drops the folder override before the checks, so later work is not pointed below the plain
    // file.
    Pasteboard::setDirectory(std::nullopt);

    for (const std::string& folder : folders) {
        std::vector<std::string> lines;
        for (const std::string& line : log.lines()) {
            if (line.starts_with("Pasteboard:") && line.find(folder) != std::string::npos)
                lines.push_back(line);
        }
        ASSERT_FALSE(lines.empty()) << folder;
        // Twenty rounds of failing calls per folder may leave at most three log lines naming it,
        // the first being the folder error with the system's "Not a directory" reason.
        EXPECT_LE(lines.size(), 3u) << folder;
        EXPECT_EQ(lines.front(),
                  "Pasteboard: cannot create the folder \"" + folder + "\": Not a directory");
    }
}

TEST(Pasteboard, another_process_reads_our_writes_and_we_read_its_writes_whole)
{
    // The exchange board is persistent and holds the question before the peer starts, since the
    // peer requires "ping".
    auto exchange = Pasteboard::pasteboardWithName("test.exchange", true);
    exchange->setPersistent(true);
    exchange->setValue("ping", "question");

    pid_t peer = spawnPeer("DISABLED_answers_and_writes_rounds");
    ASSERT_GT(peer, 0);
    // Read as fast as the peer writes: every read is one whole round, never going back.
    int64_t lastRound = 0;
    int reads = 0;
    int status = 0;
    // waitpid with WNOHANG returns 0 while the peer runs; once it exits, status holds its result
    // and the loop ends.
    while (::waitpid(peer, &status, WNOHANG) == 0) {
        auto rounds = Pasteboard::pasteboardWithName("test.rounds", false);
        Value value = rounds ? rounds->valueForPasteboardType("round") : Value();
        // Nothing written yet, or the board not made yet; poll again.
        if (value.isAbsent())
            continue;
        int64_t round = roundIn(value);
        // A mixed read gives -1, below any earlier round, so it fails here just as a step back
        // does.
        ASSERT_GE(round, lastRound) << "a torn or stale read";
        lastRound = round;
        ++reads;
    }
    ASSERT_EQ(exitStatus(status), 0) << "the peer failed";
    // After the peer exits, the board holds the last round, 60.
    EXPECT_EQ(
        roundIn(
            Pasteboard::pasteboardWithName("test.rounds", false)->valueForPasteboardType("round")),
        kRounds);
    EXPECT_EQ(exchange->valueForPasteboardType("answer"), Value("pong"));

    // The peer's pasteboard that was never made persistent ended with it.
    EXPECT_FALSE(Pasteboard::pasteboardWithName("test.transient", false));
    EXPECT_TRUE(Pasteboard::pasteboardWithName("test.rounds", false)->isPersistent());
    // Making the name again gives an empty board, not the peer's old value.
    auto again = Pasteboard::pasteboardWithName("test.transient", true);
    ASSERT_TRUE(again);
    EXPECT_TRUE(again->valueForPasteboardType("t").isAbsent()) << "made afresh";
    // Records how many whole reads were seen in the test report.
    RecordProperty("reads", reads);
}

TEST(PasteboardPeer, DISABLED_answers_and_writes_rounds)
{
    const char* directory = std::getenv(Pasteboard::kDirectoryVariable);
    // Runs only when spawned with both variables set; running disabled tests directly just skips
    // it.
    if (!std::getenv(kPeerVariable) || !directory)
        GTEST_SKIP() << "runs only as the peer of another test";
    Pasteboard::setDirectory(directory);

    auto exchange = Pasteboard::pasteboardWithName("test.exchange", false);
    ASSERT_TRUE(exchange);
    ASSERT_EQ(exchange->valueForPasteboardType("question"), Value("ping"));

    // Left non-persistent, so it is expected to vanish when this process ends.
    auto transient = Pasteboard::pasteboardWithName("test.transient", true);
    transient->setValue("gone with the peer", "t");
    auto rounds = Pasteboard::pasteboardWithName("test.rounds", true);
    rounds->setPersistent(true);
    // Every round is written before the answer, so a "pong" seen by the parent follows all 60
    // rounds.
    for (int64_t round = 1; round <= kRounds; ++round)
        rounds->setValue(roundValue(round), "round");
    exchange->setValue("pong", "answer");
}
