// libFuzzer target for keyed archives read back: the chat's archive, the news records, the cycle
// record and plain values, as the app stores them in its user defaults and files. Any bytes must
// be decoded or refused (an error, or the platform's exception from the raising form), without a
// crash, a leak, undue memory or time, or undefined behaviour. What is decoded must archive
// again, and that archive must decode.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>

#include "chat/DialogArchive.h"
#include "chat/MyDialogObj.h"
#include "chat/OtherDialogObj.h"
#include "core/MenstruationObject.h"
#include "foundation/Error.h"
#include "foundation/Exception.h"
#include "foundation/KeyedArchiver.h"
#include "foundation/KeyedUnarchiver.h"
#include "foundation/fuzz/FuzzSupport.h"
#include "foundation/fuzz/PropertyListSeeds.h"
#include "news/News.h"

namespace {

std::string bytesOf(const ns::Data& data)
{
    return std::string(reinterpret_cast<const char*>(data.bytes()), data.length());
}

} // namespace

std::vector<std::string> fuzzSeeds()
{
    MenstruationObject::registerForCoding();
    std::vector<std::string> seeds;
    for (const ns::Value& value : fuzz::propertyListSeedValues())
        seeds.push_back(bytesOf(ns::KeyedArchiver::archivedDataWithRootObject(value)));

    auto mine = std::make_shared<MyDialogObj>();
    mine->setMyType("0");
    mine->setMyMessage("经期提醒");
    mine->setSendTime("06-01 08:30");
    mine->setIsSendServer(true);
    auto other = std::make_shared<OtherDialogObj>();
    other->setOtherMessage("您好");
    other->setMessageType("1");
    seeds.push_back(bytesOf(DialogArchive::archivedData({mine, other})));

    auto news = News::make();
    seeds.push_back(bytesOf(ns::KeyedArchiver::archivedDataWithRootObject(
        ns::Value(ns::Array{ns::Value(news), ns::Value(news)}))));
    seeds.push_back(bytesOf(ns::KeyedArchiver::archivedDataWithRootObject(
        ns::Value(MenstruationObject::menstruationObjectWithDefaultValue()))));
    return seeds;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    MenstruationObject::registerForCoding();
    ns::Data input(data, size);
    std::optional<ns::Error> error;
    std::optional<ns::Value> root = ns::KeyedUnarchiver::unarchivedObjectFromData(input, &error);

    bool raised = false;
    try {
        ns::KeyedUnarchiver::unarchiveObjectWithData(input);
    } catch (const ns::Exception&) {
        raised = true;
    }
    fuzz::check(raised == !root.has_value());
    if (!root) {
        fuzz::check(error.has_value());
        return 0;
    }
    ns::Data again = ns::KeyedArchiver::archivedDataWithRootObject(*root);
    fuzz::check(ns::KeyedUnarchiver::unarchivedObjectFromData(again).has_value());
    return 0;
}
