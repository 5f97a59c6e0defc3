#pragma once

// What the list of articles by date tells the module's root screen: the user tapped an article.

#include <memory>

class News;
class NewsListViewController;

class NewsListViewControllerDelegate {
public:
    virtual ~NewsListViewControllerDelegate() = default;
    virtual void newsListView(NewsListViewController& listView,
                              const std::shared_ptr<News>& withANews) = 0;
};
