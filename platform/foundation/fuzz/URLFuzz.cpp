// libFuzzer target for URL parsing and resolution against a base. The input is a reference, or
// a base and a reference split at the first line break. Any text must be parsed or refused
// without a crash, a leak or undefined behaviour. A parsed URL's parts must be readable, and its
// whole text must parse again to the same whole text.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "foundation/URL.h"
#include "foundation/fuzz/FuzzSupport.h"

std::vector<std::string> fuzzSeeds()
{
    return {"http://user:pass@www.example.com:8080/a/b/c.php?x=1&y=%20#top",
            "quorvane://chatnest/answer?id=2010",
            "file:///tmp/dir/file.txt",
            "http://a/b/c/d;p?q\n../../g",
            "http://a/b/c/d;p?q\n//g/x",
            "https://news.example.com/list/\n?page=2",
            "mailto:someone@example.com",
            "http://[::1]:80/"};
}

namespace {

void readParts(const ns::URL& url)
{
    (void)url.path();
    (void)url.lastPathComponent();
    (void)url.pathExtension();
    (void)url.isFileURL();
    (void)url.description();
    (void)url.URLByAppendingPathComponent("more");
    ns::URL absolute = url.absoluteURL();
    // The whole text of a URL parses again, to the same text.
    auto again = ns::URL::URLWithString(absolute.absoluteString());
    fuzz::check(again.has_value() && again->absoluteString() == absolute.absoluteString());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string text = fuzz::bytesOf(data, size);
    std::string_view view(text);
    if (auto url = ns::URL::URLWithString(view))
        readParts(*url);
    size_t newline = view.find('\n');
    if (newline == std::string_view::npos)
        return 0;
    auto base = ns::URL::URLWithString(view.substr(0, newline));
    if (!base)
        return 0;
    if (auto resolved = ns::URL::URLWithString(view.substr(newline + 1), *base))
        readParts(*resolved);
    return 0;
}
