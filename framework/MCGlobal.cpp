/*
 * Joins a path relative to the main bundle's resource directory onto that directory.
 */
#include "framework/MCGlobal.h"

#include "foundation/Bundle.h"
#include "foundation/FileManager.h"

std::string MCGlobal::fullBundlePath(std::string_view relativePath)
{
    return ns::path::appendingPathComponent(ns::Bundle::mainBundle()->resourcePath(), relativePath);
}
