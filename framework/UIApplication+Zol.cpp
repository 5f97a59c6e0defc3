/*
 * Parses text as a URL and gives its absolute string to the application to open. It logs the text
 * when parsing fails or no app takes it.
 */
#include "framework/UIApplication+Zol.h"

#include "foundation/Log.h"
#include "foundation/URL.h"
#include "uikit/Application.h"

namespace zol {

void openWebView(std::string_view text)
{
    const auto& application = ui::Application::sharedApplication();
    std::optional<ns::URL> url = ns::URL::URLWithString(text);
    if (url && application->canOpenURL(url->absoluteString()))
        application->openURL(url->absoluteString());
    else
        ns::log("invalid url:%@", text);
}

} // namespace zol
