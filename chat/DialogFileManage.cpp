/*
 * Works out file paths and sizes in the app's documents directory.
 */
#include "chat/DialogFileManage.h"

#include "chat/ToolControl.h"
#include "foundation/FileManager.h"
#include "foundation/Value.h"

std::string DialogFileManage::getCacheDirectory() const
{
    return ToolControl::getDocumentPath();
}

std::string DialogFileManage::getPathByFileName(std::string_view fileName,
                                                std::string_view type) const
{
    // For example, "abc" with type "amr" gives the documents path followed by /abc.amr.
    return ns::path::appendingPathExtension(
        ns::path::appendingPathComponent(getCacheDirectory(), fileName), type);
}

int64_t DialogFileManage::getFileSizeFromPath(const std::string& path) const
{
    auto& files = ns::FileManager::defaultManager();
    // The result is -1 for a missing file and also for a missing or non-numeric size attribute, so
    // callers cannot tell these cases apart; an empty file gives 0.
    if (!files.fileExistsAtPath(path))
        return -1;
    auto attributes = files.attributesOfItemAtPath(path);
    const ns::Value* size = attributes ? attributes->find(ns::kFileSize) : nullptr;
    if (!size || !size->isNumber())
        return -1;
    // The whole size: a 32-bit reading would turn a file above 2 GiB negative.
    return size->longLongValue();
}
