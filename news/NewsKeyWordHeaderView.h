#pragma once

// The header of a keyword group: the group's heading keyword on an orange tag at the left, a
// thin line behind it, and at the right a button that folds or unfolds the group ("news_reduce"
// while unfolded, "news_add" while folded). Only the fold button acts; its tag says the section.
// Main thread only.

#include <memory>
#include <string>

#include "uikit/ClassRegistry.h"
#include "uikit/View.h"

namespace ui {
class Button;
class Control;
class ImageView;
} // namespace ui

class NewsKeyWordHeaderViewDeledate;

class NewsKeyWordHeaderView : public ui::View {
    UI_CLASS(NewsKeyWordHeaderView)

    static constexpr const char* kUnfoldedImage = "news_reduce";
    static constexpr const char* kFoldedImage = "news_add";

    explicit NewsKeyWordHeaderView(const ui::Rect& frame = ui::Rect());

    /// Shows the heading keyword and the fold button's symbol for the group's state.
    void setUpMainKeyWord(const std::string& mainKeyWord, bool isUnfold);
    /// The fold button's action: passes the button on to the delegate.
    void mainKeyWordButtonClick(ui::Control& button);

    std::shared_ptr<NewsKeyWordHeaderViewDeledate> delegate() const { return m_delegate.lock(); }
    void setDelegate(std::weak_ptr<NewsKeyWordHeaderViewDeledate> delegate)
    {
        m_delegate = std::move(delegate);
    }
    const std::shared_ptr<ui::ImageView>& splitLine() const { return m_splitLine; }
    void setSplitLine(std::shared_ptr<ui::ImageView> view) { m_splitLine = std::move(view); }
    const std::shared_ptr<ui::Button>& mainKeyWordButton() const { return m_mainKeyWordButton; }
    void setMainKeyWordButton(std::shared_ptr<ui::Button> button)
    {
        m_mainKeyWordButton = std::move(button);
    }
    const std::shared_ptr<ui::Button>& showDetailButton() const { return m_showDetailButton; }
    void setShowDetailButton(std::shared_ptr<ui::Button> button)
    {
        m_showDetailButton = std::move(button);
    }

private:
    std::weak_ptr<NewsKeyWordHeaderViewDeledate> m_delegate;
    std::shared_ptr<ui::ImageView> m_splitLine;
    std::shared_ptr<ui::Button> m_mainKeyWordButton;
    std::shared_ptr<ui::Button> m_showDetailButton;
};
