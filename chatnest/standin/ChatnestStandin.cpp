#include "chatnest/standin/ChatnestStandin.h"

#include <algorithm>
#include <fstream>
#include <iostream>
#include <map>

#include "chatnest/DictionaryMembers.h"
#include "foundation/Error.h"
#include "foundation/JSONSerialization.h"
#include "foundation/PropertyListSerialization.h"
#include "foundation/Text.h"
#include "uikit/Application.h"
#include "uikit/Pasteboard.h"
#include "uikit/URLSchemeRegistry.h"

namespace {

constexpr const char* kScheme = "chatnest";
constexpr const char* kAppUrlPrefix = "chatnest://app/";
constexpr const char* kVersionPasteboard = "chatnest_sdk_infomation";
constexpr const char* kContentType = "content";
// The command number written into every share reply.
constexpr const char* kShareReplyCommand = "2010";
// The code handed back when an authorisation succeeds.
constexpr const char* kAuthCode = "c4a7e1d90b3f";

// "--name value" or "--name=value" at `index`; advances past the value.
std::optional<std::string> optionValue(const std::vector<std::string>& arguments, size_t& index,
                                       std::string_view name, std::string& error)
{
    // Three outcomes are possible. "--lang en" takes the next argument, "--lang=en" takes the text
    // after '=', and anything else gives none with `error` untouched; a bare name at the end sets
    // `error`.
    const std::string& argument = arguments[index];
    if (argument == name) {
        if (index + 1 >= arguments.size()) {
            error = std::string(name) + ": a value is missing";
            return std::nullopt;
        }
        // Moving `index` past the value makes the caller's loop skip it.
        return arguments[++index];
    }
    if (argument.starts_with(std::string(name) + "="))
        return argument.substr(name.size() + 1);
    return std::nullopt;
}

// One value of a record as the log shows it: texts quoted, data by its size.
std::string describeValue(const ns::Value& value)
{
    if (const auto* text = value.ifString())
        return "\"" + *text + "\"";
    if (const auto* data = value.ifData())
        return "<" + std::to_string(data->length()) + " bytes>";
    return value.description();
}

// A record on one line, keys in order: {"command": "1010", "thumbData": <1432 bytes>, ...}.
std::string describeRecord(const ns::Dictionary& record)
{
    std::vector<std::string> keys = record.keys();
    std::sort(keys.begin(), keys.end());
    std::string line = "{";
    for (const auto& key : keys) {
        // A length above 1 means an entry already follows the "{".
        if (line.size() > 1)
            line += ", ";
        line += "\"" + key + "\": " + describeValue(record.get(key));
    }
    return line + "}";
}

// The pairs of a query, values unescaped.
std::map<std::string, std::string> queryPairs(std::string_view query)
{
    std::map<std::string, std::string> pairs;
    while (!query.empty()) {
        // "scope=a%2Cb&x&state=s" gives scope "a,b" and state "s". "x" has no '=' and is skipped,
        // a repeated key keeps its last value, and a value that cannot be unescaped is kept raw.
        size_t end = query.find('&');
        std::string_view piece = query.substr(0, end);
        size_t equals = piece.find('=');
        if (equals != std::string_view::npos) {
            std::string value = std::string(piece.substr(equals + 1));
            pairs[std::string(piece.substr(0, equals))] =
                ns::text::removePercentEscapes(value).value_or(value);
        }
        if (end == std::string_view::npos)
            break;
        // A trailing '&' leaves the query empty, which ends the loop.
        query.remove_prefix(end + 1);
    }
    return pairs;
}

std::string escape(std::string_view text)
{
    // Escapes the listed reserved characters, so an '&' or '=' inside a value cannot split the
    // callback's query.
    return ns::text::addPercentEscapes(text, {}, "!*'();:@&=+$,/?%#[]");
}

} // namespace

std::optional<ChatnestStandin::Options>
ChatnestStandin::parseArguments(const std::vector<std::string>& arguments, std::string& error)
{
    Options options;
    for (size_t index = 0; index < arguments.size(); ++index) {
        // optionValue gives none both for a different option and for a missing value, so only the
        // error text tells the two cases apart.
        if (auto result = optionValue(arguments, index, "--result", error)) {
            // The text counts as a number only when intValue's reading, printed back, equals the
            // trimmed text. " 7 " passes, while "+3" prints back as "3" and is refused.
            if (result->empty() ||
                std::to_string(ns::text::intValue(*result)) != ns::text::trimWhitespace(*result)) {
                error = "--result: expected a whole number, got \"" + *result + "\"";
                return std::nullopt;
            }
            options.result = ns::text::intValue(*result);
        } else if (auto lang = optionValue(arguments, index, "--lang", error)) {
            options.lang = *lang;
        } else if (auto country = optionValue(arguments, index, "--country", error)) {
            options.country = *country;
        } else if (auto account = optionValue(arguments, index, "--account", error)) {
            options.account = *account;
        } else if (auto path = optionValue(arguments, index, "--log", error)) {
            options.logPath = *path;
        } else if (error.empty()) {
            error = "unknown argument \"" + arguments[index] + "\"";
        }
        if (!error.empty())
            return std::nullopt;
    }
    return options;
}

ChatnestStandin::ChatnestStandin(Options options) : m_options(std::move(options)) {}

bool ChatnestStandin::start(std::optional<ns::Error>* error)
{
    // The version first: once the scheme answers, an SDK may ask for it.
    auto info = ui::Pasteboard::pasteboardWithName(kVersionPasteboard, true);
    // The property list is a one-entry dictionary, version to kVersion.
    auto version = ns::PropertyListSerialization::dataWithPropertyList(
        ns::Dictionary{{"version", kVersion}}, ns::PropertyListFormat::Binary);
    // No error is filled in here, and main then reports that the version cannot be published.
    if (!info || !version)
        return false;
    info->setData(*version, kContentType);
    // When the scheme cannot be taken, `error` carries the reason and the pasteboard version stays
    // published.
    if (!ui::URLSchemeRegistry::shared().ownScheme(kScheme, error))
        return false;
    log("ready");
    return true;
}

void ChatnestStandin::stop()
{
    ui::URLSchemeRegistry::shared().disownScheme(kScheme);
    log("stopped");
}

void ChatnestStandin::log(const std::string& line) const
{
    // Without a log path, endl flushes each line at once. With a path, the file is opened and
    // appended to for each line, so no handle is held between lines.
    if (!m_options.logPath) {
        std::cout << line << std::endl;
        return;
    }
    std::ofstream file(*m_options.logPath, std::ios::app);
    file << line << '\n';
}

bool ChatnestStandin::handleOpenURL(ui::Application&, const std::string& url)
{
    log("open " + url);
    // URLs outside the app prefix are logged and still reported as handled.
    if (!url.starts_with(kAppUrlPrefix))
        return true;
    std::string_view rest = std::string_view(url).substr(std::string_view(kAppUrlPrefix).size());
    size_t slash = rest.find('/');
    if (slash == std::string_view::npos || slash == 0)
        return false;
    std::string appId(rest.substr(0, slash));
    std::string_view path = rest.substr(slash + 1);
    // Strips the command from the path: "auth/?scope=s" with "auth/?" becomes "scope=s".
    auto query = [&](std::string_view command) { return std::string(path.substr(command.size())); };
    if (path.starts_with("sendreq/?")) {
        answerShare(appId);
    } else if (path.starts_with("sendresp/?")) {
        // A response from the app is taken off the pasteboard and logged; nothing is opened back.
        if (auto record = consumeRecord(appId))
            log("record " + appId + " " + describeRecord(*record));
    } else if (path.starts_with("auth/?")) {
        answerAuth(appId, query("auth/?"));
    } else if (path.starts_with("pay/?")) {
        answerPay(appId, query("pay/?"));
    } else if (path.starts_with("cardpackage/?")) {
        answerCards(appId, query("cardpackage/?"));
    }
    return true;
}

// Reads the property list under the "content" type and picks the dictionary stored under `appId`.
std::optional<ns::Dictionary> ChatnestStandin::consumeRecord(const std::string& appId) const
{
    auto general = ui::Pasteboard::generalPasteboard();
    auto data = general->dataForPasteboardType(kContentType);
    auto records = data ? ns::PropertyListSerialization::propertyListWithData(*data) : std::nullopt;
    const ns::Dictionary* dictionary = records ? records->ifDictionary() : nullptr;
    const ns::Dictionary* record =
        dictionary ? cxmembers::dictionaryMember(*dictionary, appId) : nullptr;
    if (!record) {
        log("no record for " + appId);
        return std::nullopt;
    }
    // The whole content is overwritten with empty data, so the record is taken once and records of
    // other apps go with it.
    general->setData(ns::Data(), kContentType);
    return *record;
}

void ChatnestStandin::answerShare(const std::string& appId)
{
    auto record = consumeRecord(appId);
    if (!record)
        return;
    log("record " + appId + " " + describeRecord(*record));
    // The reply's result, language and country come from the options. The account is added only
    // when one was given.
    ns::Dictionary reply{{"command", kShareReplyCommand},
                         {"returnFromApp", "1"},
                         {"result", std::to_string(m_options.result)},
                         {"sdkver", kVersion},
                         {"language", m_options.lang},
                         {"country", m_options.country}};
    if (m_options.account)
        reply.set("account", *m_options.account);
    // The reply is keyed by the app id, the same way the app's records are.
    auto data = ns::PropertyListSerialization::dataWithPropertyList(ns::Dictionary{{appId, reply}},
                                                                    ns::PropertyListFormat::Binary);
    if (!data)
        return;
    ui::Pasteboard::generalPasteboard()->setData(*data, kContentType);
    // The SDK test expects this URL, with a command-2010 record waiting, to reach its delegate as
    // a SendMessageToCXResp.
    openBack(appId + "://platformId=chatnest");
}

void ChatnestStandin::answerAuth(const std::string& appId, const std::string& query)
{
    auto pairs = queryPairs(query);
    // operator[] inserts empty values, so a missing key logs as "scope=".
    log("auth scope=" + pairs["scope"] + " state=" + pairs["state"]);
    std::string url = appId + "://oauth?";
    // A result of 0 sends the fixed code. Any other result sends "authdeny" with a reason, which
    // the SDK test maps to errCode -4.
    if (m_options.result == 0)
        url += std::string("code=") + kAuthCode;
    else
        url += "code=authdeny&reason=" + escape("denied by the user");
    // The state goes back as the app sent it, escaped again.
    url += "&state=" + escape(pairs["state"]) + "&lang=" + escape(m_options.lang) +
           "&country=" + escape(m_options.country);
    openBack(url);
}

void ChatnestStandin::answerPay(const std::string& appId, const std::string& query)
{
    auto pairs = queryPairs(query);
    log("pay prepayId=" + pairs["prepayId"] + " timeStamp=" + pairs["timeStamp"]);
    // The prepay id comes back as returnKey, the result as ret, and notifyStr reads "paid" only
    // for result 0.
    openBack(appId + "://pay/?returnKey=" + escape(pairs["prepayId"]) +
             "&ret=" + std::to_string(m_options.result) +
             "&notifyStr=" + escape(m_options.result == 0 ? "paid" : "not paid"));
}

void ChatnestStandin::answerCards(const std::string& appId, const std::string& escapedJSON)
{
    // The whole query is escaped JSON. When it cannot be unescaped, parsed or read as a
    // dictionary, the request is only logged and the app gets no callback.
    auto json = ns::text::removePercentEscapes(escapedJSON);
    auto request = json ? ns::JSONSerialization::JSONObjectWithData(ns::Data::fromString(*json),
                                                                    ns::JSONReadingOptions::None)
                        : std::nullopt;
    const ns::Dictionary* cards = request ? request->ifDictionary() : nullptr;
    if (!cards) {
        log("cards: unreadable request");
        return;
    }
    ns::Array taken;
    // Cards are read as id0, id1 and so on, stopping at the first missing index, so "id0" and
    // "id2" give one card.
    for (size_t index = 0; cards->contains("id" + std::to_string(index)); ++index) {
        std::string number = std::to_string(index);
        taken.push_back(ns::Dictionary{{"card_id", cards->get("id" + number)},
                                       {"card_ext", cards->get("ext" + number)},
                                       {"is_succ", m_options.result == 0 ? 1 : 0}});
    }
    log("cards " + std::to_string(taken.size()));
    std::string answer = ns::JSONSerialization::dataWithJSONObject(taken).toString();
    // errCode repeats the configured result, and the card list goes in as escaped JSON.
    openBack(appId + "://cardPackage/?errCode=" + std::to_string(m_options.result) +
             "&addCardInfo=" + escape(answer));
}

void ChatnestStandin::openBack(const std::string& url) const
{
    // The outcome is logged whether or not another process answered the URL.
    bool opened = ui::Application::sharedApplication()->openURL(url);
    log(std::string(opened ? "opened " : "could not open ") + url);
}
