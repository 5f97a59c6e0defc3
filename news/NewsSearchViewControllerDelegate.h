#pragma once

// What the keyword groups page tells the module's root screen: the user tapped a keyword.

namespace ui {
class Button;
}

class NewsSearchViewController;

class NewsSearchViewControllerDelegate {
public:
    virtual ~NewsSearchViewControllerDelegate() = default;
    /// The tapped keyword button: its title is the keyword.
    virtual void newSearchView(NewsSearchViewController& searchView, ui::Button& button) = 0;
};
