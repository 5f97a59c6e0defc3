#pragma once

// Key-value observation with blocks: observe one key path or several of any object with a block
// in place of an observer object, and remove the observation later by key path, by its token
// (a fresh globally unique text, or an identifier of the caller's) or all at once. Behind each
// token stands one _BUObserver. The first observation of a class replaces the class's dealloc
// with one that removes the object's block observations first, so none outlives its object.
//
// Blocks run on the thread that changes the observed value, one call at a time per observation
// and never during its removal; a block may remove its own observation. Adding and removing are
// safe from any thread: the object's own lock guards its token table. A missing argument is a
// caller's error reported to the assertion handler (nothing happens when the handler returns).

#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>

#include "foundation/Value.h"
#include "runtime/Block.h"

namespace blockobservation {

/// Added to the options by the forms whose block takes the change dictionary; taken off again
/// before the options reach the platform.
inline constexpr unsigned kChangeOptionMarker = 0x1000;

/// Context 0: called with the observed object.
using ObjectTask = std::function<void(const rt::Id& object)>;
/// Context 1: called with the observed object and the change dictionary.
using ChangeTask = std::function<void(const rt::Id& object, const ns::Dictionary& change)>;
/// Context 2: called with the observed object and the key path that changed.
using KeyPathTask = std::function<void(const rt::Id& object, const std::string& keyPath)>;
/// Context 3: called with the observed object, the key path that changed and the change.
using KeyPathChangeTask = std::function<void(const rt::Id& object, const std::string& keyPath,
                                             const ns::Dictionary& change)>;

/// Observes `keyPath` (options 0); answers the new token.
std::string bu_addObserverForKeyPath(const rt::Id& object, const std::string& keyPath,
                                     ObjectTask task);
/// Observes each of `keyPaths` (texts; options 0); answers the new token.
std::string bu_addObserverForKeyPaths(const rt::Id& object, const ns::Array& keyPaths,
                                      KeyPathTask task);
/// Observes `keyPath` with `options`; the block gets the change dictionary even for options 0.
std::string bu_addObserverForKeyPath(const rt::Id& object, const std::string& keyPath,
                                     unsigned options, ChangeTask task);
/// Observes each of `keyPaths` with `options`; the block gets the change dictionary.
std::string bu_addObserverForKeyPaths(const rt::Id& object, const ns::Array& keyPaths,
                                      unsigned options, KeyPathChangeTask task);
/// Observes `keyPath` under `identifier`: with options (the marker counts) the block gets the
/// change dictionary, without it only the object (the change then reads empty).
void bu_addObserverForKeyPath(const rt::Id& object, const std::string& keyPath,
                              const std::string& identifier, unsigned options, ChangeTask task);
/// Observes each of `keyPaths` under `identifier`: with options the block gets the change
/// dictionary, without it the object and the key path (the change then reads empty).
void bu_addObserverForKeyPaths(const rt::Id& object, const ns::Array& keyPaths,
                               const std::string& identifier, unsigned options,
                               KeyPathChangeTask task);
/// Observes each of `keyPaths` under `identifier` with `options`, calling `task` as `context`
/// (0 to 3) prescribes. An identifier in use is taken over: its earlier observation stops.
void bu_addObserverForKeyPaths(const rt::Id& object, const ns::Array& keyPaths,
                               const std::string& identifier, unsigned options, int32_t context,
                               const rt::BlockRef& task);

/// Stops `keyPath` of the observation `identifier`; the token goes with its last key path.
void bu_removeObserverForKeyPath(const rt::Id& object, const std::string& keyPath,
                                 const std::string& identifier);
/// Stops every key path of the observation `token`.
void bu_removeObserversWithIdentifier(const rt::Id& object, const std::string& token);
/// Stops every block observation of `object`.
void bu_removeAllBlockObservers(const rt::Id& object);

/// The object's table from token to _BUObserver; none when it has no block observation.
std::optional<ns::Dictionary> bu_observerBlocks(const ns::Object& object);
/// Keeps `blocks` as the object's token table (none clears it).
void bu_setObserverBlocks(const ns::Object& object, const std::optional<ns::Dictionary>& blocks);
/// The names of the classes whose dealloc has been replaced.
std::set<std::string> bu_observedClassesHash();

} // namespace blockobservation
