// validate() and description() of the message classes.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "analytics/Thrift/TYEnvelope.h"
#include "analytics/Thrift/TYTAppInfo.h"
#include "analytics/Thrift/TYTControlPolicy.h"
#include "analytics/Thrift/TYTDeviceInfo.h"
#include "analytics/Thrift/TYTIdJournal.h"
#include "analytics/Thrift/TYTIdTracking.h"
#include "analytics/Thrift/TYTImprint.h"
#include "analytics/Thrift/TYTImprintValue.h"
#include "analytics/Thrift/TYTMiscInfo.h"
#include "analytics/Thrift/TYTPage.h"
#include "analytics/Thrift/TYTPropertyValue.h"
#include "analytics/Thrift/TYTProtocolException.h"
#include "analytics/Thrift/TYTResolution.h"
#include "analytics/Thrift/TYTResponse.h"
#include "support/ThriftTestSupport.h"

namespace {

// The reason validate() raises with, or "" when it passes.
std::string validationFailure(const TYTMessage& message)
{
    // Any exception other than TYTProtocolException escapes this helper, and gtest then fails the
    // calling test.
    try {
        message.validate();
    } catch (const TYTProtocolException& exception) {
        EXPECT_EQ(exception.name(), "TProtocolException");
        return exception.reason();
    }
    // Callers compare against "" to mean the message passed validation.
    return "";
}

} // namespace

// The checks below show the order in which required fields are reported: a missing 'channel' is
// named while 'key' is set, but once 'key' is unset too, 'key' is named first.
TEST(TYTMessageValidate, names_the_first_missing_required_field_in_id_order)
{
    TYTAppInfo appInfo;
    appInfo.setKey("key");
    appInfo.setSdk_type(1);
    appInfo.setSdk_version("3.6.4");
    EXPECT_EQ(validationFailure(appInfo), "Required field 'channel' is not set.");
    appInfo.unsetKey();
    EXPECT_EQ(validationFailure(appInfo), "Required field 'key' is not set.");
    // Setting a field to nullopt still marks it as set, so validation passes even though the key
    // has no value.
    appInfo.setKey(std::nullopt);
    appInfo.setChannel("store");
    EXPECT_EQ(validationFailure(appInfo), "");

    // Passing nullopt to the constructor marks 'domain' as set, so it has to be unset explicitly
    // before validation can report it.
    TYTIdJournal journal(std::nullopt, std::nullopt, "new", 1);
    journal.unsetDomain();
    EXPECT_EQ(validationFailure(journal), "Required field 'domain' is not set.");

    TYTIdTracking tracking;
    // 'journals' and 'checksum' are set, so 'snapshots' is the only required field left unset.
    tracking.setJournals(ns::Array());
    tracking.setChecksum("checksum");
    EXPECT_EQ(validationFailure(tracking), "Required field 'snapshots' is not set.");

    TYTResponse response;
    // A default-constructed response has 'resp_code' unset, so it fails validation until the code
    // is assigned.
    EXPECT_EQ(validationFailure(response), "Required field 'resp_code' is not set.");
    response.setResp_code(0);
    EXPECT_EQ(validationFailure(response), "");
}

TEST(TYTMessageValidate, checks_each_of_the_envelope_fields_but_codex)
{
    // Each member-function pointer is wrapped in std::function so the loop can call
    // unset(envelope) on every entry in the same way.
    const std::pair<const char*, std::function<void(TYEnvelope&)>> unsetters[] = {
        {"version", &TYEnvelope::unsetVersion},     {"address", &TYEnvelope::unsetAddress},
        {"signature", &TYEnvelope::unsetSignature}, {"serial_num", &TYEnvelope::unsetSerial_num},
        {"ts_secs", &TYEnvelope::unsetTs_secs},     {"length", &TYEnvelope::unsetLength},
        {"entity", &TYEnvelope::unsetEntity},       {"guid", &TYEnvelope::unsetGuid},
        {"checksum", &TYEnvelope::unsetChecksum},
    };
    // The loop builds a fresh, fully filled envelope on each pass, so exactly one field is missing
    // at a time and the reason names only that field.
    auto filled = [] {
        return TYEnvelope("V1.0", "key", "sig", 1, 2, 3, ns::Data(), "guid", "sum", 0);
    };
    for (const auto& [name, unset] : unsetters) {
        TYEnvelope envelope = filled();
        unset(envelope);
        EXPECT_EQ(validationFailure(envelope),
                  std::string("Required field '") + name + "' is not set.");
    }
    // 'codex' is the one envelope field that is not required, so unsetting it leaves validation
    // passing.
    TYEnvelope withoutCodex = filled();
    withoutCodex.unsetCodex();
    EXPECT_EQ(validationFailure(withoutCodex), "");
}

TEST(TYTMessageValidate, passes_classes_without_required_fields_and_every_filled_message)
{
    // These four classes are checked default-constructed, with every field unset, and are still
    // expected to pass validation.
    EXPECT_EQ(validationFailure(TYTDeviceInfo()), "");
    EXPECT_EQ(validationFailure(TYTMiscInfo()), "");
    EXPECT_EQ(validationFailure(TYTPropertyValue()), "");
    EXPECT_EQ(validationFailure(TYTControlPolicy()), "");
    // Streaming className() into the failure message shows which filled instance failed
    // validation.
    for (const auto& message : tyt::testing::everyClassFilled())
        EXPECT_EQ(validationFailure(*message), "") << message->className();
}

TEST(TYTMessageDescription, prints_every_field_in_id_order_set_or_not)
{
    EXPECT_EQ(TYTResolution(480, 320).description(), "Resolution(height:480,width:320)");
    // An unset string field prints as "(null)", and an unset number prints as 0.
    EXPECT_EQ(TYTPage().description(), "Page(page_name:\"(null)\",duration:0)");
    // A duration of 5000000000 does not fit in 32 bits, and it is printed whole.
    EXPECT_EQ(TYTPage("Home", 5000000000).description(),
              "Page(page_name:\"Home\",duration:5000000000)");

    TYTMiscInfo misc;
    misc.setLatitude(0.5);
    misc.setAccess_type(2);
    // Doubles print with six decimal places (0.5 becomes 0.500000), and every field appears in the
    // text whether it was set or not.
    EXPECT_EQ(misc.description(),
              "MiscInfo(time_zone:0,language:\"(null)\",country:\"(null)\",latitude:0.500000,"
              "longitude:0.000000,carrier:\"(null)\",latency:0,display_name:\"(null)\","
              "access_type:2,access_subtype:\"(null)\")");

    TYTDeviceInfo device;
    device.setIs_jailbroken(true);
    device.setResolution(std::make_shared<TYTResolution>(2, 1));
    // Only this substring is checked: the nested resolution prints through its own description(),
    // and the bool prints as 1.
    EXPECT_NE(device.description().find(
                  ",resolution:Resolution(height:2,width:1),is_jailbroken:1,device_board:"),
              std::string::npos)
        << device.description();

    auto imprint = std::make_shared<TYTImprint>(
        ns::Dictionary{{"codex", std::make_shared<TYTImprintValue>("1", 4, "g")}}, 2, "c");
    // A dictionary prints as a brace block, with one "key = value;" line per entry indented by
    // four spaces.
    EXPECT_EQ(TYTResponse(1, "ok", imprint).description(),
              "Response(resp_code:1,msg:\"ok\",imprint:Imprint(property:{\n"
              "    codex = ImprintValue(value:\"1\",ts:4,guid:\"g\");\n"
              "},version:2,checksum:\"c\"))");

    TYEnvelope envelope;
    envelope.setEntity(ns::Data::fromString("\x01\x02"));
    // Binary data prints as hex inside angle brackets, so bytes 01 02 appear as <0102>.
    EXPECT_EQ(envelope.description(),
              "TYEnvelope(version:\"(null)\",address:\"(null)\",signature:\"(null)\","
              "serial_num:0,ts_secs:0,length:0,entity:\"<0102>\",guid:\"(null)\","
              "checksum:\"(null)\",codex:0)");
}
