#pragma once

// A holder for a chart seen in landscape: the basal-temperature month chart, between the
// navigation bar and the tab bar, with the app's back button. It turns with the device; turned
// back to portrait it tells whoever listens ("LandscapeChartDismissNotifications") and leaves the
// navigation stack at once. Made by class name ("LandscapeChartController") and pushed. Main
// thread only.

#include <memory>
#include <optional>
#include <string>

#include "uikit/ClassRegistry.h"
#include "uikit/ViewController.h"

class TemperatureChartView;

class LandscapeChartController : public ui::ViewController {
    UI_CLASS(LandscapeChartController)

    static constexpr const char* kDismissNotification = "LandscapeChartDismissNotifications";

    LandscapeChartController();
    explicit LandscapeChartController(std::optional<std::string> nibName);

    void viewDidLoad() override;
    void viewDidLayoutSubviews() override;
    void didReceiveMemoryWarning() override;
    unsigned long long supportedInterfaceOrientations() const override;
    bool shouldAutorotate() const override { return true; }
    bool shouldAutorotateToInterfaceOrientation(ui::InterfaceOrientation) const override
    {
        return true;
    }
    void willRotateToInterfaceOrientation(ui::InterfaceOrientation orientation,
                                          double duration) override;

    /// The chart the holder shows.
    const std::shared_ptr<TemperatureChartView>& chartView() const { return m_chartView; }
    void setChartView(std::shared_ptr<TemperatureChartView> chart)
    {
        m_chartView = std::move(chart);
    }

private:
    void placeChart();

    std::shared_ptr<TemperatureChartView> m_chartView;
};
