/*
 * Keeps the deployment settings as one optional dictionary behind a mutex. reload() parses the
 * bundle's property list before locking and then swaps it in; the key getters copy one value out
 * under the lock through valueForKey() and convert it, and serverUrl() picks its key from the
 * production switch.
 */
#include "core/BrimolaSetting.h"

#include "foundation/Bundle.h"
#include "foundation/Error.h"
#include "foundation/Log.h"
#include "foundation/NoDestructor.h"
#include "foundation/PropertyListSerialization.h"

const std::shared_ptr<BrimolaSetting>& BrimolaSetting::sharedSetting()
{
    // Never destroyed: threads still sending requests at exit may read it.
    static ns::NoDestructor<std::shared_ptr<BrimolaSetting>> instance([] {
        // A function-local static is initialized once even when threads race to the first call, so
        // only one reload happens.
        auto setting = std::make_shared<BrimolaSetting>();
        setting->reload();
        // The trace switch is set only here; later reload() or setParams() calls leave it as it
        // was.
        ns::setTraceEnabled(setting->enableLog());
        return setting;
    }());
    return *instance;
}

void BrimolaSetting::reload()
{
    std::optional<ns::Dictionary> params;
    if (auto path = ns::Bundle::mainBundle()->pathForResource(kResourceName, kResourceType)) {
        std::optional<ns::Error> error;
        auto contents =
            ns::PropertyListSerialization::propertyListWithContentsOfFile(*path, &error);
        // A readable file whose top level is not a dictionary also leaves params empty.
        if (contents && contents->isDictionary())
            params = contents->asDictionary().copy();
        else if (error)
            ns::log("BrimolaSetting: %@", error->localizedDescription());
        else
            ns::log("BrimolaSetting: \"%@\" does not hold a dictionary", *path);
    }
    // Reached with params empty when the resource is missing, which clears any earlier dictionary.
    std::lock_guard lock(m_mutex);
    m_params = std::move(params);
}

ns::Value BrimolaSetting::valueForKey(std::string_view key) const
{
    std::lock_guard lock(m_mutex);
    return m_params ? m_params->get(key) : ns::Value();
}

std::optional<std::string> BrimolaSetting::textForKey(std::string_view key) const
{
    ns::Value value = valueForKey(key);
    // Only string values count; a number stored under the key gives none.
    if (const std::string* text = value.ifString())
        return *text;
    return std::nullopt;
}

std::optional<std::string> BrimolaSetting::serverUrl() const
{
    // A false production switch selects testServer.
    return textForKey(inProduction() ? kServerUrlKey : kTestServerKey);
}

std::optional<std::string> BrimolaSetting::appType() const
{
    return textForKey(kAppTypeKey);
}

bool BrimolaSetting::enableLog() const
{
    return valueForKey(kEnableLogKey).boolValue();
}

bool BrimolaSetting::inProduction() const
{
    return valueForKey(kProductionKey).boolValue();
}

bool BrimolaSetting::inQA() const
{
    return !inProduction();
}

std::optional<std::string> BrimolaSetting::trackleKey() const
{
    return textForKey(kTrackleKeyKey);
}

void BrimolaSetting::setTrackleKey(std::string trackleKey)
{
    std::lock_guard lock(m_mutex);
    m_trackleKey = std::move(trackleKey);
}

std::optional<ns::Dictionary> BrimolaSetting::params() const
{
    std::lock_guard lock(m_mutex);
    return m_params;
}

void BrimolaSetting::setParams(std::optional<ns::Dictionary> params)
{
    std::lock_guard lock(m_mutex);
    m_params = std::move(params);
}
