#pragma once

// Delegate properties that go through a dynamic delegate, and block properties that stand for
// single protocol methods. Two class-level steps, normally run once from a class's load entry:
//
// - Registration swaps the class's delegate setter: whatever is assigned as the delegate from
//   then on becomes the real delegate of the object's dynamic delegate for the protocol, and the
//   object's actual delegate (what its getter answers) becomes that proxy. The previous setter
//   stays callable under "bd_" + the setter's name with its first letter raised
//   ("bd_SetDelegate:"); a class without a getter gets one that answers the proxy.
// - Linking gives a class's declared block properties (dynamic, copy) a getter and a setter that
//   read and write the block the object's dynamic delegate runs for one protocol selector.
//
// Every access through these methods installs the proxy as the object's delegate first. Classes
// changed here stay changed for the process. Registration and linking are not guarded: run them
// from load entries, before the classes are used. A caller's error is reported to the assertion
// handler.
//
// The class-level functions are also class methods of NSObject for the class runtime
// ("bu_registerDynamicDelegate", "bu_registerDynamicDataSource",
// "bu_registerDynamicDelegateNamed:", "bu_registerDynamicDataSourceNamed:",
// "bu_registerDynamicDelegateNamed:forProtocol:", "bu_linkDelegateMethods:",
// "bu_linkDataSourceMethods:", "bu_linkProtocol:methods:"), the ensured ones instance methods
// ("bu_ensuredDynamicDelegate", "bu_ensuredDynamicDelegateForProtocol:").

#include <memory>
#include <optional>
#include <string>

#include "foundation/MapTable.h"
#include "runtime/Id.h"
#include "runtime/Selector.h"

class BDDynamicDelegate;

/// One registration of a class for a protocol: the delegate property's setter, the name its
/// previous implementation is kept under, and the getter. All three empty: a failed registration.
struct BDDelegateInfo {
    rt::Selector setter;
    rt::Selector bd_setter;
    rt::Selector getter;
};

namespace bdblockdelegate {

/// Registers the property "delegate" for the class's delegate protocol (named after the class or
/// its nearest superclass + "Delegate").
void bu_registerDynamicDelegate(rt::Class& cls);
/// Registers "dataSource" for the class's data source protocol ("DataSource").
void bu_registerDynamicDataSource(rt::Class& cls);
/// Registers the property `delegateName` for the class's delegate protocol.
void bu_registerDynamicDelegateNamed(rt::Class& cls, const std::string& delegateName);
/// Registers the property `dataSourceName` for the class's data source protocol.
void bu_registerDynamicDataSourceNamed(rt::Class& cls, const std::string& dataSourceName);
/// Registers the property `delegateName` (which may be undeclared: the default accessor names
/// are used) for `forProtocol`. Registering a class and protocol again changes nothing; a second
/// protocol for a delegate the class registered already is refused, before anything changes.
void bu_registerDynamicDelegateNamed(rt::Class& cls, const std::string& delegateName,
                                     rt::Protocol* forProtocol);

/// Links block properties to methods of the class's delegate protocol: `dictionary` maps each
/// property's name to the name of the protocol method its block stands for.
void bu_linkDelegateMethods(rt::Class& cls, const ns::Dictionary& dictionary);
/// The same for the class's data source protocol.
void bu_linkDataSourceMethods(rt::Class& cls, const ns::Dictionary& dictionary);
/// The same for `protocol`, which the class or a superclass must have registered. Each property
/// must be declared dynamic and copy; one whose getter or setter exists already is skipped.
void bu_linkProtocol(rt::Class& cls, rt::Protocol* protocol, const ns::Dictionary& methods);

/// The class's own table from protocol to BDDelegateInfo (made when missing and asked for);
/// none otherwise. Subclasses have tables of their own.
std::optional<ns::MapTable> bu_delegateInfoByProtocol(rt::Class& cls, bool createIfNeeded);
/// The registration that governs the class for `protocol`: its own, else its nearest
/// superclass's (below NSObject), as a copy. None: reported to the assertion handler, empty
/// when it returns.
std::optional<BDDelegateInfo> bu_delegateInfoForProtocol(rt::Class& cls, rt::Protocol* protocol);

/// The object's dynamic delegate for its class's delegate protocol, installed as its delegate.
std::shared_ptr<BDDynamicDelegate> bu_ensuredDynamicDelegate(const rt::Id& object);
/// The object's dynamic delegate for `protocol`, installed as its delegate when it is not yet.
std::shared_ptr<BDDynamicDelegate> bu_ensuredDynamicDelegateForProtocol(const rt::Id& object,
                                                                        rt::Protocol* protocol);

} // namespace bdblockdelegate
