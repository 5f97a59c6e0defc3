#pragma once

// The view below a pull-to-refresh table's content (or at its bottom edge when the content is
// shorter): an arrow, a status text and a spinner that show whether letting go will load more.
// It follows the table's scrolls: pulled up more than 65 points past the end it arms, released
// at 65 or more it tells its delegate and keeps itself in view while loading. Main thread only.

#include <memory>
#include <optional>

#include "framework/PullRefreshParts.h"
#include "uikit/ClassRegistry.h"
#include "uikit/View.h"

namespace ui {
class ActivityIndicatorView;
class Label;
class Layer;
class ScrollView;
} // namespace ui

class LoadMoreTableFooterView;

class LoadMoreTableFooterDelegate {
public:
    virtual ~LoadMoreTableFooterDelegate() = default;
    /// The user let go of a pull far enough up.
    virtual void loadMoreTableFooterDidTriggerLoadMore(LoadMoreTableFooterView& view) = 0;
};

class LoadMoreTableFooterView : public ui::View {
    UI_CLASS(LoadMoreTableFooterView)

    /// Label, arrow and spinner laid out from the frame's top, in the Normal state with the
    /// default look.
    explicit LoadMoreTableFooterView(const ui::Rect& frame = ui::Rect());

    PullState state() const { return m_state; }
    /// Shows the state: Pulling puts the arrow upright (animated), Normal turns it half a turn
    /// (animated only when coming from Pulling), Loading hides it and runs the spinner.
    void setState(PullState state);
    using ui::View::setBackgroundColor;
    /// The background, text colour and arrow image; each none gives its default.
    void setBackgroundColor(std::optional<ui::Color> backgroundColor,
                            std::optional<ui::Color> textColor, ui::ImageRef arrowImage);

    /// How far the end of the content (the top of content shorter than the view) lies below
    /// its resting place: 0 at rest, -d when pulled up d points beyond.
    double scrollViewOffsetFromBottom(const ui::ScrollView& scrollView) const;
    /// The empty band below content shorter than the view, else 0.
    double visibleTableHeightDiffWithBoundsHeight(const ui::ScrollView& scrollView) const;

    // The scroll view's events, as the table hands them on.
    void vaultRefreshScrollViewDidScroll(ui::ScrollView& scrollView);
    void vaultRefreshScrollViewDidEndDragging(ui::ScrollView& scrollView);
    /// Shows the loading look and opens the bottom inset to 60 plus the empty band; a list
    /// resting at its end is scrolled to show the footer.
    void startAnimatingWithScrollView(ui::ScrollView& scrollView);
    /// Closes the bottom inset and goes back to Normal.
    void vaultRefreshScrollViewDataSourceDidFinishedLoading(ui::ScrollView& scrollView);

    std::shared_ptr<LoadMoreTableFooterDelegate> delegate() const { return m_delegate.lock(); }
    void setDelegate(std::weak_ptr<LoadMoreTableFooterDelegate> delegate)
    {
        m_delegate = std::move(delegate);
    }

    // What it shows, for those who look.
    const std::shared_ptr<ui::Label>& statusLabel() const { return m_statusLabel; }
    const std::shared_ptr<ui::Layer>& arrowLayer() const { return m_arrowImage; }
    const std::shared_ptr<ui::ActivityIndicatorView>& activityView() const
    {
        return m_activityView;
    }
    bool isLoading() const { return m_isLoading; }

private:
    std::weak_ptr<LoadMoreTableFooterDelegate> m_delegate;
    PullState m_state = PullState::Normal;
    std::shared_ptr<ui::Label> m_statusLabel;
    std::shared_ptr<ui::Layer> m_arrowImage;
    std::shared_ptr<ui::ActivityIndicatorView> m_activityView;
    bool m_isLoading = false;
};
