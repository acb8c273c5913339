#include "CredentialSession.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {
const QString missingText = u"Add your API key or use one for this session."_s;
const QString verificationText =
    u"The saved API key couldn’t be read back. Use a session-only key or check Keychain permission."_s;

// A secret store held in memory that counts its calls and can be told to fail or to alter what it
// hands back.
struct Store
{
    Store() = default;
    explicit Store(const QString &initial) : stored(initial) {}

    QString stored;
    std::optional<Error> readFailure;
    std::optional<Error> writeFailure;
    std::function<QString(QString)> readBackAs = [](QString text) { return text; };
    int reads = 0;
    int writes = 0;

    CredentialSession::Reader reader()
    {
        return [this]() -> Result<QString> {
            ++reads;
            if (readFailure)
                return *readFailure;
            return readBackAs(stored);
        };
    }
    CredentialSession::Writer writer()
    {
        return [this](const QString &key) -> Result<void> {
            ++writes;
            if (writeFailure)
                return *writeFailure;
            stored = key;
            return {};
        };
    }
};

void expectKey(const CredentialSession &session, const QString &key, bool persistent)
{
    auto required = session.requireKey();
    ASSERT_TRUE(required.ok());
    EXPECT_EQ(required.value(), key);
    EXPECT_TRUE(session.isReady());
    EXPECT_EQ(session.isPersistent(), persistent);
}

void expectMissing(const Error &error)
{
    EXPECT_EQ(error, credentialError(CredentialError::missing));
    EXPECT_EQ(error.description(), missingText);
}

TEST(CredentialSession, ErrorTexts)
{
    EXPECT_EQ(errorDescription(CredentialError::missing), missingText);
    EXPECT_EQ(errorDescription(CredentialError::verificationFailed), verificationText);
    EXPECT_EQ(credentialError(CredentialError::verificationFailed).description(), verificationText);
}

TEST(CredentialSession, StartsEmpty)
{
    CredentialSession session;
    EXPECT_FALSE(session.isReady());
    EXPECT_FALSE(session.isPersistent());
    auto required = session.requireKey();
    ASSERT_FALSE(required.ok());
    expectMissing(required.error());
}

TEST(CredentialSession, LoadTrimsTheStoredKey)
{
    Store store(u"  abc \n"_s);
    CredentialSession session;
    ASSERT_TRUE(session.load(store.reader()).ok());
    expectKey(session, u"abc"_s, true);
}

TEST(CredentialSession, LoadOfNoItemIsNoKeyWithoutError)
{
    CredentialSession session;
    ASSERT_TRUE(session.useTemporarily(u"old"_s).ok());
    Store store;
    ASSERT_TRUE(session.load(store.reader()).ok());
    EXPECT_FALSE(session.isReady());
    EXPECT_FALSE(session.isPersistent());

    store.stored = u" \t\u2028\n"_s; // nothing but white space counts as no key as well
    ASSERT_TRUE(session.load(store.reader()).ok());
    EXPECT_FALSE(session.isReady());
    EXPECT_FALSE(session.isPersistent());
}

TEST(CredentialSession, FailedLoadLeavesTheEarlierKey)
{
    const Error blocked = OndrelError{u"macOS blocked Keychain access (-25308)."_s};
    Store store(u"persisted"_s);
    CredentialSession session;
    ASSERT_TRUE(session.load(store.reader()).ok());

    store.readFailure = blocked;
    auto loaded = session.load(store.reader());
    ASSERT_FALSE(loaded.ok());
    EXPECT_EQ(loaded.error(), blocked);
    expectKey(session, u"persisted"_s, true);
}

TEST(CredentialSession, SaveOfABlankKeyFailsWithoutWriting)
{
    for (const QString &blank : {u""_s, u"   "_s, u" \n\r\n\t"_s, u"\u00a0\u2029\u0085"_s}) {
        Store store;
        CredentialSession session;
        ASSERT_TRUE(session.useTemporarily(u"session-key"_s).ok());
        auto saved = session.save(blank, store.writer(), store.reader());
        ASSERT_FALSE(saved.ok());
        expectMissing(saved.error());
        EXPECT_EQ(store.writes, 0);
        EXPECT_EQ(store.reads, 0);
        expectKey(session, u"session-key"_s, false);
    }
}

TEST(CredentialSession, SaveStoresTheTrimmedKeyAndComparesTheReadBack)
{
    Store store;
    CredentialSession session;
    ASSERT_TRUE(session.save(u"  abc"_s, store.writer(), store.reader()).ok());
    EXPECT_EQ(store.stored, u"abc"_s);
    EXPECT_EQ(store.writes, 1);
    EXPECT_EQ(store.reads, 1);
    expectKey(session, u"abc"_s, true);
}

TEST(CredentialSession, SaveKeepsInnerCharacters)
{
    Store store;
    CredentialSession session;
    ASSERT_TRUE(session.save(u"\tx ai-key 1\n"_s, store.writer(), store.reader()).ok());
    EXPECT_EQ(store.stored, u"x ai-key 1"_s);
    expectKey(session, u"x ai-key 1"_s, true);
}

TEST(CredentialSession, ReadBackThatDiffersFailsVerification)
{
    const struct
    {
        const char *name;
        std::function<QString(QString)> readBackAs;
    } alterations[] = {
        {"one character changed", [](QString text) { return text.replace(1, 1, u'X'); }},
        {"padded", [](QString text) { return text + u' '; }},
        {"cut", [](QString text) { return text.first(text.size() - 1); }},
        {"empty", [](QString) { return QString(); }},
    };
    for (const auto &alteration : alterations) {
        SCOPED_TRACE(alteration.name);
        Store store;
        store.readBackAs = alteration.readBackAs;
        CredentialSession session;
        ASSERT_TRUE(session.useTemporarily(u"session-key"_s).ok());
        auto saved = session.save(u"new-key"_s, store.writer(), store.reader());
        ASSERT_FALSE(saved.ok());
        EXPECT_EQ(saved.error(), credentialError(CredentialError::verificationFailed));
        EXPECT_EQ(saved.error().description(), verificationText);
        EXPECT_EQ(store.stored, u"new-key"_s) << "the store already holds it";
        expectKey(session, u"session-key"_s, false);
    }
}

TEST(CredentialSession, SaveFailsWithTheStoresErrors)
{
    const Error writeError = OndrelError{u"Keychain error (-25299). You can use your API key for this session."_s};
    const Error readError = Error::platform(u"Secret"_s, 2, u"locked"_s);

    Store failingWrite;
    failingWrite.writeFailure = writeError;
    CredentialSession session;
    ASSERT_TRUE(session.load(Store(u"persisted"_s).reader()).ok());
    auto saved = session.save(u"new"_s, failingWrite.writer(), failingWrite.reader());
    ASSERT_FALSE(saved.ok());
    EXPECT_EQ(saved.error(), writeError);
    EXPECT_EQ(failingWrite.reads, 0) << "nothing to read back after a failed write";
    expectKey(session, u"persisted"_s, true);

    Store failingRead;
    failingRead.readFailure = readError;
    saved = session.save(u"new"_s, failingRead.writer(), failingRead.reader());
    ASSERT_FALSE(saved.ok());
    EXPECT_EQ(saved.error(), readError);
    expectKey(session, u"persisted"_s, true);
}

TEST(CredentialSession, UseTemporarilyIsNotPersistent)
{
    Store store(u"persisted"_s);
    CredentialSession session;
    ASSERT_TRUE(session.load(store.reader()).ok());
    ASSERT_TRUE(session.useTemporarily(u" temporary\n"_s).ok());
    expectKey(session, u"temporary"_s, false);

    auto blank = session.useTemporarily(u" \n"_s);
    ASSERT_FALSE(blank.ok());
    expectMissing(blank.error());
    expectKey(session, u"temporary"_s, false);
}

TEST(CredentialSession, ClearForgetsTheKey)
{
    Store store(u"persisted"_s);
    CredentialSession session;
    ASSERT_TRUE(session.load(store.reader()).ok());
    session.clear();
    EXPECT_FALSE(session.isReady());
    EXPECT_FALSE(session.isPersistent());
    auto required = session.requireKey();
    ASSERT_FALSE(required.ok());
    expectMissing(required.error());
}
}
