#include "cfnetwork/ProxyAutoConfiguration.h"

#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <list>
#include <memory>
#include <mutex>
#include <string>

#include "cfnetwork/NetworkErrors.h"
#include "cfnetwork/PACHelper.h"
#include "cfnetwork/Proxies.h"
#include "cfnetwork/pachelper/PACHelperProtocol.h"
#include "foundation/Date.h"
#include "foundation/NoDestructor.h"
#include "foundation/Text.h"
#include "foundation/TimeZone.h"
#include "foundation/URL.h"

namespace cf {

namespace {

// The helper is given the script's limit and stops it itself where it can (then it answers the
// next URL); the app waits this much longer for that answer before it kills the helper.
constexpr double kAnswerGraceSeconds = 0.1;
// Idle helpers kept for their scripts' next URLs: the app's requests share a script or two, and
// an idle helper costs no time and, at the most, its interpreter's memory budget
// (PACInterpreter::kMemoryBudget) beside the process itself.
constexpr size_t kMaxIdleHelpers = 4;

// Helpers waiting for a question, the most recently used first.
class IdleHelpers {
public:
    static IdleHelpers& shared()
    {
        // Never destroyed: threads may still hand helpers back while the process exits.
        static ns::NoDestructor<IdleHelpers> helpers;
        return *helpers;
    }

    /// A helper of `script` that can be asked, when one waits.
    std::unique_ptr<PACHelper> take(std::string_view script)
    {
        std::unique_ptr<PACHelper> found;
        {
            std::lock_guard lock(m_mutex);
            for (auto each = m_helpers.begin(); each != m_helpers.end(); ++each) {
                if ((*each)->script() == script) {
                    found = std::move(*each);
                    m_helpers.erase(each);
                    break;
                }
            }
        }
        // One that has ended meanwhile (or says what it was not asked) goes, and is reaped as it
        // goes, outside the lock.
        if (found && !found->isReusable())
            found.reset();
        return found;
    }

    void put(std::unique_ptr<PACHelper> helper)
    {
        std::unique_ptr<PACHelper> oldest;
        {
            std::lock_guard lock(m_mutex);
            m_helpers.push_front(std::move(helper));
            if (m_helpers.size() > kMaxIdleHelpers) {
                oldest = std::move(m_helpers.back());
                m_helpers.pop_back();
            }
        }
        // Killed and reaped outside the lock.
        oldest.reset();
    }

private:
    std::mutex m_mutex;
    std::list<std::unique_ptr<PACHelper>> m_helpers;
};

void setError(std::optional<ns::Error>* error, std::string description,
              int64_t code = NetworkErrorCode::kPACFileError)
{
    if (error)
        *error = ns::Error::withDescription(kErrorDomainCFNetwork, code, std::move(description));
}

// "5" for 5 seconds, "0.25" for a quarter.
std::string seconds(double value)
{
    char text[32];
    std::snprintf(text, sizeof text, "%g", value);
    return text;
}

std::string_view trimmed(std::string_view text)
{
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front())))
        text.remove_prefix(1);
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back())))
        text.remove_suffix(1);
    return text;
}

} // namespace

ns::Array proxiesForAutoConfigurationAnswer(std::string_view answer, const ns::URL& url)
{
    const bool secure = ns::text::lowercase(url.scheme()) == "https";
    ns::Array proxies;
    while (!answer.empty()) {
        size_t semicolon = answer.find(';');
        std::string_view item = trimmed(answer.substr(0, semicolon));
        answer =
            semicolon == std::string_view::npos ? std::string_view() : answer.substr(semicolon + 1);
        size_t space = item.find_first_of(" \t");
        std::string directive = ns::text::lowercase(item.substr(0, space));
        std::string_view target =
            space == std::string_view::npos ? std::string_view() : trimmed(item.substr(space));
        if (directive == "direct") {
            proxies.push_back(ns::Dictionary{{kProxyTypeKey, kProxyTypeNone}});
            continue;
        }
        const char* type = nullptr;
        int defaultPort = 80;
        if (directive == "proxy" || directive == "http") {
            type = secure ? kProxyTypeHTTPS : kProxyTypeHTTP;
        } else if (directive == "https") {
            type = kProxyTypeHTTPS;
            defaultPort = 443;
        } else if (directive == "socks" || directive == "socks4" || directive == "socks5") {
            type = kProxyTypeSOCKS;
            defaultPort = 1080;
        }
        if (!type || target.empty())
            continue;
        std::string host(target);
        int port = defaultPort;
        if (size_t colon = target.rfind(':');
            colon != std::string_view::npos && target.find(']', colon) == std::string_view::npos) {
            host = std::string(target.substr(0, colon));
            port = std::atoi(std::string(target.substr(colon + 1)).c_str());
        }
        if (host.size() > 2 && host.front() == '[' && host.back() == ']')
            host = host.substr(1, host.size() - 2);
        if (host.empty() || port <= 0 || port > 65535)
            continue;
        proxies.push_back(ns::Dictionary{
            {kProxyTypeKey, type}, {kProxyHostNameKey, host}, {kProxyPortNumberKey, port}});
    }
    return proxies;
}

std::optional<ns::Array> copyProxiesForAutoConfigurationScript(std::string_view script,
                                                               const ns::URL& url,
                                                               std::optional<ns::Error>* error)
{
    return copyProxiesForAutoConfigurationScript(script, url, error, PACScriptLimits());
}

std::optional<ns::Array> copyProxiesForAutoConfigurationScript(std::string_view script,
                                                               const ns::URL& url,
                                                               std::optional<ns::Error>* error,
                                                               const PACScriptLimits& limits)
{
    const std::string timedOut = "The PAC script ran past " + seconds(limits.seconds) + " s";
    if (script.size() > pachelper::kMaxScriptSize) {
        setError(error, "The PAC script is larger than " +
                            std::to_string(pachelper::kMaxScriptSize >> 20) + " MiB");
        return std::nullopt;
    }
    pachelper::Question question;
    const ns::Date now = ns::Date::now();
    question.now = now.timeIntervalSince1970();
    question.secondsFromGMT = ns::TimeZone::defaultTimeZone().secondsFromGMT(now);
    question.seconds = std::min(limits.seconds, pachelper::kMaxQuestionSeconds);
    question.url = url.absoluteString();
    question.host = url.host().value_or("");
    if (question.url.size() + question.host.size() >
        pachelper::kMaxQuestionSize - pachelper::kQuestionFixedSize) {
        setError(error, "The URL is too long to ask a PAC script about");
        return std::nullopt;
    }
    if (!(limits.seconds > 0)) {
        setError(error, timedOut, NetworkErrorCode::kPACScriptTimedOut);
        return std::nullopt;
    }
    // The limit counts the helper's start, so that the answer (or its absence) comes in time
    // however long that takes.
    const auto deadline =
        std::chrono::steady_clock::now() +
        std::chrono::duration_cast<std::chrono::steady_clock::duration>(
            std::chrono::duration<double>(question.seconds + kAnswerGraceSeconds));
    auto helper = IdleHelpers::shared().take(script);
    if (!helper) {
        std::string why;
        helper = PACHelper::start(PACHelper::defaultPath(), std::string(script), &why);
        if (!helper) {
            setError(error, why);
            return std::nullopt;
        }
    }
    PACHelper::Outcome outcome = helper->ask(question, deadline, limits.shouldStop);
    if (helper->isReusable())
        IdleHelpers::shared().put(std::move(helper));
    switch (outcome.status) {
    case PACHelper::Outcome::Status::Answered:
        return proxiesForAutoConfigurationAnswer(outcome.text, url);
    case PACHelper::Outcome::Status::TimedOut:
        setError(error, timedOut, NetworkErrorCode::kPACScriptTimedOut);
        break;
    case PACHelper::Outcome::Status::Stopped:
        setError(error, "The PAC script was stopped", NetworkErrorCode::kPACScriptStopped);
        break;
    case PACHelper::Outcome::Status::Failed:
    case PACHelper::Outcome::Status::Broken: setError(error, outcome.text); break;
    }
    return std::nullopt;
}

} // namespace cf
