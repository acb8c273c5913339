/*
 * Tests CredentialSession, which holds an API key for the program. The key can be loaded from a
 * reader, saved through a writer with a read-back check, used for this session only, or cleared.
 * Store stands in for the secret store: it keeps one string in memory, counts reads and writes,
 * and can fail or alter what it reads back. Keys are trimmed, and a key that is blank after
 * trimming counts as missing. Every failed load, save or temporary use leaves the earlier key in
 * place. The helpers expectKey and expectNoKey check requireKey, isReady and isPersistent
 * together.
 */
#include "CredentialSession.h"
#include "TestSupport.h"
#include "StatusTexts.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace StatusTexts;

namespace {

// A secret store held in memory that counts its calls and can be told to fail or to alter what it
// hands back.
struct Store
{
    Store() = default;
    // Starts with the given text already stored, as an item from an earlier run would be.
    explicit Store(const QString &initial) : stored(initial) {}

    QString stored;
    std::optional<Error> readFailure;
    std::optional<Error> writeFailure;
    // Passes text through unchanged by default; a test replaces it to make the read-back differ
    // from what was written.
    std::function<QString(QString)> readBackAs = [](QString text) { return text; };
    int reads = 0;
    int writes = 0;

    // Every call counts as a read, even a failing one. A set readFailure is returned instead of
    // the stored text.
    CredentialSession::Reader reader()
    {
        return [this]() -> Result<QString> {
            ++reads;
            if (readFailure)
                return *readFailure;
            return readBackAs(stored);
        };
    }
    // Every call counts as a write, but stored changes only when no writeFailure is set.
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
    // A ready session must hand back exactly this key from requireKey.
    auto required = session.requireKey();
    ASSERT_TRUE(required.ok());
    EXPECT_EQ(required.value(), key);
    EXPECT_TRUE(session.isReady());
    EXPECT_EQ(session.isPersistent(), persistent);
}

void expectMissing(const Error &error)
{
    // The error must match both as a value and in its user-facing text.
    EXPECT_EQ(error, credentialError(CredentialError::missing));
    EXPECT_EQ(error.description(), missingKey);
}

void expectNoKey(const CredentialSession &session)
{
    EXPECT_FALSE(session.isReady());
    EXPECT_FALSE(session.isPersistent());
    auto required = session.requireKey();
    ASSERT_FALSE(required.ok());
    expectMissing(required.error());
}

TEST(CredentialSession, ErrorTexts)
{
    EXPECT_EQ(errorDescription(CredentialError::missing), missingKey);
    EXPECT_EQ(errorDescription(CredentialError::verificationFailed), readBackFailed);
    EXPECT_EQ(credentialError(CredentialError::verificationFailed).description(), readBackFailed);
}

TEST(CredentialSession, StartsEmpty)
{
    CredentialSession session;
    expectNoKey(session);
}

TEST(CredentialSession, LoadTakesTheTrimmedStoredKeyAndNoItemAsNoKeyWithoutError)
{
    const struct
    {
        const char *name;
        std::optional<QString> earlierKey; // held for this run before the load
        QString stored;
        std::optional<QString> key;
    } cases[] = {
        {"a key padded with white space", std::nullopt, u"  abc \n"_s, u"abc"_s},
        {"no item", u"old"_s, QString(), std::nullopt},
        {"nothing but white space", u"old"_s, u" \t\u2028\n"_s, std::nullopt},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        CredentialSession session;
        if (c.earlierKey) {
            ASSERT_TRUE(session.useTemporarily(*c.earlierKey).ok());
        }
        Store store(c.stored);
        // Finding nothing is still a successful load, never an error.
        ASSERT_TRUE(session.load(store.reader()).ok());
        if (c.key)
            expectKey(session, *c.key, true);
        else
            expectNoKey(session);
    }
}

TEST(CredentialSession, FailedLoadLeavesTheEarlierKey)
{
    const Error blocked = OndrelError{u"The keyring blocked access (-25308)."_s};
    Store store(u"persisted"_s);
    CredentialSession session;
    ASSERT_TRUE(session.load(store.reader()).ok());

    // The second load fails, and the session keeps the key from the first load.
    store.readFailure = blocked;
    auto loaded = session.load(store.reader());
    ASSERT_FALSE(loaded.ok());
    EXPECT_EQ(loaded.error(), blocked);
    expectKey(session, u"persisted"_s, true);
}

TEST(CredentialSession, SaveOfABlankKeyFailsWithoutWriting)
{
    // Each of these is blank once trimmed, including the strings made only of non-ASCII white
    // space.
    for (const QString &blank : {u""_s, u"   "_s, u" \n\r\n\t"_s, u"\u00a0\u2029\u0085"_s}) {
        Store store;
        CredentialSession session;
        ASSERT_TRUE(session.useTemporarily(u"session-key"_s).ok());
        // A blank key is rejected before the store is touched, as the zero write and read counts
        // show.
        auto saved = session.save(blank, store.writer(), store.reader());
        ASSERT_FALSE(saved.ok());
        expectMissing(saved.error());
        EXPECT_EQ(store.writes, 0);
        EXPECT_EQ(store.reads, 0);
        // The temporary key survives the rejected save and is still not persistent.
        expectKey(session, u"session-key"_s, false);
    }
}

TEST(CredentialSession, SaveStoresTheTrimmedKeyWithItsInnerCharactersAndComparesTheReadBack)
{
    const std::pair<QString, QString> cases[] = {
        {u"  abc"_s, u"abc"_s},
        {u"\tx ai-key 1\n"_s, u"x ai-key 1"_s},
    };
    for (const auto &[given, key] : cases) {
        SCOPED_TRACE(given.toStdString());
        Store store;
        CredentialSession session;
        ASSERT_TRUE(session.save(given, store.writer(), store.reader()).ok());
        EXPECT_EQ(store.stored, key);
        EXPECT_EQ(store.writes, 1);
        // A save is exactly one write followed by one read-back.
        EXPECT_EQ(store.reads, 1);
        expectKey(session, key, true);
    }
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
        EXPECT_EQ(saved.error().description(), readBackFailed);
        EXPECT_EQ(store.stored, u"new-key"_s) << "the store already holds it";
        // The session keeps its earlier temporary key even though the store now holds the new one.
        // The session adopts a key only after a successful read-back.
        expectKey(session, u"session-key"_s, false);
    }
}

TEST(CredentialSession, SaveFailsWithTheStoresErrors)
{
    const Error writeError = OndrelError{u"Keyring error (-25299). You can use your API key for this session."_s};
    const Error readError = Error::platform(u"Secret"_s, 2, u"locked"_s);

    Store failingWrite;
    failingWrite.writeFailure = writeError;
    CredentialSession session;
    // The temporary Store lives until the end of this statement, so its reader is used while the
    // Store still exists.
    ASSERT_TRUE(session.load(Store(u"persisted"_s).reader()).ok());
    auto saved = session.save(u"new"_s, failingWrite.writer(), failingWrite.reader());
    ASSERT_FALSE(saved.ok());
    EXPECT_EQ(saved.error(), writeError);
    EXPECT_EQ(failingWrite.reads, 0) << "nothing to read back after a failed write";
    expectKey(session, u"persisted"_s, true);

    Store failingRead;
    failingRead.readFailure = readError;
    // Here the write succeeds and the read-back fails, so the read's error is returned and the
    // session keeps the persisted key.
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
    // The temporary key is trimmed and replaces the loaded one without being persistent.
    ASSERT_TRUE(session.useTemporarily(u" temporary\n"_s).ok());
    expectKey(session, u"temporary"_s, false);

    auto blank = session.useTemporarily(u" \n"_s);
    ASSERT_FALSE(blank.ok());
    expectMissing(blank.error());
    // A rejected blank leaves the previous temporary key in place.
    expectKey(session, u"temporary"_s, false);
}

TEST(CredentialSession, ClearForgetsTheKey)
{
    Store store(u"persisted"_s);
    CredentialSession session;
    ASSERT_TRUE(session.load(store.reader()).ok());
    session.clear();
    expectNoKey(session);
}
}
