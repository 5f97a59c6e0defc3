#pragma once

// The upload worker: an operation on the client's send queue that posts envelope files, oldest
// first, to the log service's primary host and then its fallback, judges each reply, removes
// what was delivered and stops at the first file that neither host took. Under a defence level
// the first failure deletes every file of the job instead. It ends by clearing the scheduler's
// jobRunning. The POSTs are synchronous: they hold the send queue's thread, never the main one.

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "foundation/Operation.h"

namespace ns {
class MutableURLRequest;
}

class TYANWorker : public ns::Operation {
public:
    /// The log service's path on both hosts.
    static constexpr const char* kLogPath = "/app_logs";
    /// The only reply type the service answers an envelope with.
    static constexpr const char* kThriftContentType = "application/thrift";

    TYANWorker();
    ~TYANWorker() override;

    /// The files still to upload, in order.
    std::vector<std::string> envelopeFilePaths() const;
    void setEnvelopeFilePaths(std::vector<std::string> paths);

    void main() override;
    /// Delivers one file, to the primary host and then the fallback; whether one took it.
    bool postDataWithFile(const std::string& path);
    /// One POST of the file to `endpoint` and the judgement of the reply: true when the reply
    /// was a Thrift answer (then the file is gone, whatever it said).
    bool postDataToServer(const std::string& endpoint, const std::string& path);
    /// The request for `endpoint` with the envelope headers.
    static ns::MutableURLRequest setupRequest(const std::string& endpoint);

    /// Blocks until no worker of the process is queued or running (tests: no upload outlives
    /// the test that started it).
    static void waitForAllWorkers();

    std::string className() const override { return "TYANWorker"; }

private:
    void removeDeliveredPath(const std::string& path);
    void deleteEveryFile();

    mutable std::mutex m_mutex;
    std::vector<std::string> m_envelopeFilePaths;
};
