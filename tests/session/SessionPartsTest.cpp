// The model's parts built alone, without the model in front of them.
#include "session/ApiKey.h"
#include "session/PreferenceStore.h"
#include "session/SessionPreferences.h"

#include "FakeProgramActivation.h"
#include "FakeSecretStore.h"
#include "InlineBlockingCalls.h"
#include "TestSupport.h"

#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

using namespace Qt::StringLiterals;

namespace {
// One row of the table both preference tests walk through, so each choice goes through the same
// steps in its own fresh settings file.
struct PreferenceCase
{
    // Shown through SCOPED_TRACE, so a failed expectation names the row it came from.
    const char *name;
    // The key the choice is written under. The first test deletes it behind the preferences' back
    // to show that assigning an unchanged value writes it again.
    QString key;
    // Assigns a value other than the default and answers what the setter answered.
    std::function<bool(SessionPreferences &)> assign;
    // The assigned value as the settings file holds it.
    QString stored;
    // Must be false at the default value. The first test checks that before assigning, so each
    // row's assigned value has to differ from its default.
    std::function<bool(const SessionPreferences &)> holdsAssigned;
};

// Booleans are kept in the INI file as the text "true", and the shortcut is kept as the name of
// its enumerator, so `stored` can be compared as a string with whatever the file holds.
const PreferenceCase preferenceCases[] = {
    {"language", u"language"_s, [](SessionPreferences &p) { return p.setLanguage(u"en"_s); }, u"en"_s,
     [](const SessionPreferences &p) { return p.language() == u"en"_s; }},
    {"vocabulary", u"vocabulary"_s, [](SessionPreferences &p) { return p.setVocabulary(u"Ondrel"_s); }, u"Ondrel"_s,
     [](const SessionPreferences &p) { return p.vocabulary() == u"Ondrel"_s; }},
    {"auto-paste", u"autoPaste"_s, [](SessionPreferences &p) { return p.setAutoPaste(true); }, u"true"_s,
     [](const SessionPreferences &p) { return p.autoPaste(); }},
    {"route", u"useSubscription"_s, [](SessionPreferences &p) { return p.setUseSubscription(true); }, u"true"_s,
     [](const SessionPreferences &p) { return p.useSubscription(); }},
    {"shortcut", u"dictationShortcut"_s,
     [](SessionPreferences &p) { return p.setShortcutChoice(DictationShortcut::controlOptionSpace); },
     u"controlOptionSpace"_s,
     [](const SessionPreferences &p) { return p.shortcutChoice() == DictationShortcut::controlOptionSpace; }},
};

// A settings file of the test's own and the store on it.
struct PreferenceFile
{
    // The temporary folder and its file go away with this object. It is declared first because
    // members are built in declaration order, and `settings` needs a path inside it.
    QTemporaryDir folder;
    QSettings settings{folder.filePath(u"Voxtrel.conf"_s), QSettings::IniFormat};
    // Holds on to `settings`, so it has to be declared after it.
    PreferenceStore store{settings};
};
}

TEST(SessionPreferencesPart, EachChoiceIsStoredUnderItsKeyInItsFormAndReadBack)
{
    for (const PreferenceCase &c : preferenceCases) {
        SCOPED_TRACE(c.name);
        // A new file for each row, so no row sees keys left by another.
        PreferenceFile file;
        QSettings &settings = file.settings;
        PreferenceStore &store = file.store;
        {
            // The `true` makes the preferences write through to the store. The second test passes
            // `false` to compare against.
            SessionPreferences preferences(store, true);
            EXPECT_FALSE(c.holdsAssigned(preferences)) << "starts at its default";
            EXPECT_TRUE(c.assign(preferences)) << "a change";
            EXPECT_TRUE(c.holdsAssigned(preferences));
            // Once the key is gone, the value the preferences hold no longer matches the file, but
            // they do not know that. The next assignment therefore answers "no change" and must
            // still put the key back.
            settings.remove(c.key);
            EXPECT_FALSE(c.assign(preferences)) << "no change";
            // Flushes the pending write, so the check below reads what actually reached the file.
            settings.sync();
            EXPECT_EQ(settings.value(c.key).toString(), c.stored) << "written also when unchanged";
        }
        // The first instance has been destroyed at the end of the block. A fresh one built on the
        // same store can only hold the value by reading it back.
        SessionPreferences restarted(store, true);
        EXPECT_TRUE(c.holdsAssigned(restarted));
    }
}

TEST(SessionPreferencesPart, WithoutPersistingNothingIsWritten)
{
    for (const PreferenceCase &c : preferenceCases) {
        SCOPED_TRACE(c.name);
        PreferenceFile file;
        QSettings &settings = file.settings;
        PreferenceStore &store = file.store;
        SessionPreferences preferences(store, false);
        EXPECT_TRUE(c.assign(preferences));
        EXPECT_TRUE(c.holdsAssigned(preferences)) << "held for the run";
        // Flushes first, so any write that was waiting would show up in `allKeys`.
        settings.sync();
        EXPECT_TRUE(settings.allKeys().isEmpty());
    }
}

TEST(ApiKeyPart, TheStartUpLoadRunsThroughTheBlockingCallsAndAnswersThroughTheEventLoop)
{
    FakeSecretStore secrets;
    FakeProgramActivation activation;
    InlineBlockingCalls calls;
    ApiKey key(secrets, u"app.voxtrel.Test"_s, activation, calls);
    // Stays empty if `loadFinished` never fires, which tells a missing signal apart from
    // `requested == false`.
    std::optional<bool> startRequested;
    QObject::connect(&key, &ApiKey::loadFinished,
                     [&](const std::optional<QString> &failure, bool requested) {
                         EXPECT_EQ(failure, std::nullopt);
                         startRequested = requested;
                     });
    int loads = 0;
    // Stands in for the blocking read of the stored key. The counter shows how often the call
    // actually ran.
    key.loadInBackground([&loads] {
        ++loads;
        return Result<QString>(u"xai-stored"_s);
    });
    EXPECT_EQ(loads, 1) << "run at once by the inline double";
    EXPECT_TRUE(key.isLoading()) << "its answer waits for the event loop";
    // Asked while the answer is still pending, the request is remembered and comes back as the
    // `requested` argument of `loadFinished`.
    EXPECT_TRUE(key.toggleStartAfterLoad());
    // Delivers the answer that the load posted to the event loop.
    drainPostedEvents();
    EXPECT_EQ(startRequested, true);
    EXPECT_FALSE(key.isLoading());
    EXPECT_TRUE(key.hasKey());
    EXPECT_EQ(key.require().value(), u"xai-stored"_s);
    EXPECT_EQ(activation.count, 0) << "a start-up load never asks";
}

TEST(ApiKeyPart, AnActionOfTheUserSupersedesTheLoadStillOnItsWay)
{
    FakeSecretStore secrets;
    FakeProgramActivation activation;
    InlineBlockingCalls calls;
    ApiKey key(secrets, u"app.voxtrel.Test"_s, activation, calls);
    int finished = 0;
    // Counts every `loadFinished`, whatever its arguments.
    QObject::connect(&key, &ApiKey::loadFinished, [&finished] { ++finished; });
    key.loadInBackground([] { return Result<QString>(u"xai-stored"_s); });
    // Comes before the posted answer from the load is delivered.
    ASSERT_TRUE(key.useForSession(u"xai-session"_s));
    // Delivers the stale answer. The key set for the session must win over it, so no
    // `loadFinished` is emitted and the stored key is never taken up.
    drainPostedEvents();
    EXPECT_EQ(finished, 0);
    EXPECT_EQ(key.require().value(), u"xai-session"_s);
    EXPECT_FALSE(key.isPersistent());
}
