#pragma once

// WRProgressDelegate is a listener to a request's upload or download progress: a progress bar
// that takes a fraction, or an object that counts bytes (a queue sums those of its requests).
// Every method is optional; calls arrive on the main thread.

#include <cstdint>

class WRHTTPRequest;

class WRProgressDelegate {
public:
    virtual ~WRProgressDelegate() = default;

    /// setProgress: — the fraction done, 0 to 1.
    virtual void setProgress(float progress) { (void)progress; }
    /// request:didReceiveBytes: — download bytes since the last report.
    virtual void requestDidReceiveBytes(WRHTTPRequest& request, int64_t bytes)
    {
        (void)request;
        (void)bytes;
    }
    /// request:didSendBytes: — upload bytes since the last report; negative takes bytes back.
    virtual void requestDidSendBytes(WRHTTPRequest& request, int64_t bytes)
    {
        (void)request;
        (void)bytes;
    }
    /// request:incrementDownloadSizeBy: — the expected download total grows by this much.
    virtual void requestIncrementDownloadSizeBy(WRHTTPRequest& request, int64_t newLength)
    {
        (void)request;
        (void)newLength;
    }
    /// request:incrementUploadSizeBy: — the expected upload total grows (or shrinks) by this.
    virtual void requestIncrementUploadSizeBy(WRHTTPRequest& request, int64_t newLength)
    {
        (void)request;
        (void)newLength;
    }
};
