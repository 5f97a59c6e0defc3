// The upload worker against the log service's stand-in on loopback: the envelope headers, the
// judgement of each kind of reply, the fallback host, the defence level's deletion, stopping in
// the background, and the imprint a reply brings.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "analytics/TYANEvent.h"
#include "analytics/TYANWorker.h"
#include "analytics/Thrift/TYTIdTracking.h"
#include "analytics/Thrift/TYTUALogEntry.h"
#include "analytics/TrackleApp.h"
#include "analytics/TrackleConfig.h"
#include "analytics/TrackleHosts.h"
#include "analytics/TrackleInternal.h"
#include "analytics/TrackleJob.h"
#include "analytics/TrackleSession.h"
#include "analytics/TrackleThrift.h"
#include "analytics/TrackleUtility.h"
#include "devserver/AnalyticsLogService.h"
#include "devserver/AnalyticsServer.h"
#include "devserver/Server.h"
#include "foundation/Value.h"
#include "testmain/LogCapture.h"
#include "testmain/Testing.h"

namespace {

using devserver::AnalyticsLogReply;
using Fault = AnalyticsLogReply::Fault;
using Service = TrackleHosts::Service;

class TYANWorkerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Every test starts with app key "KEY" and logging enabled, which the expected "TYLOG:"
        // lines need, and both the primary and fallback log hosts point at the same loopback
        // server, so logRequests counts requests to either.
        TrackleApp::sharedInstance()->setAppid("KEY");
        TrackleApp::setSharedLogEnabled(true);
        pointAt(Service::Log, m_server.port());
        pointAt(Service::LogFallback, m_server.port());
    }

    static void pointAt(Service service, int port)
    {
        TrackleHosts::setHost(service, "127.0.0.1:" + std::to_string(port));
    }

    // A port nobody listens on.
    static int deadPort()
    {
        // The server is destroyed when the function returns, so the port it held is left with no
        // listener.
        devserver::Server gone;
        return gone.port();
    }

    // Envelope files the client packed, each with one event, oldest first.
    static std::vector<std::string> packEnvelopes(size_t count)
    {
        auto store = TrackleInternal::sharedInstance();
        for (size_t i = 0; i < count; ++i) {
            // One event is queued before each pack, so every envelope file holds exactly one
            // event.
            store->events().push_back(TYANEvent::make());
            store->generateEnvelopeFile();
        }
        std::vector<std::string> files = TrackleUtility::envelopeFiles();
        // Sorting the names puts the files in the order the worker is expected to take them; the
        // check also fails when files left over from elsewhere are found.
        std::sort(files.begin(), files.end());
        EXPECT_EQ(files.size(), count);
        return files;
    }

    // Runs a worker over the files on this thread, as the send queue would.
    static std::shared_ptr<TYANWorker> upload(std::vector<std::string> files)
    {
        auto worker = std::make_shared<TYANWorker>();
        worker->setEnvelopeFilePaths(std::move(files));
        // The job is marked running before main, and main is expected to clear it whatever the
        // outcome.
        TrackleJob::sharedInstance()->setJobRunning(true);
        worker->main();
        EXPECT_FALSE(TrackleJob::sharedInstance()->jobRunning());
        return worker;
    }

    static int64_t count(const char* key)
    {
        // Reads a counter from the client's configuration store as an integer.
        return TrackleConfig::configureWithKey(key).integerValue();
    }

    size_t logRequests() const { return m_server.requests(TYANWorker::kLogPath).size(); }

    devserver::Server m_server;
    // Declared after m_server so the server already exists when the analytics service is built on
    // it.
    devserver::AnalyticsServer m_analytics{m_server};
};

AnalyticsLogReply withCode(int32_t code)
{
    // A reply with only the response code set; the other fields keep their defaults.
    AnalyticsLogReply reply;
    reply.respCode = code;
    return reply;
}

AnalyticsLogReply withFault(Fault fault)
{
    AnalyticsLogReply reply;
    reply.fault = fault;
    return reply;
}

bool logged(const ns::testing::LogCapture& capture, const std::string& text)
{
    // Only an exact whole-line match counts.
    auto lines = capture.lines();
    return std::find(lines.begin(), lines.end(), text) != lines.end();
}

TEST_F(TYANWorkerTest, an_envelope_goes_with_the_service_headers_and_is_removed_once_taken)
{
    std::vector<std::string> files = packEnvelopes(1);
    ns::testing::LogCapture log;
    auto worker = upload(files);
    // After a successful upload the path list is empty and the file is gone from disk.
    EXPECT_TRUE(worker->envelopeFilePaths().empty());
    EXPECT_FALSE(TrackleUtility::isExistAtPath(files[0]));
    ASSERT_EQ(m_analytics.uploads().size(), 1u) << m_analytics.rejectedUploads().size();
    auto request = m_server.requests(TYANWorker::kLogPath).at(0);
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.header("Msg-Type"), "envelope");
    EXPECT_EQ(request.header("Content-Type"), "envelope");
    // Type and version, app name and version (URL-encoded), model and system, key digest.
    std::string sdk = request.header("X-Trackle-Sdk").value_or("");
    // The header must begin "iOS/3.6.4 ", end with the 32-digit digest for the app key set in
    // SetUp, and contain exactly three slashes.
    EXPECT_TRUE(sdk.starts_with("iOS/3.6.4 ")) << sdk;
    EXPECT_TRUE(sdk.ends_with(" 3B5949E0C26B87767A4752A276DE9570")) << sdk;
    EXPECT_EQ(std::count(sdk.begin(), sdk.end(), '/'), 3) << sdk;
    EXPECT_TRUE(logged(log, "TYLOG: (Response Applog) {\"success\": \"ok\"}"));
    // One success is counted and the time of the last post is recorded.
    EXPECT_EQ(count(TrackleConfig::kSuccessfulRequestsKey), 1);
    EXPECT_FALSE(TrackleConfig::configureWithKey(TrackleConfig::kLastPostIntervalKey).isAbsent());
}

TEST_F(TYANWorkerTest, each_reply_is_judged_and_only_a_thrift_answer_removes_the_file)
{
    struct Case {
        const char* what;
        AnalyticsLogReply reply;
        bool removed;
        size_t requests;
        int64_t failed;
        const char* line;
    };
    // A refusal with code 0 and an unreadable body are taken as final answers: one request, the
    // file removed, one failure counted. An empty body, a content type with a charset appended,
    // and status 500 count as transport failures: the fallback is tried too, giving two requests
    // and two failures, and the file is kept for a later job.
    const Case cases[] = {
        {"refused with code 0", withCode(0), true, 1, 1,
         "TYLOG: (Response Applog) {\"fail\": \"error\"}"},
        {"a body that is no answer", withFault(Fault::GarbageBody), true, 1, 1,
         "TYLOG: (Response Applog) {\"fail\": \"error\"}"},
        {"no body", withFault(Fault::EmptyBody), false, 2, 2,
         "TYLOG: (Response Applog) {\"fail\": \"statusCode\":200, "
         "\"contentType\":\"application/thrift\"}"},
        {"a character set after the type", withFault(Fault::CharsetContentType), false, 2, 2,
         "TYLOG: (Response Applog) {\"fail\": \"statusCode\":200, "
         "\"contentType\":\"application/thrift; charset=utf-8\"}"},
        {"status 500", withFault(Fault::ServerError), false, 2, 2,
         "TYLOG: (Response Applog) {\"fail\": \"statusCode\":500}"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Files and the failure count left by the previous case are cleared so each case packs
        // exactly one file and counts from zero.
        for (const std::string& left : TrackleUtility::envelopeFiles())
            TrackleUtility::removeFile(left);
        TrackleConfig::removeConfigureWithKey(TrackleConfig::kFailedRequestsKey);
        m_analytics.setLogReply(c.reply);
        std::vector<std::string> files = packEnvelopes(1);
        size_t before = logRequests();
        ns::testing::LogCapture log;
        auto worker = upload(files);
        EXPECT_EQ(logRequests() - before, c.requests) << "the fallback is tried after a failure";
        EXPECT_EQ(TrackleUtility::isExistAtPath(files[0]), !c.removed);
        EXPECT_EQ(worker->envelopeFilePaths().empty(), c.removed);
        EXPECT_EQ(count(TrackleConfig::kFailedRequestsKey), c.failed);
        if (c.line) {
            EXPECT_TRUE(logged(log, c.line));
        }
    }
    // No case counts a success.
    EXPECT_EQ(count(TrackleConfig::kSuccessfulRequestsKey), 0);
}

TEST_F(TYANWorkerTest, a_file_that_cannot_be_read_is_dropped_without_a_request)
{
    std::vector<std::string> files = packEnvelopes(1);
    // A directory under an envelope file's name reads as no file at all.
    std::string unreadable = TrackleUtility::generateEnvelopeFileNameWithTS("1");
    // makeAbsDir creates a directory at the envelope's path, here named "1_envelope.log"; placed
    // first in the list, it is met before the real file.
    ASSERT_TRUE(TrackleUtility::makeAbsDir(unreadable));
    files.insert(files.begin(), unreadable);
    size_t before = logRequests();
    ns::testing::LogCapture log;
    auto worker = upload(files);
    EXPECT_EQ(logRequests() - before, 1u) << "nothing posted for it; the next file goes on";
    // The unreadable entry is removed and logged; the real file behind it is uploaded and its path
    // cleared as well.
    EXPECT_FALSE(TrackleUtility::isExistAtPath(unreadable));
    EXPECT_TRUE(worker->envelopeFilePaths().empty());
    EXPECT_EQ(m_analytics.uploads().size(), 1u);
    EXPECT_TRUE(
        logged(log, "TYLOG: (Error   Applog) envelope 1_envelope.log removed: cannot be read"));
}

TEST_F(TYANWorkerTest, a_dead_primary_host_leaves_the_file_to_the_fallback)
{
    // With the primary host dead, the first attempt fails and counts one failure; the fallback,
    // the live server, takes the file and counts one success.
    pointAt(Service::Log, deadPort());
    std::vector<std::string> files = packEnvelopes(1);
    upload(files);
    EXPECT_EQ(m_analytics.uploads().size(), 1u);
    EXPECT_FALSE(TrackleUtility::isExistAtPath(files[0]));
    EXPECT_EQ(count(TrackleConfig::kFailedRequestsKey), 1);
    EXPECT_EQ(count(TrackleConfig::kSuccessfulRequestsKey), 1);
}

TEST_F(TYANWorkerTest, a_refused_envelope_does_not_stop_the_next)
{
    // Both files get a reply with code 0; a refusal removes its file and the worker moves to the
    // next, leaving no envelope behind.
    m_analytics.setLogReply(withCode(0));
    std::vector<std::string> files = packEnvelopes(2);
    upload(files);
    EXPECT_EQ(m_analytics.uploads().size(), 2u);
    EXPECT_TRUE(TrackleUtility::envelopeFiles().empty());
}

TEST_F(TYANWorkerTest, both_hosts_failing_keeps_every_file_for_the_next_job)
{
    // Status 500 from both hosts ends the job after the first file's two attempts; the worker
    // keeps both paths in order and both files stay on disk.
    m_analytics.setLogReply(withFault(Fault::ServerError));
    std::vector<std::string> files = packEnvelopes(2);
    auto worker = upload(files);
    EXPECT_EQ(logRequests(), 2u) << "the second file is not tried";
    EXPECT_EQ(worker->envelopeFilePaths(), files);
    EXPECT_EQ(TrackleUtility::envelopeFiles().size(), 2u);
}

TEST_F(TYANWorkerTest, a_failure_under_a_defence_level_deletes_the_jobs_files)
{
    // With the primary dead and defcon 2 set, the first failure skips the fallback, so the live
    // server sees nothing, and all three files are deleted with the worker's paths emptied.
    pointAt(Service::Log, deadPort());
    std::vector<std::string> files = packEnvelopes(3);
    TrackleJob::sharedInstance()->setDefcon(2);
    auto worker = upload(files);
    EXPECT_EQ(logRequests(), 0u) << "the fallback is not tried";
    EXPECT_TRUE(worker->envelopeFilePaths().empty());
    EXPECT_TRUE(TrackleUtility::envelopeFiles().empty());
}

TEST_F(TYANWorkerTest, without_background_time_the_upload_stops_after_the_current_file)
{
    std::vector<std::string> files = packEnvelopes(2);
    // With background tasks disabled and the app marked as in the background, the worker sends the
    // first file and stops, keeping only the second path.
    TrackleApp::sharedInstance()->setBackgroundTaskEnabled(false);
    TrackleSession::sharedInstance()->setAppInBackGround(true);
    auto worker = upload(files);
    EXPECT_EQ(m_analytics.uploads().size(), 1u);
    EXPECT_EQ(worker->envelopeFilePaths(), std::vector<std::string>{files[1]});
}

TEST_F(TYANWorkerTest, an_accepted_reply_adopts_its_imprint_and_clears_the_sent_journals)
{
    AnalyticsLogReply reply;
    // The reply carries two imprint entries keyed "umid" and "defcon".
    reply.imprint = {{"umid", "U-1", 1, "g1"}, {"defcon", "1", 1, "g2"}};
    m_analytics.setLogReply(reply);
    std::vector<std::string> files = packEnvelopes(1);
    // Packing the envelope leaves id-tracking journals in place, which must be there for the
    // clearing below to show.
    ASSERT_FALSE(TrackleThrift::sharedInstance()->idTracking()->journals()->empty());
    upload(files);
    // The accepted reply's imprint is adopted: the umid value can be read back, the job's defcon
    // becomes 1, and the sent journals are cleared.
    EXPECT_EQ(TrackleThrift::imprintPropertyValueWithKey("umid"), ns::Value("U-1"));
    EXPECT_EQ(TrackleJob::sharedInstance()->defcon(), 1);
    EXPECT_TRUE(TrackleThrift::sharedInstance()->idTracking()->journals()->empty());
    EXPECT_EQ(TrackleThrift::sharedInstance()->logEntry()->imprint(), nullptr)
        << "the next entry takes it";
    // Queueing an event and serializing again shows the next log entry carries the adopted
    // imprint.
    TrackleInternal::sharedInstance()->events().push_back(TYANEvent::make());
    auto bytes = TrackleThrift::sharedInstance()->toData();
    ASSERT_TRUE(bytes);
    EXPECT_TRUE(TrackleThrift::fromData(*bytes)->imprint());
}

} // namespace
