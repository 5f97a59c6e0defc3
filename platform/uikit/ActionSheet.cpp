/*
 * Registers UIActionSheet, its delegate protocol and an adapter class with the runtime, and lays
 * the sheet out as a panel at the window's bottom. A C++ delegate is held weakly by an
 * ActionSheetDelegateAdapter that the runtime messages, and every delegate notification goes out
 * through sendIfResponds on the stored delegate id. Both initialisers add buttons in one order:
 * destructive, then the others, then cancel. layoutPanel stacks the title and the non-cancel
 * buttons in one rounded group and puts the cancel button in a second group below it.
 */
#include "uikit/ActionSheet.h"

#include <cmath>

#include "runtime/ClassDefinition.h"
#include "runtime/Messaging.h"
#include "runtime/Protocol.h"
#include "uikit/Button.h"
#include "uikit/Label.h"
#include "uikit/Toolbar.h"

namespace ui {

namespace {

// kMargin insets both groups from the window's sides, separates the two groups and closes the
// panel at the bottom.
constexpr double kMargin = 8;
constexpr double kButtonHeight = 44;
constexpr double kTitleInset = 16;
constexpr double kTitlePadding = 14;
const Color kGroupColor = Color::white(0.97);
const Color kSeparatorColor = Color::white(0.78);
const Color kDestructiveColor = Color::rgb(1, 59.0 / 255, 48.0 / 255);

// A group is only a backdrop: interaction is off so it takes no touches, and the constructor puts
// it beneath the other subviews.
std::shared_ptr<View> makeGroup()
{
    auto group = std::make_shared<View>();
    group->setBackgroundColor(kGroupColor);
    group->layer()->setCornerRadius(4);
    group->setUserInteractionEnabled(false);
    return group;
}

struct Selectors {
    rt::Selector setDelegate{"setDelegate:"};
    rt::Selector clicked{"actionSheet:clickedButtonAtIndex:"};
    rt::Selector cancel{"actionSheetCancel:"};
    rt::Selector willPresent{"willPresentActionSheet:"};
    rt::Selector didPresent{"didPresentActionSheet:"};
    rt::Selector willDismiss{"actionSheet:willDismissWithButtonIndex:"};
    rt::Selector didDismiss{"actionSheet:didDismissWithButtonIndex:"};
};

const Selectors& selectors()
{
    static const Selectors made;
    return made;
}

// Stands for a C++ ActionSheetDelegate in the runtime.
class ActionSheetDelegateAdapter final : public rt::DelegateAdapter<ActionSheetDelegate> {
public:
    using Sheet = std::shared_ptr<ActionSheet>;
    using DelegateAdapter::DelegateAdapter;

    // Each forwarder does nothing when the delegate has gone or the sheet is null, and narrows the
    // runtime's long index to the C++ int.
    void clicked(const Sheet& sheet, long index)
    {
        if (auto delegate = target(); delegate && sheet)
            delegate->clickedButtonAtIndex(*sheet, static_cast<int>(index));
    }
    void cancel(const Sheet& sheet)
    {
        if (auto delegate = target(); delegate && sheet)
            delegate->actionSheetCancel(*sheet);
    }
    void willPresent(const Sheet& sheet)
    {
        if (auto delegate = target(); delegate && sheet)
            delegate->willPresentActionSheet(*sheet);
    }
    void didPresent(const Sheet& sheet)
    {
        if (auto delegate = target(); delegate && sheet)
            delegate->didPresentActionSheet(*sheet);
    }
    void willDismiss(const Sheet& sheet, long index)
    {
        if (auto delegate = target(); delegate && sheet)
            delegate->willDismissWithButtonIndex(*sheet, static_cast<int>(index));
    }
    void didDismiss(const Sheet& sheet, long index)
    {
        if (auto delegate = target(); delegate && sheet)
            delegate->didDismissWithButtonIndex(*sheet, static_cast<int>(index));
    }

    std::string className() const override { return "UIActionSheetDelegateAdapter"; }
};

// The runtime initialiser (initWithTitle:delegate:cancelButtonTitle:destructiveButtonTitle:
// otherButtonTitles:, the other titles as an array): the delegate goes through the setter.
rt::Id initSheet(const std::shared_ptr<ActionSheet>& sheet, const std::string& title,
                 const rt::Id& delegate, const ns::Value& cancelTitle,
                 const ns::Value& destructiveTitle, const ns::Array& otherTitles)
{
    // This follows the C++ constructor's button order: for destructive "Delete", others "A" and
    // "B" and cancel "Cancel", the indices run 0 to 3, with destructive at 0 and cancel at 3.
    sheet->setTitle(title);
    // The delegate is sent as a setDelegate: message rather than stored directly, so the runtime
    // id goes through whatever the class answers to that message.
    rt::msgSend(sheet, selectors().setDelegate, delegate);
    // A title that is not a string adds no button and leaves the index unset.
    if (destructiveTitle.isString())
        sheet->setDestructiveButtonIndex(sheet->addButtonWithTitle(destructiveTitle.asString()));
    for (const auto& other : otherTitles)
        sheet->addButtonWithTitle(other.stringValue());
    if (cancelTitle.isString())
        sheet->setCancelButtonIndex(sheet->addButtonWithTitle(cancelTitle.asString()));
    return sheet;
}

// The lambda runs once during dynamic initialisation and registers the protocol and both classes.
const bool kDescribed = [] {
    rt::describeProtocol("UIActionSheetDelegate", [](rt::ProtocolBuilder& protocol) {
        // In these type encodings v is a void result, @ an object, : the selector and q a long
        // long, matching the long indices.
        protocol.adopts("NSObject")
            .optional("actionSheet:clickedButtonAtIndex:", "v@:@q")
            .optional("actionSheetCancel:", "v@:@")
            .optional("willPresentActionSheet:", "v@:@")
            .optional("didPresentActionSheet:", "v@:@")
            .optional("actionSheet:willDismissWithButtonIndex:", "v@:@q")
            .optional("actionSheet:didDismissWithButtonIndex:", "v@:@q");
    });
    rt::describe<ActionSheet>("UIActionSheet", [](rt::ClassBuilder<ActionSheet>& sheet) {
        // The attribute string declares the delegate property weak (W) and nonatomic (N), typed to
        // the protocol.
        sheet.property<&ActionSheet::delegateObject, &ActionSheet::setDelegateObject>(
            "delegate", "T@\"<UIActionSheetDelegate>\",W,N");
        sheet.method(
            "initWithTitle:delegate:cancelButtonTitle:destructiveButtonTitle:otherButtonTitles:",
            initSheet);
    });
    rt::describe<ActionSheetDelegateAdapter>(
        "UIActionSheetDelegateAdapter", [](rt::ClassBuilder<ActionSheetDelegateAdapter>& adapter) {
            adapter.method<&ActionSheetDelegateAdapter::clicked>(
                "actionSheet:clickedButtonAtIndex:");
            adapter.method<&ActionSheetDelegateAdapter::cancel>("actionSheetCancel:");
            adapter.method<&ActionSheetDelegateAdapter::willPresent>("willPresentActionSheet:");
            adapter.method<&ActionSheetDelegateAdapter::didPresent>("didPresentActionSheet:");
            adapter.method<&ActionSheetDelegateAdapter::willDismiss>(
                "actionSheet:willDismissWithButtonIndex:");
            adapter.method<&ActionSheetDelegateAdapter::didDismiss>(
                "actionSheet:didDismissWithButtonIndex:");
            adapter.conformsTo("UIActionSheetDelegate");
        });
    return true;
}();

} // namespace

// Inserting at 0 twice leaves the main group at index 0 and the cancel group at 1, both behind
// subviews that addSubview adds afterwards.
ActionSheet::ActionSheet() : m_mainGroup(makeGroup()), m_cancelGroup(makeGroup())
{
    insertSubview(m_cancelGroup, 0);
    insertSubview(m_mainGroup, 0);
    titleLabel()->setFont(Font::systemFont(13));
    titleLabel()->setTextColor(Color::white(0.56));
}

// Each index is recorded right after its button exists, so the range check in
// setDestructiveButtonIndex passes.
ActionSheet::ActionSheet(std::string title, std::weak_ptr<ActionSheetDelegate> delegate,
                         std::optional<std::string> cancelButtonTitle,
                         std::optional<std::string> destructiveButtonTitle,
                         std::vector<std::string> otherButtonTitles)
    : ActionSheet()
{
    setTitle(std::move(title));
    setDelegate(std::move(delegate));
    if (destructiveButtonTitle)
        setDestructiveButtonIndex(addButtonWithTitle(std::move(*destructiveButtonTitle)));
    for (auto& other : otherButtonTitles)
        addButtonWithTitle(std::move(other));
    if (cancelButtonTitle)
        setCancelButtonIndex(addButtonWithTitle(std::move(*cancelButtonTitle)));
}

std::shared_ptr<ActionSheetDelegate> ActionSheet::delegate() const
{
    return ActionSheetDelegateAdapter::targetOf(m_delegate.adapter());
}

// An already expired pointer gets no adapter, so an empty id is assigned.
void ActionSheet::setDelegate(std::weak_ptr<ActionSheetDelegate> delegate)
{
    rt::Id adapter;
    if (!delegate.expired())
        adapter = std::make_shared<ActionSheetDelegateAdapter>(std::move(delegate));
    m_delegate.assignAdapter(rt::idOf(*this), selectors().setDelegate, std::move(adapter));
}

// Anything outside the current buttons becomes -1: with three buttons, both 3 and -2 store -1, so
// the index must be set after its button is added.
void ActionSheet::setDestructiveButtonIndex(int index)
{
    m_destructiveButtonIndex = index >= 0 && index < numberOfButtons() ? index : -1;
}

// Answers the first index that is neither cancel nor destructive: with destructive 0 and cancel 3
// it is 1, and with only those two buttons it is -1.
int ActionSheet::firstOtherButtonIndex() const
{
    for (int index = 0; index < numberOfButtons(); ++index) {
        if (index != cancelButtonIndex() && index != m_destructiveButtonIndex)
            return index;
    }
    return -1;
}

void ActionSheet::showInView(const View&)
{
    show();
}

void ActionSheet::showFromToolbar(const Toolbar&)
{
    show();
}

void ActionSheet::showFromTabBar(const View&)
{
    show();
}

void ActionSheet::show()
{
    present(AlertWindow::Kind::ActionSheet, std::string());
}

// Only a visible sheet is cancelled; the delegate hears actionSheetCancel: before the dismissal
// with the cancel index starts.
void ActionSheet::cancel()
{
    if (!isVisible())
        return;
    rt::sendIfResponds(m_delegate.get(), selectors().cancel, rt::idOf(*this));
    dismissWithClickedButtonIndex(cancelButtonIndex(), true);
}

// Separators are removed and rebuilt on every pass, so repeated layouts never stack lines.
void ActionSheet::layoutPanel(const Rect& windowBounds)
{
    double width = windowBounds.size.width;
    double groupWidth = width - 2 * kMargin;
    for (const ViewRef& line : m_separators)
        line->removeFromSuperview();
    m_separators.clear();
    auto separator = [&](double x, double y) {
        auto line = std::make_shared<View>(Rect(x, y, groupWidth, 0.5));
        line->setBackgroundColor(kSeparatorColor);
        line->setUserInteractionEnabled(false);
        addSubview(line);
        m_separators.push_back(line);
    };

    // The main group: the title, then every button but the cancel button, in index order.
    double y = 0;
    bool hasContent = false;
    if (!title().empty()) {
        // The title is fitted to the group's width less its insets; y then covers it plus padding
        // above and below, so a 16-point label gives y 44.
        Size fitted = titleLabel()->sizeThatFits(Size{groupWidth - 2 * kTitleInset, 0});
        titleLabel()->setFrame(Rect(kMargin + kTitleInset, kTitlePadding,
                                    groupWidth - 2 * kTitleInset, fitted.height));
        titleLabel()->setHidden(false);
        y = fitted.height + 2 * kTitlePadding;
        hasContent = true;
    } else {
        titleLabel()->setHidden(true);
    }
    const auto& all = buttons();
    for (int index = 0; index < numberOfButtons(); ++index) {
        if (index == cancelButtonIndex())
            continue;
        // A separator goes above a button only when something, the title or an earlier button, is
        // already above it in the group.
        if (hasContent)
            separator(kMargin, y);
        auto& button = all[size_t(index)];
        button->setTitleColor(index == m_destructiveButtonIndex ? kDestructiveColor
                                                                : Color::rgb(0, 122.0 / 255, 1),
                              kControlStateNormal);
        button->titleLabel()->setFont(Font::systemFont(20));
        // Buttons use the sheet's coordinates with the group's x, so they sit exactly over the
        // group backdrop.
        button->setFrame(Rect(kMargin, y, groupWidth, kButtonHeight));
        y += kButtonHeight;
        hasContent = true;
    }
    m_mainGroup->setFrame(Rect(kMargin, 0, groupWidth, y));
    // With no title and no button but cancel, the main group hides and y stays 0.
    m_mainGroup->setHidden(!hasContent);

    // The cancel button stands apart below.
    if (auto cancel = buttonAtIndex(cancelButtonIndex())) {
        // The cancel group is a separate backdrop exactly under the cancel button, kMargin below
        // the main group when that group is shown.
        if (hasContent)
            y += kMargin;
        cancel->titleLabel()->setFont(Font::boldSystemFont(20));
        cancel->setFrame(Rect(kMargin, y, groupWidth, kButtonHeight));
        m_cancelGroup->setFrame(Rect(kMargin, y, groupWidth, kButtonHeight));
        m_cancelGroup->setHidden(false);
        y += kButtonHeight;
    } else {
        m_cancelGroup->setHidden(true);
    }
    y += kMargin;
    // Worked through: a 16-point title gives 44, two buttons 132, the gap and cancel 184, and the
    // bottom margin 192; the sheet is then pinned so its bottom meets the window's.
    double height = std::ceil(y);
    setFrame(Rect(0, windowBounds.size.height - height, width, height));
}

// The tell methods send only if the delegate responds, widening the index to long to fit the q
// encoding.
void ActionSheet::tellClicked(int index)
{
    rt::sendIfResponds(m_delegate.get(), selectors().clicked, rt::idOf(*this),
                       static_cast<long>(index));
}

void ActionSheet::tellWillPresent()
{
    rt::sendIfResponds(m_delegate.get(), selectors().willPresent, rt::idOf(*this));
}

void ActionSheet::tellDidPresent()
{
    rt::sendIfResponds(m_delegate.get(), selectors().didPresent, rt::idOf(*this));
}

void ActionSheet::tellWillDismiss(int index)
{
    rt::sendIfResponds(m_delegate.get(), selectors().willDismiss, rt::idOf(*this),
                       static_cast<long>(index));
}

void ActionSheet::tellDidDismiss(int index)
{
    rt::sendIfResponds(m_delegate.get(), selectors().didDismiss, rt::idOf(*this),
                       static_cast<long>(index));
}

} // namespace ui
