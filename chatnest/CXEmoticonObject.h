#pragma once

// An emoticon to share, by its image data: a media object of a CXMediaMessage.

#include <memory>
#include <optional>

#include "foundation/Data.h"
#include "foundation/Object.h"

class CXEmoticonObject : public ns::Object {
public:
    /// A new, empty object.
    static std::shared_ptr<CXEmoticonObject> object()
    {
        return std::make_shared<CXEmoticonObject>();
    }

    const std::optional<ns::Data>& emoticonData() const { return m_emoticonData; }
    void setEmoticonData(std::optional<ns::Data> emoticonData)
    {
        m_emoticonData = std::move(emoticonData);
    }

    std::string className() const override { return "CXEmoticonObject"; }

private:
    std::optional<ns::Data> m_emoticonData;
};
