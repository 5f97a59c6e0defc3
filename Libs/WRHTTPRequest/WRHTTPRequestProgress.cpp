// WRHTTPRequest's progress reports: what the upload and download listeners, the queue and the
// progress blocks hear at each status tick and at the end of the response. The numbers are
// worked out on the thread that runs the request; every call reaches its listener on the main
// thread, in the order it was sent.
#include "Libs/WRHTTPRequest/WRHTTPRequest.h"

#include "Libs/WRHTTPRequest/WRProgressDelegate.h"

void WRHTTPRequest::updateProgressIndicators()
{
    std::lock_guard guard(m_lock);
    // A HEAD request standing for another reports nothing itself.
    if (m_mainRequest.lock())
        return;
    // Without accurate progress a request reports once, at its end.
    if (!m_showAccurateProgress && (!m_complete || m_updatedProgress))
        return;
    updateUploadProgress();
    updateDownloadProgress();
}

void WRHTTPRequest::updateUploadProgress()
{
    std::lock_guard guard(m_lock);
    if (m_cancelled || m_totalBytesSent == 0)
        return;
    // What the platform takes at once, before the server has read anything, is its upload
    // buffer: it does not count as sent.
    if (m_uploadBufferSize == 0 && m_totalBytesSent != m_postLength) {
        m_uploadBufferSize = m_totalBytesSent;
        incrementUploadSizeBy(-static_cast<int64_t>(m_uploadBufferSize));
    }
    int64_t amount;
    if (m_showAccurateProgress) {
        if (m_totalBytesSent != m_postLength && m_lastBytesSent == 0)
            return;
        amount = static_cast<int64_t>(m_totalBytesSent) - static_cast<int64_t>(m_lastBytesSent);
        if (amount == 0)
            return;
    } else {
        amount = 1;
        m_updatedProgress = true;
    }
    auto message = [amount,
                    weak = std::weak_ptr<WRHTTPRequest>(self())](WRProgressDelegate& target) {
        if (auto request = weak.lock())
            target.requestDidSendBytes(*request, amount);
    };
    sendToListener(Listener::Queue, message);
    sendToListener(Listener::UploadProgressDelegate, message);
    updateProgressIndicator(Listener::UploadProgressDelegate, m_totalBytesSent - m_uploadBufferSize,
                            m_postLength - m_uploadBufferSize);
    if (m_bytesSentBlock) {
        uint64_t total = m_postLength;
        onMainThread([request = self(), amount, total] {
            if (auto block = request->bytesSentBlock())
                block(static_cast<uint64_t>(amount), total);
        });
    }
}

void WRHTTPRequest::updateDownloadProgress()
{
    std::lock_guard guard(m_lock);
    if (!m_responseHeaders || m_needsRedirect || (m_contentLength == 0 && !m_complete))
        return;
    uint64_t soFar = m_totalBytesRead + m_partialDownloadSize;
    uint64_t total = m_contentLength + m_partialDownloadSize;
    int64_t amount;
    if (m_showAccurateProgress && m_contentLength > 0) {
        amount = static_cast<int64_t>(soFar) - static_cast<int64_t>(m_lastBytesRead);
        if (amount == 0)
            return;
    } else {
        amount = 1;
        m_updatedProgress = true;
    }
    auto message = [amount,
                    weak = std::weak_ptr<WRHTTPRequest>(self())](WRProgressDelegate& target) {
        if (auto request = weak.lock())
            target.requestDidReceiveBytes(*request, amount);
    };
    sendToListener(Listener::Queue, message);
    sendToListener(Listener::DownloadProgressDelegate, message);
    updateProgressIndicator(Listener::DownloadProgressDelegate, soFar, total);
    if (m_bytesReceivedBlock) {
        onMainThread([request = self(), amount, total] {
            if (auto block = request->bytesReceivedBlock())
                block(static_cast<uint64_t>(amount), total);
        });
    }
    m_lastBytesRead = soFar;
}

void WRHTTPRequest::incrementDownloadSizeBy(int64_t amount)
{
    auto message = [amount,
                    weak = std::weak_ptr<WRHTTPRequest>(self())](WRProgressDelegate& target) {
        if (auto request = weak.lock())
            target.requestIncrementDownloadSizeBy(*request, amount);
    };
    sendToListener(Listener::Queue, message);
    sendToListener(Listener::DownloadProgressDelegate, message);
    if (downloadSizeIncrementedBlock()) {
        onMainThread([request = self(), amount] {
            if (auto block = request->downloadSizeIncrementedBlock())
                block(amount);
        });
    }
}
