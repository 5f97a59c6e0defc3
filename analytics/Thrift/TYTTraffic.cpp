/*
 * Defines TYTTraffic's two-row table, with both rows flagged true, its schema and constructors;
 * the value constructor sets upload, then download.
 */
#include "analytics/Thrift/TYTTraffic.h"

namespace {

using Kind = TYTMessage::Kind;

constexpr TYTMessage::Field kFields[] = {
    {1, "upload_traffic", Kind::I32, true},
    {2, "download_traffic", Kind::I32, true},
};

} // namespace

constinit const TYTMessage::Schema TYTTraffic::kSchema{
    "Traffic", "TYTTraffic", &makeMessage<TYTTraffic>, kFields, &typeid(TYTTraffic)};

TYTTraffic::TYTTraffic() : TYTMessage(kSchema, m_fieldValues) {}

TYTTraffic::TYTTraffic(int32_t upload_traffic, int32_t download_traffic)
    : TYTMessage(kSchema, m_fieldValues)
{
    setUpload_traffic(upload_traffic);
    setDownload_traffic(download_traffic);
}
