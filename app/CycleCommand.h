#pragma once

// The "cycle" command: logs in as the stand-in server's demo user, uploads a period (--start
// yyyy-MM-dd, --period N, --cycle N; today, 5 and 28 by default) as a new cycle, stores the
// accepted reply, downloads the current cycle as the app does on becoming active, and prints
// the stored record, this month's day types as a text calendar and the two forecast cycles.

#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "app/Command.h"
#include "core/DownloadMenstruationService.h"
#include "core/UploadMenstruationService.h"
#include "foundation/Date.h"

class MenstruationObject;

class CycleCommand : public Command,
                     public UploadMenstruationServiceDelegate,
                     public DownloadMenstruationServiceDelegate,
                     public std::enable_shared_from_this<CycleCommand> {
public:
    static constexpr const char* kName = "cycle";
    static constexpr int kDefaultPeriod = 5;
    static constexpr int kDefaultCycle = 28;
    /// The longest period or cycle the flags take, in days.
    static constexpr int kMaximumDays = 365;

    explicit CycleCommand(std::ostream& out);

    std::optional<std::string> parseArguments(const std::vector<std::string>& arguments) override;
    void start(Finish finish) override;

    /// The start date to upload (today's midnight unless --start was given).
    ns::Date startDate() const;
    int period() const { return m_period; }
    int cycle() const { return m_cycle; }

    // The upload's delegate.
    void uploadService(UploadMenstruationService& service,
                       const std::optional<ns::Error>& error) override;
    void showMessageWithSpinner(const std::optional<std::string>& message) override;
    void dismissHud() override;
    void uploadService(UploadMenstruationService& service, const ns::Dictionary& succeed) override;

    // The download's delegate.
    void DownloadMenstruationError(const ns::Error& error) override;
    void getMenstruation() override;
    void noMenstruationData() override;

private:
    void finish(std::optional<std::string> error);
    void printReport(const MenstruationObject& record) const;

    std::ostream& m_out;
    std::optional<ns::Date> m_startDate;
    int m_period = kDefaultPeriod;
    int m_cycle = kDefaultCycle;
    Finish m_finish;
};
