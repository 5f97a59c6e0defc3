/*
 * Builds and describes reported failures. The description is the string stored under
 * kLocalizedDescriptionKey, or else a generic sentence naming domain and code. description()
 * combines domain, code, that text and the user info. Equality compares all three parts, while the
 * hash mixes only domain and code, so equal errors hash alike.
 */
#include "foundation/Error.h"

#include <functional>

#include <memory>

namespace ns {

Error Error::withDescription(std::string domain, int64_t code, std::string description)
{
    return Error(std::move(domain), code,
                 Dictionary{{kLocalizedDescriptionKey, std::move(description)}});
}

std::string Error::localizedDescription() const
{
    if (const Value* description = m_userInfo.find(kLocalizedDescriptionKey);
        description && description->isString()) {
        return description->asString();
    }
    return "The operation couldn\u2019t be completed. (" + m_domain + " error " +
           std::to_string(m_code) + ".)";
}

std::optional<Error> Error::underlyingError() const
{
    if (const Value* underlying = m_userInfo.find(kUnderlyingErrorKey)) {
        // Only an Error object stored under the key is returned; any other value there gives none.
        if (auto error = underlying->asObjectOf<Error>())
            return *error;
    }
    return std::nullopt;
}

std::string Error::description() const
{
    std::string text = "Error Domain=" + m_domain + " Code=" + std::to_string(m_code) + " \"" +
                       localizedDescription() + "\"";
    if (!m_userInfo.empty())
        text += " UserInfo=" + Value(m_userInfo).description();
    return text;
}

bool Error::isEqual(const Object& other) const
{
    auto* error = dynamic_cast<const Error*>(&other);
    return error && error->m_domain == m_domain && error->m_code == m_code &&
           error->m_userInfo == m_userInfo;
}

size_t Error::hash() const
{
    // Leaves out user info, which keeps the hash cheap and still agrees with isEqual.
    return std::hash<std::string>{}(m_domain) ^ std::hash<int64_t>{}(m_code);
}

} // namespace ns
