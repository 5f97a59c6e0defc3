/*
 * Attribute event records, either "ekv" or "gkv". initWithId refuses reserved keys, stamps the
 * record, and filters the attributes through processDictionary. When the record is read,
 * attributes() runs the same check again with a limit of ten. The record archives its duration,
 * id, key and values after the base fields, and it registers its coding class under "TYANEkv".
 */
#include "analytics/TYANEkv.h"

#include "analytics/TYANEvent.h"
#include "analytics/TYANUtil.h"
#include "analytics/TrackleApp.h"
#include "foundation/KeyedArchiver.h"
#include "foundation/KeyedUnarchiver.h"

namespace {

constexpr int32_t kKeyMaximumBytes = 128;
constexpr int32_t kValueMaximumBytes = 256;

const bool kRegistered = [] {
    ns::registerCodingClass<TYANEkv>("TYANEkv", {"TYANBaseEvent"});
    return true;
}();

// "id", "ts" and "du" are the names that attributes() writes itself, so a user key with one of
// these names would collide with them.
bool isReservedKey(const std::string& key)
{
    return key == "id" || key == "ts" || key == "du";
}

} // namespace

std::shared_ptr<TYANEkv> TYANEkv::initWithId(const ns::Value& id, const ns::Value& key,
                                             const ns::Value& values, bool isGKV)
{
    (void)kRegistered;
    // A values argument that is not a dictionary is treated as no attributes.
    const ns::Dictionary* dictionary = values.ifDictionary();
    if (dictionary) {
        for (const auto& [name, value] : *dictionary) {
            // Every key is checked before the record is built, so a single reserved key rejects
            // the whole event.
            if (isReservedKey(name)) {
                ns::log("TYLOG: (ERROR) 关键字id, ts, du是统计SDK保留字段，不能作为key使用。");
                return nullptr;
            }
        }
    }
    auto record = std::make_shared<TYANEkv>();
    record->initStamp();
    record->m_id = optionalText(id);
    record->m_key = optionalText(key);
    record->setType(isGKV ? "gkv" : "ekv");
    record->m_values = dictionary ? record->processDictionary(*dictionary) : ns::Dictionary();
    return record;
}

ns::Dictionary TYANEkv::processDictionary(const ns::Dictionary& values) const
{
    // The counter key gets its own slot. For example, 11 keys including "__ct__" can all be looked
    // at.
    size_t limit = !values.contains(kCounterKey) ? kMaximumAttributes : kMaximumAttributes + 1;
    return check(values, limit);
}

ns::Dictionary TYANEkv::check(const ns::Dictionary& values, size_t limit) const
{
    const bool game = type() == "gkv";
    ns::Dictionary checked;
    size_t looked = 0;
    for (const auto& [name, value] : values) {
        // The count covers every entry looked at, including entries that are rejected. With 12
        // entries and a limit of 10, the last 2 are never examined.
        if (looked++ == limit)
            break;
        const std::string* text = value.ifString();
        // An absent value is rejected for both types. An "ekv" value must also be a text, and a
        // rejected entry is logged and skipped.
        if (value.isAbsent() || (!game && !text)) {
            ns::log(game ? "TYLOG: (ERROR) Trackle game event's keys must be string, key's max "
                           "length 128"
                         : "TYLOG: (ERROR) Trackle event's keys and values must be string ,key's "
                           "max length 128 and value's max length 256");
            continue;
        }
        std::string cutKey = TYANUtil::getString(name, kKeyMaximumBytes);
        if (game)
            checked.set(cutKey, value);
        else
            checked.set(cutKey, TYANUtil::getString(*text, kValueMaximumBytes));
    }
    return checked;
}

void TYANEkv::updateDu()
{
    // The elapsed milliseconds since the record's stamp, clamped to 32 bits by millisecondsSince.
    m_du = millisecondsSince(ts());
}

ns::Dictionary TYANEkv::attributes() const
{
    ns::Dictionary attributes;
    attributes.set("id", optionalValue(m_id));
    // The check runs again with a limit of 10, so at most ten stored attributes are sent, even
    // when eleven were kept because of "__ct__".
    for (const auto& [name, value] : check(m_values, kMaximumAttributes))
        attributes.set(name, value);
    // A duration under 1 ms, or a negative one, is left out.
    if (m_du >= 1)
        attributes.set("du", m_du);
    attributes.set("ts", static_cast<int32_t>(ts()));
    return attributes;
}

void TYANEkv::outputTYLog() const
{
    // Logs only the record's own types. Other type strings stay silent.
    if (!TrackleApp::sharedInstance()->logEnabled() || (type() != "ekv" && type() != "gkv"))
        return;
    std::string text =
        ns::format("session_id=%@, id=%@", optionalValue(session_id()), optionalValue(m_id));
    if (m_du >= 1)
        text += ns::format(", duration=%d", m_du);
    if (m_key && !m_key->empty())
        text += ns::format(",key=%@", *m_key);
    if (m_values.size() > 0)
        text += ns::format(",values=%@", m_values);
    ns::log(type() == "gkv" ? "TYLOG: gkv: %@" : "TYLOG: ekv: %@", text);
}

void TYANEkv::encodeWithCoder(ns::KeyedArchiver& coder) const
{
    TYANBaseEvent::encodeWithCoder(coder);
    coder.encodeInt32(m_du, "self.du");
    coder.encodeObject(optionalValue(m_id), "self.id");
    coder.encodeObject(optionalValue(m_key), "self.key");
    coder.encodeObject(m_values, "self.values");
}

void TYANEkv::initWithCoder(ns::KeyedUnarchiver& coder)
{
    TYANBaseEvent::initWithCoder(coder);
    m_du = coder.decodeInt32ForKey("self.du");
    m_id = optionalText(coder.decodeObjectForKey("self.id"));
    m_key = optionalText(coder.decodeObjectForKey("self.key"));
    ns::Value decoded = coder.decodeObjectForKey("self.values");
    // m_values is replaced only when the archive holds a dictionary; otherwise it stays empty.
    if (const ns::Dictionary* values = decoded.ifDictionary())
        m_values = *values;
}
