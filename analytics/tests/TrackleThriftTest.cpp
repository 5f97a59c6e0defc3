// The log entry builder's identifier tracking (snapshots kept between runs, the changes a run
// finds) and its handling of the service's replies: the reply check, the imprint's checksum and
// merge, the values the imprint steers, and the experiments.

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "analytics/TYANProtocolData.h"
#include "analytics/TYANSharedUDID.h"
#include "analytics/Thrift/TYTBinaryProtocol.h"
#include "analytics/Thrift/TYTIdJournal.h"
#include "analytics/Thrift/TYTIdSnapshot.h"
#include "analytics/Thrift/TYTIdTracking.h"
#include "analytics/Thrift/TYTImprint.h"
#include "analytics/Thrift/TYTImprintValue.h"
#include "analytics/Thrift/TYTMemoryBuffer.h"
#include "analytics/Thrift/TYTResponse.h"
#include "analytics/Thrift/TYTUALogEntry.h"
#include "analytics/TrackleApp.h"
#include "analytics/TrackleConfig.h"
#include "analytics/TrackleJob.h"
#include "analytics/TrackleThrift.h"
#include "foundation/Data.h"
#include "foundation/Locale.h"
#include "foundation/Sandbox.h"
#include "foundation/UUID.h"
#include "support/AdvertisingIdentifier.h"
#include "testmain/LogCapture.h"
#include "testmain/Testing.h"
#include "uikit/Device.h"

namespace {

// Serialises a message with the binary protocol into a memory buffer and returns the bytes; used
// to build reply bodies.
ns::Data bytesOf(const TYTBase& message)
{
    auto buffer = std::make_shared<TYTMemoryBuffer>();
    TYTBinaryProtocol protocol(buffer);
    message.write(protocol);
    return buffer->getBuffer();
}

// Decodes a stored value's bytes into a fresh Message, so tests compare what was persisted rather
// than objects held in memory.
template <class Message> std::shared_ptr<Message> read(const ns::Value& stored)
{
    auto message = std::make_shared<Message>();
    TYTBinaryProtocol protocol(std::make_shared<TYTMemoryBuffer>(stored.asData()));
    message->read(protocol);
    return message;
}

// ---- Identifier tracking -------------------------------------------------------------------

constexpr const char* kZeros = "00000000-0000-0000-0000-000000000000";

class TrackleIdTracking : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Points the system root at a temporary directory so the advertising identifier can be set
        // there for each test.
        m_root = ns::Sandbox::temporaryDirectory() + "/system-root";
        TYANProtocolData::setSystemRootForTesting(m_root);
        setAdvertising("AD-1");
        setVendor("0F7C5A2E-3B1D-4E8A-9C6F-2D4B8E1A7C30");
    }

    void setAdvertising(const std::string& identifier)
    {
        analytics::testing::setAdvertisingIdentifier(m_root, identifier);
    }
    static void setVendor(const char* identifier)
    {
        ui::Device::currentDevice()->setIdentifierForVendor(ns::UUID::fromString(identifier));
    }

    // A TYTIdJournal flattened so whole lists can be compared with ==; oldID is none when an
    // identifier is seen for the first time.
    struct Journal {
        std::string domain;
        std::optional<std::string> oldID;
        std::string newID;
        bool operator==(const Journal&) const = default;
    };
    // An absent journal list counts as empty.
    static std::vector<Journal> journalsOf(const TYTIdTracking& tracking)
    {
        std::vector<Journal> journals;
        for (const ns::Value& item : tracking.journals().value_or(ns::Array())) {
            auto journal = item.asObjectOf<TYTIdJournal>();
            journals.push_back({*journal->domain(), journal->old_id(), *journal->new_id()});
        }
        return journals;
    }
    static std::shared_ptr<TYTIdSnapshot> snapshot(const TYTIdTracking& tracking,
                                                   const std::string& domain)
    {
        return tracking.snapshots()->get(domain).asObjectOf<TYTIdSnapshot>();
    }
    // The tracking persisted under kIdTrackingKey, as the next process would find it; sent() is
    // the one on the current log entry.
    static std::shared_ptr<TYTIdTracking> stored()
    {
        return read<TYTIdTracking>(TrackleConfig::configureWithKey(TrackleConfig::kIdTrackingKey));
    }
    static std::shared_ptr<TYTIdTracking> sent()
    {
        return TrackleThrift::sharedInstance()->logEntry()->id_tracking();
    }
    // What the next process finds.
    static void relaunch() { TrackleThrift::sharedInstance()->buildIdTracking(); }

    std::string m_root;
};

TEST_F(TrackleIdTracking, the_first_run_stores_and_sends_every_identifier_as_first_seen)
{
    std::string device = TYANSharedUDID::value();
    auto builder = TrackleThrift::sharedInstance();
    // Four kinds in this order: the mac value, the advertising id, the vendor id and the shared
    // UDID, each with no old id.
    const std::vector<Journal> firstSeen = {
        {"mc", std::nullopt, "02:00:00:00:00:00"},
        {"idfa", std::nullopt, "AD-1"},
        {"idfv", std::nullopt, "0F7C5A2E-3B1D-4E8A-9C6F-2D4B8E1A7C30"},
        {"oid", std::nullopt, device}};
    // On the first run the sent tracking and the stored tracking carry the same journals and
    // snapshots.
    for (const auto& tracking : {sent(), stored()}) {
        EXPECT_EQ(journalsOf(*tracking), firstSeen);
        EXPECT_EQ(tracking->snapshots()->size(), 4u);
        EXPECT_EQ(snapshot(*tracking, "oid")->version(), 1);
        EXPECT_EQ(tracking->checksum(), "checksum");
    }

    // Building again with the same identifiers produces no journals but keeps all four snapshots.
    relaunch();
    EXPECT_TRUE(journalsOf(*sent()).empty()) << "nothing changed";
    EXPECT_EQ(sent()->snapshots()->size(), 4u);
}

TEST_F(TrackleIdTracking, a_change_is_sent_until_an_upload_is_accepted_and_counted_at_each_finding)
{
    std::string device = TYANSharedUDID::value();
    auto builder = TrackleThrift::sharedInstance();
    // After opting out, the shared UDID reads as forty zeros, so the oid snapshot sees a change
    // from device.
    TYANSharedUDID::setOptOut(true);
    const std::string zeros(40, '0');
    // Two launches happen before any upload is accepted; each one finds the same change again,
    // with version 2 in the sent snapshot and the old value still stored.
    for (int launch = 0; launch < 2; ++launch) {
        relaunch();
        EXPECT_EQ(journalsOf(*sent()), (std::vector<Journal>{{"oid", device, zeros}})) << launch;
        EXPECT_EQ(snapshot(*sent(), "oid")->version(), 2);
        EXPECT_EQ(snapshot(*stored(), "oid")->identity(), device) << "stored once accepted";
        // The counter rises at once, so a change found again before an upload is accepted
        // counts against the limit again.
        EXPECT_EQ(TrackleConfig::configureWithKey("umoidVersionNum").integerValue(), 2 + launch);
    }

    // Saving stores the new identity and clears both journal lists, and leaves the counter at 3
    // rather than raising it.
    builder->saveIdTracking();
    EXPECT_EQ(TrackleConfig::configureWithKey("umoidVersionNum").integerValue(), 3);
    EXPECT_EQ(snapshot(*stored(), "oid")->identity(), zeros);
    EXPECT_TRUE(journalsOf(*stored()).empty());
    EXPECT_TRUE(journalsOf(*sent()).empty()) << "later entries of the process carry none";
    // A second save changes nothing, and a later launch finds no change.
    builder->saveIdTracking();
    EXPECT_EQ(TrackleConfig::configureWithKey("umoidVersionNum").integerValue(), 3);
    relaunch();
    EXPECT_TRUE(journalsOf(*sent()).empty());
}

TEST_F(TrackleIdTracking, missing_identifiers_keep_their_snapshots_and_zeros_are_ordinary_ones)
{
    setAdvertising(kZeros);
    auto builder = TrackleThrift::sharedInstance();
    // An advertising identifier of zeros is stored as the idfa identity like any other value.
    EXPECT_EQ(snapshot(*stored(), "idfa")->identity(), kZeros);

    setVendor(kZeros);
    setAdvertising("AD-2");
    // The vendor identifier of zeros is treated as missing, so its snapshot keeps the old value
    // and only the idfa change is journalled.
    relaunch();
    EXPECT_EQ(journalsOf(*sent()), (std::vector<Journal>{{"idfa", kZeros, "AD-2"}}))
        << "a vendor identifier of zeros is none";
    EXPECT_EQ(snapshot(*sent(), "idfv")->identity(), "0F7C5A2E-3B1D-4E8A-9C6F-2D4B8E1A7C30");
}

TEST_F(TrackleIdTracking, a_kind_that_changed_19_times_is_no_longer_tracked)
{
    auto builder = TrackleThrift::sharedInstance();
    setAdvertising("AD-2");
    // With the stored change counter at 19 the change is still recorded; at 20 it is neither
    // journalled nor snapshotted, and idfa keeps AD-1.
    for (int counter : {19, 20}) {
        TrackleConfig::setConfigure(counter, "umidfaVersionNum");
        relaunch();
        EXPECT_EQ(journalsOf(*sent()).size(), counter == 19 ? 1u : 0u) << counter;
        EXPECT_EQ(snapshot(*sent(), "idfa")->identity(), counter == 19 ? "AD-2" : "AD-1");
    }
}

// ---- Imprint -------------------------------------------------------------------------------

struct Entry {
    // ts defaults to 0 and guid to none, so most entries below need only a key and a value.
    Entry(std::string key, std::optional<std::string> value, int64_t ts = 0,
          std::optional<std::string> guid = std::nullopt)
        : key(std::move(key)), value(std::move(value)), ts(ts), guid(std::move(guid))
    {}
    std::string key;
    std::optional<std::string> value; // none: the entry carries no value
    int64_t ts;
    std::optional<std::string> guid;
};

// Each entry becomes one property under its key. The checksum is computed by
// generateImprintChecksum itself, so a built imprint validates unless a test changes it.
std::shared_ptr<TYTImprint> imprint(const std::vector<Entry>& entries, int32_t version = 1)
{
    ns::Dictionary property;
    for (const Entry& entry : entries) {
        auto value = std::make_shared<TYTImprintValue>();
        if (entry.value)
            value->setValue(entry.value);
        value->setTs(entry.ts);
        if (entry.guid)
            value->setGuid(entry.guid);
        property.set(entry.key, value);
    }
    auto made = std::make_shared<TYTImprint>();
    made->setProperty(property);
    made->setVersion(version);
    made->setChecksum(TrackleThrift::generateImprintChecksum(*made));
    return made;
}

// A serialised TYTResponse with the given code and an optional imprint.
ns::Data reply(int32_t code, std::shared_ptr<TYTImprint> imprint = nullptr)
{
    TYTResponse response;
    response.setResp_code(code);
    response.setMsg("ok");
    if (imprint)
        response.setImprint(std::move(imprint));
    return bytesOf(response);
}

ns::Value storedImprintValue(const std::string& key)
{
    // Reads a value from the merged, stored imprint.
    return TrackleThrift::imprintPropertyValueWithKey(key);
}

TEST(TrackleImprint, the_checksum_follows_the_root_locales_order_whatever_the_device_says)
{
    // The device locale is set to Swedish to show that it does not affect the checksum; it is
    // reset at the end.
    ns::Locale::setCurrent(ns::Locale("sv_SE"));
    struct Case {
        std::vector<Entry> entries;
        int32_t version;
        const char* checksum;
    };
    const Case cases[] = {
        {{{"report_interval", "120", 1433116800000, "g1"}, {"defcon", "2", 5, "g2"}},
         3,
         "fa703074c5d7286da475e77bed701274"},
        // Valueless entries and null guids; "ä" sorts with "a" here, after "z" in Swedish.
        {{{"zebra", "z", 2, std::nullopt}, {"äpfel", std::nullopt, 1, std::nullopt}},
         7,
         "134c64ee70b0ff2446678eb76349aeec"},
        // Keys equal but for case are ordered by their bytes.
        {{{"key", "1", 0, "g"}, {"Key", "2", 0, "g"}}, 0, "1786c9e13b9a6739e1ba4e1864df83f5"},
    };
    // Each built imprint has the expected checksum and validates, and an upper-case copy of the
    // checksum fails, so the comparison is case-sensitive.
    for (const Case& c : cases) {
        auto made = imprint(c.entries, c.version);
        EXPECT_EQ(made->checksum(), c.checksum);
        EXPECT_TRUE(TrackleThrift::validateImprintChecksum(made.get()));
        std::string upper = c.checksum;
        std::transform(upper.begin(), upper.end(), upper.begin(), ::toupper);
        made->setChecksum(upper);
        EXPECT_FALSE(TrackleThrift::validateImprintChecksum(made.get()));
    }
    ns::Locale::setCurrent(std::nullopt);
    // Both a null imprint and one with nothing set fail validation.
    EXPECT_FALSE(TrackleThrift::validateImprintChecksum(nullptr));
    EXPECT_FALSE(TrackleThrift::validateImprintChecksum(std::make_shared<TYTImprint>().get()));
}

TEST(TrackleImprint, replies_are_accepted_by_their_code_and_only_a_valid_imprint_is_kept)
{
    auto builder = TrackleThrift::sharedInstance();
    // Code 1 is accepted even without an imprint, and nothing is stored.
    EXPECT_TRUE(builder->verifyResponseData(reply(1)));
    EXPECT_TRUE(TrackleConfig::configureWithKey(TrackleConfig::kImprintKey).isAbsent());
    // Code 0 is refused even when the reply carries an imprint, and that imprint is not stored.
    EXPECT_FALSE(builder->verifyResponseData(reply(0, imprint({{"umid", "U1"}}))));
    // A body that is not a complete response is refused.
    EXPECT_FALSE(builder->verifyResponseData(ns::Data::fromString("\x08\x00")));
    EXPECT_TRUE(storedImprintValue("umid").isAbsent());

    // Signed over the keys in byte order ("B" before "a"), not the collation's.
    auto misordered = imprint({{"a", "1"}, {"B", "2"}});
    EXPECT_EQ(misordered->checksum(), "8dc112598996375d2a9344fcb1976a0a");
    misordered->setChecksum("707a30008a1c31eac15369b3c79c84f7");
    EXPECT_TRUE(builder->verifyResponseData(reply(1, misordered))) << "accepted all the same";
    // The reply is accepted, but an imprint with a mismatched checksum is not stored.
    EXPECT_TRUE(storedImprintValue("a").isAbsent());

    // A valid imprint is stored whole, with its version and a checksum that still validates.
    EXPECT_TRUE(builder->verifyResponseData(reply(1, imprint({{"umid", "U1"}}, 4))));
    EXPECT_EQ(storedImprintValue("umid"), ns::Value("U1"));
    auto stored = read<TYTImprint>(TrackleConfig::configureWithKey(TrackleConfig::kImprintKey));
    EXPECT_EQ(stored->version(), 4);
    EXPECT_TRUE(TrackleThrift::validateImprintChecksum(stored.get()));
    // buildImprint puts the stored imprint on the log entry.
    builder->buildImprint();
    ASSERT_TRUE(builder->logEntry()->imprint());
    EXPECT_EQ(builder->logEntry()->imprint()->checksum(), stored->checksum());
}

TEST(TrackleImprint, merging_adds_replaces_and_removes_entries_and_applies_their_values)
{
    auto builder = TrackleThrift::sharedInstance();
    auto settings = TrackleApp::sharedInstance();
    // report_interval is put in force; report_policy is stored as the text "6" and read back as
    // the number 6.
    builder->updateImprint(*imprint({{"report_interval", "120"}, {"report_policy", "6"}}));
    EXPECT_EQ(settings->logSendInterval(), 120);
    EXPECT_EQ(TrackleApp::imprintValueWithKey("report_policy"), ns::Value("6"));
    EXPECT_EQ(settings->reportPolicy(), 6);

    // An entry without a value removes the key, and the interval in force is taken again.
    builder->updateImprint(*imprint({{"report_interval", std::nullopt}, {"umid", "U2"}}, 2));
    EXPECT_TRUE(storedImprintValue("report_interval").isAbsent());
    EXPECT_EQ(storedImprintValue("report_policy"), ns::Value("6"));
    EXPECT_EQ(storedImprintValue("umid"), ns::Value("U2"));
    // With the key removed, the interval falls back to 90.
    EXPECT_EQ(settings->logSendInterval(), 90);
}

TEST(TrackleImprint, the_defence_level_is_kept_when_known_and_zero_otherwise)
{
    struct Case {
        std::optional<std::string> value;
        const char* stored; // nullptr: removed
        int32_t level;
    };
    const Case cases[] = {
        {"2", "2", 2}, {"7", "0", 0}, {"-1", "0", 0}, {"3", "3", 3}, {std::nullopt, nullptr, 0}};
    auto builder = TrackleThrift::sharedInstance();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value.value_or("no value"));
        // Resetting the level to 1 each round shows that the merge itself set the level that is
        // read below.
        TrackleJob::sharedInstance()->setDefcon(1);
        builder->updateImprint(*imprint({{"defcon", c.value}}));
        ns::Value stored = TrackleConfig::configureWithKey(TrackleConfig::kDefconKey);
        EXPECT_EQ(stored, c.stored ? ns::Value(c.stored) : ns::Value());
        EXPECT_EQ(TrackleJob::sharedInstance()->defcon(), c.level);
    }
}

TEST(TrackleImprint, a_stored_imprint_that_does_not_read_is_not_merged_into)
{
    auto builder = TrackleThrift::sharedInstance();
    builder->updateImprint(*imprint({{"umid", "U1"}, {"codex", "1"}}));
    ns::Data whole = TrackleConfig::configureWithKey(TrackleConfig::kImprintKey).asData();
    // Cutting the last three bytes leaves a stored imprint that no longer reads.
    TrackleConfig::setConfigure(ns::Data(whole.bytes(), whole.length() - 3),
                                TrackleConfig::kImprintKey);
    // Merging into an unreadable imprint starts from an empty one, so only latent remains, with a
    // freshly computed checksum.
    builder->updateImprint(*imprint({{"latent", "1"}}));
    auto stored = read<TYTImprint>(TrackleConfig::configureWithKey(TrackleConfig::kImprintKey));
    EXPECT_EQ(stored->property()->keys(), std::vector<std::string>{"latent"});
    EXPECT_TRUE(TrackleThrift::validateImprintChecksum(stored.get()));
}

// ---- Experiments ---------------------------------------------------------------------------

class TrackleExperiment : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A signature whose draws are 0.5 for the group and 0.25 for the sample.
        std::vector<uint8_t> signature(32, 0x11);
        signature[6] = 0x80;
        signature[7] = 0x00;
        signature[8] = 0x00;
        signature[12] = 0x40;
        signature[13] = 0x00;
        signature[14] = 0x00;
        TrackleConfig::setConfigure(ns::Data(signature), TrackleConfig::kSignatureKey);
    }

    static ns::Value groups()
    {
        return TrackleConfig::configureWithKey(TrackleConfig::kExperimentGroupInfoKey);
    }
    static ns::Value testPolicy()
    {
        return TrackleConfig::configureWithKey(TrackleConfig::kExperimentPolicyKey);
    }
};

TEST_F(TrackleExperiment, draws_come_from_the_install_signature)
{
    auto builder = TrackleThrift::sharedInstance();
    // An index whose bytes run past the signature's end, or a missing signature, gives a draw of
    // 0.
    EXPECT_EQ(builder->calcProbWithSigIndex(6), 0.5f);
    EXPECT_EQ(builder->calcProbWithSigIndex(12), 0.25f);
    EXPECT_EQ(builder->calcProbWithSigIndex(28), 0.0f) << "past the signature's end";
    TrackleConfig::removeConfigureWithKey(TrackleConfig::kSignatureKey);
    EXPECT_EQ(builder->calcProbWithSigIndex(6), 0.0f);
}

TEST_F(TrackleExperiment, the_group_and_its_report_policy_follow_the_rules)
{
    struct Case {
        const char* experiment;
        std::optional<int> group; // the stored "RPT" group afterwards; none: removed
        std::optional<int> policy;
        const char* line; // the log line, if any
    };
    // In these cases SIG7 and SIG13 read the draws at 6 and 12. With weights 0.5,0.5 a group draw
    // of 0.5 picks group 2 and policy 6; with 0.6,0.4 it picks group 1 and policy 8, the group's
    // place in the list. A sample draw of 0.25 passes at 1.0 and 0.3 but fails at 0.0, and the
    // failure removes both. A FIXED group with no policy or a NONE sample, and a policy of -1,
    // also remove both. XYZ, a missing policy list and blank text leave the earlier values.
    const Case cases[] = {
        {"SIG7|0.5,0.5|SIG13|1.0|RPT|1,6", 2, 6, nullptr},
        {"SIG7|0.5,0.5|SIG13|0.0|RPT|1,6", std::nullopt, std::nullopt, nullptr},
        {"SIG7|0.6,0.4|SIG13|0.3|RPT|8,6", 1, 8, nullptr},
        {"FIXED|2|SIG13|1|RPT|1,6", 2, 6, nullptr},
        {"FIXED|3|SIG13|1|RPT|1,6", std::nullopt, std::nullopt, nullptr},
        {"FIXED|1|NONE|1|RPT|1,6", std::nullopt, std::nullopt, nullptr},
        {"SIG7|0.5,0.5|SIG13|1.0|RPT|1,-1", std::nullopt, std::nullopt, nullptr},
        {"SIG7|0.5|SIG13|1.0|RPT|1,6", std::nullopt, std::nullopt,
         "TYLOG: ERROR: unknow experiment group key"},
        {"SIG7|0.5,0.5|SIG13|1.0|XYZ|1,6", 1, 1, "TYLOG: ERROR: unknow experiment test key"},
        {"SIG7|0.5,0.5|SIG13|1.0|RPT", 1, 1, "TYLOG: ERROR: experiment params invalid."},
        {"  ", 1, 1, nullptr},
    };
    // Logging is switched on so the error lines reach the capture.
    TrackleApp::setSharedLogEnabled(true);
    auto builder = TrackleThrift::sharedInstance();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.experiment);
        // What an earlier experiment left.
        TrackleConfig::setConfigure(ns::Dictionary{{"RPT", 1}},
                                    TrackleConfig::kExperimentGroupInfoKey);
        TrackleConfig::setConfigure(1, TrackleConfig::kExperimentPolicyKey);
        ns::testing::LogCapture capture;
        builder->configureExperimentWithString(c.experiment);
        ns::Value group = groups().asDictionary().get("RPT");
        EXPECT_EQ(group, c.group ? ns::Value(*c.group) : ns::Value());
        EXPECT_EQ(testPolicy(), c.policy ? ns::Value(*c.policy) : ns::Value());
        EXPECT_EQ(capture.lines(),
                  c.line ? std::vector<std::string>{c.line} : std::vector<std::string>{});
    }
}

TEST_F(TrackleExperiment, a_replys_experiment_sets_the_policy_and_its_test_interval)
{
    auto builder = TrackleThrift::sharedInstance();
    builder->updateImprint(*imprint(
        {{"client_test", "SIG7|0.5,0.5|SIG13|1.0|RPT|1,6"}, {"test_report_interval", "120"}}));
    // The experiment gives policy 6, which becomes the report policy in force, while
    // test_report_interval sets the interval to 120.
    EXPECT_EQ(testPolicy(), ns::Value(6));
    EXPECT_EQ(TrackleApp::sharedInstance()->reportPolicy(), 6);
    EXPECT_EQ(TrackleApp::sharedInstance()->logSendInterval(), 120);

    // An experiment entry without a value ends the experiment.
    builder->updateImprint(*imprint({{"client_test", std::nullopt}}));
    EXPECT_TRUE(groups().isAbsent());
    EXPECT_TRUE(testPolicy().isAbsent());
    // With the experiment ended, the interval goes back to 90.
    EXPECT_EQ(TrackleApp::sharedInstance()->logSendInterval(), 90);
}

TEST_F(TrackleExperiment, in_the_integrated_test_mode_an_experiment_is_kept_but_not_evaluated)
{
    auto builder = TrackleThrift::sharedInstance();
    builder->updateImprint(
        *imprint({{"integrated_test", "1"}, {"client_test", "SIG7|0.5,0.5|SIG13|1.0|RPT|1,6"}}));
    // integrated_test "1" turns on the integrated test mode; the experiment text is stored, but no
    // group or policy is set.
    EXPECT_TRUE(TrackleApp::isIntegratedTestModel());
    EXPECT_EQ(storedImprintValue("client_test"), ns::Value("SIG7|0.5,0.5|SIG13|1.0|RPT|1,6"));
    EXPECT_TRUE(groups().isAbsent());
    EXPECT_TRUE(testPolicy().isAbsent());
}

} // namespace
