/*
 * Declares TYTTraffic's two int32_t counters, each with a getter, setter, is-set test and unset,
 * all forwarded to TYTMessage by slot number.
 */
#pragma once

// Traffic counters of a session: sent and received. Written, read, printed and archived as
// TYTMessage tells.

#include <cstdint>

#include "analytics/Thrift/TYTMessage.h"

// FieldValues<2> is listed before TYTMessage, so its storage exists when the constructors hand
// m_fieldValues to TYTMessage.
class TYTTraffic : private TYTMessage::FieldValues<2>, public TYTMessage {
public:
    static const Schema kSchema;

    TYTTraffic();
    TYTTraffic(int32_t upload_traffic, int32_t download_traffic);

    int32_t upload_traffic() const { return i32Field(kUploadTraffic); }
    void setUpload_traffic(int32_t upload_traffic) { setI32Field(kUploadTraffic, upload_traffic); }
    bool upload_trafficIsSet() const { return isSet(kUploadTraffic); }
    void unsetUpload_traffic() { unset(kUploadTraffic); }

    int32_t download_traffic() const { return i32Field(kDownloadTraffic); }
    void setDownload_traffic(int32_t download_traffic)
    {
        setI32Field(kDownloadTraffic, download_traffic);
    }
    bool download_trafficIsSet() const { return isSet(kDownloadTraffic); }
    void unsetDownload_traffic() { unset(kDownloadTraffic); }

private:
    // kUploadTraffic 0 is id 1 and kDownloadTraffic 1 is id 2, matching the .cpp rows.
    enum FieldIndex : size_t { kUploadTraffic, kDownloadTraffic };
};
