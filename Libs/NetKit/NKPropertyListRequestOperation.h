#pragma once

// NKPropertyListRequestOperation is the HTTP request operation for property-list replies: it
// takes "application/x-plist" (and requests for ".plist" paths or accepting that type), reads
// the reply as an XML or binary property list on its class's processing queue, and hands the
// value to the success callback. A reply that is not a property list fails with the reader's
// error.

#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>

#include "Libs/NetKit/NKHTTPRequestOperation.h"
#include "foundation/PropertyListSerialization.h"

class NKPropertyListRequestOperation : public NKHTTPRequestOperation {
public:
    using PropertyListSuccessBlock = std::function<void(
        const ns::URLRequest& request, const std::shared_ptr<const ns::HTTPURLResponse>& response,
        const ns::Value& propertyList)>;
    /// Also gets the reply read as a property list (absent when it is not one).
    using PropertyListFailureBlock = std::function<void(
        const ns::URLRequest& request, const std::shared_ptr<const ns::HTTPURLResponse>& response,
        const ns::Error& error, const ns::Value& propertyList)>;

    /// The platform's read options: 0 asks for values that are not to be changed. This
    /// platform's values are always changeable containers, so the option is only kept.
    static constexpr unsigned kPropertyListImmutable = 0;

    explicit NKPropertyListRequestOperation(const ns::URLRequest& request);
    NKPropertyListRequestOperation();

    static const NKOperationClass& classObject();
    const NKOperationClass& objectClass() const override { return classObject(); }

    /// A new operation of class `Operation` (this class or a subclass) on `request`, whose
    /// callbacks get the request, the response and the value; either may be empty.
    template <class Operation = NKPropertyListRequestOperation>
    static std::shared_ptr<Operation>
    propertyListRequestOperationWithRequest(const ns::URLRequest& request,
                                            PropertyListSuccessBlock success,
                                            PropertyListFailureBlock failure)
    {
        auto operation = std::make_shared<Operation>(request);
        static_cast<NKPropertyListRequestOperation&>(*operation)
            .setPropertyListCallbacks(std::move(success), std::move(failure));
        return operation;
    }

    /// "application/x-plist", unless types were added.
    static std::optional<std::set<std::string>> acceptableContentTypes();
    /// A request for a path with the extension "plist" (exactly), or one whose "Accept" names
    /// one of the class's types.
    static bool canProcessRequest(const ns::URLRequest& request);

    unsigned propertyListReadOptions() const;
    void setPropertyListReadOptions(unsigned options);

    /// The reply read as a property list once the operation finished with a body; absent when
    /// there is no body or it cannot be read (propertyListError() then says why, and the next
    /// call reads again).
    ns::Value responsePropertyList() const;
    /// The format the reply was read in, once read.
    std::optional<ns::PropertyListFormat> propertyListFormat() const;
    std::optional<ns::Error> propertyListError() const;
    /// The property-list error when there is one, else the HTTP or connection error.
    std::optional<ns::Error> error() const override;

    /// Calls success(operation, value) or failure(operation, error) once the operation
    /// finished; the value is read on the class's processing queue first, and a reply that is
    /// not a property list goes to failure.
    void setCompletionBlockWithSuccess(SuccessBlock success, FailureBlock failure) override;

    /// The serial queue on which every property-list operation reads its reply.
    static dispatch::QueuePtr processingQueue();

private:
    void setPropertyListCallbacks(PropertyListSuccessBlock success,
                                  PropertyListFailureBlock failure);

    // Under lock().
    unsigned m_propertyListReadOptions = kPropertyListImmutable;
    mutable ns::Value m_responsePropertyList;
    mutable std::optional<ns::PropertyListFormat> m_propertyListFormat;
    mutable std::optional<ns::Error> m_propertyListError;
};
