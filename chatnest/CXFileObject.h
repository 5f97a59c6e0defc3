#pragma once

// A file to share, with its data and extension: a media object of a CXMediaMessage.

#include <memory>
#include <optional>
#include <string>

#include "foundation/Data.h"
#include "foundation/Object.h"

class CXFileObject : public ns::Object {
public:
    /// A new, empty object.
    static std::shared_ptr<CXFileObject> object() { return std::make_shared<CXFileObject>(); }

    const std::optional<std::string>& fileExtension() const { return m_fileExtension; }
    void setFileExtension(std::optional<std::string> fileExtension)
    {
        m_fileExtension = std::move(fileExtension);
    }
    const std::optional<ns::Data>& fileData() const { return m_fileData; }
    void setFileData(std::optional<ns::Data> fileData) { m_fileData = std::move(fileData); }

    std::string className() const override { return "CXFileObject"; }

private:
    std::optional<std::string> m_fileExtension;
    std::optional<ns::Data> m_fileData;
};
