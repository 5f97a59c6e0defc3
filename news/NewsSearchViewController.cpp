/*
 * Drives the keyword groups page. viewDidLoad starts a load through the lazily made server client
 * and builds the table with the retry button over it. The client's success and failure callbacks
 * move to the main queue. On success the screen stores the groups, derives a row count per group,
 * marks every group unfolded and reloads the table. On failure it shows the error HUD and spreads
 * the retry button across the middle of the page. The table callbacks read the parallel vectors
 * m_keyWordsObj, m_sectionRows and m_isUnfolds, which are rebuilt together on success and so keep
 * the same length.
 */
#include "news/NewsSearchViewController.h"

#include <algorithm>

#include "core/NSString+Zol.h"
#include "dispatch/Queue.h"
#include "foundation/Log.h"
#include "framework/StatusHUD.h"
#include "framework/UITableViewEx.h"
#include "news/NewsInterfaces.h"
#include "news/NewsKeyWordCell.h"
#include "news/NewsKeyWordHeaderView.h"
#include "news/NewsKeyWords.h"
#include "news/NewsSearchViewControllerDelegate.h"
#include "news/NewsWebServices.h"
#include "uikit/Button.h"
#include "uikit/Label.h"
#include "uikit/Screen.h"

namespace {

constexpr const char* kReloadText = "点击这里,重新加载...";
constexpr const char* kNetworkErrorText = "网络异常.";
// The table keeps the width of the original screen.
constexpr double kTableWidth = 320;

// Runs registerContainer once, at static initialization, before any screen exists; the bool exists
// only to give the call a place to run.
[[maybe_unused]] const bool kInterfaceRegistered =
    newsinterfaces::registerContainer(NewsSearchViewController::kNibName);

// Falls back to white when the skin gives no background colour; the view, the table and every cell
// use it so they match.
ui::Color skinBackground()
{
    return UITableViewEx::skinBackgroundColor().value_or(ui::Color::whiteColor());
}

// Copies each element's stringValue into a plain vector, so cellForRowAtIndexPath can slice it by
// index.
std::vector<std::string> texts(const ns::Array& list)
{
    std::vector<std::string> result;
    for (size_t i = 0; i < list.size(); ++i)
        result.push_back(list[i].stringValue());
    return result;
}

} // namespace

NewsSearchViewController::NewsSearchViewController(std::optional<std::string> nibName)
    : ui::ViewController(std::move(nibName))
{}

std::shared_ptr<NewsSearchViewController> NewsSearchViewController::self()
{
    return std::static_pointer_cast<NewsSearchViewController>(shared_from_this());
}

// Made on first use rather than in the constructor, because self() needs shared_from_this, which
// only works once the screen is owned by a shared_ptr; the screen becomes the client's delegate at
// that point.
NewsWebServices& NewsSearchViewController::webService()
{
    if (!m_webService) {
        m_webService = NewsWebServices::make();
        m_webService->setDelegate(std::static_pointer_cast<NewsWebServicesDelegate>(self()));
    }
    return *m_webService;
}

void NewsSearchViewController::viewDidLoad()
{
    ui::ViewController::viewDidLoad();
    view()->setBackgroundColor(skinBackground());
    setUpData();
    setUpSubView();
}

void NewsSearchViewController::viewWillDisappear(bool animated)
{
    ui::ViewController::viewWillDisappear(animated);
    StatusHUD::dismiss();
}

void NewsSearchViewController::didReceiveMemoryWarning()
{
    ui::ViewController::didReceiveMemoryWarning();
    ns::log("didReceiveMemoryWarning");
}

const std::shared_ptr<ui::Button>& NewsSearchViewController::reLoadButton()
{
    // The button starts with an empty frame, so it is invisible until statusHUDError gives it a
    // size; its tap reruns setUpData.
    if (!m_reLoadButton) {
        m_reLoadButton = ui::Button::buttonWithType(ui::ButtonType::Custom);
        m_reLoadButton->setTitle(zol::localize(kReloadText), ui::kControlStateNormal);
        m_reLoadButton->titleLabel()->setFont(ui::Font::withName("Helvetica", 14));
        m_reLoadButton->setTitleColor(ui::Color::grayColor(), ui::kControlStateNormal);
        m_reLoadButton->setFrame(ui::Rect());
        m_reLoadButton->addTarget(self(), &NewsSearchViewController::setUpData,
                                  ui::kControlEventTouchUpInside);
    }
    return m_reLoadButton;
}

// Also the retry button's action. It hides the button again by zeroing its frame and leaves the
// current groups in place until the answer arrives.
void NewsSearchViewController::setUpData()
{
    StatusHUD::show();
    m_cellKeyWords.clear();
    reLoadButton()->setFrame(ui::Rect());
    webService().getKeyWordsList(NewsWebServices::kAppType);
}

void NewsSearchViewController::setUpSubView()
{
    // The table keeps a fixed width and is shorter than the screen by the bars' height; on a
    // 568-point screen it is 568 - kBarsHeight tall.
    const double height = ui::Screen::mainScreen()->bounds().size.height;
    m_tableView = std::make_shared<ui::TableView>(
        ui::Rect(0, 0, kTableWidth, height - newsinterfaces::kBarsHeight),
        ui::TableViewStyle::Plain);
    auto me = self();
    m_tableView->setDelegate(std::static_pointer_cast<ui::TableViewDelegate>(me));
    m_tableView->setDataSource(std::static_pointer_cast<ui::TableViewDataSource>(me));
    m_tableView->setSeparatorStyle(ui::TableViewCellSeparatorStyle::None);
    m_tableView->setBackgroundColor(skinBackground());
    view()->addSubview(m_tableView);
    // Added after the table so the retry button is drawn above it.
    view()->addSubview(reLoadButton());
}

void NewsSearchViewController::setSectionAndRow()
{
    m_sectionRows.clear();
    for (const auto& group : m_keyWordsObj) {
        const size_t keywords = group->keyWords().size();
        // Rounds up; with a kButtonCount of 4, 9 keywords give (9 + 3) / 4 = 3 rows, 8 give 2, and
        // 0 give 0.
        m_sectionRows.push_back(static_cast<int>((keywords + NewsKeyWordCell::kButtonCount - 1) /
                                                 NewsKeyWordCell::kButtonCount));
    }
}

// Called on the client's request queue; the lambda captures its own copy of the groups, so nothing
// refers to the caller's vector after this returns.
void NewsSearchViewController::getKeyWordsListSuccess(
    const std::vector<std::shared_ptr<NewsKeyWords>>& list)
{
    // The answer keeps the screen until it is shown, as the request kept it until now.
    dispatch::async(dispatch::mainQueue(),
                    [screen = self(), list] { screen->statusHUDloadSuccess(list); });
}

// The error itself is dropped; every failure leads to the same message and retry button.
void NewsSearchViewController::getKeyWordsListFailed(const ns::Error&)
{
    dispatch::async(dispatch::mainQueue(), [screen = self()] { screen->statusHUDError(); });
}

void NewsSearchViewController::statusHUDloadSuccess(
    std::vector<std::shared_ptr<NewsKeyWords>> groups)
{
    // Replaces the previous groups wholesale; the row counts and fold flags are rebuilt right
    // after, so all three vectors have the same length, which the table callbacks rely on.
    m_keyWordsObj = std::move(groups);
    setSectionAndRow();
    // Every group opens unfolded, discarding any fold choices made before this load.
    m_isUnfolds.assign(m_keyWordsObj.size(), true);
    refreshTableView();
    StatusHUD::dismiss();
}

void NewsSearchViewController::statusHUDError()
{
    StatusHUD::showErrorWithStatus(zol::localize(kNetworkErrorText));
    // Uses the view's current bounds; on a 320×480 view the button spans the full width, from y
    // 240 to 240 + kReloadButtonHeight.
    const ui::Rect bounds = view()->bounds();
    reLoadButton()->setFrame(
        ui::Rect(0, bounds.size.height / 2, bounds.size.width, kReloadButtonHeight));
    view()->setNeedsDisplay();
}

void NewsSearchViewController::refreshTableView()
{
    // Guards against a call made before setUpSubView has built the table.
    if (m_tableView)
        m_tableView->reloadData();
}

void NewsSearchViewController::mainKeyWordButtonClick(ui::Button& button)
{
    // viewForHeaderInSection puts the section number into the fold button's tag; a tag out of
    // range is ignored.
    const int section = button.tag();
    if (section < 0 || section >= static_cast<int>(m_isUnfolds.size()))
        return;
    m_isUnfolds[size_t(section)] = !m_isUnfolds[size_t(section)];
    // Reloading only this section asks numberOfRowsInSection again (now 0, or the stored count)
    // and rebuilds its header with the new fold state.
    m_tableView->reloadSections({section}, ui::TableViewRowAnimation::Fade);
}

void NewsSearchViewController::keyWordButtonClik(ui::Button& button)
{
    // The delegate is held weakly; if it is gone, the tap does nothing.
    if (auto target = delegate())
        target->newSearchView(*this, button);
}

int NewsSearchViewController::numberOfSectionsInTableView(ui::TableView&)
{
    return static_cast<int>(m_keyWordsObj.size());
}

int NewsSearchViewController::numberOfRowsInSection(ui::TableView&, int section)
{
    // Folded or unknown sections report no rows; the stored count is kept, so unfolding brings the
    // rows back.
    if (section < 0 || section >= static_cast<int>(m_sectionRows.size()) ||
        !m_isUnfolds[size_t(section)])
        return 0;
    return m_sectionRows[size_t(section)];
}

std::shared_ptr<ui::TableViewCell>
NewsSearchViewController::cellForRowAtIndexPath(ui::TableView& tableView, const ui::IndexPath& path)
{
    // Reuses a queued cell of the right kind when the table has one; otherwise it makes one under
    // the same identifier.
    auto cell = std::dynamic_pointer_cast<NewsKeyWordCell>(
        tableView.dequeueReusableCellWithIdentifier(kCellIdentifier));
    if (!cell)
        cell = std::make_shared<NewsKeyWordCell>(ui::TableViewCellStyle::Default, kCellIdentifier);
    cell->setDelegate(std::static_pointer_cast<NewsKeyWordCellDelegate>(self()));
    // m_cellKeyWords is scratch space shared by all cells, so it is emptied before each fill.
    m_cellKeyWords.clear();
    if (path.section >= 0 && path.section < static_cast<int>(m_keyWordsObj.size())) {
        const std::vector<std::string> keywords =
            texts(m_keyWordsObj[size_t(path.section)]->keyWords());
        // Row r shows the keywords from r*kButtonCount up to (r+1)*kButtonCount, cut at the list's
        // end; with 4 per row and 9 keywords, row 2 gets only index 8. A negative row is treated
        // as 0.
        const size_t first = size_t(std::max(0, path.row)) * NewsKeyWordCell::kButtonCount;
        for (size_t i = first; i < keywords.size() && i < first + NewsKeyWordCell::kButtonCount;
             ++i)
            m_cellKeyWords.push_back(keywords[i]);
    }
    cell->setSelectionStyle(ui::TableViewCellSelectionStyle::None);
    cell->setKeyWords(m_cellKeyWords);
    cell->setBackgroundColor(skinBackground());
    return cell;
}

ui::ViewRef NewsSearchViewController::viewForHeaderInSection(ui::TableView&, int section)
{
    // A new header is made for every request, sized to the screen width rather than to the table's
    // fixed width.
    auto header = std::make_shared<NewsKeyWordHeaderView>(
        ui::Rect(0, 0, ui::Screen::mainScreen()->bounds().size.width, kHeaderHeight));
    header->setDelegate(std::static_pointer_cast<NewsKeyWordHeaderViewDeledate>(self()));
    // The tag carries the section number to mainKeyWordButtonClick.
    header->showDetailButton()->setTag(section);
    if (section >= 0 && section < static_cast<int>(m_keyWordsObj.size()))
        header->setUpMainKeyWord(m_keyWordsObj[size_t(section)]->mainKeyWord(),
                                 m_isUnfolds[size_t(section)]);
    return header;
}
