#pragma once

// Hands the history that the app's legacy version kept on the device (the legacy store,
// DBService) to the server once after an upgrade: a chain of six requests, each sent only after
// the previous one succeeded — periods, period-date entries, the cycle-length chart, the
// period-length chart, intimacy days and the pad-change reminder setting. The starter (the
// application delegate on activation, or the upgrade-time account screen) decides whether the
// upload is still due, sets itself as the delegate, starts the chain and records the upload as
// done when told the last step succeeded. A stopped chain is not resumed: the next start sends
// everything again from the first step. One shared service; main thread only.

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "foundation/Error.h"
#include "foundation/Value.h"

class UploadAllDataService;

class UploadAllDataServiceDelegate {
public:
    virtual ~UploadAllDataServiceDelegate() = default;

    /// A step failed and the chain stopped. `service` is always null; `error` is the transport's
    /// error, or none when the server answered without success.
    virtual void uploadService(UploadAllDataService* service,
                               const std::optional<ns::Error>& error) = 0;
    /// Every step succeeded.
    virtual void allDataUploaded() {}
};

class UploadAllDataService : public std::enable_shared_from_this<UploadAllDataService> {
public:
    static constexpr const char* kMenstruationPath = "/menstruation/old_menstruation/";
    static constexpr const char* kUserInputPath = "/menstruation/old_user_input/";
    static constexpr const char* kLengthChartPath = "/menstruation/old_length_chart/";
    static constexpr const char* kPeriodChartPath = "/menstruation/old_period_chart/";
    static constexpr const char* kSexTimePath = "/menstruation/old_sex_time/";
    static constexpr const char* kSettingsPath = "/menstruation/old_sanitary_notification/";
    static constexpr const char* kReplaceMenstruationPath =
        "/menstruation/replace_old_menstruation/";
    /// Attempts of each request before its failure is reported.
    static constexpr int kRetryCount = 2;
    /// The domain of the error reported when a step's data cannot be written as JSON text.
    static constexpr const char* kErrorDomain = "UploadAllDataService";

    /// The shared service, made on first use.
    static const std::shared_ptr<UploadAllDataService>& sharedService();

    /// The party to report to (held weakly).
    std::shared_ptr<UploadAllDataServiceDelegate> c() const { return m_c.lock(); }
    void setC(std::weak_ptr<UploadAllDataServiceDelegate> c) { m_c = std::move(c); }

    /// Removes the upload's one-value settings (progress marks and edited periods).
    static void clear();
    /// Starts the chain at its first step when the network is reachable. A start while a chain
    /// is under way does nothing: both would send the same history, every row twice.
    void uploadDataIfNecessary();

    // The six steps; each goes on to the next when the server accepts it.
    void uploadMenstruation();
    void uploadUserInputs();
    void uploadChartData();
    void uploadChartData2();
    void uploadSex();
    void uploadSettings();

    /// Sends each period listed in ModifiedMenstruations, one request each without waiting,
    /// and takes an id off the list when the server accepts it.
    void uploadUpdateMenstruation();

private:
    enum class Step { Menstruation, UserInputs, LengthChart, PeriodChart, Sex, Settings };

    // Steps 1 to 5: the step's rows of the legacy store as one JSON-text parameter.
    void sendRows(Step step);
    // Posts the step's request; its reply leads to stepSucceeded or stepFailed.
    void send(Step step, const char* path, std::function<void(ns::Dictionary&)> appendParameters);
    void stepSucceeded(Step step, const ns::Value& responseObject);
    void stepFailed(const std::optional<ns::Error>& error);

    std::weak_ptr<UploadAllDataServiceDelegate> m_c;
    bool m_uploading = false;
};
