/*
 * Writes this app's entry onto the persistent "chatnest_register" pasteboard, which holds one
 * dictionary of entries keyed by app id, stored as a property list under
 * ChatnestApiUtil::kContentType. registerApp reads that dictionary and finds any earlier entry
 * under the same id. It then has buildAppDictionary make a fresh entry, which takes the icon from
 * getIconString, the identifier and name from the bundle, and keeps the first launch time of the
 * earlier entry. An optional description is added, and the whole dictionary is written back, so
 * the other apps' entries stay as they were read.
 */
#include "chatnest/CXApiRegister.h"

#include <cmath>

#include "chatnest/CXApiLimits.h"
#include "chatnest/ChatnestApiUtil.h"
#include "chatnest/DictionaryMembers.h"
#include "foundation/Bundle.h"
#include "foundation/Date.h"
#include "foundation/FileManager.h"
#include "uikit/Pasteboard.h"

namespace {

constexpr const char* kRegisterPasteboardName = "chatnest_register";
constexpr const char* kAppIconKey = "appIcon";
constexpr const char* kAppIdentifierKey = "appIdentifier";
constexpr const char* kAppNameKey = "appName";
constexpr const char* kFirstLaunchTimeKey = "firstLaunchTime";
constexpr const char* kLastLaunchTimeKey = "laststLaunchTime";
constexpr const char* kAppIDKey = "appID";
constexpr const char* kAppDescriptionKey = "appDescriptionSDK";
constexpr const char* kIconFilesKey = "CFBundleIconFiles";
constexpr const char* kIconFileKey = "CFBundleIconFile";
constexpr const char* kDoubleScaleMark = "@2x";
constexpr const char* kDefaultIcon = "Icon.png";
constexpr const char* kDefaultDoubleScaleIcon = "Icon@2x.png";
constexpr size_t kMaxDescription = 1024;

// The time is floored and clamped at zero before the cast, because casting a negative double to
// uint64_t is undefined; for example 1234.9 seconds gives "1234".
std::string secondsSince1970Now()
{
    double seconds = ns::Date::now().timeIntervalSince1970();
    return std::to_string(static_cast<uint64_t>(std::max(0.0, std::floor(seconds))));
}

std::optional<ns::Data> readFile(const std::string& path)
{
    return ns::FileManager::defaultManager().contentsAtPath(path);
}

} // namespace

std::string CXApiRegister::getRegisterPasteboardName()
{
    return kRegisterPasteboardName;
}

std::optional<ns::Dictionary>
CXApiRegister::getRegisterDictionary(const std::shared_ptr<ui::Pasteboard>& pasteboard)
{
    if (!pasteboard)
        return std::nullopt;
    // No data, or data that is not a property list dictionary, both give none here.
    ns::Value entries = ChatnestApiUtil::propertyListFromData(
        pasteboard->dataForPasteboardType(ChatnestApiUtil::kContentType));
    const ns::Dictionary* dictionary = entries.ifDictionary();
    return dictionary ? std::optional<ns::Dictionary>(*dictionary) : std::nullopt;
}

std::optional<std::string> CXApiRegister::getIconString()
{
    auto bundle = ns::Bundle::mainBundle();
    ns::Dictionary info = bundle ? bundle->infoDictionary() : ns::Dictionary();
    // Without a main bundle the info is empty, so the return below is only reached when the bundle
    // is there.
    if (info.empty())
        return std::nullopt;
    bool doubleScale = ChatnestApiUtil::is2xScreen();
    std::string name = doubleScale ? kDefaultDoubleScaleIcon : kDefaultIcon;
    if (const ns::Value* files = info.find(kIconFilesKey)) {
        const ns::Array* names = files->ifArray();
        if (names && !names->empty()) {
            // The first name made for this screen's scale, else the last of the list.
            name = names->back().stringValue();
            for (const ns::Value& candidate : *names) {
                std::string text = candidate.stringValue();
                if ((text.find(kDoubleScaleMark) != std::string::npos) == doubleScale) {
                    name = text;
                    break;
                }
            }
        }
    } else if (const std::string* file = cxmembers::stringMember(info, kIconFileKey)) {
        name = *file;
    }
    return bundle->bundlePath() + "/" + name;
}

ns::Dictionary
CXApiRegister::buildAppDictionary(const Text& appId,
                                  const std::optional<ns::Dictionary>& oldAppDictionary)
{
    ns::Dictionary entry;
    auto bundle = ns::Bundle::mainBundle();
    // If the chosen icon file cannot be read, the bundle's Icon.png is tried. If neither can be
    // read, the entry has no icon.
    if (auto icon = getIconString()) {
        auto data = readFile(*icon);
        if (!data && bundle)
            data = readFile(bundle->bundlePath() + "/" + kDefaultIcon);
        if (data)
            entry.set(kAppIconKey, *data);
    }
    ns::Dictionary info = bundle ? bundle->infoDictionary() : ns::Dictionary();
    if (const std::string* identifier = cxmembers::stringMember(info, ns::kBundleIdentifierKey))
        entry.set(kAppIdentifierKey, *identifier);
    const std::string* displayName = cxmembers::stringMember(info, ns::kBundleDisplayNameKey);
    const std::string* name = cxmembers::stringMember(info, ns::kBundleNameKey);
    // A non-empty display name is preferred; otherwise the bundle name is used as it is, even when
    // it is empty.
    if (displayName && !displayName->empty())
        entry.set(kAppNameKey, *displayName);
    else if (name)
        entry.set(kAppNameKey, *name);
    // The earlier first launch time is kept whatever its type, so on a first registration both
    // launch times hold the same "now".
    ns::Value firstLaunch =
        oldAppDictionary ? oldAppDictionary->get(kFirstLaunchTimeKey) : ns::Value();
    std::string now = secondsSince1970Now();
    entry.set(kFirstLaunchTimeKey, firstLaunch.isAbsent() ? ns::Value(now) : firstLaunch);
    entry.set(kLastLaunchTimeKey, now);
    if (appId)
        entry.set(kAppIDKey, *appId);
    return entry;
}

bool CXApiRegister::registerApp(const Text& appId)
{
    return registerApp(appId, std::nullopt);
}

bool CXApiRegister::registerApp(const Text& appId, const Text& description)
{
    // Without an id nothing is read or written.
    if (!appId)
        return false;
    auto board = ui::Pasteboard::pasteboardWithName(kRegisterPasteboardName, true);
    if (!board)
        return false;
    board->setPersistent(true);
    // A board with no dictionary starts from an empty one, so whatever it held before is replaced
    // by the write below.
    ns::Dictionary entries = getRegisterDictionary(board).value_or(ns::Dictionary());
    const ns::Dictionary* earlier = cxmembers::dictionaryMember(entries, *appId);
    ns::Dictionary entry =
        buildAppDictionary(appId, earlier ? std::optional<ns::Dictionary>(*earlier) : std::nullopt);
    // An empty description, or one over 1024 UTF-16 units, is left out silently, and registration
    // still answers true.
    if (cxlimits::hasText(description) && cxlimits::within(description, kMaxDescription))
        entry.set(kAppDescriptionKey, *description);
    entries.set(*appId, entry);
    auto data = ChatnestApiUtil::dataFromPropertyList(entries);
    // If serialising fails, the pasteboard keeps its old contents.
    if (!data)
        return false;
    board->setData(*data, ChatnestApiUtil::kContentType);
    return true;
}
