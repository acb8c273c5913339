/*
 * Checks that SecretWipe::overwrite zeroes the characters of a string or byte array inside its own
 * buffer and reports success, but returns false and changes nothing when that buffer is shared or
 * is literal data, while wipe still empties the variable itself.
 */
#include "SecretWipe.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

TEST(SecretWipe, ASecretHeldOnlyHereIsZeroedInPlace)
{
    QString key = u"xai-only-here"_s;
    // detach gives key a buffer of its own, which is the case overwrite succeeds on.
    key.detach();
    const QChar *characters = key.constData();
    ASSERT_TRUE(SecretWipe::overwrite(key));
    EXPECT_EQ(key.constData(), characters) << "the same buffer, not a copy";
    EXPECT_EQ(key, QString(13, QChar(0)));

    QByteArray bytes = "xai-only-here";
    bytes.detach();
    ASSERT_TRUE(SecretWipe::overwrite(bytes));
    EXPECT_EQ(bytes, QByteArray(13, '\0'));
}

TEST(SecretWipe, ABufferSharedWithAnotherHolderIsLeftToThatHolder)
{
    QString key = u"xai-shared"_s;
    key.detach();
    const QString other = key;
    EXPECT_FALSE(SecretWipe::overwrite(key));
    SecretWipe::wipe(key);
    EXPECT_TRUE(key.isEmpty());
    EXPECT_EQ(other, u"xai-shared"_s) << "still in use there";

    QString literal = u"xai-literal"_s; // read-only data of the program
    EXPECT_FALSE(SecretWipe::overwrite(literal));
    EXPECT_EQ(literal, u"xai-literal"_s);
}
