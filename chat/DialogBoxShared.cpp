/*
 * Reads the main screen's height, and formats and parses message times in one fixed pattern. Each
 * call builds a fresh formatter, so no formatter state is shared between calls.
 */
#include "chat/DialogBoxShared.h"

#include "foundation/DateFormatter.h"
#include "uikit/Screen.h"

namespace dialogbox {

namespace {

constexpr const char* kTimeFormat = "yyyy-MM-dd HH:mm:ss";

ns::DateFormatter timeFormatter()
{
    ns::DateFormatter formatter;
    formatter.setDateFormat(kTimeFormat);
    return formatter;
}

} // namespace

double screenHeight()
{
    return ui::Screen::mainScreen()->bounds().size.height;
}

std::string localTime(ns::Date date)
{
    return timeFormatter().stringFromDate(date);
}

std::optional<ns::Date> dateFromLocalTime(std::string_view text)
{
    return timeFormatter().dateFromString(text);
}

} // namespace dialogbox
