#pragma once

// The dynamic delegates of any object: one per object and protocol, made on first request and
// kept as an association of the object under the protocol. The proxy's class is found by name:
// "BDDynamic" + the name of the receiver's class (or of its nearest superclass with such a class)
// + "Delegate" or "DataSource", else BDDynamicDelegate itself. A class object is a receiver like
// any other: the search starts from that class, and its proxies are its own, apart from those of
// its instances.
//
// The functions are also methods of NSObject for the class runtime ("bu_dynamicDelegate",
// "bu_dynamicDataSource", "bu_dynamicDelegateForProtocol:",
// "bu_dynamicDelegateWithClass:forProtocol:").

#include <memory>
#include <string>

#include "runtime/Id.h"

namespace dispatch {
class Queue;
} // namespace dispatch

class BDDynamicDelegate;

namespace bddynamicdelegate {

/// The dynamic delegate of `object` for the delegate protocol of its class (the protocol named
/// after the class, or its nearest superclass, + "Delegate"). Without such a protocol: reported
/// to the assertion handler ("Specify protocol explicitly: …"), null when it returns.
std::shared_ptr<BDDynamicDelegate> bu_dynamicDelegate(const rt::Id& object);
/// The same for the data source protocol ("DataSource").
std::shared_ptr<BDDynamicDelegate> bu_dynamicDataSource(const rt::Id& object);
/// The dynamic delegate of `object` for `protocol`, of the class for "Delegate" or "DataSource"
/// as the protocol's name ends, else of BDDynamicDelegate.
std::shared_ptr<BDDynamicDelegate> bu_dynamicDelegateForProtocol(const rt::Id& object,
                                                                 rt::Protocol* protocol);
/// The existing dynamic delegate of `object` for `protocol`, whatever its class, or a new one of
/// `cls` (made with alloc and initWithProtocol:). Runs as one task on the shared serial queue,
/// so two threads asking at once get the same proxy; it must not be called from a task of that
/// queue (that aborts).
std::shared_ptr<BDDynamicDelegate> bu_dynamicDelegateWithClass(const rt::Id& object, rt::Class* cls,
                                                               rt::Protocol* forProtocol);

/// The protocol named after `cls` or its nearest superclass with one, + `suffix`. Without one:
/// reported to the assertion handler ("Specify protocol explicitly: could not determine
/// <description> protocol for class <cls> (tried <<cls><suffix>>)"), null when it returns.
rt::Protocol* bd_classProtocol(rt::Class* cls, const std::string& suffix,
                               const std::string& description);
/// The same search without the report: null when there is none.
rt::Protocol* bd_findClassProtocol(rt::Class* cls, const std::string& suffix);
/// The dynamic delegate class for `cls` and `suffix` ("Delegate" or "DataSource"), searched up
/// the superclass chain; BDDynamicDelegate when there is none.
rt::Class* bd_dynamicDelegateClass(rt::Class* cls, const std::string& suffix);
/// The class a receiver's searches start from: a class object's own class, else the object's.
rt::Class* bd_receiverClass(const ns::Object& object);

/// The process-wide serial queue "BlockUtils.DynamicDelegate.Queue" on which dynamic delegates
/// are made.
const std::shared_ptr<dispatch::Queue>& bd_dynamicDelegateQueue();

} // namespace bddynamicdelegate
