#pragma once

// Sends a period's start date with its period and cycle lengths and a state code that tells the
// server what kind of change this is, and hands the accepted reply to its delegate (which
// stores it with Utility::parseAndSaveMenstruation and refreshes the home screen). Each request
// uses a new service, made with std::make_shared; the request keeps the service until its reply
// has been handled, and the delegate is held weakly. Main thread only.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "foundation/Date.h"
#include "foundation/Error.h"
#include "foundation/Value.h"

class UploadMenstruationService;

class UploadMenstruationServiceDelegate {
public:
    virtual ~UploadMenstruationServiceDelegate() = default;

    /// The upload failed: the transport's error, or none when the server refused it.
    virtual void uploadService(UploadMenstruationService& service,
                               const std::optional<ns::Error>& error) = 0;
    virtual void showMessageWithSpinner(const std::optional<std::string>& message) = 0;
    virtual void dismissHud() = 0;
    /// The server accepted the upload; `succeed` is its parsed reply.
    virtual void uploadService(UploadMenstruationService& service,
                               const ns::Dictionary& succeed) = 0;
};

class UploadMenstruationService : public std::enable_shared_from_this<UploadMenstruationService> {
public:
    static constexpr const char* kNewCyclePath = "/menstruation/upload_new_calu_menstruation/";
    static constexpr const char* kCurrentCyclePath =
        "/menstruation/upload_current_calu_menstruation/";
    /// What the user sees when the server finds the phone's date wrong (status 4).
    static constexpr const char* kWrongDateMessage =
        "手机日期错误，无法提交数据。请前往设置，更改本地时间。";

    /// State codes of the entry points.
    static constexpr int32_t kStateNew = 0;
    static constexpr int32_t kStateEndDate = 20;
    static constexpr int32_t kStateStartDate = 70;
    static constexpr int32_t kStateRestore = 90;
    static constexpr int32_t kStateRemainBegin = 100;

    /// initWithDelegate:
    explicit UploadMenstruationService(std::weak_ptr<UploadMenstruationServiceDelegate> delegate);

    std::shared_ptr<UploadMenstruationServiceDelegate> delegate() const
    {
        return m_delegate.lock();
    }
    void setDelegate(std::weak_ptr<UploadMenstruationServiceDelegate> delegate)
    {
        m_delegate = std::move(delegate);
    }
    /// Whether the delegate is asked to show a spinner around the request; off by default.
    bool showHud() const { return m_showHud; }
    void setShowHud(bool showHud) { m_showHud = showHud; }

    /// A new cycle (state 0).
    void newWithStartDate(ns::Date startDate, int period, int cycle);
    /// A new cycle with the caller's state (0, or 20 when the new period has already ended).
    void newWithStartDate(ns::Date startDate, int period, int cycle, int32_t state);
    /// A new cycle, state 90.
    void restoreWithStartDate(ns::Date startDate, int period, int cycle);
    /// A new cycle, state 100.
    void remainBeginWithNewURL(ns::Date startDate, int period, int cycle);
    /// The current cycle with the caller's state (40 from the end-date adjustment, 110 at the
    /// end of a pregnancy).
    void updateWithStartDate(ns::Date startDate, int period, int cycle, int32_t state);
    /// The current cycle, state 20.
    void updateEndDateWithStartDate(ns::Date startDate, int period, int cycle);
    /// The current cycle, state 70.
    void updateStartDateWithStartDate(ns::Date startDate, int period, int cycle);
    /// The current cycle, state 100.
    void remainBegin(ns::Date startDate, int period, int cycle);

    /// Draws a group id (the present second less a random number below 100,000) and sends.
    void requestWithSubUrl(const std::string& subUrl, int32_t state, ns::Date startDate, int period,
                           int cycle);
    /// Sends the upload: the three stored preferences, the start date, the period and cycle
    /// end dates (each twice), the state, the group id and the edit time.
    void requestWithSubUrl(const std::string& subUrl, int32_t state, ns::Date startDate, int period,
                           int cycle, int64_t groupId);

    /// The present time in whole seconds less a random number below 100,000.
    static int64_t drawGroupId();

private:
    void handleReply(const ns::Value& responseObject);
    void handleFailure(const ns::Error& error);

    std::weak_ptr<UploadMenstruationServiceDelegate> m_delegate;
    bool m_showHud = false;
};
