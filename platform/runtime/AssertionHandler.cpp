/*
 * Keeps one assertion handler per thread and routes failure reports to it. The free functions fill
 * in a missing file name, fetch the calling thread's handler (creating the platform's one lazily)
 * and call its virtual method. The default methods log a one-line location and then throw
 * NSInternalInconsistencyException with the description as its reason. Installing a handler
 * changes only the thread that installs it.
 */
#include "runtime/AssertionHandler.h"

#include "foundation/Exception.h"
#include "foundation/Log.h"
#include "runtime/Class.h"

namespace rt {

namespace {

// Each thread holds its own handler here; it is null until first use and after
// setCurrentHandler(nullptr).
thread_local std::shared_ptr<AssertionHandler> t_handler;

std::string fileOrUnknown(const char* file)
{
    // A null pointer and an empty string both fall back to kUnknownFile.
    return file && *file ? std::string(file) : std::string(AssertionHandler::kUnknownFile);
}

} // namespace

std::shared_ptr<AssertionHandler> AssertionHandler::currentHandler()
{
    // Because of this check, installing null makes the next call create and keep a fresh platform
    // handler.
    if (!t_handler)
        t_handler = std::make_shared<AssertionHandler>();
    return t_handler;
}

void AssertionHandler::setCurrentHandler(std::shared_ptr<AssertionHandler> handler)
{
    t_handler = std::move(handler);
}

void AssertionHandler::handleFailureInMethod(Selector method, const Id& object,
                                             const std::string& file, long line,
                                             const std::string& description)
{
    std::string where = "?";
    if (object) {
        // A class object is itself a Class, and a metaclass is reported through classOf like any
        // instance. For example, a class object Foo with selector copy reads "+[Foo copy]", while
        // an instance of Bar reads "-[Bar copy]". A null object leaves "?".
        auto* cls = dynamic_cast<const Class*>(object.get());
        bool isClassObject = cls && !cls->isMetaClass();
        where = std::string(isClassObject ? "+[" : "-[") +
                (isClassObject ? cls->name() : classOf(*object)->name()) + " " + method.name() +
                "]";
    }
    // The log line is written before the throw, so the location is recorded even when a caller
    // catches the exception.
    ns::log("*** Assertion failure in " + where + ", " + file + ":" + std::to_string(line));
    throw ns::Exception("NSInternalInconsistencyException", description);
}

void AssertionHandler::handleFailureInFunction(const std::string& function, const std::string& file,
                                               long line, const std::string& description)
{
    ns::log("*** Assertion failure in " + function + ", " + file + ":" + std::to_string(line));
    throw ns::Exception("NSInternalInconsistencyException", description);
}

void assertionFailure(Selector method, const Id& object, const char* file, long line,
                      const std::string& description)
{
    AssertionHandler::currentHandler()->handleFailureInMethod(method, object, fileOrUnknown(file),
                                                              line, description);
}

void functionAssertionFailure(const std::string& function, const char* file, long line,
                              const std::string& description)
{
    AssertionHandler::currentHandler()->handleFailureInFunction(function, fileOrUnknown(file), line,
                                                                description);
}

} // namespace rt
