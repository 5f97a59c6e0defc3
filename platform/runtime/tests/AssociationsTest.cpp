// Associated objects and zeroing weak references.

#include <gtest/gtest.h>

#include "Thermostat.h"
#include "foundation/Exception.h"
#include "runtime/Associations.h"
#include "runtime/BoxedValue.h"
#include "runtime/WeakReference.h"

namespace rt::testing {
namespace {

const char kNoteKey = 0;
const char kOtherKey = 0;

// Tells when it goes, so that a test sees what keeps it.
class Watched : public ns::Object {
public:
    explicit Watched(bool* gone) : m_gone(gone) {}
    ~Watched() override { *m_gone = true; }

private:
    bool* m_gone;
};

TEST(Associations, copy_policies_keep_a_copy_retain_policies_the_same_object)
{
    auto thermostat = std::make_shared<Thermostat>();
    ns::Array rooms{"hall"};
    setAssociatedObject(*thermostat, &kNoteKey, rooms, AssociationPolicy::Copy);
    setAssociatedObject(*thermostat, &kOtherKey, rooms, AssociationPolicy::RetainNonatomic);
    rooms.push_back("attic");
    EXPECT_EQ(getAssociatedObject(*thermostat, &kNoteKey), ns::Value(ns::Array{"hall"}));
    EXPECT_EQ(getAssociatedObject(*thermostat, &kOtherKey).asArray().size(), 2u);

    // An object under a copy policy is sent "copy": a box of a container is copied too.
    auto box = std::make_shared<BoxedValue>(ns::Dictionary{{"k", 1}});
    setAssociatedObject(*thermostat, &kNoteKey, ns::Value(box), AssociationPolicy::CopyNonatomic);
    ns::Dictionary boxed = box->value().asDictionary();
    boxed.set("k", 2);
    EXPECT_EQ(getAssociatedObject(*thermostat, &kNoteKey), ns::Value(ns::Dictionary{{"k", 1}}));

    // Keys are per object, and a class object keeps its own.
    auto other = std::make_shared<Thermostat>();
    EXPECT_TRUE(getAssociatedObject(*other, &kNoteKey).isAbsent());
    Class* cls = getClass("QVThermostat");
    setAssociatedObject(*cls, &kNoteKey, ns::Value("class note"), AssociationPolicy::Retain);
    EXPECT_EQ(getAssociatedObject(*cls, &kNoteKey), ns::Value("class note"));
    EXPECT_NE(getAssociatedObject(*thermostat, &kNoteKey), ns::Value("class note"));

    // An absent value clears the slot; removing all clears every slot.
    setAssociatedObject(*thermostat, &kOtherKey, ns::Value(), AssociationPolicy::RetainNonatomic);
    EXPECT_TRUE(getAssociatedObject(*thermostat, &kOtherKey).isAbsent());
    removeAssociatedObjects(*thermostat);
    EXPECT_TRUE(getAssociatedObject(*thermostat, &kNoteKey).isAbsent());
    EXPECT_THROW(setAssociatedObject(*thermostat, &kNoteKey, ns::Value(1),
                                     static_cast<AssociationPolicy>(7)),
                 ns::Exception);
}

TEST(Associations, values_go_with_their_owner)
{
    bool valueGone = false;
    auto value = std::make_shared<Watched>(&valueGone);
    auto owner = std::make_shared<Thermostat>();
    setAssociatedObject(*owner, &kNoteKey, ns::Value(value), AssociationPolicy::Retain);
    value.reset();
    EXPECT_FALSE(valueGone);
    owner.reset();
    EXPECT_TRUE(valueGone);
}

TEST(WeakReferences, read_null_once_their_object_has_gone)
{
    bool gone = false;
    auto object = std::make_shared<Watched>(&gone);
    WeakReference weak(object);
    WeakReference copy = weak;
    EXPECT_EQ(weak.load(), object);
    object.reset();
    EXPECT_TRUE(gone);
    EXPECT_EQ(weak.load(), nullptr);
    EXPECT_EQ(copy.load(), nullptr);

    // Also for an object nobody owns through a shared_ptr.
    WeakReference toLocal;
    {
        Thermostat local;
        toLocal.store(handleTo(local));
        EXPECT_EQ(toLocal.load().get(), &local);
    }
    EXPECT_EQ(toLocal.load(), nullptr);

    // A reference that goes first leaves nothing behind in its object.
    auto survivor = std::make_shared<Thermostat>();
    {
        WeakReference shortLived(survivor);
    }
    WeakReference later(survivor);
    survivor.reset();
    EXPECT_EQ(later.load(), nullptr);
}

} // namespace
} // namespace rt::testing
