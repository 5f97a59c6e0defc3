/*
 * Gives a keyword group a lazily created keyword list and keyed archiving. The class is registered
 * under its class name during static initialisation.
 */
#include "news/NewsKeyWords.h"

#include "foundation/KeyedArchiver.h"
#include "foundation/KeyedUnarchiver.h"

namespace {

constexpr const char* kMainKeyWordKey = "mainKeyWord";
constexpr const char* kKeyWordsKey = "keyWords";

[[maybe_unused]] const bool kRegistered =
    (ns::registerCodingClass<NewsKeyWords>(NewsKeyWords::kClassName), true);

} // namespace

ns::Array NewsKeyWords::keyWords()
{
    if (!m_keyWords)
        m_keyWords = ns::Array();
    return *m_keyWords;
}

void NewsKeyWords::encodeWithCoder(ns::KeyedArchiver& coder) const
{
    // An empty heading and an unset list are both written as empty values.
    coder.encodeObject(m_mainKeyWord.empty() ? ns::Value() : ns::Value(m_mainKeyWord),
                       kMainKeyWordKey);
    coder.encodeObject(m_keyWords ? ns::Value(*m_keyWords) : ns::Value(), kKeyWordsKey);
}

void NewsKeyWords::initWithCoder(ns::KeyedUnarchiver& coder)
{
    m_mainKeyWord = coder.decodeObjectForKey(kMainKeyWordKey).stringValue();
    ns::Value keyWords = coder.decodeObjectForKey(kKeyWordsKey);
    // Anything under the key that is not an array leaves the list unset, so the next keyWords()
    // read makes it empty.
    if (keyWords.isArray())
        m_keyWords = keyWords.asArray();
    else
        m_keyWords.reset();
}
