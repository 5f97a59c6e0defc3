#pragma once

// The news store's file as another launch of the app left it, and as the next launch will find
// it: written and read here through connections of their own, so that the store the test runs
// opens the file afresh and nothing read here comes from that store's memory.

#include <memory>
#include <string>
#include <vector>

class News;

namespace newstest {

/// Writes the articles into the store file at `path` (made with the store's model when
/// missing), as the store keeps them.
void storeArticles(const std::string& path, const std::vector<std::shared_ptr<News>>& articles);

/// The ids of the articles in the store file at `path`, highest first, joined by ","; "" when
/// the file holds none or cannot be read.
std::string storedIDs(const std::string& path);

} // namespace newstest
