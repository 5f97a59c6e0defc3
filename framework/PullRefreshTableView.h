#pragma once

// A table with two pull gestures: pulled down past its top and let go, it asks its owner to
// refresh; pulled up past its end and let go, to load more. A header above the content and a
// footer below it show what will happen. The screen stays the table's delegate and data source
// as with any table: the table puts a MessageInterceptor in as the platform's delegate, so that
// its header and footer see every scroll first and the screen then gets every operation as
// usual. The screen hears of the triggers through the pull delegate, and when its request ends
// it turns the refreshing (or loading-more) flag off and sets the last refresh date. Main
// thread only.

#include <memory>
#include <optional>

#include "foundation/Date.h"
#include "framework/LoadMoreTableFooterView.h"
#include "framework/VaultRefreshTableHeaderView.h"
#include "uikit/ClassRegistry.h"
#include "uikit/Nib.h"
#include "uikit/TableView.h"

class MessageInterceptor;
class PullRefreshTableView;

class PullRefreshTableViewDelegate {
public:
    virtual ~PullRefreshTableViewDelegate() = default;
    virtual void pullRefreshTableViewDidTriggerRefresh(PullRefreshTableView& table) = 0;
    virtual void pullRefreshTableViewDidTriggerLoadMore(PullRefreshTableView& table) = 0;
};

class PullRefreshTableView : public ui::TableView,
                             public ui::ScrollViewDelegate,
                             public VaultRefreshTableHeaderDelegate,
                             public LoadMoreTableFooterDelegate,
                             public ui::NibAwakable {
    UI_CLASS(PullRefreshTableView)

    explicit PullRefreshTableView(const ui::Rect& frame = ui::Rect(),
                                  ui::TableViewStyle style = ui::TableViewStyle::Plain);
    ~PullRefreshTableView() override;

    /// Builds the interceptor, the header (just above the content, as tall as the table) and
    /// the footer for the table's size now, in place of earlier ones.
    void config();
    /// The table as an interface file left it, sized: config again.
    void awakeFromNib() override;

    /// The screen's delegate: it gets every operation behind the interceptor.
    void setDelegate(std::weak_ptr<ui::TableViewDelegate> delegate) override;
    /// The platform's reload, then the footer's place for the new content.
    void reloadData() override;
    /// The footer at the end of the content, or at the bottom edge for shorter content.
    void layoutSubviews() override;

    /// Turning it on starts the header's loading look (scrolling the header into view when the
    /// list rests at its top); off ends it. Setting the value it has does nothing. Nobody is
    /// told: the pull delegate hears only of gestures.
    void setPullRefreshTableIsRefreshing(bool refreshing);
    bool pullRefreshTableIsRefreshing() const { return m_pullRefreshTableIsRefreshing; }
    /// The same for the footer.
    void setPullRefreshTableIsLoadingMore(bool loadingMore);
    bool pullRefreshTableIsLoadingMore() const { return m_pullRefreshTableIsLoadingMore; }
    /// A different date is kept and shown by the header at once.
    void setPullLastRefreshDate(std::optional<ns::Date> date);
    const std::optional<ns::Date>& pullLastRefreshDate() const { return m_pullLastRefreshDate; }
    /// The look of both pull views; none gives the default.
    void setPullArrowImage(ui::ImageRef image);
    const ui::ImageRef& pullArrowImage() const { return m_pullArrowImage; }
    void setPullBackgroundColor(std::optional<ui::Color> color);
    const std::optional<ui::Color>& pullBackgroundColor() const { return m_pullBackgroundColor; }
    void setPullTextColor(std::optional<ui::Color> color);
    const std::optional<ui::Color>& pullTextColor() const { return m_pullTextColor; }
    std::shared_ptr<PullRefreshTableViewDelegate> pullDelegate() const
    {
        return m_pullDelegate.lock();
    }
    void setPullDelegate(std::weak_ptr<PullRefreshTableViewDelegate> delegate)
    {
        m_pullDelegate = std::move(delegate);
    }

    // The scrolls, from the interceptor: the header (and footer) first, then the screen.
    void scrollViewDidScroll(ui::ScrollView& scrollView) override;
    void scrollViewDidEndDragging(ui::ScrollView& scrollView, bool willDecelerate) override;
    void scrollViewWillBeginDragging(ui::ScrollView& scrollView) override;

    // The pull views' triggers.
    void vaultRefreshTableHeaderDidTriggerRefresh(VaultRefreshTableHeaderView& view) override;
    std::optional<ns::Date>
    vaultRefreshTableHeaderDataSourceLastUpdated(VaultRefreshTableHeaderView& view) override;
    void loadMoreTableFooterDidTriggerLoadMore(LoadMoreTableFooterView& view) override;

protected:
    void didScroll() override;

private:
    /// Makes the table its pull views' and its interceptor's middle man, once it can be held
    /// weakly (not while it is being made).
    void attachParts();
    void configDisplayProperties();

    std::shared_ptr<VaultRefreshTableHeaderView> m_refreshView;
    std::shared_ptr<LoadMoreTableFooterView> m_loadMoreView;
    std::shared_ptr<MessageInterceptor> m_delegateInterceptor;
    ui::ImageRef m_pullArrowImage;
    std::optional<ui::Color> m_pullBackgroundColor;
    std::optional<ui::Color> m_pullTextColor;
    std::optional<ns::Date> m_pullLastRefreshDate;
    bool m_pullRefreshTableIsRefreshing = false;
    bool m_pullRefreshTableIsLoadingMore = false;
    std::weak_ptr<PullRefreshTableViewDelegate> m_pullDelegate;
    bool m_partsAttached = false;
};
