#include "support/AnalyticsTestSupport.h"

#include <zlib.h>

namespace devserver::testing {

std::string zlibDeflate(std::string_view bytes)
{
    uLongf length = compressBound(bytes.size());
    std::string out(length, '\0');
    compress2(reinterpret_cast<Bytef*>(out.data()), &length,
              reinterpret_cast<const Bytef*>(bytes.data()), bytes.size(), Z_DEFAULT_COMPRESSION);
    out.resize(length);
    return out;
}

} // namespace devserver::testing
