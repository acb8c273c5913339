#include "ModelHarness.h"
#include "StatusTexts.h"

#include <QFile>

using namespace Qt::StringLiterals;
using namespace StatusTexts;

namespace {
QByteArray fileBytes(ModelHarness &h)
{
    h.settings.sync();
    QFile file(h.settings.fileName());
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}
}

TEST(DictationPreferences, AFirstLaunchHasTheDefaultsAndWritesOnlyTheProvider)
{
    ModelHarness h;
    h.create();
    EXPECT_EQ(h.m().language(), u"de"_s);
    EXPECT_EQ(h.m().vocabulary(), QString());
    EXPECT_FALSE(h.m().autoPaste());
    EXPECT_FALSE(h.m().useSubscription());
    EXPECT_EQ(h.m().shortcutChoice(), DictationShortcut::rightCommand);
    EXPECT_FALSE(h.m().shortcutAvailable());
    EXPECT_EQ(h.m().shortcutError(), std::nullopt);
    EXPECT_EQ(h.m().status(), ready);
    EXPECT_EQ(h.m().indicator(), DictationIndicator::hidden);

    h.settings.sync();
    EXPECT_EQ(h.settings.allKeys(), QStringList{u"useSubscription"_s});
    EXPECT_EQ(h.preferences.string(u"useSubscription"_s), u"false"_s);
}

TEST(DictationPreferences, ChoicesSurviveARestart)
{
    {
        ModelHarness h;
        h.create();
        h.m().setLanguage(u"en"_s);
        h.m().setVocabulary(u"Voxtrel\nQt 6, Ondrel\n„Grüße“"_s);
        h.m().setAutoPaste(true);
        h.m().setUseSubscription(true);
        h.m().setShortcutChoice(DictationShortcut::controlOptionSpace);
        h.settings.sync();
        EXPECT_EQ(h.preferences.string(u"dictationShortcut"_s), u"controlOptionSpace"_s);

        h.model.reset();
        h.create();
        EXPECT_EQ(h.m().language(), u"en"_s);
        EXPECT_EQ(h.m().vocabulary(), u"Voxtrel\nQt 6, Ondrel\n„Grüße“"_s);
        EXPECT_TRUE(h.m().autoPaste());
        EXPECT_TRUE(h.m().useSubscription());
        EXPECT_EQ(h.m().shortcutChoice(), DictationShortcut::controlOptionSpace);
    }
}

TEST(DictationPreferences, AStoredEmptyLanguageMeansAutomaticDetection)
{
    ModelHarness h;
    h.settings.setValue(u"language"_s, QString());
    h.create();
    EXPECT_EQ(h.m().language(), QString());
}

TEST(DictationPreferences, AShortcutNamingNoCaseFallsBackToRightCommand)
{
    ModelHarness h;
    h.settings.setValue(u"dictationShortcut"_s, u"hyperSpace"_s);
    h.create();
    EXPECT_EQ(h.m().shortcutChoice(), DictationShortcut::rightCommand);
    h.settings.sync();
    EXPECT_EQ(h.preferences.string(u"dictationShortcut"_s), u"hyperSpace"_s) << "not written back";
}

TEST(DictationPreferences, EveryAssignmentIsWrittenButOnlyChangesAreAnnounced)
{
    ModelHarness h;
    h.create();
    int languageChanges = 0;
    QObject::connect(h.model.get(), &DictationModel::languageChanged, [&] { ++languageChanges; });
    ASSERT_EQ(h.preferences.string(u"language"_s), std::nullopt);
    h.m().setLanguage(u"de"_s);
    EXPECT_EQ(languageChanges, 0);
    EXPECT_EQ(h.preferences.string(u"language"_s), u"de"_s);
    h.m().setLanguage(u"fr"_s);
    EXPECT_EQ(languageChanges, 1);
}

TEST(DictationPreferences, WithoutPersistingNothingIsWrittenAndOnlyThreeValuesAreRead)
{
    ModelHarness h;
    h.settings.setValue(u"language"_s, u"fr"_s);
    h.settings.setValue(u"vocabulary"_s, u"Ondrel"_s);
    h.settings.setValue(u"autoPaste"_s, true);
    h.settings.setValue(u"useSubscription"_s, true);
    h.settings.setValue(u"dictationShortcut"_s, u"leftOption"_s);
    const QByteArray before = fileBytes(h);

    h.create(false);
    EXPECT_EQ(h.m().language(), u"fr"_s);
    EXPECT_EQ(h.m().vocabulary(), u"Ondrel"_s);
    EXPECT_TRUE(h.m().autoPaste());
    EXPECT_FALSE(h.m().useSubscription());
    EXPECT_EQ(h.m().shortcutChoice(), DictationShortcut::rightCommand);

    h.m().setLanguage(u"en"_s);
    h.m().setVocabulary(u"other"_s);
    h.m().setAutoPaste(false);
    h.m().setUseSubscription(true);
    h.m().setShortcutChoice(DictationShortcut::commandShiftSpace);
    EXPECT_EQ(fileBytes(h), before);
}

TEST(DictationPreferences, ProviderChangesAnnounceCanRecord)
{
    ModelHarness h;
    ASSERT_TRUE(h.createWithKey(false));
    int canRecordChanges = 0;
    QObject::connect(h.model.get(), &DictationModel::canRecordChanged, [&] { ++canRecordChanges; });
    EXPECT_TRUE(h.m().canRecord());
    h.m().setUseSubscription(true);
    EXPECT_FALSE(h.m().canRecord());
    h.m().setUseSubscription(false);
    EXPECT_EQ(canRecordChanges, 2);
}

TEST(PreferenceStore, AHandEditedListIsReadAsOneString)
{
    QTemporaryDir folder;
    const QString path = folder.filePath(u"Voxtrel.conf"_s);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("[General]\nvocabulary=Qt, Ondrel\nautoPaste=true\n");
    file.close();
    QSettings settings(path, QSettings::IniFormat);
    PreferenceStore store(settings);
    EXPECT_EQ(store.string(u"vocabulary"_s), u"Qt, Ondrel"_s);
    EXPECT_TRUE(store.boolean(u"autoPaste"_s));
    EXPECT_FALSE(store.boolean(u"missing"_s));
    EXPECT_EQ(store.string(u"missing"_s), std::nullopt);
}
