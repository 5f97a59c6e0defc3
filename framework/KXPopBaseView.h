#pragma once

// The pop-up view of the pop-up manager KXPopViewMgr: a view the size of the application's
// window holding a white panel with a title and one button per title (the first green, the
// others grey), and a close button above the panel's right corner. A button reports its index
// through `allBlock` ({"KXPopClickIdx": index}, 0 for the first); a tap on the view's background
// or on the close button asks the delegate (the pop-up panel holding the view) to close. The
// view never removes itself. Sizes scale with the screen's width (× width ÷ 320). Main thread
// only.

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/Value.h"
#include "framework/ContainerDelegate.h"
#include "uikit/ClassRegistry.h"
#include "uikit/View.h"

namespace ui {
class Control;
class GestureRecognizer;
} // namespace ui

class KXPopBaseView : public ui::View {
    UI_CLASS(KXPopBaseView)

    /// The key of the tapped button's index in what allBlock gets.
    static constexpr const char* kClickIndexKey = "KXPopClickIdx";
    using AllBlock = std::function<void(const ns::Dictionary&)>;

    /// A view of class T (KXPopBaseView or a subclass that lays out its own panel) the size of
    /// the application delegate's window (of the screen without one), built by T's
    /// addAllSubviewsWithTitle (initWithTitle:Btns:).
    template <class T = KXPopBaseView>
    static std::shared_ptr<T> initWithTitle(std::string_view title,
                                            const std::vector<std::string>& Btns)
    {
        auto view = std::make_shared<T>();
        view->addAllSubviewsWithTitle(title, Btns);
        return view;
    }

    /// An empty view the size of the application window; initWithTitle builds on it.
    KXPopBaseView();

    /// Builds the panel: the title, the buttons, the close button and the background tap.
    virtual void addAllSubviewsWithTitle(std::string_view title,
                                         const std::vector<std::string>& Btns);
    /// clickToClosePopView.
    void handleSingleTap(ui::GestureRecognizer& recognizer);
    /// Asks the delegate to close the view.
    void clickToClosePopView();
    /// Hands allBlock the index of the tapped button (its tag − 1).
    void clickPopWithIndex(ui::Control& sender);

    std::shared_ptr<ContainerDelegate> delegate() const { return m_delegate.lock(); }
    void setDelegate(std::weak_ptr<ContainerDelegate> delegate)
    {
        m_delegate = std::move(delegate);
    }
    const AllBlock& allBlock() const { return m_allBlock; }
    void setAllBlock(AllBlock block) { m_allBlock = std::move(block); }

private:
    std::weak_ptr<ContainerDelegate> m_delegate;
    AllBlock m_allBlock;
};
