/*
 * Builds the form fields of the ovulation record fetch and save, and reads MoreFunctionsTool's
 * result dictionary back. A save's fields are the fetch's fields plus the value, so both depend on
 * a stored login token. errorOf and replyOf split a result into its error and its reply, and a
 * caller reads both from the same result.
 */
#include "ovulation/OvulationRecordRequest.h"

#include <utility>
#include <vector>

#include "core/BrimolaToken.h"
#include "foundation/Format.h"

std::string OvulationRecordRequest::recordDate(ns::Date date)
{
    const std::vector<std::string> parts = MoreFunctionsTool::getDateArrayFromThisDate(date);
    // A date that does not split into exactly three parts (year, month, day) gives an empty
    // record_date rather than a partial one.
    if (parts.size() != 3)
        return {};
    return ns::format("%@-%@-%@", parts[0], parts[1], parts[2]);
}

ns::Dictionary OvulationRecordRequest::fields(std::string_view type, std::string_view brands,
                                              ns::Date date)
{
    ns::Dictionary fields;
    // The field list begins with the token: without a login there is no list at all, and the
    // request goes out empty.
    const std::optional<std::string> token = BrimolaToken::getFromSystem().value();
    if (!token)
        return fields;
    fields.set(kTokenField, *token);
    fields.set(kTypeField, std::string(type));
    fields.set(kBrandsField, std::string(brands));
    fields.set(kRecordDateField, recordDate(date));
    return fields;
}

ns::Dictionary OvulationRecordRequest::fields(std::string_view type, std::string_view brands,
                                              ns::Date date, std::string_view value)
{
    ns::Dictionary save = fields(type, brands, date);
    // An empty dictionary here means no token was stored, so the value is not added and the save
    // goes out with no fields at all.
    if (save.empty())
        return save;
    save.set(kValueField, std::string(value));
    return save;
}

void OvulationRecordRequest::fetch(std::string_view type, ns::Date date,
                                   MoreFunctionsTool::Handler handler)
{
    // A fetch always sends an empty brands field, whatever the record type.
    MoreFunctionsTool::postMessageDic(fields(type, "", date),
                                      MoreFunctionsTool::getLastMessageUrl_WithTest(true),
                                      std::move(handler));
}

void OvulationRecordRequest::save(std::string_view type, std::string_view brands, ns::Date date,
                                  const std::string& value, MoreFunctionsTool::Handler handler)
{
    MoreFunctionsTool::postMessageDic(fields(type, brands, date, value),
                                      MoreFunctionsTool::getUpdateMessageUrl(), std::move(handler));
}

std::optional<ns::Error> OvulationRecordRequest::errorOf(const ns::Dictionary& result)
{
    const ns::Value error = result.get(MoreFunctionsTool::kErrorKey);
    // An error object under the error key comes first. Otherwise a result without a success entry
    // counts as an empty reply, so a result with neither key still reports an error.
    if (auto object = error.isObject() ? error.asObjectOf<ns::Error>() : nullptr)
        return *object;
    if (result.get(MoreFunctionsTool::kSuccessKey).isAbsent())
        return ns::Error(MoreFunctionsTool::kEmptyReplyDomain, MoreFunctionsTool::kEmptyReplyCode);
    return std::nullopt;
}

ns::Value OvulationRecordRequest::replyOf(const ns::Dictionary& result)
{
    return result.get(MoreFunctionsTool::kSuccessKey);
}
