/*
 * An alert card centred in the window, plus its registration with the class runtime: the
 * UIAlertViewDelegate protocol, the UIAlertView delegate property and initialiser, and an adapter
 * class that forwards runtime messages to a C++ AlertViewDelegate. Every delegate message leaves
 * through sendIfResponds on whatever object m_delegate holds, so a runtime delegate and an adapter
 * around a C++ delegate are reached the same way. layoutPanel places the title and message, then
 * the buttons, side by side when there are exactly two and stacked otherwise, recording separator
 * rectangles that drawRect fills. show asks the delegate whether to enable the first other button
 * before presenting.
 */
#include "uikit/AlertView.h"

#include <algorithm>
#include <cmath>

#include "coregraphics/Context.h"
#include "coregraphics/ImageContext.h"
#include "runtime/ClassDefinition.h"
#include "runtime/Messaging.h"
#include "runtime/Protocol.h"
#include "uikit/Button.h"
#include "uikit/Label.h"

namespace ui {

namespace {

constexpr double kTextInset = 16;
constexpr double kTextTop = 19;
constexpr double kTextBottom = 19;
constexpr double kTextGap = 4;
constexpr double kButtonHeight = 44;
const Color kSeparatorColor = Color::white(0.78);

// Built once, on the first call to selectors(), as a function-local static.
struct Selectors {
    rt::Selector setDelegate{"setDelegate:"};
    rt::Selector clicked{"alertView:clickedButtonAtIndex:"};
    rt::Selector cancel{"alertViewCancel:"};
    rt::Selector willPresent{"willPresentAlertView:"};
    rt::Selector didPresent{"didPresentAlertView:"};
    rt::Selector willDismiss{"alertView:willDismissWithButtonIndex:"};
    rt::Selector didDismiss{"alertView:didDismissWithButtonIndex:"};
    rt::Selector shouldEnable{"alertViewShouldEnableFirstOtherButton:"};
};

const Selectors& selectors()
{
    static const Selectors made;
    return made;
}

// Stands for a C++ AlertViewDelegate in the runtime.
class AlertViewDelegateAdapter final : public rt::DelegateAdapter<AlertViewDelegate> {
public:
    using Alert = std::shared_ptr<AlertView>;
    using DelegateAdapter::DelegateAdapter;

    void clicked(const Alert& alert, long index)
    {
        // Each forwarder drops the message when the C++ delegate has expired or the alert is null.
        if (auto delegate = target(); delegate && alert)
            delegate->clickedButtonAtIndex(*alert, static_cast<int>(index));
    }
    void cancel(const Alert& alert)
    {
        if (auto delegate = target(); delegate && alert)
            delegate->alertViewCancel(*alert);
    }
    void willPresent(const Alert& alert)
    {
        if (auto delegate = target(); delegate && alert)
            delegate->willPresentAlertView(*alert);
    }
    void didPresent(const Alert& alert)
    {
        if (auto delegate = target(); delegate && alert)
            delegate->didPresentAlertView(*alert);
    }
    void willDismiss(const Alert& alert, long index)
    {
        if (auto delegate = target(); delegate && alert)
            delegate->willDismissWithButtonIndex(*alert, static_cast<int>(index));
    }
    void didDismiss(const Alert& alert, long index)
    {
        if (auto delegate = target(); delegate && alert)
            delegate->didDismissWithButtonIndex(*alert, static_cast<int>(index));
    }
    bool shouldEnableFirstOtherButton(const Alert& alert)
    {
        auto delegate = target();
        // Answers true when there is no delegate or alert, so the first other button stays
        // enabled.
        return !delegate || !alert || delegate->alertViewShouldEnableFirstOtherButton(*alert);
    }

    std::string className() const override { return "UIAlertViewDelegateAdapter"; }
};

// The runtime initialiser (initWithTitle:message:delegate:cancelButtonTitle:otherButtonTitles:,
// the other titles as an array): the delegate goes through the setter.
rt::Id initAlert(const std::shared_ptr<AlertView>& alert, const std::string& title,
                 const std::string& message, const rt::Id& delegate, const ns::Value& cancelTitle,
                 const ns::Array& otherTitles)
{
    alert->setTitle(title);
    alert->setMessage(message);
    // Sent as a message rather than set directly, so the delegate takes the same path as an
    // assignment to the runtime property.
    rt::msgSend(alert, selectors().setDelegate, delegate);
    // The cancel button is added only when the value is a string; it is added first, so it gets
    // index 0 and the other titles follow from 1.
    if (cancelTitle.isString())
        alert->setCancelButtonIndex(alert->addButtonWithTitle(cancelTitle.asString()));
    for (const auto& other : otherTitles)
        alert->addButtonWithTitle(other.stringValue());
    return alert;
}

// Runs during static initialisation, registering the protocol before the adapter class that
// declares conformance to it; the stored true only marks that this ran.
const bool kDescribed = [] {
    rt::describeProtocol("UIAlertViewDelegate", [](rt::ProtocolBuilder& protocol) {
        // Type encodings: v is void, @ an object, : the selector, q a long index and B a bool
        // answer.
        protocol.adopts("NSObject")
            .optional("alertView:clickedButtonAtIndex:", "v@:@q")
            .optional("alertViewCancel:", "v@:@")
            .optional("willPresentAlertView:", "v@:@")
            .optional("didPresentAlertView:", "v@:@")
            .optional("alertView:willDismissWithButtonIndex:", "v@:@q")
            .optional("alertView:didDismissWithButtonIndex:", "v@:@q")
            .optional("alertViewShouldEnableFirstOtherButton:", "B@:@");
    });
    rt::describe<AlertView>("UIAlertView", [](rt::ClassBuilder<AlertView>& alert) {
        alert.property<&AlertView::delegateObject, &AlertView::setDelegateObject>(
            "delegate", "T@\"<UIAlertViewDelegate>\",W,N");
        alert.method("initWithTitle:message:delegate:cancelButtonTitle:otherButtonTitles:",
                     initAlert);
    });
    rt::describe<AlertViewDelegateAdapter>(
        "UIAlertViewDelegateAdapter", [](rt::ClassBuilder<AlertViewDelegateAdapter>& adapter) {
            adapter.method<&AlertViewDelegateAdapter::clicked>("alertView:clickedButtonAtIndex:");
            adapter.method<&AlertViewDelegateAdapter::cancel>("alertViewCancel:");
            adapter.method<&AlertViewDelegateAdapter::willPresent>("willPresentAlertView:");
            adapter.method<&AlertViewDelegateAdapter::didPresent>("didPresentAlertView:");
            adapter.method<&AlertViewDelegateAdapter::willDismiss>(
                "alertView:willDismissWithButtonIndex:");
            adapter.method<&AlertViewDelegateAdapter::didDismiss>(
                "alertView:didDismissWithButtonIndex:");
            adapter.method<&AlertViewDelegateAdapter::shouldEnableFirstOtherButton>(
                "alertViewShouldEnableFirstOtherButton:");
            adapter.conformsTo("UIAlertViewDelegate");
        });
    return true;
}();

} // namespace

AlertView::AlertView()
{
    setBackgroundColor(Color::white(0.97));
    layer()->setCornerRadius(7);
    // Clipping keeps the buttons' corners inside the 7-point rounded corners.
    setClipsToBounds(true);
    titleLabel()->setFont(Font::boldSystemFont(17));
    m_messageLabel = std::make_shared<Label>();
    m_messageLabel->setFont(Font::systemFont(13));
    m_messageLabel->setTextAlignment(TextAlignment::Center);
    m_messageLabel->setNumberOfLines(0);
    m_messageLabel->setLineBreakMode(LineBreakMode::WordWrap);
    addSubview(m_messageLabel);
}

AlertView::AlertView(std::string title, std::string message,
                     std::weak_ptr<AlertViewDelegate> delegate,
                     std::optional<std::string> cancelButtonTitle,
                     std::vector<std::string> otherButtonTitles)
    : AlertView()
{
    setTitle(std::move(title));
    m_messageLabel->setText(std::move(message));
    // Goes through setDelegate, so a C++ delegate reaches the runtime setter just as the
    // initialiser's delegate does.
    setDelegate(std::move(delegate));
    if (cancelButtonTitle)
        setCancelButtonIndex(addButtonWithTitle(std::move(*cancelButtonTitle)));
    for (auto& other : otherButtonTitles)
        addButtonWithTitle(std::move(other));
}

const std::string& AlertView::message() const
{
    return m_messageLabel->text();
}

void AlertView::setMessage(std::string message)
{
    m_messageLabel->setText(std::move(message));
    // Relaid only when shown and inside a superview.
    if (isVisible() && superview())
        layoutPanel(superview()->bounds());
}

std::shared_ptr<AlertViewDelegate> AlertView::delegate() const
{
    return AlertViewDelegateAdapter::targetOf(m_delegate.adapter());
}

void AlertView::setDelegate(std::weak_ptr<AlertViewDelegate> delegate)
{
    rt::Id adapter;
    // An expired pointer leaves the adapter empty, so assigning it clears the delegate.
    if (!delegate.expired())
        adapter = std::make_shared<AlertViewDelegateAdapter>(std::move(delegate));
    // Given the alert's own id and the setter's selector, so that the adapter is stored through
    // setDelegate:.
    m_delegate.assignAdapter(rt::idOf(*this), selectors().setDelegate, std::move(adapter));
}

void AlertView::show()
{
    if (isVisible())
        return;
    // With cancel at 0 and one other button this asks about button 1; with only a cancel button
    // the index is -1 and buttonAtIndex gives null, so nothing is asked.
    if (auto button = buttonAtIndex(firstOtherButtonIndex())) {
        button->setEnabled(
            rt::askIfResponds<bool>(m_delegate.get(), selectors().shouldEnable, rt::idOf(*this))
                .value_or(true));
    }
    present(AlertWindow::Kind::Alert, message());
}

void AlertView::cancel()
{
    // A hidden alert sends no alertViewCancel.
    if (!isVisible())
        return;
    rt::sendIfResponds(m_delegate.get(), selectors().cancel, rt::idOf(*this));
    // The index sent is -1 when there is no cancel button.
    dismissWithClickedButtonIndex(cancelButtonIndex(), true);
}

void AlertView::layoutPanel(const Rect& windowBounds)
{
    double textWidth = kWidth - 2 * kTextInset;
    double y = kTextTop;
    auto placeText = [&](Label& label) {
        // An empty label is hidden and takes no height.
        if (label.text().empty()) {
            label.setHidden(true);
            return;
        }
        Size fitted = label.sizeThatFits(Size{textWidth, 0});
        // y passes kTextTop only after a label has been placed, so the gap falls between title and
        // message only.
        if (y > kTextTop)
            y += kTextGap;
        label.setFrame(Rect(kTextInset, y, textWidth, fitted.height));
        label.setHidden(false);
        y += fitted.height;
    };
    placeText(*titleLabel());
    placeText(*m_messageLabel);
    // A title 20 high and a message 32 high give y = 19 + 20 + 4 + 32 + 19 = 94, where the first
    // separator goes.
    y += kTextBottom;

    m_separators.clear();
    m_separators.push_back(Rect(0, y, kWidth, 0.5));
    const auto& all = buttons();
    int cancel = cancelButtonIndex();
    for (int index = 0; index < numberOfButtons(); ++index) {
        all[size_t(index)]->titleLabel()->setFont(index == cancel ? Font::boldSystemFont(17)
                                                                  : Font::systemFont(17));
    }
    if (all.size() == 2) {
        // Two buttons sit side by side, the cancel button at the left.
        int left = cancel == 1 ? 1 : 0;
        int right = 1 - left;
        double half = kWidth / 2;
        all[size_t(left)]->setFrame(Rect(0, y, half, kButtonHeight));
        all[size_t(right)]->setFrame(Rect(half, y, half, kButtonHeight));
        m_separators.push_back(Rect(half, y, 0.5, kButtonHeight));
        y += kButtonHeight;
    } else {
        // Otherwise they stack in order, the cancel button last.
        std::vector<int> order;
        for (int index = 0; index < numberOfButtons(); ++index) {
            if (index != cancel)
                order.push_back(index);
        }
        // Three buttons with cancel at 0 stack in the order 1, 2, 0.
        if (cancel >= 0)
            order.push_back(cancel);
        bool first = true;
        for (int index : order) {
            // Separators go between stacked buttons; the one above the first was added before the
            // loop.
            if (!first)
                m_separators.push_back(Rect(0, y, kWidth, 0.5));
            first = false;
            all[size_t(index)]->setFrame(Rect(0, y, kWidth, kButtonHeight));
            y += kButtonHeight;
        }
    }
    // With no buttons even the line under the text is dropped.
    if (all.empty())
        m_separators.clear();
    // Continuing the example, two side-by-side buttons give y = 94 + 44 = 138; in a 480-point-high
    // window the card's top is round((480 − 138) / 2) = 171.
    double height = std::ceil(y);
    setFrame(Rect(std::round((windowBounds.size.width - kWidth) / 2),
                  std::round((windowBounds.size.height - height) / 2), kWidth, height));
    setNeedsDisplay();
}

void AlertView::drawRect(const Rect&)
{
    cg::Context* context = cg::currentContext();
    if (!context)
        return;
    context->setFillColor(kSeparatorColor);
    for (const Rect& line : m_separators)
        context->fillRect(line);
}

void AlertView::tellClicked(int index)
{
    // The index is widened to long to match the q in the protocol's encoding.
    rt::sendIfResponds(m_delegate.get(), selectors().clicked, rt::idOf(*this),
                       static_cast<long>(index));
}

void AlertView::tellWillPresent()
{
    rt::sendIfResponds(m_delegate.get(), selectors().willPresent, rt::idOf(*this));
}

void AlertView::tellDidPresent()
{
    rt::sendIfResponds(m_delegate.get(), selectors().didPresent, rt::idOf(*this));
}

void AlertView::tellWillDismiss(int index)
{
    rt::sendIfResponds(m_delegate.get(), selectors().willDismiss, rt::idOf(*this),
                       static_cast<long>(index));
}

void AlertView::tellDidDismiss(int index)
{
    rt::sendIfResponds(m_delegate.get(), selectors().didDismiss, rt::idOf(*this),
                       static_cast<long>(index));
}

} // namespace ui
