// The settings file read from arbitrary bytes, the way the program reads it at start, then one
// preference saved: nothing the file held may be lost, and what the store writes it must read.
#include "DictationShortcut.h"
#include "FuzzCheck.h"
#include "PreferenceStore.h"
#include "SettingsFileCheck.h"

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>

namespace {

QByteArray contents(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void readAsTheProgramDoes(const PreferenceStore &store)
{
    const std::optional<QString> language = store.string(QStringLiteral("language"), 35);
    fuzzCheck(!language || language->size() <= 35, "a language is read only within its bound");
    (void)store.string(QStringLiteral("vocabulary"));
    (void)store.boolean(QStringLiteral("autoPaste"));
    (void)store.boolean(QStringLiteral("useSubscription"));
    (void)DictationShortcut::restored(store.string(QStringLiteral("dictationShortcut")));
}

// A file judged a settings file reaches the settings library, which decodes a serialized value
// ("@Variant(…)") with no bound on its nesting: only strings may come out of it.
void checkHoldsOnlyText(const QString &path)
{
    const QSettings parsed(path, QSettings::IniFormat);
    for (const QString &key : parsed.allKeys()) {
        // A listed key may read as absent: the library normalises some names ("/a" → "a").
        const QVariant value = parsed.value(key);
        const int type = value.typeId();
        fuzzCheck(!value.isValid() || type == QMetaType::QString || type == QMetaType::QStringList,
                  "a settings file holds only text", key);
    }
}

}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static QTemporaryDir folder;
    static int run = 0;
    // A name per run: the settings library caches files by name, size and time.
    const QString path = folder.filePath(QStringLiteral("Voxtrel-%1.conf").arg(++run));
    const QString aside = path + QStringLiteral(".unreadable");
    const QString probe = path + QStringLiteral(".probe");
    const QByteArray original(reinterpret_cast<const char *>(data), qsizetype(size));
    for (const QString &name : {path, probe}) {
        QFile file(name);
        fuzzCheck(file.open(QIODevice::WriteOnly) && file.write(original) == original.size(), "the test file is written");
    }

    // Judged on a copy of its own: the settings library keeps a parsed file by name and does not
    // report its format error again to a later reader of the same unchanged file.
    const SettingsFileCheck::Verdict verdict = SettingsFileCheck::examine(probe);
    if (verdict == SettingsFileCheck::Verdict::settings)
        checkHoldsOnlyText(probe);
    {
        const std::unique_ptr<PreferenceStore> store = PreferenceStore::open(path);
        if (verdict == SettingsFileCheck::Verdict::notSettings)
            fuzzCheck(!QFile::exists(path) && contents(aside) == original, "a file that is no settings file is kept aside whole");
        else
            fuzzCheck(contents(path) == original, "opening a settings file changes nothing");
        readAsTheProgramDoes(*store);
        store->setString(QStringLiteral("language"), QStringLiteral("fr"));
    }
    if (verdict == SettingsFileCheck::Verdict::notSettings)
        fuzzCheck(contents(aside) == original, "saving leaves the file kept aside untouched");

    fuzzCheck(SettingsFileCheck::examine(path) == SettingsFileCheck::Verdict::settings,
              "a file the store wrote is a settings file", QString::fromUtf8(contents(path)));
    {
        const std::unique_ptr<PreferenceStore> reopened = PreferenceStore::open(path);
        fuzzCheck(reopened->string(QStringLiteral("language")) == QStringLiteral("fr"), "a saved preference reads back");
        readAsTheProgramDoes(*reopened);
    }
    for (const QString &name : {path, aside, probe})
        QFile::remove(name);
    return 0;
}
