#pragma once

// The delegate a pull-to-refresh table installs on itself, standing between the table and the
// screen's delegate (the receiver): the scrolls and the start and end of drags go to the middle
// man (the table, which shows its pull views and then hands each on to the receiver), every
// other scroll and table operation straight to the receiver. Both are held weakly; an operation
// whose target is gone gets the platform's default answer. Main thread only.

#include <memory>

#include "uikit/TableView.h"

class MessageInterceptor : public ui::TableViewDelegate {
public:
    std::shared_ptr<ui::TableViewDelegate> receiver() const { return m_receiver.lock(); }
    void setReceiver(std::weak_ptr<ui::TableViewDelegate> receiver)
    {
        m_receiver = std::move(receiver);
    }
    std::shared_ptr<ui::ScrollViewDelegate> middleMan() const { return m_middleMan.lock(); }
    void setMiddleMan(std::weak_ptr<ui::ScrollViewDelegate> middleMan)
    {
        m_middleMan = std::move(middleMan);
    }

    // To the middle man when there is one, else to the receiver.
    void scrollViewDidScroll(ui::ScrollView& scrollView) override;
    void scrollViewWillBeginDragging(ui::ScrollView& scrollView) override;
    void scrollViewDidEndDragging(ui::ScrollView& scrollView, bool willDecelerate) override;

    // To the receiver.
    void scrollViewWillBeginDecelerating(ui::ScrollView& scrollView) override;
    void scrollViewDidEndDecelerating(ui::ScrollView& scrollView) override;
    void scrollViewDidEndScrollingAnimation(ui::ScrollView& scrollView) override;
    bool scrollViewShouldScrollToTop(ui::ScrollView& scrollView) override;
    void scrollViewDidScrollToTop(ui::ScrollView& scrollView) override;
    ui::ViewRef viewForZoomingInScrollView(ui::ScrollView& scrollView) override;
    void scrollViewWillBeginZooming(ui::ScrollView& scrollView, ui::View* view) override;
    void scrollViewDidZoom(ui::ScrollView& scrollView) override;
    void scrollViewDidEndZooming(ui::ScrollView& scrollView, ui::View* view, double scale) override;
    std::optional<double> heightForRowAtIndexPath(ui::TableView& table,
                                                  const ui::IndexPath& path) override;
    std::optional<double> heightForHeaderInSection(ui::TableView& table, int section) override;
    std::optional<double> heightForFooterInSection(ui::TableView& table, int section) override;
    ui::ViewRef viewForHeaderInSection(ui::TableView& table, int section) override;
    ui::ViewRef viewForFooterInSection(ui::TableView& table, int section) override;
    void willDisplayCell(ui::TableView& table, ui::TableViewCell& cell,
                         const ui::IndexPath& path) override;
    void didEndDisplayingCell(ui::TableView& table, ui::TableViewCell& cell,
                              const ui::IndexPath& path) override;
    bool shouldHighlightRowAtIndexPath(ui::TableView& table, const ui::IndexPath& path) override;
    std::optional<ui::IndexPath> willSelectRowAtIndexPath(ui::TableView& table,
                                                          const ui::IndexPath& path) override;
    void didSelectRowAtIndexPath(ui::TableView& table, const ui::IndexPath& path) override;
    std::optional<ui::IndexPath> willDeselectRowAtIndexPath(ui::TableView& table,
                                                            const ui::IndexPath& path) override;
    void didDeselectRowAtIndexPath(ui::TableView& table, const ui::IndexPath& path) override;
    ui::TableViewCellEditingStyle editingStyleForRowAtIndexPath(ui::TableView& table,
                                                                const ui::IndexPath& path) override;
    std::optional<std::string>
    titleForDeleteConfirmationButtonForRowAtIndexPath(ui::TableView& table,
                                                      const ui::IndexPath& path) override;

private:
    std::weak_ptr<ui::TableViewDelegate> m_receiver;
    std::weak_ptr<ui::ScrollViewDelegate> m_middleMan;
};
