#include "BlockUtils/Core/ParameterAssertion.h"

#include <string>
#include <string_view>

#include "foundation/Format.h"
#include "runtime/AssertionHandler.h"
#include "runtime/BoxedValue.h"

namespace blockutils::detail {

std::string reportedFile(const char* path)
{
    std::string_view file = path ? path : "";
    // Build trees see the sources under different prefixes (absolute, or relative to the build
    // directory); the library's own folder onwards is what stays the same.
    if (size_t folder = file.rfind("BlockUtils/"); folder != std::string_view::npos)
        file.remove_prefix(folder);
    size_t slash = file.rfind('/');
    size_t dot = file.rfind('.');
    if (dot != std::string_view::npos && (slash == std::string_view::npos || dot > slash))
        file.remove_suffix(file.size() - dot);
    return std::string(file);
}

void reportInvalidParameter(const char* selector, const ns::Value& receiver, const char* condition,
                            const char* file, long line)
{
    std::string reported = reportedFile(file);
    rt::assertionFailure(rt::Selector(selector), rt::BoxedValue::box(receiver),
                         reported.empty() ? nullptr : reported.c_str(), line,
                         ns::format(kInvalidParameterFormat, ns::Value(condition)));
}

} // namespace blockutils::detail
