#pragma once

// The one-value settings: each class keeps one value in the user defaults under its own name
// (see SingleSave.h). The classes with operations of their own have headers of their own and
// are included here, so that this one header gives every one-value setting.

#include "core/BrimolaToken.h"
#include "core/CeSuanSetting.h"
#include "core/PasswordSave.h"
#include "core/PushProcess.h"
#include "core/SingleArraySave.h"
#include "core/SingleBooleanSave.h"
#include "core/SingleDictSave.h"
#include "core/SingleIntegerSave.h"
#include "core/SingleObjectSave.h"
#include "core/SingleSave.h"
#include "core/SingleStringSave.h"
#include "core/UserPregnancy.h"

/// The server's id of this device (request parameter "device_id").
class DeviceServerId final : public SingleSave<DeviceServerId, SingleStringSave> {
public:
    static constexpr const char* kClassName = "DeviceServerId";
};

/// The push device token as hexadecimal text (request parameter "push_id").
class PushIdSave final : public SingleSave<PushIdSave, SingleStringSave> {
public:
    static constexpr const char* kClassName = "PushIdSave";
};

/// The gender chosen at registration.
class GenderSave final : public SingleSave<GenderSave, SingleStringSave> {
public:
    static constexpr const char* kClassName = "GenderSave";
};

/// The id of the last gift shown in the portal tab.
class LastGiftQestion final : public SingleSave<LastGiftQestion, SingleStringSave> {
public:
    static constexpr const char* kClassName = "LastGiftQestion";
};

/// The e-mail address typed in the bind-account wizard.
class EmailSave final : public SingleSave<EmailSave, SingleStringSave> {
public:
    static constexpr const char* kClassName = "EmailSave";
};

/// The phone number typed in the bind-account wizard.
class PhoneSave final : public SingleSave<PhoneSave, SingleStringSave> {
public:
    static constexpr const char* kClassName = "PhoneSave";
};

/// The reply cache's key list.
class CacheArrayPersistence final : public SingleSave<CacheArrayPersistence, SingleArraySave> {
public:
    static constexpr const char* kClassName = "CacheArrayPersistence";
};

/// Ids of edited legacy cycles, for the one-time upload of legacy data.
class ModifiedMenstruations final : public SingleSave<ModifiedMenstruations, SingleArraySave> {
public:
    static constexpr const char* kClassName = "ModifiedMenstruations";
};

/// The user's goal: 1 contraception, any other value conceive.
class UserGoal final : public SingleSave<UserGoal, SingleIntegerSave> {
public:
    static constexpr const char* kClassName = "UserGoal";
};

/// The cycle's regularity level: 0, 1 or 2.
class MenstruationGuiLv final : public SingleSave<MenstruationGuiLv, SingleIntegerSave> {
public:
    static constexpr const char* kClassName = "MenstruationGuiLv";
};

/// Progress mark of the one-time upload of legacy cycles.
class UploadMenId final : public SingleSave<UploadMenId, SingleIntegerSave> {
public:
    static constexpr const char* kClassName = "UploadMenId";
};

/// Progress mark of the one-time upload of legacy daily records.
class UploadUserInputId final : public SingleSave<UploadUserInputId, SingleIntegerSave> {
public:
    static constexpr const char* kClassName = "UploadUserInputId";
};

/// Progress mark of the one-time upload of the legacy cycle-length chart.
class UploadLengthChartId final : public SingleSave<UploadLengthChartId, SingleIntegerSave> {
public:
    static constexpr const char* kClassName = "UploadLengthChartId";
};

/// Progress mark of the one-time upload of the legacy period chart.
class UploadPeriodChartId final : public SingleSave<UploadPeriodChartId, SingleIntegerSave> {
public:
    static constexpr const char* kClassName = "UploadPeriodChartId";
};

/// Progress mark of the one-time upload of legacy intimacy records.
class UploadSexId final : public SingleSave<UploadSexId, SingleIntegerSave> {
public:
    static constexpr const char* kClassName = "UploadSexId";
};

/// The birthday chosen at registration (a date).
class BirthdaySave final : public SingleSave<BirthdaySave, SingleObjectSave> {
public:
    static constexpr const char* kClassName = "BirthdaySave";
};

/// When the registration's basic-information step was confirmed (a date).
class RegisterLeadDateSave final : public SingleSave<RegisterLeadDateSave, SingleObjectSave> {
public:
    static constexpr const char* kClassName = "RegisterLeadDateSave";
};

/// The intimacy help cover was shown.
class SexHelpIsShown final : public SingleSave<SexHelpIsShown, SingleBooleanSave> {
public:
    static constexpr const char* kClassName = "SexHelpIsShown";
};

/// The body-feature help cover was shown.
class BodyFetureHelpIsShown final : public SingleSave<BodyFetureHelpIsShown, SingleBooleanSave> {
public:
    static constexpr const char* kClassName = "BodyFetureHelpIsShown";
};

/// The legacy settings were uploaded.
class UploadSettingSent final : public SingleSave<UploadSettingSent, SingleBooleanSave> {
public:
    static constexpr const char* kClassName = "UploadSettingSent";
};

/// Nothing writes it any more; the cycle service removes it.
class SystemMenstruationDict final : public SingleSave<SystemMenstruationDict, SingleDictSave> {
public:
    static constexpr const char* kClassName = "SystemMenstruationDict";
};
