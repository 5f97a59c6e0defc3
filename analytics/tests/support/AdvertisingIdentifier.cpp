#include "support/AdvertisingIdentifier.h"

#include <filesystem>
#include <memory>

#include "foundation/Object.h"
#include "runtime/ClassDefinition.h"

namespace {

class FakeUUID : public ns::Object {
public:
    std::string text;
    std::string className() const override { return "QVFakeUUID"; }
};

class FakeAdvertisingManager : public ns::Object {
public:
    // Static, so every manager object answers with the values of the latest
    // setAdvertisingIdentifier call.
    static inline bool trackingEnabled = true;
    static inline std::string identifier;
    std::string className() const override { return "ASIdentifierManager"; }
};

// Described before any class is looked up, as the runtime wants.
const bool kFakesDescribed = [] {
    rt::describe<FakeUUID>("QVFakeUUID", [](rt::ClassBuilder<FakeUUID>& uuid) {
        uuid.method("UUIDString", [](FakeUUID& self) { return self.text; });
    });
    rt::describe<FakeAdvertisingManager>(
        "ASIdentifierManager", [](rt::ClassBuilder<FakeAdvertisingManager>& manager) {
            manager.method("isAdvertisingTrackingEnabled", [](FakeAdvertisingManager&) {
                return FakeAdvertisingManager::trackingEnabled;
            });
            manager.method("advertisingIdentifier", [](FakeAdvertisingManager&) {
                auto uuid = std::make_shared<FakeUUID>();
                uuid->text = FakeAdvertisingManager::identifier;
                return rt::Id(uuid);
            });
        });
    return true;
}();

} // namespace

namespace analytics::testing {

void setAdvertisingIdentifier(const std::string& root, std::string identifier, bool trackingEnabled)
{
    (void)kFakesDescribed;
    std::filesystem::create_directories(root + "/System/Library/Frameworks/AdSupport.framework");
    FakeAdvertisingManager::identifier = std::move(identifier);
    FakeAdvertisingManager::trackingEnabled = trackingEnabled;
}

} // namespace analytics::testing
