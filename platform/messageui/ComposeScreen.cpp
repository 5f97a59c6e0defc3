/*
 * A message compose screen shows the recipients, an optional subject and a body as labels, with a
 * thin rule under each header line. Its content and its Cancel and Send actions come from the
 * navigation controller when that controller implements ComposeActions; otherwise the buttons do
 * nothing and the labels stay blank. refresh copies the content into the labels on load and before
 * each appearance. viewWillLayoutSubviews stacks the lines below the navigation bar, skipping a
 * hidden subject.
 */
#include "messageui/ComposeScreen.h"

#include "uikit/BarButtonItem.h"
#include "uikit/Label.h"
#include "uikit/NavigationController.h"
#include "uikit/NavigationItem.h"

namespace mf {

namespace {

std::string joined(const std::vector<std::string>& parts)
{
    std::string text;
    for (const auto& part : parts)
        text += (text.empty() ? "" : ", ") + part;
    return text;
}

} // namespace

void ComposeScreen::viewDidLoad()
{
    ui::ViewRef root = view();
    root->setBackgroundColor(ui::Color::whiteColor());
    m_recipients = std::make_shared<ui::Label>();
    m_subject = std::make_shared<ui::Label>();
    m_body = std::make_shared<ui::Label>();
    m_body->setNumberOfLines(0);
    m_recipientsRule = std::make_shared<ui::View>();
    m_subjectRule = std::make_shared<ui::View>();
    for (const ui::ViewRef& part : std::initializer_list<ui::ViewRef>{
             m_recipients, m_recipientsRule, m_subject, m_subjectRule, m_body})
        root->addSubview(part);
    for (const auto& rule : {m_recipientsRule, m_subjectRule})
        rule->setBackgroundColor(ui::Color::lightGrayColor());
    // The items belong to this screen's navigation item, so the screen is alive whenever they
    // can be tapped.
    navigationItem()->setLeftBarButtonItem(
        ui::BarButtonItem::withSystemItem(ui::BarButtonSystemItem::Cancel, [this](auto&) {
            // actions() is null when the screen is not inside a ComposeActions controller, and
            // then the tap does nothing.
            if (ComposeActions* composer = actions())
                composer->composeCancelled();
        }));
    navigationItem()->setRightBarButtonItem(
        ui::BarButtonItem::withTitle("Send", ui::BarButtonItemStyle::Done, [this](auto&) {
            if (ComposeActions* composer = actions())
                composer->composeSent();
        }));
    // Fills the labels now that they exist.
    refresh();
}

void ComposeScreen::viewWillAppear(bool animated)
{
    ui::ViewController::viewWillAppear(animated);
    // Content is read again on each appearance, so changes made while the screen was away show.
    refresh();
}

ComposeActions* ComposeScreen::actions() const
{
    // Null when there is no navigation controller or when it does not implement ComposeActions.
    return dynamic_cast<ComposeActions*>(navigationController().get());
}

void ComposeScreen::viewWillLayoutSubviews()
{
    // m_body is created in viewDidLoad, so a layout pass before then has nothing to place.
    if (!m_body)
        return;
    // The fields start below the navigation bar, one line each, a rule under each.
    double width = view()->bounds().size.width;
    double top = topLayoutGuideLength();
    auto line = [&](const std::shared_ptr<ui::Label>& label,
                    const std::shared_ptr<ui::View>& rule) {
        // A hidden line takes no room, so the body moves up when there is no subject.
        if (label->isHidden())
            return;
        label->setFrame(ui::Rect(kMargin, top, width - 2 * kMargin, kLineHeight));
        // The rule runs from the left margin to the right edge, wider than its label, half a point
        // tall just under it.
        rule->setFrame(ui::Rect(kMargin, top + kLineHeight, width - kMargin, 0.5));
        // Each line advances top by its height plus one, leaving a one-point gap below the rule.
        top += kLineHeight + 1;
    };
    line(m_recipients, m_recipientsRule);
    line(m_subject, m_subjectRule);
    // The proposed height is zero, and the height the label answers becomes its frame height.
    ui::Size text = m_body->sizeThatFits(ui::Size{width - 2 * kMargin, 0});
    m_body->setFrame(ui::Rect(kMargin, top + kMargin, width - 2 * kMargin, text.height));
}

void ComposeScreen::refresh()
{
    ComposeActions* composer = actions();
    // The labels exist only once the view has loaded, and the content only with a composer.
    if (!composer || !isViewLoaded())
        return;
    ComposeActions::Content content = composer->composeContent();
    setTitle(content.title);
    m_recipients->setText("To: " + joined(content.recipients));
    // The subject and its rule hide together when the content has no subject; the text is still
    // set, to "Subject: " alone.
    m_subject->setHidden(!content.subject);
    m_subjectRule->setHidden(!content.subject);
    m_subject->setText("Subject: " + content.subject.value_or(""));
    m_body->setText(content.body);
    // Layout is redone so that hiding or showing the subject moves the body.
    view()->setNeedsLayout();
}

} // namespace mf
