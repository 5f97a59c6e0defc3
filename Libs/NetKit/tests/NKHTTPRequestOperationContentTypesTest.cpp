#include <gtest/gtest.h>

#include "Libs/NetKit/NKHTTPRequestOperation.h"
#include "Libs/NetKit/NKOperationClass.h"
#include "foundation/URLRequest.h"

// In a program of its own: it changes NKHTTPRequestOperation's types for the whole process.
TEST(NKHTTPRequestOperationContentTypes, adding_types_turns_any_type_into_exactly_those)
{
    EXPECT_FALSE(NKHTTPRequestOperation::acceptableContentTypes());
    NKHTTPRequestOperation::addAcceptableContentTypes({"text/csv"});
    EXPECT_EQ(NKHTTPRequestOperation::acceptableContentTypes(),
              (std::set<std::string>{"text/csv"}));
    NKHTTPRequestOperation::addAcceptableContentTypes({"text/plain"});
    EXPECT_EQ(NKHTTPRequestOperation::acceptableContentTypes(),
              (std::set<std::string>{"text/csv", "text/plain"}));
    // The class itself still runs every request, whatever its types.
    EXPECT_TRUE(NKHTTPRequestOperation::canProcessRequest(ns::URLRequest()));

    auto operation = std::make_shared<NKHTTPRequestOperation>(ns::URLRequest());
    EXPECT_EQ(operation->objectClass().acceptableContentTypes(),
              NKHTTPRequestOperation::acceptableContentTypes());
}
