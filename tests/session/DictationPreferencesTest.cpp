/*
 * Checks how the dictation model loads and saves its preferences, and how PreferenceStore opens a
 * settings file. The DictationPreferences tests seed a ModelHarness's QSettings, call create(),
 * then compare the model's getters with what reached the settings. The PreferenceFileOpening suite
 * writes raw bytes, opens them with PreferenceStore::open, and expects one of two outcomes. Either
 * the file is left byte for byte and holds only string or string-list values, or the whole file is
 * moved to a ".unreadable" name while the store starts empty and stays persistent. The remaining
 * tests cover text that looks serialized, the size limit, numbered set-aside names and a move that
 * cannot happen.
 */
#include "ModelHarness.h"
#include "StatusTexts.h"

#include "session/SettingsFileCheck.h"

#include <QDir>
#include <QFile>
#include <QSettings>

using namespace Qt::StringLiterals;
using namespace StatusTexts;

namespace {
// A missing or unopenable file yields an empty array, so a test that must tell absence from empty
// contents also checks QFile::exists.
QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The ASSERT_ macros return from this helper only: a failed write is recorded, but the calling
// test keeps running.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(file.write(bytes), bytes.size());
}

// sync() comes first so values the QSettings object still holds reach the file; two calls around
// an action show whether that action wrote anything.
QByteArray fileBytes(ModelHarness &h)
{
    h.settings.sync();
    QFile file(h.settings.fileName());
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}
}

// Besides the defaults, only the provider flag is saved on first launch, and the store reads it
// back as the text "false".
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
        // Newlines, a comma and non-ASCII quotation marks must come back as one unchanged string.
        h.m().setVocabulary(u"Voxtrel\nQt 6, Ondrel\n„Grüße“"_s);
        h.m().setAutoPaste(true);
        h.m().setUseSubscription(true);
        h.m().setShortcutChoice(DictationShortcut::controlOptionSpace);
        h.settings.sync();
        EXPECT_EQ(h.preferences.string(u"dictationShortcut"_s), u"controlOptionSpace"_s);

        // Destroying the model while the harness keeps the same settings makes the second create()
        // read back what the first model wrote, as a restart would.
        h.model.reset();
        h.create();
        EXPECT_EQ(h.m().language(), u"en"_s);
        EXPECT_EQ(h.m().vocabulary(), u"Voxtrel\nQt 6, Ondrel\n„Grüße“"_s);
        EXPECT_TRUE(h.m().autoPaste());
        EXPECT_TRUE(h.m().useSubscription());
        EXPECT_EQ(h.m().shortcutChoice(), DictationShortcut::controlOptionSpace);
    }
}

// An explicitly stored empty string stays as automatic detection; it is not replaced by the
// default "de" that applies when the key is missing.
TEST(DictationPreferences, AStoredEmptyLanguageMeansAutomaticDetection)
{
    ModelHarness h;
    h.settings.setValue(u"language"_s, QString());
    h.create();
    EXPECT_EQ(h.m().language(), QString());
}

// An unknown shortcut name falls back in memory only; the stored text stays as it was.
TEST(DictationPreferences, AShortcutNamingNoCaseFallsBackToRightCommand)
{
    ModelHarness h;
    h.settings.setValue(u"dictationShortcut"_s, u"hyperSpace"_s);
    h.create();
    EXPECT_EQ(h.m().shortcutChoice(), DictationShortcut::rightCommand);
    h.settings.sync();
    EXPECT_EQ(h.preferences.string(u"dictationShortcut"_s), u"hyperSpace"_s) << "not written back";
}

// Assigning the current value "de" emits no languageChanged, yet it still stores the key, which
// was absent before. Only the switch to "fr" counts as a change.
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

// create(false) builds a model that does not persist. It still reads language, vocabulary and
// autoPaste, but it ignores the stored provider and shortcut and keeps their defaults. None of its
// setters alter the file, byte for byte.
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

// The own-key route with a key can record and the subscription route cannot; the two provider
// switches give exactly two canRecordChanged signals.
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

// QSettings parses an unquoted value containing a comma as a list, yet the store returns the text
// as written. A missing key reads as false, or as std::nullopt.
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

// 35 characters is the longest value accepted as a language. Values of 36 and 10 000 characters
// read as nothing stored, so the default "de" applies.
TEST(DictationPreferences, ALanguageLongerThanACodeReadsAsNoneStored)
{
    const QString longest(35, u'x');
    for (const auto &[stored, expected] : {std::pair{longest, longest}, std::pair{longest + u'x', u"de"_s},
                                           std::pair{QString(10'000, u'x'), u"de"_s}}) {
        ModelHarness h;
        h.settings.setValue(u"language"_s, stored);
        h.create();
        EXPECT_EQ(h.m().language(), expected) << stored.size();
        // Changing another preference makes the model write, which shows that the rejected
        // language value is not rewritten.
        h.m().setAutoPaste(true);
        h.settings.sync();
        EXPECT_EQ(h.settings.value(u"language"_s).toString(), stored) << "an unread value is left as it is";
    }
}

struct SettingsFile
{
    const char *name;
    QByteArray contents;
    bool setAside;
};

// folder is declared before path and aside, so it already exists when their initializers call
// filePath; each test gets a fresh temporary folder.
class PreferenceFileOpening : public testing::TestWithParam<SettingsFile>
{
protected:
    QTemporaryDir folder;
    const QString path = folder.filePath(u"Voxtrel.conf"_s);
    const QString aside = path + u".unreadable"_s;
};

// A binary header with embedded zero bytes; the Binary case drops the literal's terminating zero
// by using sizeof minus one.
constexpr char pngStart[] = "\x89PNG\r\n\x1a\n\0\0\0\rIHDR=x";

// A vocabulary that makes the file exactly as large as a settings file may be.
const QByteArray largestVocabulary(SettingsFileCheck::maximumSize - 37, 'v');

// The fixed parts are 10 bytes for "[General]\n", 15 for "autoPaste=true\n", 11 for "vocabulary="
// and 1 for the final newline, 37 in all, so the result is exactly maximumSize bytes.
QByteArray largestSettingsFile()
{
    return "[General]\nautoPaste=true\nvocabulary=" + largestVocabulary + '\n';
}

// A serialized list holding a list … `depth` times, around one int: the settings library decodes it
// recursively, and 40 000 levels exhaust the stack.
QByteArray nestedVariantFile(int depth)
{
    QByteArray file = "[General]\nlanguage=@Variant(";
    for (int level = 0; level < depth; ++level)
        file += "\\0\\0\\0\\t\\0\\0\\0\\0\\x1"; // a list (type 9), not null, one element
    return file + "\\0\\0\\0\\x2\\0\\0\\0\\0\\x5)\n";   // the int 5
}

TEST_P(PreferenceFileOpening, ReadsSettingsAndKeepsAnythingElseAside)
{
    const SettingsFile &file = GetParam();
    writeFile(path, file.contents);
    std::unique_ptr<PreferenceStore> store = PreferenceStore::open(path);
    // A store opened on a set-aside file is still persistent, because a new file can be written at
    // the path.
    ASSERT_TRUE(store->persistent());
    if (!file.setAside) {
        EXPECT_FALSE(QFile::exists(aside));
        EXPECT_EQ(readAll(path), file.contents) << "opening changes nothing";
        // An accepted file, parsed by plain QSettings, must yield only strings or string lists,
        // never a deserialized value of another type.
        const QSettings parsed(path, QSettings::IniFormat);
        for (const QString &key : parsed.allKeys()) {
            const int type = parsed.value(key).typeId();
            EXPECT_TRUE(type == QMetaType::QString || type == QMetaType::QStringList) << key.toStdString();
        }
        return;
    }
    // Nothing of it is trusted; it stays, byte for byte, under another name, also after a save.
    EXPECT_EQ(readAll(aside), file.contents);
    EXPECT_FALSE(QFile::exists(path));
    EXPECT_EQ(store->string(u"language"_s), std::nullopt);
    EXPECT_EQ(store->string(u"vocabulary"_s), std::nullopt);
    EXPECT_FALSE(store->boolean(u"autoPaste"_s));
    // Saving writes a new file at the path and leaves the set-aside copy untouched; reopening the
    // path reads the saved value.
    store->setString(u"language"_s, u"fr"_s);
    store.reset();
    EXPECT_EQ(readAll(aside), file.contents);
    EXPECT_EQ(PreferenceStore::open(path)->string(u"language"_s), u"fr"_s);
}

// Accepted cases: a normal file, one without a section, an empty file, UTF-8 text, a file of
// exactly maximumSize bytes, a quoted @String value, and '@' that is escaped as "@@" or does not
// begin a value. Set aside: anything larger, binary or non-UTF-8 bytes, an unclosed section,
// prose, and any other serialized form, also inside a list, on a continued line or under a '#'
// key.
INSTANTIATE_TEST_SUITE_P(
    PreferenceStore, PreferenceFileOpening,
    testing::Values(SettingsFile{"WellFormed", "[General]\nlanguage=en\nautoPaste=true\n", false},
                    SettingsFile{"WithoutSection", "language=fr\nvocabulary=Qt, Ondrel\n", false},
                    SettingsFile{"Empty", "", false},
                    SettingsFile{"Utf8Text", "[General]\nvocabulary=Gr\xc3\xbc\xc3\x9f" "e\n", false},
                    SettingsFile{"LargestAccepted", largestSettingsFile(), false},
                    SettingsFile{"TooLarge", largestSettingsFile() + "language=de\n", true},
                    SettingsFile{"Binary", QByteArray(pngStart, sizeof pngStart - 1), true},
                    SettingsFile{"NotUtf8", "[General]\nlanguage=\xe9t\xe9\n", true},
                    SettingsFile{"UnclosedSection", "[General\nlanguage=en\n", true},
                    SettingsFile{"PlainText", "Dear diary,\ntoday I dictated.\n", true},
                    // Serialized values: the program never writes one (it writes "@@" for a leading "@").
                    SettingsFile{"NestedVariant", nestedVariantFile(40'000), true},
                    SettingsFile{"Variant", "[General]\nlanguage=@Variant(\\0\\0\\0\\x2\\0\\0\\0\\0\\x5)\n", true},
                    SettingsFile{"QuotedByteArray", "[General]\nvocabulary=\"@ByteArray(Qt)\"\n", true},
                    SettingsFile{"InAList", "[General]\nvocabulary=Qt, \"x\",  @Size(1 2)\n", true},
                    SettingsFile{"OnAContinuedLine", "[General]\nautoPaste=\\\n  @Invalid()\n", true},
                    SettingsFile{"UnderAHashKey", "#note=@Rect(1 2 3 4)\n", true},
                    SettingsFile{"StringWithANullCharacter", "[General]\nvocabulary=\"@String(Qt\\0Ondrel)\"\n", false},
                    SettingsFile{"EscapedAtSigns",
                                 "[General]\nvocabulary=\"@@Home\\nsupport@example.com, @Size(1 2)\"\n"
                                 "language=en ; a comment, @Variant(x)\nautoPaste=x\\\n@Point(1 2)\n",
                                 false}),
    [](const testing::TestParamInfo<SettingsFile> &info) { return std::string(info.param.name); });

// Text holding serialized-looking forms, a leading "@@", a newline, a ';' and a NUL character is
// saved. The written file must pass SettingsFileCheck::examine and read back unchanged.
TEST(PreferenceStore, TextThatLooksSerializedIsSavedAsTextAndReadBack)
{
    QTemporaryDir folder;
    const QString path = folder.filePath(u"Voxtrel.conf"_s);
    const QString vocabulary = u"@Variant(x)\n@@Home, @Size(1 2)\n support@example.com;\0@ByteArray(x)"_s;
    PreferenceStore::open(path)->setString(u"vocabulary"_s, vocabulary);
    ASSERT_EQ(SettingsFileCheck::examine(path), SettingsFileCheck::Verdict::settings) << readAll(path).toStdString();
    EXPECT_EQ(PreferenceStore::open(path)->string(u"vocabulary"_s), vocabulary);
}

// The size equality confirms the 37-byte arithmetic, and reading the vocabulary back whole shows
// that a file at the limit is not truncated.
TEST(PreferenceStore, TheLargestAcceptedFileIsReadWhole)
{
    QTemporaryDir folder;
    const QString path = folder.filePath(u"Voxtrel.conf"_s);
    ASSERT_EQ(largestSettingsFile().size(), SettingsFileCheck::maximumSize);
    writeFile(path, largestSettingsFile());
    const std::unique_ptr<PreferenceStore> store = PreferenceStore::open(path);
    EXPECT_TRUE(store->boolean(u"autoPaste"_s));
    EXPECT_EQ(store->string(u"vocabulary"_s), QString::fromLatin1(largestVocabulary));
}

// Each discarded store is destroyed at once. The second unreadable file gets the "-2" name instead
// of replacing the first set-aside copy.
TEST(PreferenceStore, EachFileSetAsideKeepsAName)
{
    QTemporaryDir folder;
    const QString path = folder.filePath(u"Voxtrel.conf"_s);
    writeFile(path, "first\n");
    (void)PreferenceStore::open(path);
    writeFile(path, "second\n");
    (void)PreferenceStore::open(path);
    EXPECT_EQ(readAll(path + u".unreadable"_s), "first\n");
    EXPECT_EQ(readAll(path + u".unreadable-2"_s), "second\n");
}

TEST(PreferenceStore, AFileThatCannotBeMovedIsLeftAloneAndNothingIsSaved)
{
    QTemporaryDir folder;
    const QString path = folder.filePath(u"Voxtrel.conf"_s);
    // Directories occupy ".unreadable" and "-2" through "-100", so the move cannot succeed; the
    // test relies on no name past "-100" being tried.
    QDir(folder.path()).mkdir(u"Voxtrel.conf.unreadable"_s);
    for (int number = 2; number <= 100; ++number)
        QDir(folder.path()).mkdir(u"Voxtrel.conf.unreadable-%1"_s.arg(number));
    writeFile(path, "not settings\n");

    // Without the move the store is not persistent. It holds assignments in memory for the run and
    // leaves the original file as it was.
    std::unique_ptr<PreferenceStore> store = PreferenceStore::open(path);
    EXPECT_FALSE(store->persistent());
    EXPECT_EQ(store->string(u"language"_s), std::nullopt);
    store->setString(u"language"_s, u"fr"_s);
    store->setBoolean(u"autoPaste"_s, true);
    EXPECT_EQ(store->string(u"language"_s), u"fr"_s) << "held for the run";
    EXPECT_TRUE(store->boolean(u"autoPaste"_s));
    store.reset();
    EXPECT_EQ(readAll(path), "not settings\n");
}

