/*
 * Keeps the chain of errors a JSON read or write leaves, and the nesting count checked against its
 * limit. It registers the trace, the limit and the two trace methods with the runtime under the
 * names given below. Every change to the trace is announced to errorTrace observers before and
 * after, and the array itself is guarded by a mutex.
 */
#include "analytics/Json/TYANJsonBase.h"

#include "foundation/Error.h"
#include "runtime/ClassDefinition.h"
#include "runtime/KeyValueObserving.h"

namespace {

constexpr const char* kErrorTraceKey = "errorTrace";

const bool kDescribed =
    rt::describe<TYANJsonBase>("TYANJsonBase", [](rt::ClassBuilder<TYANJsonBase>& base) {
        base.property<&TYANJsonBase::errorTrace>(kErrorTraceKey, "T@\"NSArray\",R,C");
        base.property<&TYANJsonBase::maxDepth, &TYANJsonBase::setMaxDepth>("maxDepth", "TQ,N");
        base.method("addErrorWithCode:description:",
                    [](TYANJsonBase& self, unsigned code, const std::string& description) {
                        self.addErrorWithCode(code, description);
                    });
        base.method("clearErrorTrace", [](TYANJsonBase& self) { self.clearErrorTrace(); });
    });

} // namespace

TYANJsonBase::TYANJsonBase()
{
    (void)kDescribed;
}

TYANJsonBase::~TYANJsonBase() = default;

ns::Value TYANJsonBase::errorTrace() const
{
    std::lock_guard lock(m_traceMutex);
    if (!m_errorTrace)
        return ns::Value();
    return m_errorTrace->immutableCopy();
}

void TYANJsonBase::addErrorWithCode(unsigned code, const std::string& description)
{
    announceTraceChange(true);
    {
        std::lock_guard lock(m_traceMutex);
        ns::Dictionary userInfo{{ns::kLocalizedDescriptionKey, description}};
        // The first error of a trace gets no underlying error, and each later one gets the error
        // before it. A failure inside "[tru]" leaves "Expected 'true'" first, then the array's
        // error pointing to it.
        if (!m_errorTrace)
            m_errorTrace = ns::Array();
        else if (!m_errorTrace->empty())
            userInfo.set(ns::kUnderlyingErrorKey, m_errorTrace->back());
        m_errorTrace->push_back(std::make_shared<ns::Error>(kErrorDomain, code, userInfo));
    }
    announceTraceChange(false);
}

void TYANJsonBase::clearErrorTrace()
{
    announceTraceChange(true);
    {
        std::lock_guard lock(m_traceMutex);
        m_errorTrace.reset();
    }
    announceTraceChange(false);
}

bool TYANJsonBase::enterContainer()
{
    ++m_depth;
    // The depth is counted before the check, so with the limit 2 the third bracket of "[[[1]]]"
    // makes depth 3 and is refused; the count stays raised after a refusal.
    if (m_maxDepth != 0 && m_depth > m_maxDepth) {
        addErrorWithCode(kErrorDepth, "Nested too deep");
        return false;
    }
    return true;
}

void TYANJsonBase::beginOperation()
{
    clearErrorTrace();
    m_depth = 0;
}

void TYANJsonBase::announceTraceChange(bool before)
{
    rt::Id self = rt::idOf(*this);
    if (before)
        rt::willChangeValueForKey(self, kErrorTraceKey);
    else
        rt::didChangeValueForKey(self, kErrorTraceKey);
}
