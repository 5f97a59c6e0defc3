/*
 * Shows spinning-wheel style columns ("components") of rows, asking the data source for counts and
 * the delegate for widths, heights, titles and row views. Components are reloaded lazily: setters
 * raise m_needsReload, and the next ensureComponents call refetches everything and positions the
 * columns. layoutSubviews keeps views only for rows within kVisibleRowsAround of each selection
 * and stacks them around the vertical centre, with the selected row in the middle. A separate
 * layer drawn through drawLayer marks the selection band, and a tap or vertical drag ending in a
 * component moves its selection and notifies the delegate.
 */
#include "uikit/PickerView.h"

#include <algorithm>
#include <cmath>

#include "coregraphics/Context.h"
#include "coregraphics/ImageContext.h"
#include "uikit/Event.h"
#include "uikit/Label.h"
#include "uikit/Layer.h"
#include "uikit/Screen.h"

namespace ui {

namespace {

constexpr double kSideMargin = 10;
constexpr double kComponentSpacing = 5;
// A touch that moves less than this in both axes counts as a tap rather than a drag.
constexpr double kTapAllowance = 10;
// The selection band's lines.
constexpr double kLineWidth = 0.5;

} // namespace

PickerView::PickerView(const Rect& frame) : View(frame), m_selectionBand(std::make_shared<Layer>())
{
    setClipsToBounds(true);
    // A layer drawn by a delegate changes without implicit animations.
    m_selectionBand->setDelegate(this);
    // Matches the screen scale so the band's hairlines are drawn at device resolution.
    m_selectionBand->setContentsScale(Screen::mainScreen()->scale());
    // A new frame from placeSelectionBand therefore redraws the band's lines at the new size.
    m_selectionBand->setNeedsDisplayOnBoundsChange(true);
}

PickerView::~PickerView()
{
    // Detaches the band from this view before destruction, so the layer no longer refers to it.
    m_selectionBand->setDelegate(nullptr);
}

void PickerView::setDataSource(std::weak_ptr<PickerViewDataSource> dataSource)
{
    m_dataSource = std::move(dataSource);
    // Components are not refetched here; the next query or layout pass reloads them.
    m_needsReload = true;
    setNeedsLayout();
}

void PickerView::setDelegate(std::weak_ptr<PickerViewDelegate> delegate)
{
    m_delegate = std::move(delegate);
    m_needsReload = true;
    setNeedsLayout();
}

void PickerView::setShowsSelectionIndicator(bool shows)
{
    m_showsSelectionIndicator = shows;
    setNeedsLayout();
}

void PickerView::ensureComponents()
{
    if (!m_needsReload)
        return;
    m_needsReload = false;
    auto dataSource = m_dataSource.lock();
    // A missing data source, or a negative count, gives zero components.
    int count = dataSource ? std::max(0, dataSource->numberOfComponentsInPickerView(*this)) : 0;
    // Views of components past the new count are removed from the view before resize drops their
    // entries.
    for (size_t c = size_t(count); c < m_components.size(); ++c) {
        for (auto& [row, view] : m_components[c].views)
            view->removeFromSuperview();
    }
    m_components.resize(size_t(count));
    for (int c = 0; c < count; ++c)
        loadComponent(c);
    placeComponents();
}

void PickerView::loadComponent(int component)
{
    Component& info = m_components[size_t(component)];
    for (auto& [row, view] : info.views)
        view->removeFromSuperview();
    info.views.clear();
    auto dataSource = m_dataSource.lock();
    info.rows = dataSource ? std::max(0, dataSource->numberOfRowsInComponent(*this, component)) : 0;
    // The previous selection is kept but clamped to the new rows: with 0 rows it becomes 0.
    info.selected = std::clamp(info.selected, 0, std::max(0, info.rows - 1));
    auto delegate = m_delegate.lock();
    auto height = delegate ? delegate->rowHeightForComponent(*this, component) : std::nullopt;
    // Only a positive delegate height is used; none, zero or negative falls back to
    // kDefaultRowHeight.
    info.rowHeight = height && *height > 0 ? *height : kDefaultRowHeight;
    setNeedsLayout();
}

void PickerView::placeComponents()
{
    if (m_components.empty())
        return;
    auto delegate = m_delegate.lock();
    double width = bounds().size.width;
    // Splits the room between the margins, less the gaps, evenly: a width of 320 with 3 components
    // gives (320 − 20 − 10) / 3 ≈ 96.7 each.
    double shared =
        (width - 2 * kSideMargin - kComponentSpacing * double(m_components.size() - 1)) /
        double(m_components.size());
    double total = kComponentSpacing * double(m_components.size() - 1);
    for (size_t c = 0; c < m_components.size(); ++c) {
        auto given = delegate ? delegate->widthForComponent(*this, int(c)) : std::nullopt;
        m_components[c].width = given ? *given : std::max(0.0, shared);
        total += m_components[c].width;
    }
    // Wheels narrower than the room between the margins sit in its middle, as a group.
    double x = std::max(kSideMargin, (width - total) / 2);
    for (Component& component : m_components) {
        component.x = x;
        x += component.width + kComponentSpacing;
    }
}

int PickerView::numberOfComponents()
{
    ensureComponents();
    return int(m_components.size());
}

int PickerView::numberOfRowsInComponent(int component)
{
    ensureComponents();
    if (component < 0 || component >= int(m_components.size()))
        return 0;
    return m_components[size_t(component)].rows;
}

Size PickerView::rowSizeForComponent(int component)
{
    ensureComponents();
    if (component < 0 || component >= int(m_components.size()))
        return Size{};
    // Re-placed so the width reflects the current bounds even without a layout pass.
    placeComponents();
    return Size{m_components[size_t(component)].width, m_components[size_t(component)].rowHeight};
}

void PickerView::reloadAllComponents()
{
    m_needsReload = true;
    // Refetches every component now rather than waiting for layout.
    ensureComponents();
}

void PickerView::reloadComponent(int component)
{
    ensureComponents();
    if (component < 0 || component >= int(m_components.size()))
        return;
    // Refetches rows and height for this component only; its row views are rebuilt on the next
    // layout.
    loadComponent(component);
}

void PickerView::selectRow(int row, int component, bool)
{
    ensureComponents();
    if (component < 0 || component >= int(m_components.size()))
        return;
    Component& info = m_components[size_t(component)];
    // Out-of-range rows are clamped, so −3 selects row 0 and a row past the end selects the last
    // one.
    info.selected = std::clamp(row, 0, std::max(0, info.rows - 1));
    setNeedsLayout();
}

int PickerView::selectedRowInComponent(int component)
{
    ensureComponents();
    if (component < 0 || component >= int(m_components.size()))
        return -1;
    const Component& info = m_components[size_t(component)];
    // −1 stands for a bad component index or a component with no rows.
    return info.rows > 0 ? info.selected : -1;
}

ViewRef PickerView::viewForRow(int row, int component)
{
    // Lays out first so views exist; only rows within kVisibleRowsAround of the selection have
    // one, and any other row returns null.
    layoutIfNeeded();
    if (component < 0 || component >= int(m_components.size()))
        return nullptr;
    const auto& views = m_components[size_t(component)].views;
    auto found = views.find(row);
    return found == views.end() ? nullptr : found->second;
}

void PickerView::pickRow(int row, int component)
{
    int before = selectedRowInComponent(component);
    selectRow(row, component, true);
    int after = selectedRowInComponent(component);
    // The delegate is told only when the clamped selection actually changed and the component has
    // rows.
    if (after == before || after < 0)
        return;
    // Keeps a shared reference to this view while layout and the delegate call run.
    ViewRef keep = sharedView();
    layoutIfNeeded();
    if (auto delegate = m_delegate.lock())
        delegate->didSelectRow(*this, after, component);
}

void PickerView::layoutSubviews()
{
    ensureComponents();
    placeComponents();
    auto delegate = m_delegate.lock();
    double middle = bounds().midY();
    for (size_t c = 0; c < m_components.size(); ++c) {
        Component& info = m_components[c];
        int first = std::max(0, info.selected - kVisibleRowsAround);
        // With no rows, last is −1 and no views are made, while every existing view is removed.
        int last = std::min(info.rows - 1, info.selected + kVisibleRowsAround);
        for (auto it = info.views.begin(); it != info.views.end();) {
            if (it->first >= first && it->first <= last) {
                ++it;
                continue;
            }
            it->second->removeFromSuperview();
            it = info.views.erase(it);
        }
        for (int row = first; row <= last; ++row) {
            ViewRef& view = info.views[row];
            if (!view) {
                // A delegate view takes precedence; only when it returns none is a centred label
                // with the delegate's title (or empty text) used.
                if (delegate)
                    view = delegate->viewForRow(*this, row, int(c), nullptr);
                if (!view) {
                    auto label = std::make_shared<Label>();
                    label->setFont(Font::systemFont(20));
                    label->setTextAlignment(TextAlignment::Center);
                    if (delegate)
                        label->setText(delegate->titleForRow(*this, row, int(c)).value_or(""));
                    view = label;
                }
            }
            if (view->superview().get() != this)
                addSubview(view);
            int distance = std::abs(row - info.selected);
            view->setFrame(
                Rect(info.x, middle + (row - info.selected) * info.rowHeight - info.rowHeight / 2,
                     info.width, info.rowHeight));
            // Fades with distance from the selection: 1 → 0.55, 2 → 0.4, and from 3 on it stays at
            // the 0.25 floor.
            view->setAlpha(distance == 0 ? 1.0 : std::max(0.25, 0.7 - 0.15 * distance));
        }
    }
    placeSelectionBand();
}

void PickerView::placeSelectionBand()
{
    const bool shown = m_showsSelectionIndicator && !m_components.empty();
    m_selectionBand->setHidden(!shown);
    if (!shown)
        return;
    const Rect b = bounds();
    // The band uses the first component's row height for every column.
    const double rowHeight = m_components.front().rowHeight;
    const Rect band(b.minX(), b.midY() - rowHeight / 2, b.size.width, rowHeight + kLineWidth);
    // The frame is set only when it differs, which avoids a redraw on every layout pass.
    if (m_selectionBand->frame() != band)
        m_selectionBand->setFrame(band);
    // Above every row's view, also those added since.
    const auto& sublayers = layer()->sublayers();
    if (sublayers.empty() || sublayers.back() != m_selectionBand)
        layer()->addSublayer(m_selectionBand);
}

bool PickerView::drawLayer(Layer& drawn, cg::Context& context)
{
    // Only the band is drawn here; every other layer is left to View.
    if (&drawn != m_selectionBand.get())
        return View::drawLayer(drawn, context);
    const Rect band = drawn.bounds();
    context.setFillColor(Color::white(0.8));
    context.fillRect(Rect(band.minX(), band.minY(), band.size.width, kLineWidth));
    // Draws one hairline along the top and one along the bottom of the band; the extra kLineWidth
    // of the band height keeps the bottom line inside the band.
    context.fillRect(Rect(band.minX(), band.maxY() - kLineWidth, band.size.width, kLineWidth));
    return true;
}

int PickerView::componentAtX(double x)
{
    for (size_t c = 0; c < m_components.size(); ++c) {
        const Component& info = m_components[c];
        // Each column's touch area extends half a gap either side, so the gaps are split between
        // neighbours, while touches in the side margins hit no component.
        if (x >= info.x - kComponentSpacing / 2 && x < info.x + info.width + kComponentSpacing / 2)
            return int(c);
    }
    return -1;
}

void PickerView::touchesBegan(const TouchSet& touches, const Event&)
{
    // Brings the components up to date so componentAtX uses current positions.
    ensureComponents();
    m_touchComponent = -1;
    if (touches.empty())
        return;
    m_touchStart = touches.front()->locationInView(this);
    m_touchComponent = componentAtX(m_touchStart.x);
}

void PickerView::touchesEnded(const TouchSet& touches, const Event&)
{
    int component = m_touchComponent;
    m_touchComponent = -1;
    if (touches.empty() || component < 0 || component >= int(m_components.size()))
        return;
    const Component& info = m_components[size_t(component)];
    Point end = touches.front()->locationInView(this);
    double dy = end.y - m_touchStart.y;
    int row;
    if (std::fabs(dy) < kTapAllowance && std::fabs(end.x - m_touchStart.x) < kTapAllowance)
        row = info.selected + int(std::lround((end.y - bounds().midY()) / info.rowHeight));
    else
        row = info.selected - int(std::lround(dy / info.rowHeight));
    pickRow(row, component);
}

void PickerView::touchesCancelled(const TouchSet&, const Event&)
{
    // Clearing the component makes a later touchesEnded without a new touchesBegan pick nothing.
    m_touchComponent = -1;
}

} // namespace ui
