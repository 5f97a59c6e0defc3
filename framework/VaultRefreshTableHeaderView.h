#pragma once

// The view above a pull-to-refresh table's content: an arrow, a status text and a spinner that
// show whether letting go will refresh, and when the list was last updated. It follows the
// table's scrolls (the table hands them on): pulled down more than 65 points it arms, released
// at 65 or more it tells its delegate and keeps itself open while loading. Main thread only.

#include <memory>
#include <optional>

#include "foundation/Date.h"
#include "framework/PullRefreshParts.h"
#include "uikit/ClassRegistry.h"
#include "uikit/View.h"

namespace ui {
class ActivityIndicatorView;
class Label;
class Layer;
class ScrollView;
} // namespace ui

class VaultRefreshTableHeaderView;

class VaultRefreshTableHeaderDelegate {
public:
    virtual ~VaultRefreshTableHeaderDelegate() = default;
    /// The user let go of a pull far enough down.
    virtual void vaultRefreshTableHeaderDidTriggerRefresh(VaultRefreshTableHeaderView& view) = 0;
    /// When the list was last updated; none: the header shows no last-update text.
    virtual std::optional<ns::Date>
    vaultRefreshTableHeaderDataSourceLastUpdated(VaultRefreshTableHeaderView&)
    {
        return std::nullopt;
    }
};

class VaultRefreshTableHeaderView : public ui::View {
    UI_CLASS(VaultRefreshTableHeaderView)

    /// Labels, arrow and spinner laid out from the frame's bottom, in the Normal state with the
    /// default look.
    explicit VaultRefreshTableHeaderView(const ui::Rect& frame = ui::Rect());

    PullState state() const { return m_state; }
    /// Shows the state: Pulling turns the arrow half a turn (animated), Normal puts it upright
    /// (animated only when coming from Pulling) and refreshes the last-update text, Loading
    /// hides it and runs the spinner.
    void setState(PullState state);
    using ui::View::setBackgroundColor;
    /// The background, text colour and arrow image; each none gives its default.
    void setBackgroundColor(std::optional<ui::Color> backgroundColor,
                            std::optional<ui::Color> textColor, ui::ImageRef arrowImage);
    /// Asks the delegate for the last update and shows how long ago it was (minutes within the
    /// hour, hours within the day, else days); moves the status text up when there is one.
    void refreshLastUpdatedDate();

    // The scroll view's events, as the table hands them on.
    void vaultRefreshScrollViewDidScroll(ui::ScrollView& scrollView);
    void vaultRefreshScrollViewWillBeginDragging(ui::ScrollView& scrollView);
    void vaultRefreshScrollViewDidEndDragging(ui::ScrollView& scrollView);
    /// Shows the loading look and opens the top inset to 60; a list resting at its top is
    /// scrolled to show the header.
    void startAnimatingWithScrollView(ui::ScrollView& scrollView);
    /// Closes the top inset and goes back to Normal.
    void vaultRefreshScrollViewDataSourceDidFinishedLoading(ui::ScrollView& scrollView);

    std::shared_ptr<VaultRefreshTableHeaderDelegate> delegate() const { return m_delegate.lock(); }
    void setDelegate(std::weak_ptr<VaultRefreshTableHeaderDelegate> delegate)
    {
        m_delegate = std::move(delegate);
    }

    // What it shows, for those who look.
    const std::shared_ptr<ui::Label>& lastUpdatedLabel() const { return m_lastUpdatedLabel; }
    const std::shared_ptr<ui::Label>& statusLabel() const { return m_statusLabel; }
    const std::shared_ptr<ui::Layer>& arrowLayer() const { return m_arrowImage; }
    const std::shared_ptr<ui::ActivityIndicatorView>& activityView() const
    {
        return m_activityView;
    }
    bool isLoading() const { return m_isLoading; }

private:
    std::weak_ptr<VaultRefreshTableHeaderDelegate> m_delegate;
    PullState m_state = PullState::Normal;
    std::shared_ptr<ui::Label> m_lastUpdatedLabel;
    std::shared_ptr<ui::Label> m_statusLabel;
    std::shared_ptr<ui::Layer> m_arrowImage;
    std::shared_ptr<ui::ActivityIndicatorView> m_activityView;
    bool m_isLoading = false;
};
