// The conversation's records and their archive under "dataArr": what survives, what an archive
// already on a device reads back as, what leaves the list alone, and the one serial writer that
// always stores the newest list. The chat's file helper beside them.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "chat/DialogArchive.h"
#include "chat/DialogBoxViewController.h"
#include "chat/DialogFileManage.h"
#include "chat/MyDialogObj.h"
#include "chat/OtherDialogObj.h"
#include "chat/ToolControl.h"
#include "foundation/Data.h"
#include "foundation/FileManager.h"
#include "foundation/KeyedArchiver.h"
#include "foundation/PropertyListSerialization.h"
#include "foundation/PropertyListUID.h"
#include "foundation/Sandbox.h"
#include "foundation/UserDefaults.h"
#include "support/ChatTesting.h"
#include "testmain/LogCapture.h"
#include "testmain/Testing.h"
#include "uikit/Automation.h"
#include "uikit/ImageView.h"

namespace {

// Every field of a user's message, in declared order.
std::vector<std::string> fields(const MyDialogObj& message)
{
    // Bools become "YES"/"NO" so every field fits one string vector, and a failed comparison
    // prints the whole record.
    auto flag = [](bool value) { return std::string(value ? "YES" : "NO"); };
    // Vectors compare element by element, so a field restored into the wrong member shows as a
    // mismatch at its position.
    return {message.myType(),
            message.myMessage(),
            message.sendTime(),
            message.sendTimeInterval(),
            message.mySmallImagePath(),
            message.myImageUrl(),
            message.myImageName(),
            message.myImagePath(),
            message.myVoiceUrl(),
            message.myVoicePath(),
            message.myVoiceWavName(),
            message.myVoiceAmrName(),
            message.myVoiceTime(),
            flag(message.isSendServer()),
            flag(message.isSendDidSuccess()),
            flag(message.isSourceFromServer())};
}

std::vector<std::string> fields(const OtherDialogObj& message)
{
    return {message.otherMessage(), message.sendTime(), message.messageType(),
            message.messageTime()};
}

// A text that reached the server and succeeded, with a fixed send time. The fields it does not set
// keep what MyDialogObj::make gives them.
std::shared_ptr<MyDialogObj> textMessage(const std::string& text)
{
    auto message = MyDialogObj::make();
    message->setMyType(MyDialogObj::kTextType);
    message->setMyMessage(text);
    message->setSendTime("2014-05-13 16:53:20");
    message->setIsSendServer(true);
    message->setIsSendDidSuccess(true);
    return message;
}

void waitForWrites()
{
    // The archive writes in the background; checks of what was stored wait until it stops writing.
    ns::testing::runMainLoopUntil([] { return !DialogArchive::shared().isWriting(); });
}

void storeArchive(const ns::Value& value)
{
    // The value goes under the archive's defaults key directly, bypassing DialogArchive, to put in
    // place whatever a device may already hold.
    ns::UserDefaults::standardUserDefaults()->setObject(value, DialogArchive::kDefaultsKey);
}

// A record as an older build wrote it: class "MyDialogObj", one flag under a key of the test's
// choosing, and a send time of any kind when one is given.
class RecordOfAnotherBuild : public ns::Object, public ns::Coding {
public:
    // When no send time is given the value is absent, and no sendTime key is written.
    explicit RecordOfAnotherBuild(std::string successKey = "", ns::Value sendTime = {})
        : m_successKey(successKey), m_sendTime(sendTime)
    {}
    // Because the class name is MyDialogObj's, reading the archive back builds a MyDialogObj from
    // this record.
    std::string className() const override { return MyDialogObj::kClassName; }
    void encodeWithCoder(ns::KeyedArchiver& coder) const override
    {
        coder.encodeObject(ns::Value("text"), "myType");
        coder.encodeObject(ns::Value("旧消息"), "myMessage");
        coder.encodeBool(true, "isSendServer");
        // Only the chosen key gets the success flag; isSendServer is written as true in every
        // case.
        coder.encodeBool(true, m_successKey);
        // The test is for absence, not falseness, so any given value, a date included, is written.
        if (!m_sendTime.isAbsent())
            coder.encodeObject(m_sendTime, "sendTime");
    }
    // This record is only written; reading it back goes through MyDialogObj because of the class
    // name above.
    void initWithCoder(ns::KeyedUnarchiver&) override {}

private:
    std::string m_successKey;
    ns::Value m_sendTime;
};

} // namespace

TEST(DialogArchive, text_photo_and_staff_messages_survive_whole_and_in_order)
{
    auto text = textMessage("你好，应用闪退了");
    auto photo = MyDialogObj::make();
    photo->setMyType(MyDialogObj::kImageType);
    photo->setMyMessage("http://127.0.0.1/fk/file?name=photo3.png");
    photo->setSendTime("2014-05-13 16:55:00");
    photo->setSendTimeInterval("1400000100");
    photo->setMySmallImagePath("/docs/compressvazera1400000100.png");
    photo->setMyImageUrl("http://127.0.0.1/fk/file?name=photo3.png");
    photo->setMyImageName("photo3.png");
    photo->setMyImagePath("/docs/vazera1400000100.png");
    photo->setMyVoiceUrl("u");
    photo->setMyVoicePath("p");
    photo->setMyVoiceWavName("1400000000Wav");
    photo->setMyVoiceAmrName("1400000000Amr");
    photo->setMyVoiceTime("3200");
    photo->setIsSendServer(true);
    photo->setIsSourceFromServer(true);
    auto staff = OtherDialogObj::make();
    staff->setOtherMessage("收到");
    staff->setSendTime("s");
    staff->setMessageType("text");
    staff->setMessageTime("1400000200");

    DialogArchive::shared().save({text, photo, staff});
    // Waits for the queued write before reading back.
    waitForWrites();
    auto restored = DialogArchive::restore();
    ASSERT_TRUE(restored);
    ASSERT_EQ(restored->size(), 3u);
    auto first = std::dynamic_pointer_cast<MyDialogObj>((*restored)[0]);
    auto second = std::dynamic_pointer_cast<MyDialogObj>((*restored)[1]);
    auto third = std::dynamic_pointer_cast<OtherDialogObj>((*restored)[2]);
    ASSERT_TRUE(first && second && third);
    EXPECT_EQ(fields(*first), fields(*text));
    EXPECT_EQ(fields(*second), fields(*photo));
    EXPECT_EQ(fields(*third), fields(*staff));
    // Records are compared by value; the pointer check shows restore builds new objects instead of
    // returning the saved ones.
    EXPECT_NE(first, text) << "restored records are new objects";
}

TEST(DialogArchive, the_success_flag_reads_from_the_key_devices_carry)
{
    struct Case {
        const char* key;
        bool success;
    };
    // A record carrying the longer key reads as success; one carrying only "isSendDidSuccess"
    // reads as not successful, so the restored flag comes from the longer key alone.
    for (const Case& c :
         {Case{"isSendDidisSendDidSuccess", true}, Case{"isSendDidSuccess", false}}) {
        storeArchive(ns::KeyedArchiver::archivedDataWithRootObject(
            ns::Array{ns::Value(std::make_shared<RecordOfAnotherBuild>(c.key))}));
        auto restored = DialogArchive::restore();
        ASSERT_TRUE(restored) << c.key;
        auto message = std::dynamic_pointer_cast<MyDialogObj>(restored->at(0));
        ASSERT_TRUE(message) << c.key;
        EXPECT_EQ(message->isSendDidSuccess(), c.success) << c.key;
        EXPECT_TRUE(message->isSendServer()) << c.key;
        // isSourceFromServer was not written, so it reads as NO; myImagePath, also missing, reads
        // as an empty string.
        EXPECT_FALSE(message->isSourceFromServer()) << "a missing key reads as NO";
        EXPECT_EQ(message->myMessage(), "旧消息");
        EXPECT_EQ(message->myImagePath(), "") << "a missing key reads as nil";
    }
}

TEST(DialogArchive, a_send_time_that_is_a_date_past_any_year_reads_as_text)
{
    // A damaged archive held a date some 10^251 seconds before 1970 where a text belongs.
    ns::Value farDate(ns::Date::fromTimeIntervalSince1970(-6.61517e+251));
    // The record holds a date where sendTime expects a text; restore must convert it instead of
    // dropping the record.
    storeArchive(ns::KeyedArchiver::archivedDataWithRootObject(
        ns::Array{ns::Value(std::make_shared<RecordOfAnotherBuild>("isSendDidSuccess", farDate))}));
    auto restored = DialogArchive::restore();
    ASSERT_TRUE(restored);
    auto message = std::dynamic_pointer_cast<MyDialogObj>(restored->at(0));
    ASSERT_TRUE(message);
    // The date comes back as text, giving seconds counted from 1970, and the record is kept.
    EXPECT_EQ(message->sendTime(), "-6.61517e+251 seconds from 1970-01-01 00:00:00 +0000");
}

TEST(DialogArchive, nothing_usable_leaves_the_list_as_it_was)
{
    struct Case {
        const char* what;
        ns::Value stored;
    };
    // Every case restores as nothing, the archived empty array included, so to the caller an empty
    // list looks like an unreadable store.
    const Case cases[] = {
        {"no archive", ns::Value()},
        {"zero bytes", ns::Value(ns::Data())},
        {"an archived empty array",
         ns::Value(ns::KeyedArchiver::archivedDataWithRootObject(ns::Value(ns::Array())))},
        {"not an archive", ns::Value(ns::Data::fromString("bplist00 broken"))},
        {"an archive of a text",
         ns::Value(ns::KeyedArchiver::archivedDataWithRootObject(ns::Value("dataArr")))},
        {"an array without records",
         ns::Value(ns::KeyedArchiver::archivedDataWithRootObject(ns::Value(ns::Array{"a", 1})))},
        {"a text in place of data", ns::Value("not data")},
    };
    for (const Case& c : cases) {
        // Removing the key first keeps each case from reading the previous case's value.
        ns::UserDefaults::standardUserDefaults()->removeObjectForKey(DialogArchive::kDefaultsKey);
        if (!c.stored.isAbsent())
            storeArchive(c.stored);
        EXPECT_FALSE(DialogArchive::restore()) << c.what;
    }
}

TEST(DialogArchive, rapid_writes_store_the_newest_list_as_it_was_when_saved)
{
    DialogList list;
    // Each of the 200 saves gets the list as it is at that moment, one record longer each time.
    for (int i = 0; i < 200; ++i) {
        list.push_back(textMessage("消息 " + std::to_string(i)));
        DialogArchive::shared().save(list);
    }
    // Read back at once, queued or not, it is the newest list.
    auto meanwhile = DialogArchive::restore();
    // Read right after the saves, without waiting for the writer, restore already gives all 200
    // records.
    ASSERT_TRUE(meanwhile);
    EXPECT_EQ(meanwhile->size(), 200u);
    EXPECT_NE(meanwhile->back(), list.back()) << "a copy, not the records the caller changes";
    // The writer works on copies: what changes after the save does not reach the archive.
    auto last = std::dynamic_pointer_cast<MyDialogObj>(list.back());
    // Changing and removing the last record after saving must not reach the archive; the checks
    // after waitForWrites show it did not.
    last->setMyMessage("changed after saving");
    last->setIsSendDidSuccess(false);
    list.pop_back();
    waitForWrites();

    auto restored = DialogArchive::restore();
    ASSERT_TRUE(restored);
    ASSERT_EQ(restored->size(), 200u);
    auto newest = std::dynamic_pointer_cast<MyDialogObj>(restored->back());
    EXPECT_EQ(newest->myMessage(), "消息 199");
    EXPECT_TRUE(newest->isSendDidSuccess());

    // A later, shorter list replaces a longer one.
    DialogArchive::shared().save(list);
    // A 199-record list and then an empty one are queued; the empty one, saved last, is what gets
    // stored.
    DialogArchive::shared().save({});
    waitForWrites();
    EXPECT_FALSE(DialogArchive::restore()) << "the newest list is empty";
    // The write reached the file, not only the store in memory.
    ns::UserDefaults::standardUserDefaults()->reload();
    // Reloading reads the defaults file again, so the bytes checked next come from disk.
    auto stored = ns::UserDefaults::standardUserDefaults()->dataForKey(DialogArchive::kDefaultsKey);
    ASSERT_TRUE(stored);
    EXPECT_EQ(*stored, DialogArchive::archivedData({}));
}

namespace {

// A record this build cannot read: a flag stored as a text.
class RecordWithTextFlag : public ns::Object, public ns::Coding {
public:
    std::string className() const override { return MyDialogObj::kClassName; }
    void encodeWithCoder(ns::KeyedArchiver& coder) const override
    {
        coder.encodeObject(ns::Value("text"), "myType");
        coder.encodeObject(ns::Value("坏的"), "myMessage");
        // isSendServer is written as a text instead of a bool, which this build cannot read as a
        // flag.
        coder.encodeObject(ns::Value("YES"), "isSendServer");
    }
    void initWithCoder(ns::KeyedUnarchiver&) override {}
};

// A downloaded conversation (an own text, the staff's answer), a record, and a local-only text
// that failed: archived as the chat archives them.
ns::Data conversationAround(const ns::Value& record)
{
    auto answer = OtherDialogObj::make();
    answer->setOtherMessage("请更新到最新版本");
    answer->setMessageTime("1400000060");
    auto failed = textMessage("没发出去的");
    failed->setIsSendDidSuccess(false);
    // The record under test sits third, between readable records, so the checks see that records
    // on both sides of it survive.
    return ns::KeyedArchiver::archivedDataWithRootObject(ns::Array{
        ns::Value(textMessage("应用闪退了")), ns::Value(answer), record, ns::Value(failed)});
}

// The archive with the text record "坏的" pointing its text at an object that does not exist.
ns::Data withDanglingReference(const ns::Data& archive)
{
    // A keyed archive is a property list whose "$objects" array holds every archived object;
    // references between objects are UIDs indexing that array.
    auto root = ns::PropertyListSerialization::propertyListWithData(archive);
    ns::Array objects = root->asDictionary().get("$objects").asArray();
    // A value that is not a UID maps to index 0.
    auto uid = [](const ns::Value& value) {
        auto reference = value.asObjectOf<ns::PropertyListUID>();
        return reference ? reference->value() : 0;
    };
    for (ns::Value& object : objects) {
        if (const ns::Dictionary* record = object.ifDictionary();
            record && objects[uid(record->get("myMessage"))].stringValue() == "坏的") {
            ns::Dictionary(*record).set("myMessage",
                                        ns::Value(std::make_shared<ns::PropertyListUID>(99999)));
        }
    }
    // The property list is written back in binary form, the form the archive reads.
    return *ns::PropertyListSerialization::dataWithPropertyList(*root,
                                                                ns::PropertyListFormat::Binary);
}

std::vector<std::string> texts(const DialogList& list)
{
    std::vector<std::string> result;
    for (const auto& record : list) {
        // Only message records add a text; anything else in the list is skipped.
        if (auto mine = std::dynamic_pointer_cast<MyDialogObj>(record))
            result.push_back(mine->myMessage());
        else if (auto staff = std::dynamic_pointer_cast<OtherDialogObj>(record))
            result.push_back(staff->otherMessage());
    }
    return result;
}

std::string fileContents(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    // Reads the whole file as bytes; a file that does not exist gives an empty string.
    return std::string(std::istreambuf_iterator<char>(file), {});
}

} // namespace

TEST(DialogArchive, a_damaged_archive_keeps_what_can_be_read_and_is_set_aside_once)
{
    const ns::Data whole = conversationAround(ns::Value(textMessage("坏的")));
    ns::Data garbled = whole;
    std::string bytes = garbled.toString();
    // Overwrites 32 bytes from the middle with one fixed byte, so the archive keeps its length but
    // is damaged inside.
    std::fill(bytes.begin() + bytes.size() / 2, bytes.begin() + bytes.size() / 2 + 32, '\xa5');
    garbled = ns::Data::fromString(bytes);
    // The three records other than "坏的", in archive order.
    const std::vector<std::string> readable{"应用闪退了", "请更新到最新版本", "没发出去的"};
    struct Case {
        const char* what;
        ns::Data archive;
        std::vector<std::string> kept;
    };
    // Damage confined to one record loses only that record; truncated or garbled bytes lose
    // everything.
    const Case cases[] = {
        {"a reference that points nowhere", withDanglingReference(whole), readable},
        {"a flag of the wrong type",
         conversationAround(ns::Value(std::make_shared<RecordWithTextFlag>())), readable},
        {"a record of no message class", conversationAround(ns::Value("坏的")), readable},
        {"truncated", ns::Data::fromString(whole.toString().substr(0, whole.length() / 2)), {}},
        {"garbled", garbled, {}},
    };
    auto defaults = ns::UserDefaults::standardUserDefaults();
    // The damaged archive is set aside in the folder that holds the defaults file.
    const std::string folder = ns::path::deletingLastPathComponent(defaults->path());
    // Counts set-aside files across cases. The first is "dataArr.corrupt" and later ones get a
    // suffix; the third case's, for example, is "dataArr.corrupt.3".
    int asides = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        storeArchive(ns::Value(c.archive));
        ns::testing::LogCapture log;
        auto restored = DialogArchive::restore();
        EXPECT_EQ(restored ? texts(*restored) : std::vector<std::string>(), c.kept);
        // Restoring from a damaged archive stores what it kept; that write must finish before the
        // file and log are checked.
        waitForWrites();

        // One line names the store and where the damaged archive now is, which holds it whole.
        ASSERT_EQ(log.lines().size(), 1u);
        const std::string line = log.lines().front();
        const std::string aside =
            folder + "/dataArr.corrupt" + (++asides > 1 ? "." + std::to_string(asides) : "");
        EXPECT_NE(line.find("\"dataArr\" in \"" + defaults->path() + "\""), std::string::npos)
            << line;
        EXPECT_NE(line.find("set aside as \"" + aside + "\""), std::string::npos) << line;
        // The set-aside file holds the damaged bytes unchanged.
        EXPECT_EQ(fileContents(aside), c.archive.toString());

        // What could be read is the archive now: read again, and by a next run, it says nothing.
        ASSERT_TRUE(defaults->reload());
        auto again = DialogArchive::restore();
        EXPECT_EQ(again ? texts(*again) : std::vector<std::string>(), c.kept);
        EXPECT_EQ(log.lines().size(), 1u);
    }
}

using DamagedArchiveScreen = chattest::ChatSendingTest;

TEST_F(DamagedArchiveScreen, the_failed_text_beside_a_damaged_record_is_listed_and_sent_again)
{
    devserver::FeedbackMessage own;
    own.content = "应用闪退了";
    own.time = 1400000000;
    // The server holds the own text and the staff answer, matching the first two records of the
    // damaged local archive.
    feedback->addMessage(chattest::kToken, own);
    devserver::FeedbackMessage answer;
    answer.fromUser = false;
    answer.content = "请更新到最新版本";
    answer.time = 1400000060;
    feedback->addMessage(chattest::kToken, answer);
    const ns::Data damaged =
        withDanglingReference(conversationAround(ns::Value(textMessage("坏的"))));
    storeArchive(ns::Value(damaged));

    ns::testing::LogCapture log;
    open(true);
    // Three rows are listed: the two server messages and the failed local text. The damaged record
    // is not among them.
    EXPECT_EQ(states(chat->dataSourceArr()), "+ staff f ");
    auto failed = mine(2);
    ASSERT_TRUE(failed);
    EXPECT_EQ(failed->myMessage(), "没发出去的");
    std::vector<std::string> reports;
    for (const auto& line : log.lines()) {
        // Opening the chat may log other lines; only the archive's report is counted.
        if (line.starts_with("DialogArchive:"))
            reports.push_back(line);
    }
    ASSERT_EQ(reports.size(), 1u);
    const std::string aside =
        ns::path::deletingLastPathComponent(ns::UserDefaults::standardUserDefaults()->path()) +
        "/dataArr.corrupt";
    // The first set-aside name here carries no numeric suffix.
    EXPECT_NE(reports[0].find(aside), std::string::npos) << reports[0];
    EXPECT_EQ(fileContents(aside), damaged.toString());
    writeScreen("damaged-archive.png");

    // Its failure icon sends it again.
    tapFailureIcon(failed);
    // The failure icon asks before resending; confirming sends the text, and its row turns to
    // sent.
    ASSERT_TRUE(ui::testing::chooseAlertButton("确定"));
    waitForRequests();
    EXPECT_EQ(states(chat->dataSourceArr()), "+ staff + ");
    EXPECT_EQ(feedback->conversation(chattest::kToken).back().content, "没发出去的");
}

TEST(DialogFileManage, paths_in_documents_and_file_sizes)
{
    DialogFileManage files;
    const std::string documents = ns::Sandbox::documentsDirectory();
    // The cache directory and ToolControl's document path are both the sandbox's documents folder;
    // getPathByFileName joins the name and extension under it.
    EXPECT_EQ(files.getCacheDirectory(), documents);
    EXPECT_EQ(ToolControl::getDocumentPath(), documents);
    EXPECT_EQ(files.getPathByFileName("1400000000Amr", "amr"), documents + "/1400000000Amr.amr");
    EXPECT_EQ(files.getPathByFileName("1400000000Wav", "wav"), documents + "/1400000000Wav.wav");

    // A missing file reports -1, which stays distinct from the 0 an empty file gives below.
    EXPECT_EQ(files.getFileSizeFromPath(documents + "/missing.amr"), -1);
    // The temporary stream is flushed and closed at the end of the statement, so the size is read
    // from a complete 3000-byte file.
    std::ofstream(documents + "/voice.amr", std::ios::binary) << std::string(3000, 'x');
    EXPECT_EQ(files.getFileSizeFromPath(documents + "/voice.amr"), 3000);
    // A stream opened and closed at once creates an empty file.
    std::ofstream(documents + "/empty.amr", std::ios::binary);
    EXPECT_EQ(files.getFileSizeFromPath(documents + "/empty.amr"), 0);
}
