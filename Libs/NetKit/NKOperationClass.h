#pragma once

// The run-time class of a request operation: its name and superclass, how to make one for a
// request, whether it will run a request, and the HTTP rules each class keeps for itself
// (acceptable status codes and content types; a class that never set its own uses its
// superclass's). Classes are made once per process and found again by name, which is how the
// HTTP client keeps the classes registered with it. Safe from any thread.

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>

namespace ns {
class URLRequest;
}

class NKURLConnectionOperation;

class NKOperationClass {
public:
    using Factory =
        std::function<std::shared_ptr<NKURLConnectionOperation>(const ns::URLRequest& request)>;
    /// Answers whether `operationClass` (the class asked, possibly a subclass of the one that
    /// defined the rule) runs `request`.
    using RequestFilter =
        std::function<bool(const NKOperationClass& operationClass, const ns::URLRequest& request)>;
    using StatusCodes = std::set<int>;
    using ContentTypes = std::set<std::string>;

    struct Definition {
        std::string name;
        /// None only for the root class.
        const NKOperationClass* superclass = nullptr;
        Factory make;
        /// Empty: the superclass's rule applies (and without one, no request is taken).
        RequestFilter canProcessRequest;
        /// Set: the class's own status codes (none inside: any code); unset: inherited.
        std::optional<std::optional<StatusCodes>> acceptableStatusCodes;
        /// Set: the class's own content types (none inside: any type); unset: inherited.
        std::optional<std::optional<ContentTypes>> acceptableContentTypes;
    };

    /// Makes the class once and registers it under its name; a second definition of a name
    /// answers the class made first.
    static const NKOperationClass& define(Definition definition);
    /// The class registered under `name`, or none.
    static const NKOperationClass* classNamed(std::string_view name);

    const std::string& name() const { return m_name; }
    const NKOperationClass* superclass() const { return m_superclass; }
    /// Whether this class is `other` or derives from it.
    bool isSubclassOfClass(const NKOperationClass& other) const;

    /// A new operation of this class on `request`; none when the class cannot make one.
    std::shared_ptr<NKURLConnectionOperation> make(const ns::URLRequest& request) const;
    bool canProcessRequest(const ns::URLRequest& request) const;

    /// The class's status codes (its own or inherited); none means any code.
    std::optional<StatusCodes> acceptableStatusCodes() const;
    /// The class's set becomes its current set (own or inherited) plus `codes`.
    void addAcceptableStatusCodes(const StatusCodes& codes) const;
    /// The class's content types (its own or inherited); none means any type.
    std::optional<ContentTypes> acceptableContentTypes() const;
    /// The class's set becomes its current set (none counting as empty) plus `types`.
    void addAcceptableContentTypes(const ContentTypes& types) const;
    /// Whether a reply with `code` (or `type`) is acceptable to the class: as the sets above
    /// say, without copying them (asked for every reply).
    bool acceptsStatusCode(int code) const;
    bool acceptsContentType(const std::string& type) const;

    explicit NKOperationClass(Definition definition);
    NKOperationClass(const NKOperationClass&) = delete;
    NKOperationClass& operator=(const NKOperationClass&) = delete;

private:
    const std::string m_name;
    const NKOperationClass* const m_superclass;
    const Factory m_make;
    const RequestFilter m_canProcessRequest;

    // The per-class sets change at run time (add...), so they sit behind one lock shared by all
    // classes: reading a class's set may walk up to its superclasses.
    static std::mutex& setsMutex();
    mutable std::optional<std::optional<StatusCodes>> m_statusCodes;
    mutable std::optional<std::optional<ContentTypes>> m_contentTypes;
};
