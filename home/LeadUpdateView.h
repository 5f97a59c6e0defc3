#pragma once

// The hint overlay that points at the update the server asks for: a darkened full-screen picture
// whose words and arrow lead to one button, the start-date or the end-date update, with a close
// button in the corner. Built from the interface file "LeadUpdateView"; the home screen places it
// over its navigation controller's view, prepares it for one of the two updates and is its
// delegate. Main thread only.

#include <memory>

#include "uikit/ClassRegistry.h"
#include "uikit/View.h"

namespace ui {
class Button;
class Control;
class ImageView;
} // namespace ui

class LeadUpdateViewDelegate;

class LeadUpdateView : public ui::View {
    UI_CLASS(LeadUpdateView)

    static constexpr const char* kNibName = "LeadUpdateView";

    /// An empty overlay: the interface file builds the real one (rz::instanceFromNib).
    LeadUpdateView();
    explicit LeadUpdateView(const ui::Rect& frame);

    /// Prepares the overlay for the start date: the start button placed by the screen's height,
    /// the end button hidden, the localized picture "update_start" and a green close button.
    void leadUpdateStartDate();
    /// The same for the end date (the button also centred horizontally), with "update_end" and
    /// a red close button.
    void leadUpdateEndDate();

    /// The buttons' actions: the overlay goes, then the delegate hears the update (close only
    /// removes the overlay).
    void updateStartDate(ui::Control& sender);
    void updateEndDate(ui::Control& sender);
    void close(ui::Control& sender);

    std::shared_ptr<ui::ImageView> leadUpdateImageView() const
    {
        return m_leadUpdateImageView.lock();
    }
    void setLeadUpdateImageView(std::weak_ptr<ui::ImageView> view)
    {
        m_leadUpdateImageView = std::move(view);
    }
    std::shared_ptr<ui::Button> leadUpdateCloseButton() const
    {
        return m_leadUpdateCloseButton.lock();
    }
    void setLeadUpdateCloseButton(std::weak_ptr<ui::Button> button)
    {
        m_leadUpdateCloseButton = std::move(button);
    }
    std::shared_ptr<ui::Button> startDateButton() const { return m_startDateButton.lock(); }
    void setStartDateButton(std::weak_ptr<ui::Button> button)
    {
        m_startDateButton = std::move(button);
    }
    std::shared_ptr<ui::Button> endDateButton() const { return m_endDateButton.lock(); }
    void setEndDateButton(std::weak_ptr<ui::Button> button) { m_endDateButton = std::move(button); }
    std::shared_ptr<LeadUpdateViewDelegate> delegate() const { return m_delegate.lock(); }
    void setDelegate(std::weak_ptr<LeadUpdateViewDelegate> delegate)
    {
        m_delegate = std::move(delegate);
    }

private:
    /// The overlay takes the picture's size and shows it.
    void showPicture(const char* key);

    std::weak_ptr<ui::ImageView> m_leadUpdateImageView;
    std::weak_ptr<ui::Button> m_leadUpdateCloseButton;
    std::weak_ptr<ui::Button> m_startDateButton;
    std::weak_ptr<ui::Button> m_endDateButton;
    std::weak_ptr<LeadUpdateViewDelegate> m_delegate;
};
