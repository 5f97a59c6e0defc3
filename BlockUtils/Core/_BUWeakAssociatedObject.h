#pragma once

// The holder behind a weak association: it is associated strongly under the caller's key and
// keeps the caller's value only through a zeroing weak reference, so the association reads nil
// once the value has gone.

#include <string>

#include "runtime/WeakReference.h"

class _BUWeakAssociatedObject : public ns::Object {
public:
    /// The referent; null once it has gone.
    rt::Id value() const { return m_value.load(); }
    void setValue(const rt::Id& value) { m_value.store(value); }

    std::string className() const override { return "_BUWeakAssociatedObject"; }

private:
    rt::WeakReference m_value;
};
