#include "chat/DialogBoxViewController.h"

#include "chat/DialogArchive.h"
#include "chat/DialogBoxViewDelegate.h"
#include "chat/MyDialogObj.h"
#include "foundation/Bundle.h"
#include "foundation/PropertyListSerialization.h"
#include "foundation/UserDefaults.h"

namespace {

// The bundle list's text under `key`, or "".
std::string listText(const ns::Dictionary& list, const char* key)
{
    return list.get(key).stringValue();
}

} // namespace

DialogBoxViewController::DialogBoxViewController() = default;

DialogBoxViewController::~DialogBoxViewController() = default;

void DialogBoxViewController::viewDidLoad()
{
    ZolViewController::viewDidLoad();
    loadEndpoints();
    m_msgTypeArr = {MyDialogObj::kTextType, MyDialogObj::kImageType, MyDialogObj::kMusicType};
    m_dataSourceArr.clear();
    restoreDataSource();
    ns::Value languages = ns::UserDefaults::standardUserDefaults()->objectForKey(kLanguagesKey);
    const ns::Array* list = languages.ifArray();
    m_currentLanguage = list && !list->empty() ? (*list)[0].stringValue() : std::string();
}

void DialogBoxViewController::loadEndpoints()
{
    m_urlDic = ns::Dictionary();
    if (auto path = ns::Bundle::mainBundle()->pathForResource(kUrlListName, "plist")) {
        auto list = ns::PropertyListSerialization::propertyListWithContentsOfFile(*path);
        if (list && list->isDictionary())
            m_urlDic = list->asDictionary().copy();
    }
    if (m_feedbackHostUrl.empty())
        m_feedbackHostUrl = listText(m_urlDic, kHostUrlKey);
    if (m_httpRequestUrl.empty())
        m_httpRequestUrl = m_feedbackHostUrl + listText(m_urlDic, kSendMsgUrlKey);
    if (m_feedbackAppType.empty())
        m_feedbackAppType = listText(m_urlDic, kAppTypeKey);
    if (m_feedbackUserToken.empty())
        m_feedbackUserToken = listText(m_urlDic, kUserTokenKey);
}

void DialogBoxViewController::restoreDataSource()
{
    if (auto stored = DialogArchive::restore())
        m_dataSourceArr = std::move(*stored);
}

void DialogBoxViewController::saveInformationToDocuments()
{
    DialogArchive::shared().save(m_dataSourceArr);
}
