#pragma once

// The article page: one article's web page, with a reload button after a failed load and a share
// panel that sends the article to a Chatnest chat or to the Chatnest timeline. There is one page
// for the process (shareInstance): the lists push it with a record, the module's root with an
// article id (the page then fetches the article and its thumbnail). The page address gets the
// app type and the login token as query fields. When Chatnest answers the share with success,
// the page counts it on the news server once, for the article that was shared, and posts
// "updateShareCount" (user info "share": that record), which the list by date observes.
//
// The page is also the receiver of every Chatnest answer: the application delegate hands each
// URL opened into the app to CXApi::handleOpenURL with shareInstance() as delegate. Main thread
// only: the server client's callbacks and the thumbnail read hand their results to the main
// queue.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "chatnest/CXApiDelegate.h"
#include "news/NewsWebServicesDelegate.h"
#include "uikit/ClassRegistry.h"
#include "uikit/GestureRecognizer.h"
#include "uikit/ViewController.h"
#include "uikit/WebView.h"

namespace ui {
class Button;
class Control;
class ImageView;
} // namespace ui

class ArticleRecord;
class NewsLocalServices;
class NewsWebServices;

class DetailNewsViewController : public ui::ViewController,
                                 public ui::GestureRecognizerDelegate,
                                 public CXApiDelegate,
                                 public NewsWebServicesDelegate,
                                 public ui::WebViewDelegate {
    UI_CLASS(DetailNewsViewController)

    /// Posted after a share was counted; user info kShareUserInfoKey: the shared record.
    static constexpr const char* kUpdateShareCountNotification = "updateShareCount";
    static constexpr const char* kShareUserInfoKey = "share";
    /// The query fields the page address gets (then the escaped login token).
    static constexpr const char* kPageQuery = "app_type=ios&token=";
    /// The query field a shared article's address gets, for an article of the list by date.
    static constexpr const char* kShareQuery = "app_type=ios_cx";
    /// The page load's time-out, in seconds.
    static constexpr double kLoadTimeout = 10;
    /// The share panel's buttons: a chat, the timeline.
    static constexpr int kChatButtonTag = 0;
    static constexpr int kTimelineButtonTag = 1;

    /// The one page, made on first use.
    static std::shared_ptr<DetailNewsViewController> shareInstance();

    DetailNewsViewController();
    ~DetailNewsViewController() override;

    // Screen events.
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    /// Keeps the page below the navigation bar.
    void viewDidLayoutSubviews() override;

    // Actions.
    void backToMainView();
    /// Opens the share panel, or closes it when it is open.
    void showShareView();
    /// Closes the share panel when it is open.
    void disMissShareView();
    /// Sends the article to Chatnest: a chat for the button tagged 0, else the timeline.
    void shareNews(ui::Control& button);
    /// Loads the page again; without a record, asks the server for the article again.
    void reloadNews();
    /// Loads the record's page.
    void loadWebView();

    // Chatnest's answers.
    void onResp(const std::shared_ptr<BaseResp>& resp) override;

    // The server client (on its request queue).
    void getNewsByNewsIDSuccess(const std::shared_ptr<News>& news) override;
    void getNewsByNewsIDFailed(const ns::Error& error) override;

    // The web view.
    void webViewDidStartLoad(ui::WebView& webView) override;
    void webViewDidFinishLoad(ui::WebView& webView) override;
    void didFailLoadWithError(ui::WebView& webView, const ns::Error& error) override;

    /// The page's tap never keeps the web view from its own gestures.
    bool shouldRecognizeSimultaneouslyWith(ui::GestureRecognizer&, ui::GestureRecognizer&) override
    {
        return true;
    }

    bool isShareViewDisplayed() const { return m_isShareViewDisplayed; }
    void setIsShareViewDisplayed(bool displayed) { m_isShareViewDisplayed = displayed; }
    bool isPush() const { return m_isPush; }
    void setIsPush(bool push) { m_isPush = push; }
    /// The article to fetch when the page has no record.
    int32_t newsID() const { return m_newsID; }
    void setNewsID(int32_t newsID) { m_newsID = newsID; }
    /// The address of the article shown, before the query fields the page adds.
    const std::string& newsURL() const { return m_newsURL; }
    void setNewsURL(std::string url) { m_newsURL = std::move(url); }
    const std::string& currentURL() const { return m_currentURL; }
    void setCurrentURL(std::string url) { m_currentURL = std::move(url); }
    /// The article shown: a News or a KeyWordsNews (none: fetch newsID).
    const std::shared_ptr<ArticleRecord>& aNews() const { return m_aNews; }
    void setANews(std::shared_ptr<ArticleRecord> record) { m_aNews = std::move(record); }
    /// The opener's back button, whose look the page's own back button copies.
    const std::shared_ptr<ui::Button>& backBtn() const { return m_backBtn; }
    void setBackBtn(std::shared_ptr<ui::Button> button) { m_backBtn = std::move(button); }

    // Made on first use.
    const std::shared_ptr<ui::WebView>& webView();
    const std::shared_ptr<ui::ImageView>& shareView();
    const std::shared_ptr<ui::Button>& reLoadButton();

private:
    class ShareCount;

    std::shared_ptr<DetailNewsViewController> self();
    NewsWebServices& webService();
    NewsLocalServices& localService();
    /// `address` with the query fields added after "?" or, when it has a query, after "&".
    static std::string withQuery(const std::string& address, const std::string& fields);
    void loadPage();
    /// The record's page, or the article asked for by id.
    void openArticle();
    /// The blank page is shown (or was cut short): the article may come.
    void blankPageEnded();
    void showReloadButton();
    void dismissShareFromTap(ui::GestureRecognizer& recognizer);
    /// Counted on the server: write the record back and tell the lists.
    void shareCounted(const std::shared_ptr<ArticleRecord>& record);

    bool m_isStartLoading = false;
    // The blank page between two articles is loading; the article waits for it.
    bool m_blankPending = false;
    bool m_openWhenBlank = false;
    bool m_isShareViewDisplayed = false;
    bool m_isPush = false;
    int32_t m_newsID = 0;
    std::string m_newsURL;
    std::string m_currentURL;
    std::shared_ptr<ui::WebView> m_webView;
    std::shared_ptr<ui::ImageView> m_shareView;
    std::shared_ptr<NewsWebServices> m_webService;
    std::shared_ptr<NewsLocalServices> m_localService;
    std::shared_ptr<ui::Button> m_reLoadButton;
    std::shared_ptr<ArticleRecord> m_aNews;
    std::shared_ptr<ui::Button> m_backBtn;
    // The article sent to Chatnest, until Chatnest answers: the answer counts this one.
    std::shared_ptr<ArticleRecord> m_sharedNews;
    // The article the page fetched by id: it lacks the summary, date, read mark and count, so
    // it never overwrites the stored article.
    std::weak_ptr<ArticleRecord> m_fetchedNews;
};
