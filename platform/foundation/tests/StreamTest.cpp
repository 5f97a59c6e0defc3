/*
 * Tests the foundation streams. Input streams read from in-memory data or a file, and output
 * streams write to memory or a file. They move through NotOpen, Open, AtEnd, Closed and Error. The
 * file-offset property seeks a file stream. A stream scheduled on a run loop sends its events to
 * its delegate through that loop. readAll reads in pieces of a set size, and EventRecorder keeps
 * every event a stream reports.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <vector>

#include "foundation/InputStream.h"
#include "foundation/OutputStream.h"
#include "foundation/RunLoop.h"
#include "foundation/Testing.h"
#include "foundation/URL.h"

using ns::InputStream;
using ns::OutputStream;
using ns::StreamStatus;

namespace {

// Builds a path in the system temporary directory. Each test removes its own file at the end.
std::filesystem::path tempFile(const char* name)
{
    return std::filesystem::temp_directory_path() / name;
}

// Reads a stream to its end in pieces of `size`, as a multipart body reads its parts: while
// bytes are available.
std::string readAll(InputStream& stream, size_t size)
{
    std::string out;
    std::vector<uint8_t> buffer(size);
    // Stops as soon as hasBytesAvailable turns false, which the tests expect right after the last
    // byte. A read of zero or less also ends the loop, so an error cannot make it spin.
    while (stream.hasBytesAvailable()) {
        int64_t count = stream.read(buffer.data(), buffer.size());
        if (count <= 0)
            break;
        out.append(reinterpret_cast<char*>(buffer.data()), static_cast<size_t>(count));
    }
    return out;
}

class EventRecorder : public ns::StreamDelegate {
public:
    void stream(const std::shared_ptr<ns::Stream>&, ns::StreamEvent event) override
    {
        events.push_back(event);
    }
    // Events in the order the delegate received them, stored as unsigned so they compare with the
    // kStreamEvent constants.
    std::vector<unsigned> events;
};

} // namespace

TEST(Stream, data_and_file_input_streams_read_in_pieces_and_reach_their_end)
{
    auto path = tempFile("quorvane-stream-in.bin");
    {
        std::ofstream file(path, std::ios::binary);
        file << "0123456789abcdef";
    }
    // A piece size of 1, 5 or 100 bytes: one byte at a time, pieces that do not divide 16, and a
    // single piece larger than the stream.
    for (size_t pieceSize : {1u, 5u, 100u}) {
        auto fromData = InputStream::inputStreamWithData(ns::Data::fromString("0123456789abcdef"));
        auto fromFile = InputStream::inputStreamWithURL(ns::URL::fileURLWithPath(path.string()));
        for (auto& stream : {fromData, fromFile}) {
            EXPECT_EQ(stream->streamStatus(), StreamStatus::NotOpen);
            uint8_t byte;
            // A read before open returns -1 rather than 0.
            EXPECT_EQ(stream->read(&byte, 1), -1); // not open
            stream->open();
            EXPECT_EQ(readAll(*stream, pieceSize), "0123456789abcdef") << pieceSize;
            // At the end as soon as the last byte is read: no empty read is needed.
            EXPECT_EQ(stream->streamStatus(), StreamStatus::AtEnd);
            EXPECT_FALSE(stream->hasBytesAvailable());
            // Once at the end, a read returns 0, not -1.
            EXPECT_EQ(stream->read(&byte, 1), 0);
            stream->close();
            EXPECT_EQ(stream->streamStatus(), StreamStatus::Closed);
        }
    }
    auto empty = InputStream::inputStreamWithData(ns::Data());
    empty->open();
    // Data with no bytes is at its end as soon as it is opened.
    EXPECT_EQ(empty->streamStatus(), StreamStatus::AtEnd);
    // Only file URLs make an input stream here; an http URL yields none.
    EXPECT_FALSE(InputStream::inputStreamWithURL(*ns::URL::URLWithString("http://h/x")));
    std::filesystem::remove(path);
}

TEST(Stream, a_file_input_stream_follows_a_file_that_grows_and_a_seek_back)
{
    auto path = tempFile("quorvane-stream-grow.bin");
    {
        std::ofstream file(path, std::ios::binary);
        file << "0123456789";
    }
    auto stream = InputStream::inputStreamWithFileAtPath(path.string());
    stream->open();
    uint8_t buffer[32];
    // Four bytes are read before the file grows, so the rest starts at "4".
    ASSERT_EQ(stream->read(buffer, 4), 4);
    {
        std::ofstream file(path, std::ios::binary | std::ios::app);
        file << "abcdef";
    }
    // Past the size it had when opened: the bytes written since are read too.
    EXPECT_EQ(readAll(*stream, 8), "456789abcdef");
    EXPECT_EQ(stream->streamStatus(), StreamStatus::AtEnd);
    // Back to the start: the whole file again, its end seen as the last byte is read.
    EXPECT_TRUE(stream->setProperty(ns::Value(2), ns::kStreamFileCurrentOffsetKey));
    EXPECT_EQ(readAll(*stream, 100), "23456789abcdef");
    EXPECT_EQ(stream->streamStatus(), StreamStatus::AtEnd);
    std::filesystem::remove(path);
}

TEST(Stream, a_missing_file_fails_when_opened_with_an_error_naming_it)
{
    auto stream = InputStream::inputStreamWithFileAtPath("/no/such/file.amr");
    stream->open();
    // Opening a missing file does not throw; the stream moves to Error and keeps an error in the
    // POSIX domain whose description includes the path.
    EXPECT_EQ(stream->streamStatus(), StreamStatus::Error);
    ASSERT_TRUE(stream->streamError());
    EXPECT_EQ(stream->streamError()->domain(), ns::kPOSIXErrorDomain);
    EXPECT_NE(stream->streamError()->localizedDescription().find("/no/such/file.amr"),
              std::string::npos);
    uint8_t byte;
    EXPECT_EQ(stream->read(&byte, 1), -1);

    // Output to a missing directory fails the same way, and writes then return -1.
    auto output = OutputStream::outputStreamToFileAtPath("/no/such/dir/out.bin", false);
    output->open();
    EXPECT_EQ(output->streamStatus(), StreamStatus::Error);
    EXPECT_EQ(output->write(&byte, 1), -1);
}

TEST(Stream, memory_and_file_output_keep_what_is_written)
{
    auto memory = OutputStream::outputStreamToMemory();
    // A memory stream reports no space until it is opened.
    EXPECT_FALSE(memory->hasSpaceAvailable());
    memory->open();
    EXPECT_TRUE(memory->hasSpaceAvailable());
    const uint8_t bytes[] = {'a', 'b', 'c'};
    EXPECT_EQ(memory->write(bytes, 3), 3);
    EXPECT_EQ(memory->write(bytes, 2), 2);
    // The property holds every byte written so far, in order: "abc" then "ab".
    EXPECT_EQ(memory->propertyForKey(ns::kStreamDataWrittenToMemoryStreamKey).asData().toString(),
              "abcab");

    auto path = tempFile("quorvane-stream-out.bin");
    auto file = OutputStream::outputStreamToFileAtPath(path.string(), false);
    file->open();
    file->write(bytes, 3);
    EXPECT_EQ(file->propertyForKey(ns::kStreamFileCurrentOffsetKey).integerValue(), 3);
    // Going back to the start, as a download that starts over does.
    EXPECT_TRUE(file->setProperty(ns::Value(0), ns::kStreamFileCurrentOffsetKey));
    file->write(bytes + 2, 1);
    file->close();
    std::ifstream in(path, std::ios::binary);
    std::string contents((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(contents, "cbc");

    // true asks for append, so the 3-byte file grows by one byte to 4.
    auto appending = OutputStream::outputStreamToFileAtPath(path.string(), true);
    appending->open();
    appending->write(bytes, 1);
    appending->close();
    EXPECT_EQ(std::filesystem::file_size(path), 4u);
    std::filesystem::remove(path);
}

TEST(Stream, a_scheduled_stream_tells_its_delegate_on_the_loop)
{
    auto stream = InputStream::inputStreamWithData(ns::Data::fromString("xy"));
    auto delegate = std::make_shared<EventRecorder>();
    stream->setDelegate(delegate);
    stream->scheduleInRunLoop(ns::RunLoop::main(), ns::kDefaultRunLoopMode);
    stream->open();
    // Events are never delivered during open itself; they arrive only when the main loop is
    // pumped.
    EXPECT_TRUE(delegate->events.empty()); // events come through the loop
    ns::testing::drainMainLoop();
    EXPECT_EQ(delegate->events, (std::vector<unsigned>{ns::kStreamEventOpenCompleted,
                                                       ns::kStreamEventHasBytesAvailable}));
    uint8_t buffer[2];
    // Reading both bytes brings the stream to its end, and the next drain delivers the end event.
    stream->read(buffer, 2);
    ns::testing::drainMainLoop();
    EXPECT_EQ(delegate->events.back(), ns::kStreamEventEndEncountered);

    auto unscheduled = InputStream::inputStreamWithData(ns::Data::fromString("z"));
    auto quiet = std::make_shared<EventRecorder>();
    unscheduled->setDelegate(quiet);
    unscheduled->scheduleInRunLoop(ns::RunLoop::main(), ns::kDefaultRunLoopMode);
    // Removing the stream from its only loop and mode before open means draining delivers nothing
    // to the delegate.
    unscheduled->removeFromRunLoop(ns::RunLoop::main(), ns::kDefaultRunLoopMode);
    unscheduled->open();
    ns::testing::drainMainLoop();
    EXPECT_TRUE(quiet->events.empty());
}
