// Values carried under caller-chosen keys: the strong and copied forms, the weak form and its
// holder, class objects apart from their instances, and removal of every slot.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "BlockUtils/Core/NSObject+BUAssociatedObjects.h"
#include "BlockUtils/Core/_BUWeakAssociatedObject.h"
#include "runtime/Associations.h"
#include "runtime/Class.h"
#include "runtime/ClassDefinition.h"

using namespace buassociatedobjects;

namespace {

// The keys are compared by address, not by value. These three variables are distinct objects, so
// each gives its own slot whatever char it holds.
const char kNoteKey = 0;
const char kTagKey = 0;
const char kForeignKey = 0;

class Notebook : public ns::Object {
public:
    // The name reported here is the one rt::describe registers below, and the class-slot test
    // looks it up again through rt::getClass.
    std::string className() const override { return "QVNotebook"; }
};

// This runs during static initialization, so the class is known to the runtime before any test
// looks it up by name.
const bool kNotebookDescribed = rt::describe<Notebook>("QVNotebook");

using Associate = void (*)(const ns::Object&, const ns::Value&, const void*);

TEST(AssociatedObjects, strong_forms_keep_the_value_and_nil_clears_the_slot)
{
    struct Case {
        const char* name;
        Associate associate;
        // Marks the forms expected to store a copy. The test checks it by growing the original
        // array after association.
        bool copies;
    };
    const Case cases[] = {
        {"retain", bu_associateValue, false},
        {"atomic retain", bu_atomicallyAssociateValue, false},
        {"copy", bu_associateCopyOfValue, true},
        {"atomic copy", bu_atomicallyAssociateCopyOfValue, true},
    };
    for (const Case& each : cases) {
        auto notebook = std::make_shared<Notebook>();
        EXPECT_TRUE(bu_associatedValueForKey(*notebook, &kNoteKey).isAbsent()) << each.name;

        ns::Array pages{"first"};
        each.associate(*notebook, ns::Value(pages), &kNoteKey);
        // The array held one element when it was associated and now holds two. A retained value
        // reads 2, while a copy stays at 1.
        pages.push_back("second");
        ns::Value read = bu_associatedValueForKey(*notebook, &kNoteKey);
        ASSERT_TRUE(read.isArray()) << each.name;
        EXPECT_EQ(read.asArray().size(), each.copies ? 1u : 2u)
            << each.name << ": a copy does not follow the object passed in";

        // The same key on another object is another slot.
        EXPECT_TRUE(bu_associatedValueForKey(Notebook(), &kNoteKey).isAbsent()) << each.name;

        // An empty ns::Value, sent through the same form, empties the slot, so the next read
        // reports absent.
        each.associate(*notebook, ns::Value(), &kNoteKey);
        EXPECT_TRUE(bu_associatedValueForKey(*notebook, &kNoteKey).isAbsent()) << each.name;
    }
}

TEST(AssociatedObjects, a_weak_value_reads_nil_once_gone_and_its_holder_is_reused)
{
    auto notebook = std::make_shared<Notebook>();
    auto pen = std::make_shared<Notebook>();
    bu_weaklyAssociateValue(*notebook, pen, &kNoteKey);
    EXPECT_EQ(bu_associatedValueForKey(*notebook, &kNoteKey).asObject(), pen);

    // The slot holds a holder, not the value: the value has no other owner than the test.
    auto holder =
        rt::getAssociatedObject(*notebook, &kNoteKey).asObjectOf<_BUWeakAssociatedObject>();
    // The raw runtime read skips bu_associatedValueForKey and shows what the slot really stores: a
    // _BUWeakAssociatedObject, not pen.
    ASSERT_NE(holder, nullptr);
    std::weak_ptr<Notebook> watchPen = pen;
    // The test held the only strong reference, so pen must be destroyed here. After that, reading
    // through the holder reports absent.
    pen.reset();
    EXPECT_TRUE(watchPen.expired()) << "a weak association does not keep its value";
    EXPECT_TRUE(bu_associatedValueForKey(*notebook, &kNoteKey).isAbsent());

    auto pencil = std::make_shared<Notebook>();
    bu_weaklyAssociateValue(*notebook, pencil, &kNoteKey);
    EXPECT_EQ(bu_associatedValueForKey(*notebook, &kNoteKey).asObject(), pencil);
    // The slot still holds the earlier holder pointer: a second weak association refills it rather
    // than storing a new one.
    EXPECT_EQ(rt::getAssociatedObject(*notebook, &kNoteKey).asObject(), holder)
        << "the key's holder is reused";

    bu_weaklyAssociateValue(*notebook, nullptr, &kNoteKey);
    EXPECT_TRUE(bu_associatedValueForKey(*notebook, &kNoteKey).isAbsent());
    EXPECT_EQ(rt::getAssociatedObject(*notebook, &kNoteKey).asObject(), holder)
        << "weakly associating nil keeps the holder";

    // The holder goes with its object.
    std::weak_ptr<_BUWeakAssociatedObject> watchHolder = holder;
    // The test's own reference to the holder goes first. Otherwise watchHolder could not expire
    // when the notebook releases its association.
    holder.reset();
    notebook.reset();
    EXPECT_TRUE(watchHolder.expired());
}

TEST(AssociatedObjects, strong_and_weak_forms_replace_each_other_under_one_key)
{
    auto notebook = std::make_shared<Notebook>();
    auto pen = std::make_shared<Notebook>();
    bu_weaklyAssociateValue(*notebook, pen, &kNoteKey);
    // The strong form stores the string directly in the slot, so the weak holder is no longer
    // there.
    bu_associateValue(*notebook, ns::Value("ink"), &kNoteKey);
    EXPECT_EQ(bu_associatedValueForKey(*notebook, &kNoteKey), ns::Value("ink"));
    EXPECT_FALSE(
        rt::getAssociatedObject(*notebook, &kNoteKey).asObjectOf<_BUWeakAssociatedObject>())
        << "a strong form replaces the holder";

    // Weakly over a strong value: the value goes and a holder takes its place.
    auto strong = std::make_shared<Notebook>();
    std::weak_ptr<Notebook> watchStrong = strong;
    bu_associateValue(*notebook, ns::Value(strong), &kTagKey);
    // After the reset, the association is strong's only owner, so replacing it weakly must release
    // it.
    strong.reset();
    bu_weaklyAssociateValue(*notebook, pen, &kTagKey);
    EXPECT_TRUE(watchStrong.expired());
    EXPECT_EQ(bu_associatedValueForKey(*notebook, &kTagKey).asObject(), pen);
}

TEST(AssociatedObjects, class_slots_are_apart_from_instances_and_remove_all_clears_every_key)
{
    rt::Class* notebookClass = rt::getClass("QVNotebook");
    ASSERT_NE(notebookClass, nullptr);
    auto notebook = std::make_shared<Notebook>();
    // The class object has its own association table, separate from the tables of its instances.
    bu_associateValue(*notebookClass, ns::Value("class note"), &kNoteKey);
    bu_associateValue(*notebook, ns::Value("instance note"), &kNoteKey);
    EXPECT_EQ(bu_associatedValueForKey(*notebookClass, &kNoteKey), ns::Value("class note"));
    EXPECT_EQ(bu_associatedValueForKey(*notebook, &kNoteKey), ns::Value("instance note"));
    bu_removeAllAssociatedObjects(*notebookClass);
    EXPECT_TRUE(bu_associatedValueForKey(*notebookClass, &kNoteKey).isAbsent());
    EXPECT_EQ(bu_associatedValueForKey(*notebook, &kNoteKey), ns::Value("instance note"));

    // Other code's keys go too, strong values are released and weak holders dropped.
    auto pen = std::make_shared<Notebook>();
    std::weak_ptr<Notebook> watchPen = pen;
    // The value is set through the runtime directly, with a key bu_ functions never saw, to show
    // that removal is not limited to their keys.
    rt::setAssociatedObject(*notebook, &kForeignKey, ns::Value(pen),
                            rt::AssociationPolicy::RetainNonatomic);
    pen.reset();
    // A weak holder under a second key, so removal must drop holders as well as release strong
    // values.
    bu_weaklyAssociateValue(*notebook, notebook, &kTagKey);
    bu_removeAllAssociatedObjects(*notebook);
    EXPECT_TRUE(watchPen.expired());
    // Every slot is read raw, so a leftover holder would count as present.
    for (const char* key : {&kNoteKey, &kTagKey, &kForeignKey})
        EXPECT_TRUE(rt::getAssociatedObject(*notebook, key).isAbsent());
}

} // namespace
