#pragma once

#include "config/ServiceConfiguration.h"
#include "credentials/KeyStore.h"
#include "StoredItems.h"
#include "SecretServiceStore.h"
#include "TestKeyring.h"

#include <gtest/gtest.h>

// A test against the private keyring of scripts/test.sh, through the program's own Secret Service
// adapter. Skipped where that keyring does not run; the items the test works on are removed before
// it starts and after it ends. Only for tests that link the app library.
class KeyringTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!TestKeyring::isRunning())
            GTEST_SKIP() << "needs the private keyring that scripts/test.sh starts";
        ASSERT_TRUE(removeItems());
    }

    void TearDown() override
    {
        if (TestKeyring::isRunning()) {
            EXPECT_TRUE(removeItems());
        }
    }

    // Removes every item the test may leave behind; answers whether all went.
    virtual bool removeItems() = 0;

    // The text of a read that must succeed.
    static QString textOf(const Result<QString> &read)
    {
        EXPECT_TRUE(read.ok()) << read.error().description().toStdString();
        return read.ok() ? read.value() : QStringLiteral("<failed>");
    }

    platform::SecretServiceStore store;
};

// A keyring test about the API key's item.
class ApiKeyringTest : public KeyringTest
{
protected:
    bool removeItems() override { return keyStore.deleteItem().ok(); }

    const KeyStore keyStore{store, ServiceConfiguration::fromBuild().appId};
};
