/*
 * Builds the class definition that each typed operation registers, tying its name, factory,
 * content types and extension rule to NKHTTPRequestOperation as superclass.
 */
#include "Libs/NetKit/NKTypedOperationSupport.h"

#include "Libs/NetKit/NKHTTPRequestOperation.h"
#include "foundation/URLRequest.h"

namespace nk {

NKOperationClass::Definition typedOperationDefinition(std::string name,
                                                      NKOperationClass::Factory make,
                                                      std::set<std::string> contentTypes,
                                                      std::set<std::string> extensions)
{
    NKOperationClass::Definition definition;
    definition.name = std::move(name);
    definition.superclass = &NKHTTPRequestOperation::classObject();
    definition.make = std::move(make);
    definition.canProcessRequest =
        [extensions = std::move(extensions)](const NKOperationClass& operationClass,
                                             const ns::URLRequest& request) {
            // A claimed extension wins outright. With {"plist"}, a URL ending "/data.plist" is
            // taken whatever its Accept header says, but "/data.PLIST" is not.
            if (const auto& url = request.URL(); url && extensions.contains(url->pathExtension()))
                return true;
            // Otherwise the HTTP operation's rule runs with this class passed in, so the request's
            // Accept is checked against this class's types.
            return NKHTTPRequestOperation::canProcessRequest(operationClass, request);
        };
    // The content types are always set here, even when the set is empty, so these classes never
    // report them as absent.
    definition.acceptableContentTypes =
        std::optional<std::set<std::string>>(std::move(contentTypes));
    return definition;
}

} // namespace nk
