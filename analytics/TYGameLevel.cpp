/*
 * Stamps each new level with the current time in seconds since 1970, and registers a decoder for
 * "TYGameLevel" whose maker returns an empty pointer; levelWithName() builds a level that way,
 * then names it.
 */
#include "analytics/TYGameLevel.h"

#include "foundation/Date.h"

namespace {

// An archived level decodes to no object: its class makes none.
const bool kRegistered = [] {
    ns::registerCodingClass("TYGameLevel", [] { return std::shared_ptr<ns::Object>(); });
    return true;
}();

} // namespace

TYGameLevel::TYGameLevel() : m_ts(ns::Date::now().timeIntervalSince1970())
{
    (void)kRegistered;
}

std::shared_ptr<TYGameLevel> TYGameLevel::levelWithName(std::string name)
{
    auto level = std::make_shared<TYGameLevel>();
    level->setName(std::move(name));
    return level;
}

void TYGameLevel::encodeWithCoder(ns::KeyedArchiver&) const {}

void TYGameLevel::initWithCoder(ns::KeyedUnarchiver&) {}
