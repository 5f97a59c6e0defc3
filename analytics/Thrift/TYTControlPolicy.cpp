/*
 * Defines the ControlPolicy schema with one nested struct field. It keeps the TYTLatent child as a
 * shared pointer through TYTMessage's struct-field calls.
 */
#include "analytics/Thrift/TYTControlPolicy.h"

#include "analytics/Thrift/TYTLatent.h"

namespace {

using Kind = TYTMessage::Kind;

// The nested schema pointer tells TYTMessage to read and write field 1 as a TYTLatent struct; that
// schema is constinit, so its address is a constant usable here.
constexpr TYTMessage::Field kFields[] = {
    {1, "latent", Kind::Struct, false, &TYTLatent::kSchema},
};

} // namespace

constinit const TYTMessage::Schema TYTControlPolicy::kSchema{"ControlPolicy", "TYTControlPolicy",
                                                             &makeMessage<TYTControlPolicy>,
                                                             kFields, &typeid(TYTControlPolicy)};

TYTControlPolicy::TYTControlPolicy() : TYTMessage(kSchema, m_fieldValues) {}

TYTControlPolicy::TYTControlPolicy(std::shared_ptr<TYTLatent> latent)
    : TYTMessage(kSchema, m_fieldValues)
{
    setLatent(std::move(latent));
}

std::shared_ptr<TYTLatent> TYTControlPolicy::latent() const
{
    // Returns the stored child as the TYTLatent type that kFields names for this slot.
    return structField<TYTLatent>(kLatent);
}

void TYTControlPolicy::setLatent(std::shared_ptr<TYTLatent> latent)
{
    setStructField(kLatent, std::move(latent));
}
