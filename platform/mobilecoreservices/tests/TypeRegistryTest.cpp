/*
 * Checks the registry twice: once against the shared system table, and once against a table file
 * written to a temporary directory, where it also checks the built-in fallback and a missing file.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "foundation/Sandbox.h"
#include "mobilecoreservices/TypeRegistry.h"

using mcs::TypeRegistry;

TEST(TypeRegistry, the_system_table_answers_by_extension_in_any_case)
{
    const auto& registry = TypeRegistry::shared();
    struct Case {
        const char* extension;
        const char* type;
    } cases[] = {
        {"png", "image/png"},         {"PNG", "image/png"},  {"jpg", "image/jpeg"},
        {"json", "application/json"}, {"txt", "text/plain"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(registry.mimeTypeForExtension(c.extension), c.type) << c.extension;
    // Unknown and empty extensions both give no type.
    EXPECT_EQ(registry.mimeTypeForExtension("no-such-extension"), std::nullopt);
    EXPECT_EQ(registry.mimeTypeForExtension(""), std::nullopt);
    // The OrDefault form turns "no type" into the default type.
    EXPECT_EQ(registry.mimeTypeForExtensionOrDefault("no-such-extension"),
              "application/octet-stream");
}

TEST(TypeRegistry, a_table_file_comes_first_and_the_built_in_types_fill_the_gaps)
{
    std::string path = ns::Sandbox::temporaryDirectory() + "/mime.types";
    // Each line tests one rule: a comment, a file type for "png" that must override the built-in
    // one, an extension listed twice, a first word without a slash, and a line of only spaces.
    std::ofstream(path) << "# comment line\n"
                           "image/x-custom    png cst\n"
                           "text/x-first      dup\n"
                           "text/x-second     dup\n"
                           "not-a-type        bad\n"
                           "   \n";
    TypeRegistry registry(path);
    EXPECT_EQ(registry.mimeTypeForExtension("png"), "image/x-custom");
    EXPECT_EQ(registry.mimeTypeForExtension("CST"), "image/x-custom");
    // The first of the two "dup" lines wins.
    EXPECT_EQ(registry.mimeTypeForExtension("dup"), "text/x-first");
    // "not-a-type" has no '/', so its line is skipped entirely.
    EXPECT_EQ(registry.mimeTypeForExtension("bad"), std::nullopt);
    // "jpg" is not in the file, so the built-in table answers.
    EXPECT_EQ(registry.mimeTypeForExtension("jpg"), "image/jpeg") << "from the built-in table";

    // With no file at all, only the built-in types answer.
    TypeRegistry missing(ns::Sandbox::temporaryDirectory() + "/no-such-file");
    EXPECT_EQ(missing.mimeTypeForExtension("png"), "image/png");
    EXPECT_EQ(missing.mimeTypeForExtension("xyz"), std::nullopt);
}
