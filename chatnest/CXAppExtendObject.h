#pragma once

// Content of the app's own kind (a URL, extra information and data for the app): a media object of
// a CXMediaMessage.

#include <memory>
#include <optional>
#include <string>

#include "foundation/Data.h"
#include "foundation/Object.h"

class CXAppExtendObject : public ns::Object {
public:
    /// A new, empty object.
    static std::shared_ptr<CXAppExtendObject> object()
    {
        return std::make_shared<CXAppExtendObject>();
    }

    const std::optional<std::string>& url() const { return m_url; }
    void setUrl(std::optional<std::string> url) { m_url = std::move(url); }
    const std::optional<std::string>& extInfo() const { return m_extInfo; }
    void setExtInfo(std::optional<std::string> extInfo) { m_extInfo = std::move(extInfo); }
    const std::optional<ns::Data>& fileData() const { return m_fileData; }
    void setFileData(std::optional<ns::Data> fileData) { m_fileData = std::move(fileData); }

    std::string className() const override { return "CXAppExtendObject"; }

private:
    std::optional<std::string> m_url;
    std::optional<std::string> m_extInfo;
    std::optional<ns::Data> m_fileData;
};
