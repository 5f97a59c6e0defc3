#pragma once

// DialogPhotoDownloads fetches the photos of the feedback chat that are still on the server: one
// download a message, whichever cell shows it and however often its row is laid out. A photo is
// kept only when the server answered 2xx with a picture: it is written to Documents under the
// name its address gives (its last path component), with a thumbnail "compress" + name, and the
// message then points at both files and counts as received; any other end marks the message
// failed and stores nothing (nor does the URL cache keep such an answer, which would stand in
// for the server at the next try); its bar stays where the download left it. A failed message is
// fetched again only once the user asked for it (askAgain): then the next fetch starts one new
// download. Cells listen for the progress and the end of the message they show. Main thread only.

#include <cstddef>
#include <memory>
#include <optional>

class MyDialogObj;

namespace ns {
template <class T> class NoDestructor;
} // namespace ns

class DialogPhotoDownloads {
public:
    /// Told about the download of a message it listens to.
    class Listener {
    public:
        virtual ~Listener() = default;
        /// `fraction` of the announced length has arrived (1 when no length was announced).
        virtual void photoDownloadProgressed(const MyDialogObj& message, float fraction) = 0;
        /// The download ended; the message's flags and paths say how.
        virtual void photoDownloadEnded(const MyDialogObj& message) = 0;
    };

    /// How long a photo download may wait for the server, in seconds.
    static constexpr double kTimeoutSeconds = 60;
    /// The thumbnail's name: this before the photo's name.
    static constexpr const char* kThumbnailPrefix = "compress";

    static DialogPhotoDownloads& shared();

    /// Starts fetching the message's photo from its `myImageUrl`, unless a download of it is
    /// running already or the message failed and nobody asked for it again; `listener` (held
    /// weakly) hears of a running download.
    void fetch(const std::shared_ptr<MyDialogObj>& message, std::weak_ptr<Listener> listener);
    /// The user asked for the failed message's photo again: the next fetch starts a download.
    void askAgain(const std::shared_ptr<MyDialogObj>& message);
    /// Whether the message's photo is being fetched.
    bool isFetching(const MyDialogObj& message) const;
    /// The fraction of the running download of the message, if one runs.
    std::optional<float> progress(const MyDialogObj& message) const;
    /// What the message's progress bar shows: the running download's fraction, else how far
    /// its last download came before it failed, else 0.
    float progressShown(const MyDialogObj& message) const;
    /// How many downloads run.
    size_t count() const;
    /// Stops every download; their messages stay as they were.
    void cancelAll();

    DialogPhotoDownloads(const DialogPhotoDownloads&) = delete;
    DialogPhotoDownloads& operator=(const DialogPhotoDownloads&) = delete;

private:
    friend class ns::NoDestructor<DialogPhotoDownloads>;
    class Download;
    struct State;
    DialogPhotoDownloads();
    ~DialogPhotoDownloads();

    std::shared_ptr<State> m_state;
};
