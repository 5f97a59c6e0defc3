#pragma once

// NKXMLRequestOperation is the HTTP request operation for XML replies: it takes the XML content
// types (and requests for ".xml" paths or accepting XML) and hands the success callback an XML
// event parser made on the reply (ns::XMLParser, as a value's object), not yet run: the caller
// gives it a delegate and parses. Cancelling the operation clears the parser's delegate.

#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>

#include "Libs/NetKit/NKHTTPRequestOperation.h"

namespace ns {
class XMLParser;
}

class NKXMLRequestOperation : public NKHTTPRequestOperation {
public:
    using XMLParserSuccessBlock = std::function<void(
        const ns::URLRequest& request, const std::shared_ptr<const ns::HTTPURLResponse>& response,
        const std::shared_ptr<ns::XMLParser>& XMLParser)>;
    using XMLParserFailureBlock = std::function<void(
        const ns::URLRequest& request, const std::shared_ptr<const ns::HTTPURLResponse>& response,
        const ns::Error& error, const std::shared_ptr<ns::XMLParser>& XMLParser)>;

    explicit NKXMLRequestOperation(const ns::URLRequest& request);
    NKXMLRequestOperation();

    static const NKOperationClass& classObject();
    const NKOperationClass& objectClass() const override { return classObject(); }

    /// A new operation of class `Operation` (this class or a subclass) on `request`, whose
    /// callbacks get the request, the response and the parser; either may be empty.
    template <class Operation = NKXMLRequestOperation>
    static std::shared_ptr<Operation> XMLParserRequestOperationWithRequest(
        const ns::URLRequest& request, XMLParserSuccessBlock success, XMLParserFailureBlock failure)
    {
        auto operation = std::make_shared<Operation>(request);
        static_cast<NKXMLRequestOperation&>(*operation)
            .setXMLParserCallbacks(std::move(success), std::move(failure));
        return operation;
    }

    /// "application/xml", "text/xml", unless types were added.
    static std::optional<std::set<std::string>> acceptableContentTypes();
    /// A request for a path with the extension "xml" (exactly), or one whose "Accept" names
    /// one of the class's types.
    static bool canProcessRequest(const ns::URLRequest& request);

    /// A parser on the reply, made once the operation finished with a body; none before.
    std::shared_ptr<ns::XMLParser> responseXMLParser() const;
    /// Never set: parsing is the caller's, and its errors reach the parser's delegate.
    std::optional<ns::Error> XMLError() const { return std::nullopt; }
    /// The HTTP or connection error.
    std::optional<ns::Error> error() const override;

    /// Cancels, then clears the delegate of the parser made so far.
    void cancel() override;

    /// Makes the parser on the class's processing queue once the operation finished, then
    /// calls failure(operation, error) when there is an error, else success(operation,
    /// parser).
    void setCompletionBlockWithSuccess(SuccessBlock success, FailureBlock failure) override;

    /// The serial queue on which every XML operation makes its parser.
    static dispatch::QueuePtr processingQueue();

private:
    void setXMLParserCallbacks(XMLParserSuccessBlock success, XMLParserFailureBlock failure);

    // Under lock().
    mutable std::shared_ptr<ns::XMLParser> m_responseXMLParser;
};
