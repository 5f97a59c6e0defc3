/*
 * Declares the root log entry as a message with twelve optional fields: client, app, device and
 * misc info, the activation message, instant messages, sessions, imprint, id tracking, active
 * user, control policy and group info. Each field has a getter, a setter, an isSet check and an
 * unset call, all addressed by a FieldIndex slot. Fields that hold a single message are passed as
 * std::shared_ptr, while the list and map fields are optional arrays and dictionaries. Values live
 * in the FieldValues<12> base, and reading, writing, printing and archiving come from TYTMessage.
 */
#pragma once

// The log entry, root of each upload: the client, application, device and environment, then what
// happened since the last upload (sessions, events, errors) and the settings and identity history
// that go with it. Written, read, printed and archived as TYTMessage tells.

#include <cstdint>
#include <memory>
#include <optional>

#include "analytics/Thrift/TYTMessage.h"

// Only declared here: the header names these types only inside std::shared_ptr, which does not
// need a complete type.
class TYTActivateMsg;
class TYTActiveUser;
class TYTAppInfo;
class TYTClientStats;
class TYTControlPolicy;
class TYTDeviceInfo;
class TYTIdTracking;
class TYTImprint;
class TYTMiscInfo;

// Bases are built in the listed order, so the twelve-slot storage exists before the TYTMessage
// part is constructed; inheriting it privately keeps the raw slots out of the public interface.
class TYTUALogEntry : private TYTMessage::FieldValues<12>, public TYTMessage {
public:
    // One schema object shared by every log entry.
    static const Schema kSchema;

    TYTUALogEntry();
    // Takes one argument per field, in the same order as FieldIndex.
    TYTUALogEntry(std::shared_ptr<TYTClientStats> client_stats,
                  std::shared_ptr<TYTAppInfo> app_info, std::shared_ptr<TYTDeviceInfo> device_info,
                  std::shared_ptr<TYTMiscInfo> misc_info,
                  std::shared_ptr<TYTActivateMsg> activate_msg,
                  std::optional<ns::Array> instant_msgs, std::optional<ns::Array> sessions,
                  std::shared_ptr<TYTImprint> imprint, std::shared_ptr<TYTIdTracking> id_tracking,
                  std::shared_ptr<TYTActiveUser> active_user,
                  std::shared_ptr<TYTControlPolicy> control_policy,
                  std::optional<ns::Dictionary> group_info);

    // Message-typed fields get their typed getter and setter out of line; the presence check and
    // the clear go straight to the base by slot index.
    std::shared_ptr<TYTClientStats> client_stats() const;
    void setClient_stats(std::shared_ptr<TYTClientStats> client_stats);
    bool client_statsIsSet() const { return isSet(kClientStats); }
    void unsetClient_stats() { unset(kClientStats); }

    std::shared_ptr<TYTAppInfo> app_info() const;
    void setApp_info(std::shared_ptr<TYTAppInfo> app_info);
    bool app_infoIsSet() const { return isSet(kAppInfo); }
    void unsetApp_info() { unset(kAppInfo); }

    std::shared_ptr<TYTDeviceInfo> device_info() const;
    void setDevice_info(std::shared_ptr<TYTDeviceInfo> device_info);
    bool device_infoIsSet() const { return isSet(kDeviceInfo); }
    void unsetDevice_info() { unset(kDeviceInfo); }

    std::shared_ptr<TYTMiscInfo> misc_info() const;
    void setMisc_info(std::shared_ptr<TYTMiscInfo> misc_info);
    bool misc_infoIsSet() const { return isSet(kMiscInfo); }
    void unsetMisc_info() { unset(kMiscInfo); }

    std::shared_ptr<TYTActivateMsg> activate_msg() const;
    void setActivate_msg(std::shared_ptr<TYTActivateMsg> activate_msg);
    bool activate_msgIsSet() const { return isSet(kActivateMsg); }
    void unsetActivate_msg() { unset(kActivateMsg); }

    /// TYTInstantMsg messages.
    std::optional<ns::Array> instant_msgs() const { return listField(kInstantMsgs); }
    // The array is taken by value and moved into the slot, so passing a temporary costs no extra
    // copy.
    void setInstant_msgs(std::optional<ns::Array> instant_msgs)
    {
        setListField(kInstantMsgs, std::move(instant_msgs));
    }
    bool instant_msgsIsSet() const { return isSet(kInstantMsgs); }
    void unsetInstant_msgs() { unset(kInstantMsgs); }

    /// TYTSession messages.
    std::optional<ns::Array> sessions() const { return listField(kSessions); }
    void setSessions(std::optional<ns::Array> sessions)
    {
        setListField(kSessions, std::move(sessions));
    }
    bool sessionsIsSet() const { return isSet(kSessions); }
    void unsetSessions() { unset(kSessions); }

    std::shared_ptr<TYTImprint> imprint() const;
    void setImprint(std::shared_ptr<TYTImprint> imprint);
    bool imprintIsSet() const { return isSet(kImprint); }
    void unsetImprint() { unset(kImprint); }

    std::shared_ptr<TYTIdTracking> id_tracking() const;
    void setId_tracking(std::shared_ptr<TYTIdTracking> id_tracking);
    bool id_trackingIsSet() const { return isSet(kIdTracking); }
    void unsetId_tracking() { unset(kIdTracking); }

    std::shared_ptr<TYTActiveUser> active_user() const;
    void setActive_user(std::shared_ptr<TYTActiveUser> active_user);
    bool active_userIsSet() const { return isSet(kActiveUser); }
    void unsetActive_user() { unset(kActiveUser); }

    std::shared_ptr<TYTControlPolicy> control_policy() const;
    void setControl_policy(std::shared_ptr<TYTControlPolicy> control_policy);
    bool control_policyIsSet() const { return isSet(kControlPolicy); }
    void unsetControl_policy() { unset(kControlPolicy); }

    /// Numbers by name, each sent as its low 32 bits.
    std::optional<ns::Dictionary> group_info() const { return mapField(kGroupInfo); }
    // Same by-value-then-move pattern as the list setters, through the base's map slot.
    void setGroup_info(std::optional<ns::Dictionary> group_info)
    {
        setMapField(kGroupInfo, std::move(group_info));
    }
    bool group_infoIsSet() const { return isSet(kGroupInfo); }
    void unsetGroup_info() { unset(kGroupInfo); }

private:
    // The enumerators run from 0 to 11 and address the twelve slots of FieldValues<12>. A new
    // field needs a new enumerator here, a larger count in the base and a matching constructor
    // argument.
    enum FieldIndex : size_t {
        kClientStats,
        kAppInfo,
        kDeviceInfo,
        kMiscInfo,
        kActivateMsg,
        kInstantMsgs,
        kSessions,
        kImprint,
        kIdTracking,
        kActiveUser,
        kControlPolicy,
        kGroupInfo
    };
};
