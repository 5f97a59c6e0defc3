#pragma once

// Makes a one-value setting class out of one of the six bases (SingleIntegerSave,
// SingleBooleanSave, SingleObjectSave, SingleStringSave, SingleDictSave, SingleArraySave): the
// class keeps its value in the user defaults under its own name, which it declares as
// kClassName:
//
//     class BrimolaToken final : public SingleSave<BrimolaToken, SingleStringSave> {
//     public:
//         static constexpr const char* kClassName = "BrimolaToken";
//     };
//
// An instance is a short-lived copy: getFromSystem() reads the store once, setters change only
// the copy, and saveToSystem() writes it back.

template <class Self, class Base> class SingleSave : public Base {
public:
    /// A new instance whose value is the one stored under the class's name (the base's rule
    /// for an absent or mistyped entry applies).
    static Self getFromSystem()
    {
        Self instance;
        instance.loadFromSystem();
        return instance;
    }

    /// Removes the class's entry; the store writes the change on its next pass.
    static void removeFromSystem() { Base::removeEntry(Self::kClassName); }

protected:
    SingleSave() : Base(Self::kClassName) {}
};
