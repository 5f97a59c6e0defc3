// Exchange records: what the SDK writes for Chatnest, what it reads back from Chatnest's records,
// and the pasteboards that carry them on both sides of system version 7.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "chatnest/AppCommunicate.h"
#include "chatnest/AppCommunicateData.h"
#include "chatnest/CXApi.h"
#include "chatnest/CXAppExtendObject.h"
#include "chatnest/CXAuthInternal.h"
#include "chatnest/CXEmoticonObject.h"
#include "chatnest/CXFileObject.h"
#include "chatnest/CXImageObject.h"
#include "chatnest/CXMediaInternalMessage.h"
#include "chatnest/CXMediaMessage.h"
#include "chatnest/CXMusicObject.h"
#include "chatnest/CXVideoObject.h"
#include "chatnest/CXWebpageObject.h"
#include "TestAppId.h"
#include "chatnest/GetMessageFromCXReq.h"
#include "chatnest/LaunchFromCXReq.h"
#include "chatnest/SendAuthReq.h"
#include "chatnest/SendAuthResp.h"
#include "chatnest/SendMessageToCXReq.h"
#include "chatnest/SendMessageToCXResp.h"
#include "chatnest/ShowMessageFromCXReq.h"
#include "support/ChatnestTestSupport.h"
#include "uikit/Device.h"
#include "uikit/Pasteboard.h"

using ns::Data;
using ns::Dictionary;

namespace {

// A std::string copy of the shared id, used as a dictionary key and in expected URLs.
const std::string kAppId = kChatnestAppId;

// Wraps a dictionary as if it had been read from the other side, so the read-side getters can be
// called without any pasteboard.
std::shared_ptr<AppCommunicateData> received(const Dictionary& record)
{
    return std::make_shared<AppCommunicateData>(record);
}

// Must come before any SDK call that reads the version, because that reading is kept once made.
void useSystemVersion(const char* version)
{
    ui::Device::currentDevice()->setSystemVersion(version);
}

} // namespace

TEST(ExchangeRecord, a_web_page_share_is_the_worked_1010_record_on_the_general_pasteboard)
{
    ASSERT_TRUE(CXApi::registerApp(kAppId));
    auto share = cxtest::webPageShare("https://news.example/a/7", 1);
    // packReq stores the record and returns only the URL to open, whose path ends in "sendreq/?".
    auto url = CXApi::packReq(share);
    ASSERT_TRUE(url);
    EXPECT_EQ(url->absoluteString(), "chatnest://app/" + kAppId + "/sendreq/?");

    // The pasteboard holds a dictionary keyed by app id, so each app's record sits under its own
    // key.
    auto records = cxtest::recordsOnGeneralPasteboard();
    ASSERT_TRUE(records);
    // Every value is text except thumbData, which stays raw Data; objectType "5" is what a
    // web-page share writes, next to its "mediaUrl".
    Dictionary expected{{kAppId, Dictionary{{"command", "1010"},
                                            {"returnFromApp", "0"},
                                            {"result", "1"},
                                            {"sdkver", "1.5"},
                                            {"title", "经期也要好好吃饭"},
                                            {"description", "Five dishes for the first days"},
                                            {"thumbData", *share->message()->thumbData()},
                                            {"objectType", "5"},
                                            {"mediaUrl", "https://news.example/a/7"},
                                            {"scene", "1"}}}};
    EXPECT_EQ(*records, expected);
}

TEST(ExchangeRecord, chatnests_records_read_into_responses_and_requests)
{
    // Builds a record of objectType 7 under a given command, with extInfo and both message fields
    // filled in.
    auto appExtend = [](const char* command) {
        return Dictionary{{"command", command},
                          {"objectType", "7"},
                          {"extInfo", "page=3"},
                          {"messageExt", "ext"},
                          {"messageAction", "act"}};
    };

    auto reply = received(Dictionary{{"command", "2010"},
                                     {"result", "-2"},
                                     {"language", "en"},
                                     {"country", "US"},
                                     {"account", "acc9"}});
    // Command 2010 reads as a send-message response carrying code, language and country, while the
    // account stays on the record itself.
    auto sent = std::dynamic_pointer_cast<SendMessageToCXResp>(reply->DataToResp());
    ASSERT_TRUE(sent);
    EXPECT_EQ(sent->errCode(), -2);
    EXPECT_EQ(sent->lang(), "en");
    EXPECT_EQ(sent->country(), "US");
    EXPECT_EQ(reply->conversationAccount(), "acc9");
    EXPECT_TRUE(reply->returnFromApp()) << "no returnFromApp reads as YES";

    // Numbers may be numbers or texts; a record without "result" gives 0.
    sent = std::dynamic_pointer_cast<SendMessageToCXResp>(
        received(Dictionary{{"command", 2020}, {"result", 5}, {"language", "en"}})->DataToResp());
    ASSERT_TRUE(sent);
    // An integer result reads the same as the text "5".
    EXPECT_EQ(sent->errCode(), 5);
    EXPECT_FALSE(sent->lang()) << "2020 carries the code only";
    auto auth = std::dynamic_pointer_cast<SendAuthResp>(
        received(Dictionary{{"command", "2030"}, {"state", "s"}})->DataToResp());
    ASSERT_TRUE(auth);
    // With no "result" key the code is 0, and 2030 ignores the state it was given.
    EXPECT_EQ(auth->errCode(), 0);
    EXPECT_FALSE(auth->state());
    // Only a missing returnFromApp defaults to YES; "0" reads as NO.
    EXPECT_FALSE(
        received(Dictionary{{"command", "2030"}, {"returnFromApp", "0"}})->returnFromApp());

    // Chatnest's requests: only content of the app's own kind is shown.
    EXPECT_FALSE(received(Dictionary{{"command", "1010"},
                                     {"objectType", "5"},
                                     {"mediaUrl", "https://news.example/a/7"}})
                     ->DataToReq());
    // An objectType this code does not know gives no media message at all.
    EXPECT_FALSE(received(Dictionary{{"command", "1010"}, {"objectType", "9"}})->mediaMessage());
    // Command 1010 with an app-extend object becomes a show request that carries that object as
    // its media object.
    auto show =
        std::dynamic_pointer_cast<ShowMessageFromCXReq>(received(appExtend("1010"))->DataToReq());
    ASSERT_TRUE(show);
    auto extend = std::dynamic_pointer_cast<CXAppExtendObject>(show->message()->mediaObject());
    ASSERT_TRUE(extend);
    EXPECT_EQ(extend->extInfo(), "page=3");
    auto launch =
        std::dynamic_pointer_cast<LaunchFromCXReq>(received(Dictionary{{"command", "2040"},
                                                                       {"messageExt", "ext"},
                                                                       {"messageAction", "act"},
                                                                       {"openID", "o1"},
                                                                       {"title", "not read"}})
                                                       ->DataToReq());
    ASSERT_TRUE(launch) << "2040 needs no objectType";
    EXPECT_EQ(launch->openID(), "o1");
    EXPECT_EQ(launch->message()->messageExt(), "ext");
    EXPECT_EQ(launch->message()->messageAction(), "act");
    // A title key is ignored under 2040, even though the message has a title field.
    EXPECT_FALSE(launch->message()->title());
    // Command 2000 needs no other key to produce a get-message request.
    EXPECT_TRUE(std::dynamic_pointer_cast<GetMessageFromCXReq>(
        received(Dictionary{{"command", "2000"}})->DataToReq()));

    // Without a command a record is nothing at all.
    auto empty = received(Dictionary{{"result", "3"}, {"objectType", "7"}});
    // A missing command reads as 0, and then every getter gives null.
    EXPECT_EQ(empty->command(), 0u);
    EXPECT_FALSE(empty->propertList());
    EXPECT_FALSE(empty->DataToReq());
    EXPECT_FALSE(empty->DataToResp());
    EXPECT_FALSE(empty->mediaMessage());

    // Authorisation records of the old path: 1030 only.
    auto authRecord =
        received(Dictionary{{"command", "1030"}, {"scope", "user_info"}, {"state", "x"}});
    // A 1030 record yields both an auth request, built from scope, and an auth response, built
    // from state.
    ASSERT_TRUE(authRecord->authRequest());
    EXPECT_EQ(authRecord->authRequest()->scope(), "user_info");
    ASSERT_TRUE(authRecord->authResp());
    EXPECT_EQ(authRecord->authResp()->state(), "x");
    EXPECT_FALSE(received(Dictionary{{"command", "2030"}, {"state", "x"}})->authResp());
}

TEST(ExchangeRecord, every_kind_of_media_object_travels_by_its_generic_fields_and_back)
{
    Data bytes = Data::fromString("file bytes");
    auto image = CXImageObject::object();
    image->setImageUrl("https://i.example/1.jpg");
    image->setImageData(bytes);
    auto music = CXMusicObject::object();
    music->setMusicUrl("m");
    music->setMusicLowBandUrl("ml");
    music->setMusicDataUrl("md");
    music->setMusicLowBandDataUrl("mld");
    auto video = CXVideoObject::object();
    video->setVideoUrl("v");
    video->setVideoLowBandUrl("vl");
    auto file = CXFileObject::object();
    file->setFileExtension("pdf");
    file->setFileData(bytes);
    auto extend = CXAppExtendObject::object();
    extend->setUrl("u");
    extend->setExtInfo("info");
    extend->setFileData(bytes);
    auto emoticon = CXEmoticonObject::object();
    emoticon->setEmoticonData(bytes);

    // Each row pairs one media class with the exact media keys it must write; URLs go under
    // generic names such as mediaUrl, so objectType alone tells the classes apart.
    struct Case {
        std::shared_ptr<ns::Object> object;
        Dictionary fields; // the record's media keys
    } cases[] = {
        {image,
         {{"objectType", "2"}, {"mediaUrl", "https://i.example/1.jpg"}, {"fileData", bytes}}},
        {music,
         {{"objectType", "3"},
          {"mediaUrl", "m"},
          {"mediaLowBandUrl", "ml"},
          {"mediaDataUrl", "md"},
          {"mediaLowBandDataUrl", "mld"}}},
        {video, {{"objectType", "4"}, {"mediaUrl", "v"}, {"mediaLowBandUrl", "vl"}}},
        {file, {{"objectType", "6"}, {"fileExt", "pdf"}, {"fileData", bytes}}},
        {extend,
         {{"objectType", "7"}, {"mediaUrl", "u"}, {"extInfo", "info"}, {"fileData", bytes}}},
        {emoticon, {{"objectType", "8"}, {"fileData", bytes}}},
    };
    for (const auto& c : cases) {
        // Labels every failure in this pass with the class under test.
        SCOPED_TRACE(c.object->className());
        AppCommunicateData packed;
        // The common keys written here are the four that the filter below removes, which leaves
        // only the media keys.
        packed.initCommonField(AppCommunicateData::kMediaMessage);
        ASSERT_TRUE(packed.MakeLinkObject(c.object));
        Dictionary media;
        for (const auto& key : packed.propertList()->keys()) {
            if (key != "command" && key != "returnFromApp" && key != "result" && key != "sdkver")
                media.set(key, packed.propertList()->get(key));
        }
        EXPECT_EQ(media, c.fields);

        // Read back as Chatnest's record, with its file data beside it.
        auto back = received(*packed.propertList());
        // File bytes are set beside the record only when the packed record held fileData, as
        // happens on the reading side.
        back->setFileData(packed.propertList()->get("fileData").isData()
                              ? std::optional<Data>(bytes)
                              : std::nullopt);
        auto message = back->mediaMessage();
        ASSERT_TRUE(message);
        AppCommunicateData repacked;
        repacked.initCommonField(AppCommunicateData::kMediaMessage);
        ASSERT_TRUE(repacked.MakeLinkObject(message->mediaObject()));
        // Repacking the rebuilt object must give an identical dictionary, which proves that none
        // of the six kinds loses a field on the way there and back.
        EXPECT_EQ(*repacked.propertList(), *packed.propertList()) << "the same object came back";
    }
}

TEST(ExchangeRecord, the_general_pasteboard_gives_a_record_once)
{
    ASSERT_TRUE(CXApi::registerApp(kAppId));
    cxtest::putRecordsOnGeneralPasteboard(
        Dictionary{{kAppId, Dictionary{{"command", "2010"}, {"result", "0"}}}});
    // A read takes this app's record and leaves empty data in place of the content.
    auto first = AppCommunicate::appCommunicateDataForAppID(kAppId);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->command(), 2010u);
    // A second read finds nothing.
    EXPECT_FALSE(AppCommunicate::appCommunicateDataForAppID(kAppId));
    EXPECT_EQ(ui::Pasteboard::generalPasteboard()->dataForPasteboardType("content"), Data())
        << "consumed: empty data that parses as nothing";

    // Data that does not parse is left where it is.
    ui::Pasteboard::generalPasteboard()->setData(Data::fromString("garbage"), "content");
    // Unparseable content yields no record and, unlike a successful read, is not cleared.
    EXPECT_FALSE(AppCommunicate::appCommunicateDataForAppID(kAppId));
    EXPECT_EQ(ui::Pasteboard::generalPasteboard()->dataForPasteboardType("content"),
              Data::fromString("garbage"));
}

TEST(ExchangeRecord, before_version_7_records_share_the_named_pasteboard_with_other_apps)
{
    // Set before any SDK call, so the version 6.1 is what gets read and kept, and the named
    // pasteboard is used.
    useSystemVersion("6.1");
    ASSERT_TRUE(CXApi::registerApp(kAppId));
    Dictionary otherApp{{"command", "1010"}, {"title", "another app's"}};
    // Another app's record is written first, to show that packing adds this app's record beside it
    // instead of replacing the dictionary.
    ASSERT_TRUE(AppCommunicate::setPropertyList(otherApp, std::string("cx0000000000000001")));
    // User text on the general pasteboard, checked later to be still there.
    cxtest::copyTextAsTheUser("the user's copy");

    // A file travels on its own pasteboard.
    auto req = cxtest::webPageShare("https://news.example/a/7");
    auto file = CXFileObject::object();
    file->setFileExtension("txt");
    file->setFileData(Data::fromString("notes"));
    // The file object replaces the web page inside the same message.
    req->message()->setMediaObject(file);
    ASSERT_TRUE(CXApi::packReq(req));

    auto records = cxtest::recordsOn("chatnest_data");
    ASSERT_TRUE(records);
    EXPECT_EQ(records->get("cx0000000000000001"), ns::Value(otherApp)) << "other apps' survive";
    ASSERT_TRUE(records->get(kAppId).isDictionary());
    // The file bytes stay out of the record and travel on a separate pasteboard.
    EXPECT_FALSE(records->get(kAppId).asDictionary().contains("fileData"));
    EXPECT_TRUE(ui::Pasteboard::pasteboardWithName("chatnest_data", false)->isPersistent());
    EXPECT_EQ(ui::Pasteboard::pasteboardWithName("chatnest_file", false)
                  ->dataForPasteboardType("content"),
              Data::fromString("notes"));
    EXPECT_EQ(cxtest::generalPasteboardValues(),
              (Dictionary{{"public.utf8-plain-text", "the user's copy"}}))
        << "the general pasteboard is not used";

    // Reading takes the app's record and its file, and consumes both pasteboards.
    auto back = AppCommunicate::appCommunicateDataForAppID(kAppId);
    ASSERT_TRUE(back);
    // The reader puts the file bytes back onto the record, so the rebuilt file object carries them
    // again.
    EXPECT_EQ(back->fileData(), Data::fromString("notes"));
    auto message = back->mediaMessage();
    ASSERT_TRUE(message);
    EXPECT_EQ(std::dynamic_pointer_cast<CXFileObject>(message->mediaObject())->fileData(),
              Data::fromString("notes"));
    // Both pasteboards were consumed by the read, so a second read finds nothing.
    EXPECT_FALSE(AppCommunicate::appCommunicateDataForAppID(kAppId));

    // A web page leaves the file pasteboard empty.
    ASSERT_TRUE(CXApi::packReq(cxtest::webPageShare("https://news.example/a/8")));
    // A message with no file data clears the earlier notes from the file pasteboard.
    EXPECT_EQ(ui::Pasteboard::pasteboardWithName("chatnest_file", false)
                  ->dataForPasteboardType("content"),
              Data());
}

TEST(ExchangeRecord, requests_chatnest_would_send_pack_with_their_flat_message)
{
    // A flat message holds the object's fields itself, with no separate media object.
    auto flat = CXMediaInternalMessage::message();
    flat->setTitle("t");
    flat->setObjectType(7);
    flat->setExtInfo("info");
    flat->setMessageExt("ext");
    auto launch = std::make_shared<LaunchFromCXReq>();
    launch->setOpenID("o1");
    launch->setLang("en");
    AppCommunicateData data;
    // Language is stored under "language", and the flat message's fields sit beside the common
    // ones and openID.
    ASSERT_TRUE(data.ReqToData(launch, flat));
    EXPECT_EQ(*data.propertList(), (Dictionary{{"command", "2040"},
                                               {"returnFromApp", "0"},
                                               {"result", "1"},
                                               {"sdkver", "1.5"},
                                               {"title", "t"},
                                               {"objectType", "7"},
                                               {"messageExt", "ext"},
                                               {"extInfo", "info"},
                                               {"openID", "o1"},
                                               {"language", "en"}}));

    // A media message read back flat keeps its fields, and its limits.
    auto record = received(Dictionary{{"command", "1010"}, {"objectType", "7"}, {"extInfo", "i"}});
    // With extInfo present, a 1010 record of objectType 7 reads back as a flat message of that
    // type.
    ASSERT_TRUE(record->mediaInternalMessage());
    EXPECT_EQ(record->mediaInternalMessage()->objectType(), 7u);
    EXPECT_FALSE(
        received(Dictionary{{"command", "1010"}, {"objectType", "7"}})->mediaInternalMessage())
        << "no URL, data or extra information";

    // Refused messages answer NO although the discarded record got its scene.
    auto share = cxtest::webPageShare("https://news.example/a/7");
    // A description this long is enough for packing to refuse the record.
    share->message()->setDescription(std::string(1025, 'd'));
    AppCommunicateData refused;
    EXPECT_FALSE(refused.ReqToData(share));
    EXPECT_EQ(refused.propertList()->get("scene"), ns::Value("1"));
    auto text = std::make_shared<SendMessageToCXReq>();
    // With bText set the message is treated as text, so it needs its text rather than a media
    // object.
    text->setBText(true);
    EXPECT_FALSE(AppCommunicateData().ReqToData(text)) << "a text message needs its text";
    text->setText("hello");
    AppCommunicateData textRecord;
    ASSERT_TRUE(textRecord.ReqToData(text));
    // The text survives the trip into a record and back.
    EXPECT_EQ(received(*textRecord.propertList())->textMessage(), "hello");
}
