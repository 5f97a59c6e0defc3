/*
 * Checks that the shared credential storage keeps Permanent credentials in a plist under the
 * sandbox library directory, and that the file can be read only by its owner. `reload()` rereads
 * that file in place of a restart, so only what was persisted comes back. Protection spaces are
 * told apart by realm and by proxy, and a space's default credential goes when that credential is
 * removed. The second test puts unparseable bytes where the file belongs and checks that reload
 * starts empty and the next save overwrites the file.
 */
#include <gtest/gtest.h>

#include "foundation/Data.h"
#include "foundation/FileManager.h"
#include "foundation/Sandbox.h"
#include "foundation/URLCredentialStorage.h"
#include "foundation/Value.h"

using ns::URLCredential;
using ns::URLCredentialPersistence;
using ns::URLCredentialStorage;
using ns::URLProtectionSpace;

namespace {

// Every call builds the same host, port and scheme, so only the realm separates spaces:
// `server("other realm")` is a different space from `server()`.
URLProtectionSpace server(std::optional<std::string> realm = "feedback")
{
    return URLProtectionSpace("127.0.0.1", 8080, "http", std::move(realm),
                              ns::kURLAuthenticationMethodDefault);
}

std::string credentialsFile()
{
    return ns::Sandbox::libraryDirectory() + "/Credentials/Credentials.plist";
}

} // namespace

TEST(URLCredentialStorage, permanent_credentials_survive_a_restart_in_a_private_file)
{
    auto& storage = URLCredentialStorage::sharedCredentialStorage();
    URLCredential permanent("ann", "s3cret", URLCredentialPersistence::Permanent);
    URLCredential session("bob", "pw", URLCredentialPersistence::ForSession);
    URLCredential proxyUser("pat", "proxy", URLCredentialPersistence::Permanent);
    auto proxy =
        URLProtectionSpace::proxySpace("proxy.local", 3128, ns::kURLProtectionSpaceHTTPProxy,
                                       std::nullopt, ns::kURLAuthenticationMethodDefault);
    storage.setDefaultCredential(permanent, server());
    storage.setCredential(session, server());
    storage.setCredential(proxyUser, proxy);
    // This None credential and bob's ForSession one go to the same space as ann, yet after reload
    // only ann is left.
    storage.setCredential(URLCredential("eve", "x", URLCredentialPersistence::None), server());

    auto attributes = ns::FileManager::defaultManager().attributesOfItemAtPath(credentialsFile());
    ASSERT_TRUE(attributes);
    // 0600 is read and write for the owner only, compared as a Value of the attribute.
    EXPECT_EQ(attributes->get(ns::kFilePosixPermissions), ns::Value(0600));

    // Rereads the file, as a new process would; anything kept only in memory is lost here.
    storage.reload();
    auto kept = storage.credentialsForProtectionSpace(server());
    ASSERT_EQ(kept.size(), 1u) << "the session credential went with the process";
    EXPECT_EQ(kept.at("ann"), permanent);
    EXPECT_EQ(storage.defaultCredentialForProtectionSpace(server()), permanent);
    EXPECT_EQ(storage.credentialsForProtectionSpace(proxy).at("pat"), proxyUser);
    EXPECT_TRUE(storage.credentialsForProtectionSpace(server("other realm")).empty());

    // Removal is written through to the file, so after reload both the credential and the default
    // it held are gone, while the proxy space keeps its own entry.
    storage.removeCredential(permanent, server());
    storage.reload();
    EXPECT_TRUE(storage.credentialsForProtectionSpace(server()).empty());
    EXPECT_FALSE(storage.defaultCredentialForProtectionSpace(server()));
    EXPECT_EQ(storage.credentialsForProtectionSpace(proxy).size(), 1u);
}

TEST(URLCredentialStorage, an_unreadable_file_starts_empty_and_is_replaced)
{
    std::string file = credentialsFile();
    auto& files = ns::FileManager::defaultManager();
    // The directory must exist before the bogus file can be written; true also creates
    // intermediate folders.
    ASSERT_TRUE(files.createDirectoryAtPath(ns::path::deletingLastPathComponent(file), true));
    ASSERT_TRUE(files.createFileAtPath(file, ns::Data::fromString("not a property list")));
    auto& storage = URLCredentialStorage::sharedCredentialStorage();
    // Reading a file that is not a property list leaves the storage empty instead of failing.
    storage.reload();
    EXPECT_TRUE(storage.credentialsForProtectionSpace(server()).empty());
    URLCredential permanent("ann", "s3cret", URLCredentialPersistence::Permanent);
    storage.setCredential(permanent, server());
    storage.reload();
    EXPECT_EQ(storage.credentialsForProtectionSpace(server()).at("ann"), permanent);
}
