/*
 * Checks importPKCS12 against a bundle built by the development server's self-signed certificate
 * maker. A wrong passphrase and non-PKCS#12 bytes fail without adding items. The right passphrase
 * yields one identity whose leaf matches the generated certificate. Importing again gives an equal
 * identity, while a key from another bundle neither compares equal nor fits the certificate.
 */
#include <gtest/gtest.h>

#include "devserver/Certificate.h"
#include "security/Certificate.h"
#include "security/Identity.h"

TEST(Identity, pkcs12_data_gives_its_identity_with_the_right_passphrase_only)
{
    auto made = devserver::Certificate::makeSelfSigned("quorvane-client");
    ns::Data bundle = ns::Data::fromString(made.pkcs12("s3cret"));

    std::vector<sec::ImportedIdentity> items;
    EXPECT_EQ(sec::importPKCS12(bundle, "wrong", items), sec::errSecAuthFailed);
    EXPECT_EQ(sec::importPKCS12(ns::Data::fromString("not pkcs12"), "s3cret", items),
              sec::errSecDecode);
    EXPECT_TRUE(items.empty());

    ASSERT_EQ(sec::importPKCS12(bundle, "s3cret", items), sec::errSecSuccess);
    ASSERT_EQ(items.size(), 1u);
    const auto& identity = items[0].identity;
    ASSERT_TRUE(identity);
    EXPECT_EQ(identity->certificate()->subjectSummary(), "quorvane-client");
    EXPECT_EQ(identity->certificate()->data(), ns::Data::fromString(made.certificateDER()));
    // The chain holds only the leaf, which compares equal to the identity's certificate.
    ASSERT_EQ(items[0].certificateChain.size(), 1u);
    EXPECT_TRUE(items[0].certificateChain[0]->isEqual(*identity->certificate()));

    // Imported twice, the same identity; another key does not fit the certificate.
    std::vector<sec::ImportedIdentity> again;
    sec::importPKCS12(bundle, "s3cret", again);
    EXPECT_TRUE(again[0].identity->isEqual(*identity));
    std::vector<sec::ImportedIdentity> other;
    sec::importPKCS12(ns::Data::fromString(devserver::Certificate::makeSelfSigned("x").pkcs12("p")),
                      "p", other);
    EXPECT_FALSE(other[0].identity->isEqual(*identity));
    EXPECT_FALSE(
        sec::Identity::create(identity->certificate(), other[0].identity->privateKeyData()));
    EXPECT_FALSE(sec::Certificate::createWithData(ns::Data::fromString("garbage")));
}
