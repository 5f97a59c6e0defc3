#include "foundation/Exception.h"

#include <cstdio>
#include <cstdlib>
#include <memory>

#include <execinfo.h>

namespace ns {

namespace {

// Deep enough for any stack the platform's code makes; deeper frames are dropped.
constexpr int kMaxFrames = 128;

} // namespace

// Not inlined, so that the frame the capture skips is always this constructor's own.
[[gnu::noinline]] Exception::Exception(std::string name, std::string reason, Dictionary userInfo)
    : m_name(std::move(name)), m_reason(std::move(reason)), m_userInfo(std::move(userInfo))
{
    void* frames[kMaxFrames];
    int count = ::backtrace(frames, kMaxFrames);
    m_callStack.reserve(count > 1 ? static_cast<size_t>(count - 1) : 0);
    for (int i = 1; i < count; ++i)
        m_callStack.push_back(reinterpret_cast<uintptr_t>(frames[i]));
}

Exception::Exception(std::string name, std::string reason, Dictionary userInfo,
                     std::vector<uintptr_t> callStack)
    : m_name(std::move(name)), m_reason(std::move(reason)), m_userInfo(std::move(userInfo)),
      m_callStack(std::move(callStack))
{}

std::vector<std::string> Exception::callStackSymbols() const
{
    return symbolsForReturnAddresses(m_callStack);
}

std::vector<std::string> symbolsForReturnAddresses(const std::vector<uintptr_t>& addresses)
{
    std::vector<std::string> lines;
    if (addresses.empty())
        return lines;
    std::vector<void*> frames;
    frames.reserve(addresses.size());
    for (uintptr_t address : addresses)
        frames.push_back(reinterpret_cast<void*>(address));
    std::unique_ptr<char*, decltype(&std::free)> symbols(
        ::backtrace_symbols(frames.data(), static_cast<int>(frames.size())), &std::free);
    lines.reserve(addresses.size());
    for (size_t i = 0; i < addresses.size(); ++i) {
        if (symbols) {
            lines.emplace_back(symbols.get()[i]);
        } else {
            // Out of memory for the symbolizer: the bare address still locates the frame.
            char text[32];
            std::snprintf(text, sizeof text, "[%#lx]", static_cast<unsigned long>(addresses[i]));
            lines.emplace_back(text);
        }
    }
    return lines;
}

} // namespace ns
