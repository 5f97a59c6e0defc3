#pragma once

// Questions put to the user in a platform alert of two or three buttons, each button running the
// block given for it. One block alert shows at a time: a request made while one is on screen is
// dropped (nothing shows, and the alert on screen keeps the blocks of its own question). The
// home, login, history and account screens ask through it. Main thread only.

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "uikit/AlertView.h"

class AlertWithBlock : public ui::AlertViewDelegate,
                       public std::enable_shared_from_this<AlertWithBlock> {
public:
    using Block = std::function<void()>;

    /// The shared instance, made on first use.
    static std::shared_ptr<AlertWithBlock> shareInstance();

    /// An alert with the title and message whose first button (the cancel button, index 0)
    /// runs `button1Clicked` and whose second runs `button2Click`.
    static void alertWithTitle(std::string_view title, std::string_view Content,
                               std::string_view ButtonTitle1, std::string_view ButtonTitle2,
                               Block button1Clicked, Block button2Click);
    /// The same with a third button (index 2) running `button3Clicked`.
    static void alertWithTitle(std::string_view title, std::string_view Content,
                               std::string_view ButtonTitle1, std::string_view ButtonTitle2,
                               std::string_view ButtonTitle3, Block button1Clicked,
                               Block button2Click, Block button3Clicked);

    /// As the alert closes: index 0 runs the first block, 1 the second, any other the third.
    /// A missing block runs nothing.
    void willDismissWithButtonIndex(ui::AlertView& alertView, int buttonIndex) override;

    /// Whether a block alert is on screen.
    bool isShowing() const;
    const Block& button1Clicked() const { return m_button1Clicked; }
    void setButton1Clicked(Block block) { m_button1Clicked = std::move(block); }
    const Block& button2Clicked() const { return m_button2Clicked; }
    void setButton2Clicked(Block block) { m_button2Clicked = std::move(block); }
    const Block& button3Clicked() const { return m_button3Clicked; }
    void setButton3Clicked(Block block) { m_button3Clicked = std::move(block); }

private:
    void show(std::string_view title, std::string_view message, std::string_view cancelTitle,
              std::vector<std::string> otherTitles, Block first, Block second, Block third);

    bool m_showing = false;
    // The alert on screen; an alert the toolkit dropped without closing it frees the slot.
    std::weak_ptr<ui::AlertView> m_alert;
    Block m_button1Clicked;
    Block m_button2Clicked;
    Block m_button3Clicked;
};
