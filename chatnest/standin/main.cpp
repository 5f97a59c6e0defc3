// chatnest-app: the Chatnest app's stand-in (see ChatnestStandin.h). It runs the main run loop
// until SIGTERM or SIGINT, which arrive through a signal descriptor on that loop.
#include <cerrno>
#include <csignal>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include <sys/signalfd.h>
#include <unistd.h>

#include "chatnest/standin/ChatnestStandin.h"
#include "foundation/Error.h"
#include "foundation/FileDescriptorSource.h"
#include "foundation/MainThread.h"
#include "foundation/RunLoop.h"
#include "uikit/Application.h"
#include "uikit/ApplicationLifecycle.h"

int main(int argc, char** argv)
{
    // This thread is the platform's main thread from here on.
    ns::isMainThread();
    std::vector<std::string> arguments(argv + 1, argv + argc);
    if (arguments.size() == 1 && (arguments[0] == "--help" || arguments[0] == "-h")) {
        std::cout << ChatnestStandin::kUsage;
        return 0;
    }
    std::string error;
    auto options = ChatnestStandin::parseArguments(arguments, error);
    if (!options) {
        std::cerr << "chatnest-app: " << error << "\n" << ChatnestStandin::kUsage;
        return 2;
    }

    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGTERM);
    sigaddset(&stopSignals, SIGINT);
    sigprocmask(SIG_BLOCK, &stopSignals, nullptr);
    int signalFd = signalfd(-1, &stopSignals, SFD_CLOEXEC | SFD_NONBLOCK);
    if (signalFd < 0) {
        std::cerr << "chatnest-app: cannot watch the stop signals\n";
        return 1;
    }
    auto stopSource =
        ns::FileDescriptorSource::make(signalFd, ns::FileDescriptorSource::kReadable,
                                       [](int, unsigned) { ns::RunLoop::main()->stop(); });
    ns::RunLoop::main()->addSource(stopSource, ns::kRunLoopCommonModes);

    auto standin = std::make_shared<ChatnestStandin>(*options);
    ui::Application::sharedApplication()->setDelegate(standin);
    std::optional<ns::Error> failure;
    if (!standin->start(&failure)) {
        // One line: another stand-in holds the scheme, or why its socket cannot be made.
        if (failure && failure->code() == EADDRINUSE)
            std::cerr << "chatnest-app: another Chatnest app is running ("
                      << failure->localizedDescription() << ")\n";
        else
            std::cerr << "chatnest-app: "
                      << (failure ? failure->localizedDescription()
                                  : std::string("its version cannot be published"))
                      << "\n";
        return 1;
    }
    ui::ApplicationLifecycle::launch();
    ns::RunLoop::main()->run();
    standin->stop();
    stopSource->invalidate();
    ::close(signalFd);
    return 0;
}
