/*
 * Wires a table to its pull header and footer. config makes a MessageInterceptor the platform's
 * delegate, with the screen's delegate as its receiver, and places the header above the content
 * and the footer below it. attachParts then makes the table the interceptor's middle man and the
 * delegate of both views, once sharedView can return it. Every entry point calls attachParts for
 * that reason. Scrolls reach the header and footer first and the screen's delegate after them. The
 * views' triggers set the flags and tell the pull delegate, and the screen clears the flags again
 * through the setters.
 */
#include "framework/PullRefreshTableView.h"

#include <algorithm>

#include "framework/MessageInterceptor.h"
#include "framework/UIView+RZ.h"

PullRefreshTableView::PullRefreshTableView(const ui::Rect& frame, ui::TableViewStyle style)
    : ui::TableView(frame, style)
{
    // config runs here with the constructor's frame; a table loaded from an interface file runs it
    // again in awakeFromNib, at its final size.
    config();
}

PullRefreshTableView::~PullRefreshTableView() = default;

void PullRefreshTableView::config()
{
    double width = bounds().size.width;
    double height = bounds().size.height;

    // A second config keeps the screen's delegate behind the new interceptor.
    std::weak_ptr<ui::TableViewDelegate> receiver =
        m_delegateInterceptor ? m_delegateInterceptor->receiver() : delegate();
    // A new interceptor on every call; the base setter below replaces the old one as the
    // platform's delegate.
    m_delegateInterceptor = std::make_shared<MessageInterceptor>();
    m_delegateInterceptor->setReceiver(receiver);
    // The base setter is called directly, because the override would store the interceptor as its
    // own receiver.
    ui::TableView::setDelegate(m_delegateInterceptor);

    // Both flags restart off, so a second config drops any loading in progress without telling
    // anyone.
    m_pullRefreshTableIsRefreshing = false;
    m_pullRefreshTableIsLoadingMore = false;

    // Earlier views are removed first, so that repeated configs leave one header and one footer.
    if (m_refreshView)
        m_refreshView->removeFromSuperview();
    if (m_loadMoreView)
        m_loadMoreView->removeFromSuperview();
    // At y = -height the header lies wholly above the content: for a 400-point table it spans -400
    // to 0.
    m_refreshView =
        std::make_shared<VaultRefreshTableHeaderView>(ui::Rect(0, -height, width, height));
    addSubview(m_refreshView);
    // The footer starts one table height down; layoutSubviews later moves it to the content's end.
    m_loadMoreView = std::make_shared<LoadMoreTableFooterView>(ui::Rect(0, height, width, height));
    addSubview(m_loadMoreView);
    // Applies the stored colours and image to the new views, so settings made before a second
    // config carry over.
    configDisplayProperties();

    // Reset so the new interceptor and views get their middle man and delegates.
    m_partsAttached = false;
    attachParts();
}

void PullRefreshTableView::awakeFromNib()
{
    config();
}

void PullRefreshTableView::attachParts()
{
    if (m_partsAttached)
        return;
    // With no shared pointer yet, the call does nothing and a later entry point tries again.
    auto self = std::static_pointer_cast<PullRefreshTableView>(sharedView());
    if (!self)
        return;
    // Set only after self is known, so a failed attempt leaves the next call free to retry.
    m_partsAttached = true;
    m_delegateInterceptor->setMiddleMan(std::static_pointer_cast<ui::ScrollViewDelegate>(self));
    m_refreshView->setDelegate(std::static_pointer_cast<VaultRefreshTableHeaderDelegate>(self));
    m_loadMoreView->setDelegate(std::static_pointer_cast<LoadMoreTableFooterDelegate>(self));
}

void PullRefreshTableView::setDelegate(std::weak_ptr<ui::TableViewDelegate> delegate)
{
    attachParts();
    // With no interceptor yet, the delegate goes to the base class; config later takes it as the
    // receiver through delegate().
    if (!m_delegateInterceptor) {
        ui::TableView::setDelegate(std::move(delegate));
        return;
    }
    // Cleared and installed again, so that the table asks the delegate afresh for everything.
    ui::TableView::setDelegate(std::weak_ptr<ui::TableViewDelegate>());
    m_delegateInterceptor->setReceiver(std::move(delegate));
    ui::TableView::setDelegate(m_delegateInterceptor);
}

void PullRefreshTableView::reloadData()
{
    attachParts();
    ui::TableView::reloadData();
    // The footer is handed a scroll event against the new content, as it would get after a scroll
    // by the user.
    m_loadMoreView->vaultRefreshScrollViewDidScroll(*this);
}

void PullRefreshTableView::layoutSubviews()
{
    attachParts();
    ui::TableView::layoutSubviews();
    double content = contentSize().height;
    double height = bounds().size.height;
    // With content 300 in a 500-point table: 300 + (500 - 300) = 500, the bottom edge. With
    // content 800: 800 + (500 - 500) = 800, the content's end.
    rz::setTop(*m_loadMoreView, content + (height - std::min(height, content)));
}

void PullRefreshTableView::didScroll()
{
    attachParts();
    ui::TableView::didScroll();
}

void PullRefreshTableView::setPullRefreshTableIsRefreshing(bool refreshing)
{
    attachParts();
    // Equal values return early, so the header is never started or stopped twice.
    if (refreshing == m_pullRefreshTableIsRefreshing)
        return;
    m_pullRefreshTableIsRefreshing = refreshing;
    if (refreshing)
        m_refreshView->startAnimatingWithScrollView(*this);
    else
        m_refreshView->vaultRefreshScrollViewDataSourceDidFinishedLoading(*this);
}

void PullRefreshTableView::setPullRefreshTableIsLoadingMore(bool loadingMore)
{
    attachParts();
    if (loadingMore == m_pullRefreshTableIsLoadingMore)
        return;
    m_pullRefreshTableIsLoadingMore = loadingMore;
    if (loadingMore)
        m_loadMoreView->startAnimatingWithScrollView(*this);
    else
        m_loadMoreView->vaultRefreshScrollViewDataSourceDidFinishedLoading(*this);
}

void PullRefreshTableView::setPullLastRefreshDate(std::optional<ns::Date> date)
{
    attachParts();
    // Dates are compared as optionals, so clearing the date counts as a change and refreshes the
    // header too.
    if (date == m_pullLastRefreshDate)
        return;
    m_pullLastRefreshDate = date;
    m_refreshView->refreshLastUpdatedDate();
}

void PullRefreshTableView::setPullArrowImage(ui::ImageRef image)
{
    // The same image does nothing; a different one restyles both views.
    if (image == m_pullArrowImage)
        return;
    m_pullArrowImage = std::move(image);
    configDisplayProperties();
}

void PullRefreshTableView::setPullBackgroundColor(std::optional<ui::Color> color)
{
    if (color == m_pullBackgroundColor)
        return;
    m_pullBackgroundColor = std::move(color);
    configDisplayProperties();
}

void PullRefreshTableView::setPullTextColor(std::optional<ui::Color> color)
{
    if (color == m_pullTextColor)
        return;
    m_pullTextColor = std::move(color);
    configDisplayProperties();
}

void PullRefreshTableView::configDisplayProperties()
{
    // Both views get the raw optional values; an empty one gives the default look.
    m_refreshView->setBackgroundColor(m_pullBackgroundColor, m_pullTextColor, m_pullArrowImage);
    m_loadMoreView->setBackgroundColor(m_pullBackgroundColor, m_pullTextColor, m_pullArrowImage);
}

void PullRefreshTableView::scrollViewDidScroll(ui::ScrollView& scrollView)
{
    // The header and footer update before the screen's delegate hears of the scroll.
    m_refreshView->vaultRefreshScrollViewDidScroll(scrollView);
    m_loadMoreView->vaultRefreshScrollViewDidScroll(scrollView);
    // The receiver is held weakly; if the screen's delegate is gone, it is skipped.
    if (auto receiver = m_delegateInterceptor->receiver())
        receiver->scrollViewDidScroll(scrollView);
}

void PullRefreshTableView::scrollViewDidEndDragging(ui::ScrollView& scrollView, bool willDecelerate)
{
    m_refreshView->vaultRefreshScrollViewDidEndDragging(scrollView);
    m_loadMoreView->vaultRefreshScrollViewDidEndDragging(scrollView);
    if (auto receiver = m_delegateInterceptor->receiver())
        receiver->scrollViewDidEndDragging(scrollView, willDecelerate);
}

void PullRefreshTableView::scrollViewWillBeginDragging(ui::ScrollView& scrollView)
{
    // Only the header is told that a drag starts; the footer is not.
    m_refreshView->vaultRefreshScrollViewWillBeginDragging(scrollView);
    if (auto receiver = m_delegateInterceptor->receiver())
        receiver->scrollViewWillBeginDragging(scrollView);
}

void PullRefreshTableView::vaultRefreshTableHeaderDidTriggerRefresh(VaultRefreshTableHeaderView&)
{
    // The flag only: the header starts its own loading look.
    m_pullRefreshTableIsRefreshing = true;
    // The pull delegate is weak; without one, the trigger only sets the flag.
    if (auto delegate = m_pullDelegate.lock())
        delegate->pullRefreshTableViewDidTriggerRefresh(*this);
}

std::optional<ns::Date>
PullRefreshTableView::vaultRefreshTableHeaderDataSourceLastUpdated(VaultRefreshTableHeaderView&)
{
    return m_pullLastRefreshDate;
}

void PullRefreshTableView::loadMoreTableFooterDidTriggerLoadMore(LoadMoreTableFooterView&)
{
    // The field is set directly, not through the setter, so the footer, already loading, is not
    // started a second time.
    m_pullRefreshTableIsLoadingMore = true;
    if (auto delegate = m_pullDelegate.lock())
        delegate->pullRefreshTableViewDidTriggerLoadMore(*this);
}
