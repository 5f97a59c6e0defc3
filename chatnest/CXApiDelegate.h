#pragma once

// What the app hears from Chatnest through CXApi::handleOpenURL: a request Chatnest sent to the
// app, or Chatnest's answer to something the app sent. Both are optional.

#include <memory>

class BaseReq;
class BaseResp;

class CXApiDelegate {
public:
    virtual ~CXApiDelegate() = default;
    virtual void onReq(const std::shared_ptr<BaseReq>& req) { (void)req; }
    virtual void onResp(const std::shared_ptr<BaseResp>& resp) { (void)resp; }
};
