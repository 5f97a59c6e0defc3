#pragma once

// An attribute event record: "ekv" for the app's attribute events (string keys and values) or
// "gkv" for game attribute events (string keys, any values), with the event id, the primary key
// of a timed one and the checked attributes.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "analytics/TYANBaseEvent.h"

class TYANEkv : public TYANBaseEvent {
public:
    /// Attributes kept per record (one more when the counter key "__ct__" is among them).
    static constexpr size_t kMaximumAttributes = 10;
    static constexpr const char* kCounterKey = "__ct__";

    TYANEkv() = default;
    /// A record stamped now, or nullptr (with the error line) when a key is "id", "ts" or "du".
    static std::shared_ptr<TYANEkv> initWithId(const ns::Value& id, const ns::Value& key,
                                               const ns::Value& values, bool isGKV);

    /// The attributes that pass the check of this record's type, in enumeration order, at most
    /// 10 keys looked at (11 with "__ct__"); keys cut to 128 bytes, "ekv" values to 256.
    ns::Dictionary processDictionary(const ns::Dictionary& values) const;

    int32_t du() const { return m_du; }
    void setDu(int32_t du) { m_du = du; }
    const std::optional<std::string>& id() const { return m_id; }
    void setId(std::optional<std::string> id) { m_id = std::move(id); }
    const std::optional<std::string>& key() const { return m_key; }
    void setKey(std::optional<std::string> key) { m_key = std::move(key); }
    const ns::Dictionary& values() const { return m_values; }
    void setValues(ns::Dictionary values) { m_values = std::move(values); }

    void updateDu();

    ns::Dictionary attributes() const override;
    void outputTYLog() const override;

    void encodeWithCoder(ns::KeyedArchiver& coder) const override;
    void initWithCoder(ns::KeyedUnarchiver& coder) override;

    std::string className() const override { return "TYANEkv"; }

private:
    ns::Dictionary check(const ns::Dictionary& values, size_t limit) const;

    int32_t m_du = 0;
    std::optional<std::string> m_id;
    std::optional<std::string> m_key;
    ns::Dictionary m_values;
};
