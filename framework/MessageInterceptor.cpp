/*
 * Sends each table delegate operation to one of two weakly held targets. Three scroll and drag
 * operations try the middle man first and fall through to the receiver only when it is gone. Every
 * other operation goes to the receiver through FORWARD_TO_RECEIVER. Each target is locked at the
 * call, so the returned shared_ptr keeps it alive until the call returns, and a target released
 * between calls is skipped. With no live target, the ui::TableViewDelegate base implementation
 * answers.
 */
#include "framework/MessageInterceptor.h"

// Each operation goes to the live target, or answers as a delegate without it would.
#define FORWARD_TO_RECEIVER(call)                                                                  \
    if (auto target = m_receiver.lock())                                                           \
        return target->call;                                                                       \
    return ui::TableViewDelegate::call

// Once a live middle man takes the call, the function returns and the receiver is not called here;
// it hears of the scroll only if the middle man passes it on. Returning a void call's result is
// legal C++, which lets this pattern and FORWARD_TO_RECEIVER serve void and value-returning
// operations alike.
void MessageInterceptor::scrollViewDidScroll(ui::ScrollView& scrollView)
{
    if (auto middle = m_middleMan.lock())
        return middle->scrollViewDidScroll(scrollView);
    FORWARD_TO_RECEIVER(scrollViewDidScroll(scrollView));
}

// The same order as scrollViewDidScroll: a middle man that is gone falls through to the receiver,
// and if both are gone the base class handles the call.
void MessageInterceptor::scrollViewWillBeginDragging(ui::ScrollView& scrollView)
{
    if (auto middle = m_middleMan.lock())
        return middle->scrollViewWillBeginDragging(scrollView);
    FORWARD_TO_RECEIVER(scrollViewWillBeginDragging(scrollView));
}

// willDecelerate is handed on unchanged to whichever target is chosen.
void MessageInterceptor::scrollViewDidEndDragging(ui::ScrollView& scrollView, bool willDecelerate)
{
    if (auto middle = m_middleMan.lock())
        return middle->scrollViewDidEndDragging(scrollView, willDecelerate);
    FORWARD_TO_RECEIVER(scrollViewDidEndDragging(scrollView, willDecelerate));
}

// From here on the middle man is never consulted, even when alive: deceleration, zooming and table
// operations reach the receiver directly.
void MessageInterceptor::scrollViewWillBeginDecelerating(ui::ScrollView& scrollView)
{
    FORWARD_TO_RECEIVER(scrollViewWillBeginDecelerating(scrollView));
}

void MessageInterceptor::scrollViewDidEndDecelerating(ui::ScrollView& scrollView)
{
    FORWARD_TO_RECEIVER(scrollViewDidEndDecelerating(scrollView));
}

void MessageInterceptor::scrollViewDidEndScrollingAnimation(ui::ScrollView& scrollView)
{
    FORWARD_TO_RECEIVER(scrollViewDidEndScrollingAnimation(scrollView));
}

// The receiver's answer is returned as is; with no receiver the base class's answer decides.
bool MessageInterceptor::scrollViewShouldScrollToTop(ui::ScrollView& scrollView)
{
    FORWARD_TO_RECEIVER(scrollViewShouldScrollToTop(scrollView));
}

void MessageInterceptor::scrollViewDidScrollToTop(ui::ScrollView& scrollView)
{
    FORWARD_TO_RECEIVER(scrollViewDidScrollToTop(scrollView));
}

ui::ViewRef MessageInterceptor::viewForZoomingInScrollView(ui::ScrollView& scrollView)
{
    FORWARD_TO_RECEIVER(viewForZoomingInScrollView(scrollView));
}

// The view pointer is passed on as given, null included.
void MessageInterceptor::scrollViewWillBeginZooming(ui::ScrollView& scrollView, ui::View* view)
{
    FORWARD_TO_RECEIVER(scrollViewWillBeginZooming(scrollView, view));
}

void MessageInterceptor::scrollViewDidZoom(ui::ScrollView& scrollView)
{
    FORWARD_TO_RECEIVER(scrollViewDidZoom(scrollView));
}

void MessageInterceptor::scrollViewDidEndZooming(ui::ScrollView& scrollView, ui::View* view,
                                                 double scale)
{
    FORWARD_TO_RECEIVER(scrollViewDidEndZooming(scrollView, view, scale));
}

// The optional height is passed through unchanged, so an empty answer from the receiver stays
// empty for the table.
std::optional<double> MessageInterceptor::heightForRowAtIndexPath(ui::TableView& table,
                                                                  const ui::IndexPath& path)
{
    FORWARD_TO_RECEIVER(heightForRowAtIndexPath(table, path));
}

std::optional<double> MessageInterceptor::heightForHeaderInSection(ui::TableView& table,
                                                                   int section)
{
    FORWARD_TO_RECEIVER(heightForHeaderInSection(table, section));
}

std::optional<double> MessageInterceptor::heightForFooterInSection(ui::TableView& table,
                                                                   int section)
{
    FORWARD_TO_RECEIVER(heightForFooterInSection(table, section));
}

ui::ViewRef MessageInterceptor::viewForHeaderInSection(ui::TableView& table, int section)
{
    FORWARD_TO_RECEIVER(viewForHeaderInSection(table, section));
}

ui::ViewRef MessageInterceptor::viewForFooterInSection(ui::TableView& table, int section)
{
    FORWARD_TO_RECEIVER(viewForFooterInSection(table, section));
}

void MessageInterceptor::willDisplayCell(ui::TableView& table, ui::TableViewCell& cell,
                                         const ui::IndexPath& path)
{
    FORWARD_TO_RECEIVER(willDisplayCell(table, cell, path));
}

void MessageInterceptor::didEndDisplayingCell(ui::TableView& table, ui::TableViewCell& cell,
                                              const ui::IndexPath& path)
{
    FORWARD_TO_RECEIVER(didEndDisplayingCell(table, cell, path));
}

bool MessageInterceptor::shouldHighlightRowAtIndexPath(ui::TableView& table,
                                                       const ui::IndexPath& path)
{
    FORWARD_TO_RECEIVER(shouldHighlightRowAtIndexPath(table, path));
}

// Whatever index path the receiver gives back, or its empty answer, reaches the table unchanged;
// this layer never rewrites a selection.
std::optional<ui::IndexPath> MessageInterceptor::willSelectRowAtIndexPath(ui::TableView& table,
                                                                          const ui::IndexPath& path)
{
    FORWARD_TO_RECEIVER(willSelectRowAtIndexPath(table, path));
}

void MessageInterceptor::didSelectRowAtIndexPath(ui::TableView& table, const ui::IndexPath& path)
{
    FORWARD_TO_RECEIVER(didSelectRowAtIndexPath(table, path));
}

std::optional<ui::IndexPath>
MessageInterceptor::willDeselectRowAtIndexPath(ui::TableView& table, const ui::IndexPath& path)
{
    FORWARD_TO_RECEIVER(willDeselectRowAtIndexPath(table, path));
}

void MessageInterceptor::didDeselectRowAtIndexPath(ui::TableView& table, const ui::IndexPath& path)
{
    FORWARD_TO_RECEIVER(didDeselectRowAtIndexPath(table, path));
}

// The editing style comes only from the receiver or, without one, from the base class.
ui::TableViewCellEditingStyle
MessageInterceptor::editingStyleForRowAtIndexPath(ui::TableView& table, const ui::IndexPath& path)
{
    FORWARD_TO_RECEIVER(editingStyleForRowAtIndexPath(table, path));
}

std::optional<std::string>
MessageInterceptor::titleForDeleteConfirmationButtonForRowAtIndexPath(ui::TableView& table,
                                                                      const ui::IndexPath& path)
{
    FORWARD_TO_RECEIVER(titleForDeleteConfirmationButtonForRowAtIndexPath(table, path));
}
