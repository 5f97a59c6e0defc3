#pragma once

// NewsKeyWords is one keyword group of the news server: a heading keyword and its keywords in
// the server's order. Archived as class "NewsKeyWords" with the keys "mainKeyWord" and
// "keyWords".

#include <memory>
#include <optional>
#include <string>

#include "foundation/Coding.h"
#include "foundation/Object.h"
#include "foundation/Value.h"

class NewsKeyWords : public ns::Object, public ns::Coding {
public:
    static constexpr const char* kClassName = "NewsKeyWords";

    static std::shared_ptr<NewsKeyWords> make() { return std::make_shared<NewsKeyWords>(); }

    const std::string& mainKeyWord() const { return m_mainKeyWord; }
    void setMainKeyWord(std::string mainKeyWord) { m_mainKeyWord = std::move(mainKeyWord); }
    /// The group's keywords (texts), a shared, changeable list: made empty at the first read
    /// while unset, and the same list at every later read.
    ns::Array keyWords();
    void setKeyWords(std::optional<ns::Array> keyWords) { m_keyWords = std::move(keyWords); }

    void encodeWithCoder(ns::KeyedArchiver& coder) const override;
    void initWithCoder(ns::KeyedUnarchiver& coder) override;
    std::string className() const override { return kClassName; }

private:
    std::string m_mainKeyWord;
    std::optional<ns::Array> m_keyWords;
};
