/*
 * Holds the registration details of one app: localized names and descriptions; install, icon,
 * watermark and download URLs; refresh flags and times; and version numbers, each with a plain
 * getter and setter. Optional strings keep "absent" apart from "empty". encodeWithCoder and
 * initWithCoder turn the fields into keyed archive entries and back. registerForCoding registers
 * the class under the same name that className returns.
 */
#pragma once

// A description of an app registered with Chatnest, prepared for keyed archiving. rankWeight is
// not archived.

#include <cstdint>
#include <optional>
#include <string>

#include "foundation/Coding.h"
#include "foundation/Object.h"

// Combines ns::Object, which supplies className and description, with ns::Coding, whose two
// overrides below carry the archive round trip. Getters return references to members, which
// reflect later setter calls.
class AppRegisterInfo : public ns::Object, public ns::Coding {
public:
    // Setters store values as given; none checks a range or ties one field to another.
    uint64_t appInfoVer() const { return m_appInfoVer; }
    void setAppInfoVer(uint64_t appInfoVer) { m_appInfoVer = appInfoVer; }
    bool needUpdateInfo() const { return m_needUpdateInfo; }
    void setNeedUpdateInfo(bool needUpdateInfo) { m_needUpdateInfo = needUpdateInfo; }
    bool needUpdateIcon() const { return m_needUpdateIcon; }
    void setNeedUpdateIcon(bool needUpdateIcon) { m_needUpdateIcon = needUpdateIcon; }
    bool needUpdateWatermark() const { return m_needUpdateWatermark; }
    void setNeedUpdateWatermark(bool needUpdateWatermark)
    {
        m_needUpdateWatermark = needUpdateWatermark;
    }
    // String setters take the optional by value and move it in, so an rvalue argument is not
    // copied twice. Passing std::nullopt marks the field absent, which archiving keeps distinct
    // from "".
    const std::optional<std::string>& appName() const { return m_appName; }
    void setAppName(std::optional<std::string> appName) { m_appName = std::move(appName); }
    const std::optional<std::string>& appName4ZhTw() const { return m_appName4ZhTw; }
    void setAppName4ZhTw(std::optional<std::string> appName4ZhTw)
    {
        m_appName4ZhTw = std::move(appName4ZhTw);
    }
    const std::optional<std::string>& appName4EnUs() const { return m_appName4EnUs; }
    void setAppName4EnUs(std::optional<std::string> appName4EnUs)
    {
        m_appName4EnUs = std::move(appName4EnUs);
    }
    // appID is the value description prints next to appName.
    const std::optional<std::string>& appID() const { return m_appID; }
    void setAppID(std::optional<std::string> appID) { m_appID = std::move(appID); }
    const std::optional<std::string>& appIdentifier() const { return m_appIdentifier; }
    void setAppIdentifier(std::optional<std::string> appIdentifier)
    {
        m_appIdentifier = std::move(appIdentifier);
    }
    const std::optional<std::string>& appDescription() const { return m_appDescription; }
    void setAppDescription(std::optional<std::string> appDescription)
    {
        m_appDescription = std::move(appDescription);
    }
    const std::optional<std::string>& appDescription4ZhTw() const { return m_appDescription4ZhTw; }
    void setAppDescription4ZhTw(std::optional<std::string> appDescription4ZhTw)
    {
        m_appDescription4ZhTw = std::move(appDescription4ZhTw);
    }
    const std::optional<std::string>& appDescription4EnUs() const { return m_appDescription4EnUs; }
    void setAppDescription4EnUs(std::optional<std::string> appDescription4EnUs)
    {
        m_appDescription4EnUs = std::move(appDescription4EnUs);
    }
    const std::optional<std::string>& appInstallUrl() const { return m_appInstallUrl; }
    void setAppInstallUrl(std::optional<std::string> appInstallUrl)
    {
        m_appInstallUrl = std::move(appInstallUrl);
    }
    bool appAddedByUser() const { return m_appAddedByUser; }
    void setAppAddedByUser(bool appAddedByUser) { m_appAddedByUser = appAddedByUser; }
    const std::optional<std::string>& appIconUrl() const { return m_appIconUrl; }
    void setAppIconUrl(std::optional<std::string> appIconUrl)
    {
        m_appIconUrl = std::move(appIconUrl);
    }
    const std::optional<std::string>& appWatermarkUrl() const { return m_appWatermarkUrl; }
    void setAppWatermarkUrl(std::optional<std::string> appWatermarkUrl)
    {
        m_appWatermarkUrl = std::move(appWatermarkUrl);
    }
    // The three last-update times are 32-bit here, although they are archived as 64-bit integers,
    // so decoding narrows them back.
    uint32_t lastUpdateInfoTime() const { return m_lastUpdateInfoTime; }
    void setLastUpdateInfoTime(uint32_t lastUpdateInfoTime)
    {
        m_lastUpdateInfoTime = lastUpdateInfoTime;
    }
    uint32_t lastUpdateWatermarkTime() const { return m_lastUpdateWatermarkTime; }
    void setLastUpdateWatermarkTime(uint32_t lastUpdateWatermarkTime)
    {
        m_lastUpdateWatermarkTime = lastUpdateWatermarkTime;
    }
    uint32_t lastUpdateIconTime() const { return m_lastUpdateIconTime; }
    void setLastUpdateIconTime(uint32_t lastUpdateIconTime)
    {
        m_lastUpdateIconTime = lastUpdateIconTime;
    }
    const std::optional<std::string>& appTypeList() const { return m_appTypeList; }
    void setAppTypeList(std::optional<std::string> appTypeList)
    {
        m_appTypeList = std::move(appTypeList);
    }
    const std::optional<std::string>& appDevInfo() const { return m_appDevInfo; }
    void setAppDevInfo(std::optional<std::string> appDevInfo)
    {
        m_appDevInfo = std::move(appDevInfo);
    }
    // appInfoFlag and appUpdateVersion are archived as int32, not as 64-bit integers like the
    // times.
    uint32_t appInfoFlag() const { return m_appInfoFlag; }
    void setAppInfoFlag(uint32_t appInfoFlag) { m_appInfoFlag = appInfoFlag; }
    uint32_t appUpdateVersion() const { return m_appUpdateVersion; }
    void setAppUpdateVersion(uint32_t appUpdateVersion) { m_appUpdateVersion = appUpdateVersion; }
    bool appCanShowNew() const { return m_appCanShowNew; }
    void setAppCanShowNew(bool appCanShowNew) { m_appCanShowNew = appCanShowNew; }
    bool isNewApp() const { return m_isNewApp; }
    void setIsNewApp(bool isNewApp) { m_isNewApp = isNewApp; }
    const std::optional<std::string>& appDownloadUrl() const { return m_appDownloadUrl; }
    void setAppDownloadUrl(std::optional<std::string> appDownloadUrl)
    {
        m_appDownloadUrl = std::move(appDownloadUrl);
    }
    const std::optional<std::string>& appDownloadUrlMD5() const { return m_appDownloadUrlMD5; }
    void setAppDownloadUrlMD5(std::optional<std::string> appDownloadUrlMD5)
    {
        m_appDownloadUrlMD5 = std::move(appDownloadUrlMD5);
    }
    uint32_t nextUpdateInfoTime() const { return m_nextUpdateInfoTime; }
    void setNextUpdateInfoTime(uint32_t nextUpdateInfoTime)
    {
        m_nextUpdateInfoTime = nextUpdateInfoTime;
    }
    // rankWeight lives only in memory; to carry it into a decoded object, call setRankWeight after
    // initWithCoder.
    uint32_t rankWeight() const { return m_rankWeight; }
    void setRankWeight(uint32_t rankWeight) { m_rankWeight = rankWeight; }

    // Writes each field except rankWeight under its archive key.
    void encodeWithCoder(ns::KeyedArchiver& coder) const override;
    // Replaces the archived fields from the coder rather than merging, so absent text entries
    // clear values set earlier.
    void initWithCoder(ns::KeyedUnarchiver& coder) override;
    /// Makes the class known to the keyed unarchiver.
    static void registerForCoding();

    /// "{ name:<appName> appid:<appID>}".
    std::string description() const override;

    // Returns the same string that registerForCoding passes to registerCodingClass.
    std::string className() const override { return "AppRegisterInfo"; }

private:
    // Members start at zero, false or absent, so a default-built object archives as a record with
    // every key present but nothing set.
    uint64_t m_appInfoVer = 0;
    bool m_needUpdateInfo = false;
    bool m_needUpdateIcon = false;
    bool m_needUpdateWatermark = false;
    // Name and description each have a base text plus 4ZhTw and 4EnUs variants; no member chooses
    // among them.
    std::optional<std::string> m_appName;
    std::optional<std::string> m_appName4ZhTw;
    std::optional<std::string> m_appName4EnUs;
    std::optional<std::string> m_appID;
    std::optional<std::string> m_appIdentifier;
    std::optional<std::string> m_appDescription;
    std::optional<std::string> m_appDescription4ZhTw;
    std::optional<std::string> m_appDescription4EnUs;
    std::optional<std::string> m_appInstallUrl;
    // Archived under the key "added", not under its member name.
    bool m_appAddedByUser = false;
    std::optional<std::string> m_appIconUrl;
    std::optional<std::string> m_appWatermarkUrl;
    uint32_t m_lastUpdateInfoTime = 0;
    uint32_t m_lastUpdateWatermarkTime = 0;
    uint32_t m_lastUpdateIconTime = 0;
    std::optional<std::string> m_appTypeList;
    std::optional<std::string> m_appDevInfo;
    uint32_t m_appInfoFlag = 0;
    uint32_t m_appUpdateVersion = 0;
    bool m_appCanShowNew = false;
    bool m_isNewApp = false;
    // The download URL and its MD5 text are stored independently; nothing here checks that they
    // agree.
    std::optional<std::string> m_appDownloadUrl;
    std::optional<std::string> m_appDownloadUrlMD5;
    uint32_t m_nextUpdateInfoTime = 0;
    // Stays 0 after decoding a new object, because initWithCoder never writes it.
    uint32_t m_rankWeight = 0;
};
