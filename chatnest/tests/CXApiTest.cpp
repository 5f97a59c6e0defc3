// The SDK's entry points: registration, sending by URL, and the URLs Chatnest opens back.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "TestAppId.h"
#include "chatnest/AddCardToCXCardPackageReq.h"
#include "chatnest/AddCardToCXCardPackageResp.h"
#include "chatnest/CXApi.h"
#include "chatnest/CXApiRegister.h"
#include "chatnest/CXCardItem.h"
#include "chatnest/JumpToBizProfileReq.h"
#include "chatnest/PayReq.h"
#include "chatnest/PayResp.h"
#include "chatnest/SendAuthReq.h"
#include "chatnest/SendAuthResp.h"
#include "chatnest/SendMessageToCXResp.h"
#include "foundation/Bundle.h"
#include "foundation/FileManager.h"
#include "foundation/PropertyListSerialization.h"
#include "foundation/Sandbox.h"
#include "foundation/TestHooks.h"
#include "foundation/Testing.h"
#include "support/ChatnestTestSupport.h"
#include "uikit/Device.h"
#include "uikit/Pasteboard.h"
#include "uikit/Screen.h"
#include "uikit/URLSchemeRegistry.h"

using ns::Dictionary;

namespace {

const std::string kAppId = kChatnestAppId;

// An unparsable text fails the expectation but returns "about:blank", so the test goes on.
ns::URL url(const std::string& text)
{
    auto parsed = ns::URL::URLWithString(text);
    EXPECT_TRUE(parsed) << text;
    return parsed ? *parsed : *ns::URL::URLWithString("about:blank");
}

Dictionary registered()
{
    // The pasteboard is looked up without being made. A missing board or dictionary reads as
    // empty.
    auto board = ui::Pasteboard::pasteboardWithName("chatnest_register", false);
    return CXApiRegister::getRegisterDictionary(board).value_or(Dictionary());
}

// A bundle folder of its own with this Info dictionary and empty icon files of these names.
void useBundle(const std::string& name, const Dictionary& info,
               const std::vector<std::string>& icons)
{
    // Each call gets its own folder under the sandbox's temporary directory, so bundles of earlier
    // cases do not leak in.
    std::string folder = ns::Sandbox::temporaryDirectory() + "/" + name;
    std::filesystem::create_directories(folder);
    // An empty dictionary writes no Info.plist, which is the "no information" case.
    if (!info.empty())
        ns::PropertyListSerialization::writePropertyList(info, folder + "/Info.plist",
                                                         ns::PropertyListFormat::XML);
    for (const auto& icon : icons)
        ns::FileManager::defaultManager().createFileAtPath(folder + "/" + icon,
                                                           ns::Data::fromString(icon));
    ns::Bundle::setMainBundlePath(folder);
}

std::string iconName()
{
    auto path = CXApiRegister::getIconString();
    // "(none)" stands for no icon path at all.
    return path ? std::filesystem::path(*path).filename().string() : "(none)";
}

} // namespace

TEST(CXApiRegistration, registering_again_keeps_the_first_launch_and_renews_the_last)
{
    ns::testing::ManualClock clock;
    // Another app's entry is put on the register pasteboard first; it must survive both
    // registrations unchanged.
    Dictionary otherApp{{"appID", "cx0000000000000001"}, {"firstLaunchTime", "1"}};
    auto board = ui::Pasteboard::pasteboardWithName("chatnest_register", true);
    board->setData(
        *ns::PropertyListSerialization::dataWithPropertyList(
            Dictionary{{"cx0000000000000001", otherApp}}, ns::PropertyListFormat::Binary),
        "content");

    // A description of 1024 characters is stored whole.
    ASSERT_TRUE(CXApi::registerApp(kAppId, std::string(1024, 'd')));
    Dictionary first = registered().get(kAppId).asDictionary();
    // The test expects the manual clock's reading, 1433116800, in both launch times on the first
    // registration.
    EXPECT_EQ(first.get("firstLaunchTime"), ns::Value("1433116800"));
    EXPECT_EQ(first.get("laststLaunchTime"), ns::Value("1433116800"));
    EXPECT_EQ(first.get("appID"), ns::Value(kAppId));
    EXPECT_EQ(first.get("appIdentifier"), ns::Value("com.quorvane.app"));
    EXPECT_EQ(first.get("appName"), ns::Value("Quorvane"));
    EXPECT_EQ(first.get("appDescriptionSDK"), ns::Value(std::string(1024, 'd')));
    auto icon = ns::FileManager::defaultManager().contentsAtPath(
        ns::Bundle::mainBundle()->bundlePath() + "/Icon@2x.png");
    ASSERT_TRUE(icon) << "the bundle's icon is drawn at build time";
    EXPECT_EQ(first.get("appIcon"), ns::Value(*icon));

    // One day later, 1433116800 + 86400 = 1433203200 becomes the last launch, while the first
    // launch keeps its value.
    clock.advance(86400);
    ASSERT_TRUE(CXApi::registerApp(kAppId, std::string(1025, 'd')))
        << "a description too long is left out, not refused";
    Dictionary entries = registered();
    Dictionary second = entries.get(kAppId).asDictionary();
    EXPECT_EQ(second.get("firstLaunchTime"), ns::Value("1433116800"));
    EXPECT_EQ(second.get("laststLaunchTime"), ns::Value("1433203200"));
    // A description of 1025 characters drops the key, so the earlier 1024-character one is gone as
    // well.
    EXPECT_FALSE(second.contains("appDescriptionSDK")) << "not even the earlier one";
    EXPECT_EQ(entries.get("cx0000000000000001"), ns::Value(otherApp));
    EXPECT_TRUE(board->isPersistent());

    // A missing app id is refused.
    EXPECT_FALSE(CXApi::registerApp(std::nullopt));
}

TEST(CXApiRegistration, the_icon_that_fits_the_screen)
{
    // Each case gives a bundle's Info dictionary and the icon name expected on a 2x and on a 1x
    // screen.
    struct Case {
        const char* what;
        Dictionary info;
        const char* on2x;
        const char* on1x;
    } cases[] = {
        {"icon files", Dictionary{{"CFBundleIconFiles", ns::Array{"a.png", "a@2x.png", "b.png"}}},
         "a@2x.png", "a.png"},
        {"none fits", Dictionary{{"CFBundleIconFiles", ns::Array{"x@2x.png", "y@2x.png"}}},
         "x@2x.png", "y@2x.png"},
        {"empty list",
         Dictionary{{"CFBundleIconFiles", ns::Array{}}, {"CFBundleIconFile", "z.png"}},
         "Icon@2x.png", "Icon.png"},
        {"one icon file", Dictionary{{"CFBundleIconFile", "z.png"}}, "z.png", "z.png"},
        {"no icon keys", Dictionary{{"CFBundleName", "App"}}, "Icon@2x.png", "Icon.png"},
        {"no information", Dictionary(), "(none)", "(none)"},
    };
    // The counter gives each of the twelve runs a new bundle folder.
    int folder = 0;
    for (double scale : {2.0, 1.0}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.what) + (scale == 2 ? " on 2x" : " on 1x"));
            // Per-test resets run between cases, as they do between tests, so each case starts
            // from the same state.
            ns::testing::runPerTestResets();
            ui::Screen::mainScreen()->setScale(scale);
            useBundle("bundle" + std::to_string(folder++), c.info, {});
            EXPECT_EQ(iconName(), scale == 2 ? c.on2x : c.on1x);
        }
    }

    // An icon that cannot be read falls back to "Icon.png".
    ns::testing::runPerTestResets();
    // "missing.png" cannot be read, so the data of the "Icon.png" file is used; that data is its
    // own name.
    useBundle("fallback", Dictionary{{"CFBundleIconFile", "missing.png"}}, {"Icon.png"});
    EXPECT_EQ(CXApiRegister::buildAppDictionary(kAppId, std::nullopt).get("appIcon"),
              ns::Value(ns::Data::fromString("Icon.png")));
    useBundle("no-icons", Dictionary{{"CFBundleIconFile", "missing.png"}}, {});
    // With neither file present, the dictionary has no "appIcon" entry.
    EXPECT_FALSE(CXApiRegister::buildAppDictionary(kAppId, std::nullopt).contains("appIcon"));
}

TEST(CXApi, nothing_is_sent_before_registration)
{
    // Chatnest counts as installed, yet before registration nothing is sent, opened or put on the
    // general pasteboard.
    cxtest::InstalledChatnest chatnest;
    EXPECT_FALSE(CXApi::sendReq(cxtest::webPageShare("https://news.example/a/1")));
    EXPECT_FALSE(CXApi::isCXAppInstalled());
    EXPECT_FALSE(CXApi::openCXApp());
    EXPECT_FALSE(ui::Pasteboard::generalPasteboard()->dataForPasteboardType("content"));
    EXPECT_TRUE(chatnest.urls().empty());

    ASSERT_TRUE(CXApi::registerApp(kAppId));
    EXPECT_TRUE(CXApi::isCXAppInstalled());
    EXPECT_TRUE(CXApi::openCXApp());
    // After registration, opening the app goes to the app's root URL.
    EXPECT_EQ(ui::URLSchemeRegistry::shared().openedURLs().back(),
              "chatnest://app/" + kAppId + "/");
}

TEST(CXApi, authorisation_callbacks)
{
    ASSERT_TRUE(CXApi::registerApp(kAppId));
    struct Case {
        std::string url;
        int errCode;
        std::optional<std::string> code;
    } cases[] = {
        {kAppId + "://oauth?code=authdeny&reason=no&state=s1", -4, std::nullopt},
        {kAppId + "://oauth", -1, std::nullopt},
        {kAppId + "://oauth?code=0a1b&state=s1&lang=en&country=US", 0, "0a1b"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        auto delegate = std::make_shared<cxtest::RecordingDelegate>();
        EXPECT_TRUE(CXApi::handleOpenURL(url(c.url), delegate));
        ASSERT_EQ(delegate->resps.size(), 1u);
        auto resp = std::dynamic_pointer_cast<SendAuthResp>(delegate->resps[0]);
        ASSERT_TRUE(resp);
        EXPECT_EQ(resp->errCode(), c.errCode);
        EXPECT_EQ(resp->code(), c.code);
    }
    auto delegate = std::make_shared<cxtest::RecordingDelegate>();
    // The reason becomes errStr, and state, lang and country are copied as they stand.
    CXApi::handleOpenURL(url(kAppId + "://oauth?code=x&reason=why&state=s2&lang=en&country=US"),
                         delegate);
    auto resp = std::dynamic_pointer_cast<SendAuthResp>(delegate->resps.at(0));
    EXPECT_EQ(resp->errStr(), "why");
    EXPECT_EQ(resp->state(), "s2");
    EXPECT_EQ(resp->lang(), "en");
    EXPECT_EQ(resp->country(), "US");
    // With a null delegate the URL is still claimed.
    EXPECT_TRUE(CXApi::handleAuthOpenUrl(url(kAppId + "://oauth"), nullptr))
        << "the callback is the SDK's even with nobody to tell";
}

TEST(CXApi, payment_and_card_callbacks)
{
    ASSERT_TRUE(CXApi::registerApp(kAppId));
    auto delegate = std::make_shared<cxtest::RecordingDelegate>();
    // ret becomes errCode and notifyStr becomes errStr.
    EXPECT_TRUE(CXApi::handleOpenURL(url(kAppId + "://pay/?returnKey=k9&ret=-2&notifyStr=declined"),
                                     delegate));
    auto pay = std::dynamic_pointer_cast<PayResp>(delegate->resps.at(0));
    ASSERT_TRUE(pay);
    EXPECT_EQ(pay->returnKey(), "k9");
    EXPECT_EQ(pay->errCode(), -2);
    EXPECT_EQ(pay->errStr(), "declined");

    // "pay/" alone is no payment: it goes on to the record, and there is none.
    EXPECT_FALSE(CXApi::handleOpenURL(url(kAppId + "://pay/"), delegate));
    EXPECT_EQ(delegate->resps.size(), 1u);

    // The test's own message gives the expected outcome: only the first entry of this list is a
    // card.
    std::string cards = "%5B%7B%22card_id%22%3A%22c1%22%2C%22card_ext%22%3A%22e1%22%2C%22is_succ%22"
                        "%3A1%7D%2C%7B%22card_id%22%3A%22%22%7D%2C3%5D";
    EXPECT_TRUE(CXApi::handleOpenURL(url(kAppId + "://cardPackage/?errCode=0&addCardInfo=" + cards),
                                     delegate));
    auto added = std::dynamic_pointer_cast<AddCardToCXCardPackageResp>(delegate->resps.at(1));
    ASSERT_TRUE(added);
    ASSERT_EQ(added->cardAry().size(), 1u) << "a card without id and a number are no cards";
    EXPECT_EQ(added->cardAry()[0]->cardId(), "c1");
    EXPECT_EQ(added->cardAry()[0]->extMsg(), "e1");
    EXPECT_EQ(added->cardAry()[0]->cardState(), 1u);

    // Without addCardInfo the response still comes, with errCode 3 and no cards.
    EXPECT_TRUE(CXApi::handleOpenURL(url(kAppId + "://cardPackage/?errCode=3"), delegate));
    added = std::dynamic_pointer_cast<AddCardToCXCardPackageResp>(delegate->resps.at(2));
    ASSERT_TRUE(added);
    EXPECT_EQ(added->errCode(), 3);
    EXPECT_TRUE(added->cardAry().empty());
}

TEST(CXApi, records_chatnest_left_reach_the_delegate_once)
{
    ASSERT_TRUE(CXApi::registerApp(kAppId));
    auto delegate = std::make_shared<cxtest::RecordingDelegate>();
    auto reply = Dictionary{{kAppId, Dictionary{{"command", "2010"}, {"result", "0"}}}};

    // Without a delegate nothing is read.
    cxtest::putRecordsOnGeneralPasteboard(reply);
    // With a null delegate the records stay on the pasteboard untouched.
    EXPECT_FALSE(CXApi::handleOpenURL(url(kAppId + "://platformId=chatnest"), nullptr));
    EXPECT_EQ(cxtest::recordsOnGeneralPasteboard(), reply);
    // A URL in another app's scheme is refused even with a delegate.
    EXPECT_FALSE(CXApi::handleOpenURL(url("cx0000000000000001://platformId=chatnest"), delegate))
        << "another app's scheme";

    EXPECT_TRUE(CXApi::handleOpenURL(url(kAppId + "://platformId=chatnest"), delegate));
    ASSERT_EQ(delegate->resps.size(), 1u);
    EXPECT_TRUE(std::dynamic_pointer_cast<SendMessageToCXResp>(delegate->resps[0]));
    // The record was consumed by the first call, so the same URL finds nothing the second time.
    EXPECT_FALSE(CXApi::handleOpenURL(url(kAppId + "://platformId=chatnest"), delegate));
    EXPECT_EQ(delegate->resps.size(), 1u);

    // Commands the app has nothing for are taken, and nobody is told.
    for (const char* command : {"1020", "1070"}) {
        cxtest::putRecordsOnGeneralPasteboard(
            Dictionary{{kAppId, Dictionary{{"command", command}, {"title", "t"}}}});
        // Commands 1020 and 1070 are claimed but reach neither resps nor reqs.
        EXPECT_TRUE(CXApi::handleOpenURL(url(kAppId + "://"), delegate)) << command;
    }
    // A media record that is no request of the app's kind is refused.
    cxtest::putRecordsOnGeneralPasteboard(Dictionary{
        {kAppId, Dictionary{{"command", "1010"}, {"objectType", "5"}, {"mediaUrl", "u"}}}});
    // A command-1010 record with objectType "5" is refused and leaves the delegate untouched.
    EXPECT_FALSE(CXApi::handleOpenURL(url(kAppId + "://"), delegate));
    EXPECT_EQ(delegate->resps.size(), 1u);
    EXPECT_TRUE(delegate->reqs.empty());
}

TEST(CXApi, the_conversation_account_goes_back_in_the_next_record_once)
{
    cxtest::InstalledChatnest chatnest;
    ASSERT_TRUE(CXApi::registerApp(kAppId));
    // A command-2000 record reaches the delegate as a request, and its account is kept for the
    // reply.
    cxtest::putRecordsOnGeneralPasteboard(Dictionary{
        {kAppId, Dictionary{{"command", "2000"}, {"account", "conv-7"}, {"language", "en"}}}});
    auto delegate = std::make_shared<cxtest::RecordingDelegate>();
    EXPECT_TRUE(CXApi::handleOpenURL(url(kAppId + "://"), delegate));
    ASSERT_EQ(delegate->reqs.size(), 1u);

    ASSERT_TRUE(CXApi::sendReq(cxtest::webPageShare("https://news.example/a/1")));
    // The first record sent afterwards carries "conv-7".
    EXPECT_EQ(cxtest::recordsOnGeneralPasteboard()->get(kAppId)["account"], ns::Value("conv-7"));
    ASSERT_TRUE(CXApi::sendReq(cxtest::webPageShare("https://news.example/a/2")));
    // The second record sent has no account: the remembered one is used once.
    EXPECT_FALSE(
        cxtest::recordsOnGeneralPasteboard()->get(kAppId).asDictionary().contains("account"));
}

TEST(CXApi, query_pieces_without_a_value_and_empty_pieces)
{
    // "a=4" overrides "a=1", "b" alone gives an empty value, empty pieces are skipped, and "c=2=3"
    // gives "2".
    EXPECT_EQ(CXApi::parseURLParams(std::string("a=1&b&&c=2=3&a=4&")),
              (std::map<std::string, std::string>{{"a", "4"}, {"b", ""}, {"c", "2"}}));
    EXPECT_TRUE(CXApi::parseURLParams(std::nullopt).empty());
    // Values are left escaped.
    EXPECT_EQ(CXApi::parseURLParams(std::string("x=%41")).at("x"), "%41") << "not decoded";
}

TEST(CXApi, requests_sent_as_urls)
{
    cxtest::InstalledChatnest chatnest;
    ASSERT_TRUE(CXApi::registerApp(kAppId));
    const std::string base = "chatnest://app/" + kAppId + "/";
    auto lastOpened = [] { return ui::URLSchemeRegistry::shared().openedURLs().back(); };

    auto auth = std::make_shared<SendAuthReq>();
    // An authorisation without a scope is refused.
    EXPECT_FALSE(CXApi::sendReq(auth)) << "no scope";
    auth->setScope("user_info,a&b");
    auth->setState("x y");
    ASSERT_TRUE(CXApi::sendReq(auth));
    // The scope's ',' and '&' and the state's space are escaped in the URL.
    EXPECT_EQ(lastOpened(), base + "auth/?scope=user_info%2Ca%26b&state=x%20y");

    auto pay = std::make_shared<PayReq>();
    pay->setPartnerId("p1");
    pay->setPrepayId("pp/1");
    pay->setNonceStr("n+1");
    pay->setPackage("Sign=CXPay");
    pay->setTimeStamp(1433116800);
    // A payment without a sign is refused.
    EXPECT_FALSE(CXApi::sendReq(pay)) << "no sign";
    pay->setSign("s1");
    ASSERT_TRUE(CXApi::sendReq(pay));
    // The fields follow a fixed order, with signType=SHA1 added at the end.
    EXPECT_EQ(lastOpened(), base + "pay/?nonceStr=n%2B1&package=Sign%3DCXPay&partnerId=p1&"
                                   "prepayId=pp%2F1&timeStamp=1433116800&sign=s1&signType=SHA1");

    auto profile = std::make_shared<JumpToBizProfileReq>();
    profile->setUsername("gh 4f2a");
    EXPECT_FALSE(CXApi::sendReq(profile)) << "a user name with a space makes no URL";
    profile->setUsername("biz_4f2a");
    profile->setProfileType(1);
    profile->setExtMsg("hi");
    ASSERT_TRUE(CXApi::sendReq(profile));
    // profiletype and extmsg follow the username in the URL.
    EXPECT_EQ(lastOpened(), base + "openprofile/?username=biz_4f2a&profiletype=1&extmsg=hi");

    // The second card has no id: refused, after the first card's message was set to "".
    auto first = std::make_shared<CXCardItem>();
    first->setCardId("c1");
    auto second = std::make_shared<CXCardItem>();
    second->setCardId("");
    auto cards = std::make_shared<AddCardToCXCardPackageReq>();
    cards->setCardAry({first, second});
    // The count is taken before the send, so a refused request can be shown to open nothing.
    size_t opened = chatnest.urls().size();
    EXPECT_FALSE(CXApi::sendReq(cards));
    EXPECT_EQ(first->extMsg(), "");
    EXPECT_EQ(chatnest.urls().size(), opened);
    cards->setCardAry({first});
    ASSERT_TRUE(CXApi::sendReq(cards));
    // The cards go as escaped JSON keyed id0 and ext0; the unset message appears as an empty
    // string.
    EXPECT_EQ(lastOpened(), base + "cardpackage/?%7B%0A%20%20%22id0%22%20:%20%22c1%22,%0A%20%20"
                                   "%22ext0%22%20:%20%22%22%0A%7D");
}

TEST(CXApi, a_send_nobody_takes_leaves_its_record_on_the_pasteboard)
{
    // From system 7 the record goes on the general pasteboard, before it on "chatnest_data".
    struct Case {
        const char* systemVersion;
        const char* pasteboard;
    };
    // A null pasteboard name stands for the general pasteboard.
    for (const Case& c : {Case{"6.1", "chatnest_data"}, Case{"7.0", nullptr}}) {
        ns::testing::runPerTestResets();
        ui::Device::currentDevice()->setSystemVersion(c.systemVersion);
        ASSERT_TRUE(CXApi::registerApp(kAppId));
        auto records = [&] {
            return c.pasteboard ? cxtest::recordsOn(c.pasteboard)
                                : cxtest::recordsOnGeneralPasteboard();
        };
        // No InstalledChatnest is made here, so Chatnest is not installed and sends fail.
        EXPECT_FALSE(CXApi::isCXAppInstalled());
        EXPECT_FALSE(CXApi::sendReq(cxtest::webPageShare("https://news.example/a/1")))
            << c.systemVersion;
        ASSERT_TRUE(records()) << c.systemVersion;
        // The failed share still leaves its command-1010 record.
        EXPECT_EQ(records()->get(kAppId)["command"], ns::Value("1010")) << c.systemVersion;

        EXPECT_FALSE(CXApi::sendResp(std::make_shared<SendMessageToCXResp>())) << c.systemVersion;
        ASSERT_TRUE(records()) << c.systemVersion;
        // The response's command-2020 record overwrites the share's record under the same app id.
        EXPECT_EQ(records()->get(kAppId)["command"], ns::Value("2020"))
            << c.systemVersion << ": the newer record replaces the older";
    }
}
