#pragma once

// Opening a web address with the app that takes it. Main thread only.

#include <string_view>

namespace zol {

/// Opens the URL written in `text` when an app takes it; otherwise logs "invalid url:" and the
/// text.
void openWebView(std::string_view text);

} // namespace zol
