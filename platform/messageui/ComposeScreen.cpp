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
    double width = root->bounds().size.width - 2 * kMargin;
    m_recipients = std::make_shared<ui::Label>(ui::Rect(kMargin, kMargin, width, kLineHeight));
    m_subject =
        std::make_shared<ui::Label>(ui::Rect(kMargin, kMargin + kLineHeight, width, kLineHeight));
    m_body = std::make_shared<ui::Label>(
        ui::Rect(kMargin, kMargin + 2 * kLineHeight, width, 6 * kLineHeight));
    m_body->setNumberOfLines(0);
    for (const auto& label : {m_recipients, m_subject, m_body}) {
        label->setAutoresizingMask(ui::kAutoresizingFlexibleWidth);
        root->addSubview(label);
    }
    // The items belong to this screen's navigation item, so the screen is alive whenever they
    // can be tapped.
    navigationItem()->setLeftBarButtonItem(
        ui::BarButtonItem::withSystemItem(ui::BarButtonSystemItem::Cancel, [this](auto&) {
            if (ComposeActions* composer = actions())
                composer->composeCancelled();
        }));
    navigationItem()->setRightBarButtonItem(
        ui::BarButtonItem::withTitle("Send", ui::BarButtonItemStyle::Done, [this](auto&) {
            if (ComposeActions* composer = actions())
                composer->composeSent();
        }));
    refresh();
}

void ComposeScreen::viewWillAppear(bool animated)
{
    ui::ViewController::viewWillAppear(animated);
    refresh();
}

ComposeActions* ComposeScreen::actions() const
{
    return dynamic_cast<ComposeActions*>(navigationController().get());
}

void ComposeScreen::refresh()
{
    ComposeActions* composer = actions();
    if (!composer || !isViewLoaded())
        return;
    ComposeActions::Content content = composer->composeContent();
    setTitle(content.title);
    m_recipients->setText("To: " + joined(content.recipients));
    m_subject->setHidden(!content.subject);
    m_subject->setText("Subject: " + content.subject.value_or(""));
    m_body->setText(content.body);
    m_body->setFrame(ui::Rect(kMargin, kMargin + (content.subject ? 2 : 1) * kLineHeight,
                              m_body->frame().size.width, 6 * kLineHeight));
}

} // namespace mf
