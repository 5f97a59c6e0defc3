/*
 * Builds the analytics client's file paths under the user Caches directory, creates and remembers
 * the hidden ".trackle" directory, lists and orders the envelope files in it, and wraps small
 * file-system and AES-128-CBC calls. trackleDirectory is the hub: exchangeIdentityPath,
 * generateEnvelopeFileNameWithTS, envelopeFiles, waitingEnvelopeNamed and removeTemporaryFiles all
 * go through it, so whichever of them runs first in a run creates the directory. Two pieces of
 * process-wide state, the cached directory path and the packing-step hook, each have their own
 * mutex. A per-test reset, registered during static initialization, clears both.
 */
#include "analytics/TrackleUtility.h"

#include <algorithm>
#include <cmath>
#include <mutex>

#include "analytics/TYANUtil.h"
#include "analytics/TrackleEnvelopeCipher.h"
#include "commoncrypto/Cryptor.h"
#include "foundation/Data.h"
#include "foundation/Date.h"
#include "foundation/FileManager.h"
#include "foundation/Format.h"
#include "foundation/LeftoverFiles.h"
#include "foundation/NoDestructor.h"
#include "foundation/TestHooks.h"
#include "foundation/Value.h"

namespace {

constexpr const char* kTrackleDirectoryName = ".trackle";
constexpr const char* kExchangeIdentityName = "exchangeIdentity.json";

// Empty until trackleDirectory first runs, then holds the directory path for the rest of the run
// or until the per-test reset clears it.
struct DirectoryState {
    std::mutex mutex;
    std::optional<std::string> path;
};

DirectoryState& directoryState()
{
    // A function-local static, so it is built on first use and C++ makes that construction
    // thread-safe, whichever thread calls first.
    static ns::NoDestructor<DirectoryState> state;
    return *state;
}

struct PackingHook {
    std::mutex mutex;
    std::function<void(TrackleUtility::PackingStep)> hook;
};

PackingHook& packingHook()
{
    static ns::NoDestructor<PackingHook> hook;
    return *hook;
}

// Each test has a sandbox of its own, so its first call makes the directory again.
const bool kRegisteredReset = [] {
    // Clearing the path makes the next trackleDirectory call work it out again and recreate the
    // directory inside the new sandbox. Dropping the hook keeps one test's fault injection from
    // reaching the next. The inner block releases the first lock before the second is taken, so
    // the two mutexes are never held together.
    ns::testing::registerPerTestReset([] {
        {
            std::lock_guard lock(directoryState().mutex);
            directoryState().path.reset();
        }
        std::lock_guard lock(packingHook().mutex);
        packingHook().hook = nullptr;
    });
    return true;
}();

// Encryption and decryption share CBC mode and the fixed IV kTrackleEnvelopeIV, so only the same
// key reverses a result. Any failure of the cipher call gives nullopt, never partial bytes.
std::optional<ns::Data> aes128(cc::Operation operation, const ns::Data& data,
                               std::span<const uint8_t> key)
{
    cc::CryptResult result =
        cc::aes128(operation, cc::BlockMode::CBC, key, kTrackleEnvelopeIV, data.span());
    if (!result.ok())
        return std::nullopt;
    return std::move(result.data);
}

// `format` carries one %@ placeholder, which gets the app package name, and the result goes
// directly under Caches. For example, ".%@_trackleCache.plist" with package name P gives
// <Caches>/.P_trackleCache.plist.
std::string inCacheDirectory(const char* format)
{
    return ns::path::appendingPathComponent(TrackleUtility::cacheDirectory(),
                                            ns::format(format, TYANUtil::appPackageNameString()));
}

} // namespace

void TrackleUtility::setPackingStepHook(std::function<void(PackingStep)> hook)
{
    (void)kRegisteredReset;
    std::lock_guard lock(packingHook().mutex);
    packingHook().hook = std::move(hook);
}

void TrackleUtility::packingStepDone(PackingStep step)
{
    // The hook is copied under the lock and called after the lock is released. A hook that calls
    // setPackingStepHook, or that never returns, therefore does not leave the mutex held.
    std::function<void(PackingStep)> hook;
    {
        std::lock_guard lock(packingHook().mutex);
        hook = packingHook().hook;
    }
    if (hook)
        hook(step);
}

bool TrackleUtility::isExistAtPath(const std::string& path)
{
    return ns::FileManager::defaultManager().fileExistsAtPath(path);
}

std::optional<std::string> TrackleUtility::waitingEnvelopeNamed(const ns::Value& name)
{
    const std::string* text = name.ifString();
    // Only a non-empty string without '/' is looked up, as one entry directly under the trackle
    // directory. The name itself is returned unchanged, not the full path.
    if (!text || text->empty() || text->find('/') != std::string::npos)
        return std::nullopt;
    if (!isExistAtPath(ns::path::appendingPathComponent(trackleDirectory(), *text)))
        return std::nullopt;
    return *text;
}

bool TrackleUtility::makeAbsDir(const std::string& path)
{
    return ns::FileManager::defaultManager().createDirectoryAtPath(path, false);
}

void TrackleUtility::saveData(const ns::Data& data, const std::string& inPath)
{
    // What already exists wins: a second save to the same path is dropped without notice. The
    // atomic write lets a reader see either no file or a whole one.
    if (isExistAtPath(inPath))
        return;
    ns::writeDataToFile(data, inPath, ns::DataWritingOptions::Atomic);
}

void TrackleUtility::removeFile(const std::string& path)
{
    if (isExistAtPath(path))
        ns::FileManager::defaultManager().removeItemAtPath(path);
}

std::string TrackleUtility::cacheDirectory()
{
    // Takes the first path of the user-domain Caches search; the `true` argument asks for the
    // tilde to be expanded.
    return ns::searchPathForDirectoriesInDomains(ns::SearchPathDirectory::Caches,
                                                 ns::SearchPathDomainMask::User, true)
        .front();
}

std::string TrackleUtility::cacheFilePath()
{
    return inCacheDirectory(".%@_trackleCache.plist");
}

std::string TrackleUtility::bgCacheFilePath()
{
    return inCacheDirectory(".%@_tracklebgCache.plist");
}

std::string TrackleUtility::envelopeFilePath()
{
    return inCacheDirectory(".%@_trackle_envelope.log");
}

std::string TrackleUtility::trackleDirectory()
{
    (void)kRegisteredReset;
    std::lock_guard lock(directoryState().mutex);
    // The path is worked out only on the first call, and whatever makeAbsDir returns, it is
    // cached. Later calls return the cached string without checking that the directory still
    // exists.
    if (!directoryState().path) {
        std::string path =
            ns::path::appendingPathComponent(cacheDirectory(), kTrackleDirectoryName);
        if (!isExistAtPath(path))
            makeAbsDir(path);
        directoryState().path = std::move(path);
    }
    return *directoryState().path;
}

std::vector<std::string> TrackleUtility::itemsInAbsDir(const std::string& directory)
{
    std::vector<std::string> items;
    auto names = ns::FileManager::defaultManager().contentsOfDirectoryAtPath(directory);
    // An unreadable or missing directory gives an empty list, not an error. Names starting with
    // '.' are left out.
    if (!names)
        return items;
    for (const std::string& name : *names) {
        if (!name.starts_with("."))
            items.push_back(ns::path::appendingPathComponent(directory, name));
    }
    return items;
}

std::vector<std::string> TrackleUtility::envelopeFiles()
{
    std::vector<std::string> files = itemsInAbsDir(trackleDirectory());
    std::erase_if(files, [](const std::string& path) {
        // Only names ending with kEnvelopeFileSuffix are kept, so exchangeIdentity.json, which
        // lives in the same directory, is dropped here.
        return !ns::path::lastPathComponent(path).ends_with(kEnvelopeFileSuffix);
    });
    return files;
}

void TrackleUtility::removeTemporaryFiles()
{
    // The Caches directory is shared with the rest of the app: only the cache file's own.
    ns::removeLeftoverTemporaryFilesOf(cacheFilePath());
    // The whole trackle directory is swept at folder depth because it holds only the client's own
    // files.
    ns::removeLeftoverTemporaryFiles(trackleDirectory(), ns::SweepDepth::Folder);
}

void TrackleUtility::sortFileWithCreatedTime(std::vector<std::string>& paths)
{
    // Each file's age is read once, before sorting, rather than inside the comparator. An
    // unreadable age counts as 0, which sorts it last, among the newest. For example, ages 30,
    // missing and 120 give the order 120, 30, 0, and stable_sort keeps equal ages in their input
    // order.
    std::vector<std::pair<int64_t, std::string>> aged;
    aged.reserve(paths.size());
    for (std::string& path : paths)
        aged.emplace_back(ageInSecondsOfFile(path).value_or(0), std::move(path));
    std::stable_sort(aged.begin(), aged.end(),
                     [](const auto& a, const auto& b) { return a.first > b.first; });
    // The paths were moved out into `aged` above, so the vector is cleared and refilled in the
    // sorted order.
    paths.clear();
    for (auto& [age, path] : aged)
        paths.push_back(std::move(path));
}

std::string TrackleUtility::exchangeIdentityPath()
{
    return ns::path::appendingPathComponent(trackleDirectory(), kExchangeIdentityName);
}

std::string TrackleUtility::generateEnvelopeFileNameWithTS(const std::string& timeStamp)
{
    return ns::path::appendingPathComponent(trackleDirectory(), timeStamp + kEnvelopeFileSuffix);
}

double TrackleUtility::durationNowWith1970TimeInterval(double seconds)
{
    // `seconds` is a moment since 1970. For example, with now at 1000.7 and a creation time of
    // 990.2, the result is 10.5.
    return ns::Date::now().timeIntervalSince1970() - seconds;
}

std::optional<int64_t> TrackleUtility::ageInSecondsOfFile(const std::string& path)
{
    auto attributes = ns::FileManager::defaultManager().attributesOfItemAtPath(path);
    if (!attributes)
        return std::nullopt;
    ns::Value created = attributes->get(ns::kFileCreationDate);
    const ns::Date* date = created.ifDate();
    if (!date)
        return std::nullopt;
    // trunc rounds toward zero, so 10.5 becomes 10, and a creation date 0.4 s in the future (-0.4)
    // becomes 0 rather than -1.
    return static_cast<int64_t>(
        std::trunc(durationNowWith1970TimeInterval(date->timeIntervalSince1970())));
}

std::optional<ns::Data> TrackleUtility::AES128EncryptData(const ns::Data& data,
                                                          std::span<const uint8_t> withKey)
{
    return aes128(cc::Operation::Encrypt, data, withKey);
}

std::optional<ns::Data> TrackleUtility::AES128DecryptData(const ns::Data& data,
                                                          std::span<const uint8_t> withKey)
{
    return aes128(cc::Operation::Decrypt, data, withKey);
}
