/*
 * Defines the log entry's field table, schema, constructors and out-of-line struct accessors.
 * Eleven of the twelve rows point at another message's kSchema, so this file includes every nested
 * type. Each getter asks TYTMessage for its slot's value typed as that class, and each setter
 * hands a shared_ptr over by slot number. The value constructor fills all twelve fields in
 * field-id order.
 */
#include "analytics/Thrift/TYTUALogEntry.h"

#include "analytics/Thrift/TYTActivateMsg.h"
#include "analytics/Thrift/TYTActiveUser.h"
#include "analytics/Thrift/TYTAppInfo.h"
#include "analytics/Thrift/TYTClientStats.h"
#include "analytics/Thrift/TYTControlPolicy.h"
#include "analytics/Thrift/TYTDeviceInfo.h"
#include "analytics/Thrift/TYTIdTracking.h"
#include "analytics/Thrift/TYTImprint.h"
#include "analytics/Thrift/TYTInstantMsg.h"
#include "analytics/Thrift/TYTMiscInfo.h"
#include "analytics/Thrift/TYTSession.h"

namespace {

using Kind = TYTMessage::Kind;

// The first four rows (ids 1 to 4) are flagged true and the rest false. Lists 6 and 7 name
// TYTInstantMsg and TYTSession as element schemas, and group_info (id 12) is a Map with no schema.
constexpr TYTMessage::Field kFields[] = {
    {1, "client_stats", Kind::Struct, true, &TYTClientStats::kSchema},
    {2, "app_info", Kind::Struct, true, &TYTAppInfo::kSchema},
    {3, "device_info", Kind::Struct, true, &TYTDeviceInfo::kSchema},
    {4, "misc_info", Kind::Struct, true, &TYTMiscInfo::kSchema},
    {5, "activate_msg", Kind::Struct, false, &TYTActivateMsg::kSchema},
    {6, "instant_msgs", Kind::List, false, &TYTInstantMsg::kSchema},
    {7, "sessions", Kind::List, false, &TYTSession::kSchema},
    {8, "imprint", Kind::Struct, false, &TYTImprint::kSchema},
    {9, "id_tracking", Kind::Struct, false, &TYTIdTracking::kSchema},
    {10, "active_user", Kind::Struct, false, &TYTActiveUser::kSchema},
    {11, "control_policy", Kind::Struct, false, &TYTControlPolicy::kSchema},
    {12, "group_info", Kind::Map, false},
};

} // namespace

// Constant-initialized, like the nested schemas it reaches through kFields, so none of the
// addresses taken there depends on dynamic initialization order.
constinit const TYTMessage::Schema TYTUALogEntry::kSchema{
    "UALogEntry", "TYTUALogEntry", &makeMessage<TYTUALogEntry>, kFields, &typeid(TYTUALogEntry)};

TYTUALogEntry::TYTUALogEntry() : TYTMessage(kSchema, m_fieldValues) {}

// The constructor body only forwards: each argument, null or empty included, goes to its setter,
// even for the four rows flagged true.
TYTUALogEntry::TYTUALogEntry(
    std::shared_ptr<TYTClientStats> client_stats, std::shared_ptr<TYTAppInfo> app_info,
    std::shared_ptr<TYTDeviceInfo> device_info, std::shared_ptr<TYTMiscInfo> misc_info,
    std::shared_ptr<TYTActivateMsg> activate_msg, std::optional<ns::Array> instant_msgs,
    std::optional<ns::Array> sessions, std::shared_ptr<TYTImprint> imprint,
    std::shared_ptr<TYTIdTracking> id_tracking, std::shared_ptr<TYTActiveUser> active_user,
    std::shared_ptr<TYTControlPolicy> control_policy, std::optional<ns::Dictionary> group_info)
    : TYTMessage(kSchema, m_fieldValues)
{
    // The setter order matches the table, from client_stats (id 1) to group_info (id 12).
    setClient_stats(std::move(client_stats));
    setApp_info(std::move(app_info));
    setDevice_info(std::move(device_info));
    setMisc_info(std::move(misc_info));
    setActivate_msg(std::move(activate_msg));
    setInstant_msgs(std::move(instant_msgs));
    setSessions(std::move(sessions));
    setImprint(std::move(imprint));
    setId_tracking(std::move(id_tracking));
    setActive_user(std::move(active_user));
    setControl_policy(std::move(control_policy));
    setGroup_info(std::move(group_info));
}

// Returns the slot's value as shared_ptr<TYTClientStats>; the typed call is instantiated here,
// where the class's full definition is included.
std::shared_ptr<TYTClientStats> TYTUALogEntry::client_stats() const
{
    return structField<TYTClientStats>(kClientStats);
}

void TYTUALogEntry::setClient_stats(std::shared_ptr<TYTClientStats> client_stats)
{
    setStructField(kClientStats, std::move(client_stats));
}

std::shared_ptr<TYTAppInfo> TYTUALogEntry::app_info() const
{
    return structField<TYTAppInfo>(kAppInfo);
}

void TYTUALogEntry::setApp_info(std::shared_ptr<TYTAppInfo> app_info)
{
    setStructField(kAppInfo, std::move(app_info));
}

std::shared_ptr<TYTDeviceInfo> TYTUALogEntry::device_info() const
{
    return structField<TYTDeviceInfo>(kDeviceInfo);
}

void TYTUALogEntry::setDevice_info(std::shared_ptr<TYTDeviceInfo> device_info)
{
    setStructField(kDeviceInfo, std::move(device_info));
}

std::shared_ptr<TYTMiscInfo> TYTUALogEntry::misc_info() const
{
    return structField<TYTMiscInfo>(kMiscInfo);
}

void TYTUALogEntry::setMisc_info(std::shared_ptr<TYTMiscInfo> misc_info)
{
    setStructField(kMiscInfo, std::move(misc_info));
}

std::shared_ptr<TYTActivateMsg> TYTUALogEntry::activate_msg() const
{
    return structField<TYTActivateMsg>(kActivateMsg);
}

void TYTUALogEntry::setActivate_msg(std::shared_ptr<TYTActivateMsg> activate_msg)
{
    setStructField(kActivateMsg, std::move(activate_msg));
}

// imprint (id 8) uses the same TYTImprint schema as TYTResponse's imprint field.
std::shared_ptr<TYTImprint> TYTUALogEntry::imprint() const
{
    return structField<TYTImprint>(kImprint);
}

void TYTUALogEntry::setImprint(std::shared_ptr<TYTImprint> imprint)
{
    setStructField(kImprint, std::move(imprint));
}

std::shared_ptr<TYTIdTracking> TYTUALogEntry::id_tracking() const
{
    return structField<TYTIdTracking>(kIdTracking);
}

void TYTUALogEntry::setId_tracking(std::shared_ptr<TYTIdTracking> id_tracking)
{
    setStructField(kIdTracking, std::move(id_tracking));
}

std::shared_ptr<TYTActiveUser> TYTUALogEntry::active_user() const
{
    return structField<TYTActiveUser>(kActiveUser);
}

void TYTUALogEntry::setActive_user(std::shared_ptr<TYTActiveUser> active_user)
{
    setStructField(kActiveUser, std::move(active_user));
}

// Like every getter here, this asks TYTMessage for slot kControlPolicy typed as TYTControlPolicy;
// TYTMessage decides what an unset field yields.
std::shared_ptr<TYTControlPolicy> TYTUALogEntry::control_policy() const
{
    return structField<TYTControlPolicy>(kControlPolicy);
}

void TYTUALogEntry::setControl_policy(std::shared_ptr<TYTControlPolicy> control_policy)
{
    setStructField(kControlPolicy, std::move(control_policy));
}
