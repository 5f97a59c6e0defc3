#pragma once

// The screens and views other areas make by class name (a home screen's form, the grid's
// reminder screen, a skin's clock view) register their names only when the program contains
// them, and a class of a static library joins the program only when something refers to it.
// LinkedScreens.cpp refers to every such class: adding an area's screens to the app is one
// include there.

/// Registers the classes made by name; the application delegate calls it before launch. Safe
/// to call more than once.
void linkScreens();
