#pragma once

// WRRequestSelector is a slot a request calls its delegate through: by default the delegate's
// method of the notice's name, answered when the delegate says it implements that method; a
// caller may route the notice to any other function of its delegate instead, which then counts
// as answered. An empty slot (the default) is answered by nobody.

#include <functional>
#include <optional>
#include <utility>

#include "Libs/WRHTTPRequest/WRHTTPRequestDelegate.h"

template <class... Args> class WRRequestSelector {
public:
    using Function =
        std::function<void(WRHTTPRequestDelegate& delegate, WRHTTPRequest& request, Args... args)>;

    /// An empty slot.
    WRRequestSelector() = default;
    /// The delegate's own `method`, called through `function`.
    WRRequestSelector(WRHTTPRequestDelegate::Method method, Function function)
        : m_method(method), m_function(std::move(function))
    {}
    /// A caller's route.
    WRRequestSelector(Function function) : m_function(std::move(function)) {}

    /// Whether the slot is set.
    explicit operator bool() const { return static_cast<bool>(m_function); }
    /// Whether `delegate` answers the slot.
    bool isAnsweredBy(const WRHTTPRequestDelegate& delegate) const
    {
        if (!m_function)
            return false;
        return !m_method || delegate.respondsTo(*m_method);
    }
    void operator()(WRHTTPRequestDelegate& delegate, WRHTTPRequest& request, Args... args) const
    {
        m_function(delegate, request, std::forward<Args>(args)...);
    }

private:
    std::optional<WRHTTPRequestDelegate::Method> m_method;
    Function m_function;
};
