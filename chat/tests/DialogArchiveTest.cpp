// The conversation's records and their archive under "dataArr": what survives, what an archive
// already on a device reads back as, what leaves the list alone, and the one serial writer that
// always stores the newest list. The chat's file helper beside them.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "chat/DialogArchive.h"
#include "chat/DialogFileManage.h"
#include "chat/MyDialogObj.h"
#include "chat/OtherDialogObj.h"
#include "chat/ToolControl.h"
#include "foundation/Data.h"
#include "foundation/KeyedArchiver.h"
#include "foundation/Sandbox.h"
#include "foundation/UserDefaults.h"
#include "testmain/Testing.h"

namespace {

// Every field of a user's message, in declared order.
std::vector<std::string> fields(const MyDialogObj& message)
{
    auto flag = [](bool value) { return std::string(value ? "YES" : "NO"); };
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
    ns::testing::runMainLoopUntil([] { return !DialogArchive::shared().isWriting(); });
}

void storeArchive(const ns::Value& value)
{
    ns::UserDefaults::standardUserDefaults()->setObject(value, DialogArchive::kDefaultsKey);
}

// A record as an older build wrote it: class "MyDialogObj", one flag under a key of the test's
// choosing, and a send time of any kind when one is given.
class RecordOfAnotherBuild : public ns::Object, public ns::Coding {
public:
    explicit RecordOfAnotherBuild(std::string successKey = "", ns::Value sendTime = {})
        : m_successKey(successKey), m_sendTime(sendTime)
    {}
    std::string className() const override { return MyDialogObj::kClassName; }
    void encodeWithCoder(ns::KeyedArchiver& coder) const override
    {
        coder.encodeObject(ns::Value("text"), "myType");
        coder.encodeObject(ns::Value("旧消息"), "myMessage");
        coder.encodeBool(true, "isSendServer");
        coder.encodeBool(true, m_successKey);
        if (!m_sendTime.isAbsent())
            coder.encodeObject(m_sendTime, "sendTime");
    }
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
    EXPECT_NE(first, text) << "restored records are new objects";
}

TEST(DialogArchive, the_success_flag_reads_from_the_key_devices_carry)
{
    struct Case {
        const char* key;
        bool success;
    };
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
        EXPECT_FALSE(message->isSourceFromServer()) << "a missing key reads as NO";
        EXPECT_EQ(message->myMessage(), "旧消息");
        EXPECT_EQ(message->myImagePath(), "") << "a missing key reads as nil";
    }
}

TEST(DialogArchive, a_send_time_that_is_a_date_past_any_year_reads_as_text)
{
    // A damaged archive held a date some 10^251 seconds before 1970 where a text belongs.
    ns::Value farDate(ns::Date::fromTimeIntervalSince1970(-6.61517e+251));
    storeArchive(ns::KeyedArchiver::archivedDataWithRootObject(
        ns::Array{ns::Value(std::make_shared<RecordOfAnotherBuild>("isSendDidSuccess", farDate))}));
    auto restored = DialogArchive::restore();
    ASSERT_TRUE(restored);
    auto message = std::dynamic_pointer_cast<MyDialogObj>(restored->at(0));
    ASSERT_TRUE(message);
    EXPECT_EQ(message->sendTime(), "-6.61517e+251 seconds from 1970-01-01 00:00:00 +0000");
}

TEST(DialogArchive, nothing_usable_leaves_the_list_as_it_was)
{
    struct Case {
        const char* what;
        ns::Value stored;
    };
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
        ns::UserDefaults::standardUserDefaults()->removeObjectForKey(DialogArchive::kDefaultsKey);
        if (!c.stored.isAbsent())
            storeArchive(c.stored);
        EXPECT_FALSE(DialogArchive::restore()) << c.what;
    }
}

TEST(DialogArchive, rapid_writes_store_the_newest_list_as_it_was_when_saved)
{
    DialogList list;
    for (int i = 0; i < 200; ++i) {
        list.push_back(textMessage("消息 " + std::to_string(i)));
        DialogArchive::shared().save(list);
    }
    // Read back at once, queued or not, it is the newest list.
    auto meanwhile = DialogArchive::restore();
    ASSERT_TRUE(meanwhile);
    EXPECT_EQ(meanwhile->size(), 200u);
    EXPECT_NE(meanwhile->back(), list.back()) << "a copy, not the records the caller changes";
    // The writer works on copies: what changes after the save does not reach the archive.
    auto last = std::dynamic_pointer_cast<MyDialogObj>(list.back());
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
    DialogArchive::shared().save({});
    waitForWrites();
    EXPECT_FALSE(DialogArchive::restore()) << "the newest list is empty";
    // The write reached the file, not only the store in memory.
    ns::UserDefaults::standardUserDefaults()->reload();
    auto stored = ns::UserDefaults::standardUserDefaults()->dataForKey(DialogArchive::kDefaultsKey);
    ASSERT_TRUE(stored);
    EXPECT_EQ(*stored, DialogArchive::archivedData({}));
}

TEST(DialogFileManage, paths_in_documents_and_file_sizes)
{
    DialogFileManage files;
    const std::string documents = ns::Sandbox::documentsDirectory();
    EXPECT_EQ(files.getCacheDirectory(), documents);
    EXPECT_EQ(ToolControl::getDocumentPath(), documents);
    EXPECT_EQ(files.getPathByFileName("1400000000Amr", "amr"), documents + "/1400000000Amr.amr");
    EXPECT_EQ(files.getPathByFileName("1400000000Wav", "wav"), documents + "/1400000000Wav.wav");

    EXPECT_EQ(files.getFileSizeFromPath(documents + "/missing.amr"), -1);
    std::ofstream(documents + "/voice.amr", std::ios::binary) << std::string(3000, 'x');
    EXPECT_EQ(files.getFileSizeFromPath(documents + "/voice.amr"), 3000);
    std::ofstream(documents + "/empty.amr", std::ios::binary);
    EXPECT_EQ(files.getFileSizeFromPath(documents + "/empty.amr"), 0);
}
