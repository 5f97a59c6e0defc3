/*
 * Makes share targets from optional values and renders one as a dictionary's description holding
 * only the fields that are set, under the keys "platformType", "weiboId", "usid" and "param".
 */
#include "analytics/TrackleSocialWeibo.h"

#include "foundation/Log.h"

std::shared_ptr<TrackleSocialWeibo> TrackleSocialWeibo::initWithPlatformType(
    std::optional<std::string> platformType, std::optional<std::string> weiboId,
    std::optional<std::string> usid, std::optional<ns::Dictionary> param)
{
    // The check only logs, and the object is still made: an absent or empty platform name is
    // stored as it came.
    if (!platformType || platformType->empty())
        ns::log("%@", "TrackleSocialAnalytics: 请提供分享平台名称");
    auto weibo = std::make_shared<TrackleSocialWeibo>();
    weibo->m_platformType = std::move(platformType);
    weibo->m_weiboId = std::move(weiboId);
    weibo->m_userId = std::move(usid);
    weibo->m_param = std::move(param);
    return weibo;
}

std::string TrackleSocialWeibo::description() const
{
    ns::Dictionary values;
    if (m_platformType)
        values.set("platformType", *m_platformType);
    if (m_weiboId)
        values.set("weiboId", *m_weiboId);
    if (m_userId)
        values.set("usid", *m_userId);
    if (m_param)
        values.set("param", *m_param);
    return ns::Value(values).description();
}
