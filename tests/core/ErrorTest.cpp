/*
 * Checks how Error turns a description into a sentence. A parameterized suite passes each
 * description through Error::platform and compares descriptionAsSentence with the expected text.
 * One plain test confirms that an error built from the program's own message returns that message
 * unchanged.
 */
#include "Error.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

struct SentenceCase
{
    const char *name;
    QString description;
    QString sentence;
};

class ErrorSentence : public ::testing::TestWithParam<SentenceCase>
{
};

} // namespace

// A description put in front of another sentence must end as one, without doubling what it has.
TEST_P(ErrorSentence, EndsTheDescriptionAsASentence)
{
    const SentenceCase &c = GetParam();
    // The domain and code are fixed, so only the punctuation rule varies. A description without a
    // stop gets a full stop, trailing spaces are dropped before the stop is added, and an empty
    // description stays empty.
    EXPECT_EQ(Error::platform(u"QAbstractSocket"_s, 1, c.description).descriptionAsSentence(), c.sentence);
}

INSTANTIATE_TEST_SUITE_P(
    Descriptions, ErrorSentence,
    ::testing::Values(SentenceCase{"NoStop", u"Connection refused"_s, u"Connection refused."_s},
                      SentenceCase{"FullStop", u"The request timed out."_s, u"The request timed out."_s},
                      SentenceCase{"Question", u"Who is there?"_s, u"Who is there?"_s},
                      SentenceCase{"Exclamation", u"Gone!"_s, u"Gone!"_s},
                      SentenceCase{"Ellipsis", u"Waiting…"_s, u"Waiting…"_s},
                      SentenceCase{"TrailingSpace", u"Host not found  "_s, u"Host not found."_s},
                      SentenceCase{"Empty", QString(), QString()}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(ErrorSentence, TheProgramsOwnMessageIsUnchangedAsItsDescription)
{
    const Error error = OndrelError{u"Connection refused"_s};
    EXPECT_EQ(error.description(), u"Connection refused"_s);
}
