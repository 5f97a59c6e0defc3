#pragma once

// The screens and views other areas make by class name (a home screen's form, the grid's
// reminder screen, a skin's clock view) register their names only when the program contains
// them, and a class of a static library joins the program only when something refers to it.
// LinkedScreens.cpp refers to every such class: adding an area's screens to the app is one
// include there.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ui {
class ViewController;
} // namespace ui

/// Registers the classes made by name; the application delegate calls it before launch. Safe
/// to call more than once.
void linkScreens();

/// Sets a screen made by name up before it is shown, as the screen that opens it would (the
/// script step "open CLASS OPTION N"): the options are listed by class in LinkedScreens.cpp.
/// None when done, else why not (an option the class does not take).
std::optional<std::string> setUpScreen(ui::ViewController& screen, std::string_view option,
                                       int64_t value);

/// True when the option is one of a tab's own screen as it is (the grid's functions without an
/// icon): "open" sets up that screen when it is the one shown, in place of pushing another.
bool setsUpTabScreen(std::string_view className, std::string_view option);

/// Finishes a screen made by name once it is on its navigation stack, as the app's screens do
/// for the screens they push: the tab bar is hidden, and a screen that brings no way back of
/// its own gets the skin's back button, which shows the tab bar again and pops it (in place of
/// the platform's own back button, which no screen of the app shows). A screen whose own left
/// item is no way back (the record screen's bell) keeps it after the back button.
void finishPushedScreen(ui::ViewController& screen);

/// The app's screen classes, sorted: every view-controller class of the program's own, made by
/// name or linked in here, less the bases that are never shown alone. The tour shows each.
std::vector<std::string> screenClassNames();
