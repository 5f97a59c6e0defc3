/*
 * Holds the one main screen and keeps the drawing layer's screen scale in step with it, both at
 * construction and on every scale change.
 */
#include "uikit/Screen.h"

#include "coregraphics/ImageContext.h"
#include "foundation/NoDestructor.h"

namespace ui {

const std::shared_ptr<Screen>& Screen::mainScreen()
{
    // Key is private to Screen, so this make_shared call is the only place a Screen can be built.
    static ns::NoDestructor<std::shared_ptr<Screen>> screen(std::make_shared<Screen>(Key{}));
    return *screen;
}

Screen::Screen(Key)
{
    cg::setMainScreenScale(m_scale);
}

Rect Screen::applicationFrame() const
{
    return Rect(0, kStatusBarHeight, m_size.width, m_size.height - kStatusBarHeight);
}

void Screen::setSize(Size size)
{
    m_size = size;
}

void Screen::setScale(double scale)
{
    // Zero or a negative scale becomes 1.
    m_scale = scale > 0 ? scale : 1;
    cg::setMainScreenScale(m_scale);
}

void Screen::reset()
{
    setSize(kTallScreenSize);
    setScale(2);
    m_mode.reset();
}

} // namespace ui
