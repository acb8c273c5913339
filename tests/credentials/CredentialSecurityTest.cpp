// After the program has saved, loaded and used an API key (the store, the model's key actions and
// a recording's request), the key is in no file under the user's folders, settings included, and
// in nothing the program printed; only the secret store holds it.
#include "KeyringTest.h"
#include "TestSupport.h"

#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QUuid>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// The forms in which a key could leak: as text, as UTF-16 memory, base64- or hex-encoded.
QList<QByteArray> leakForms(const QString &key)
{
    const QByteArray utf8 = key.toUtf8();
    return {utf8, QByteArray(reinterpret_cast<const char *>(key.utf16()), key.size() * 2), utf8.toBase64(),
            utf8.toHex()};
}

QStringList filesHolding(const QString &folder, const QList<QByteArray> &forms)
{
    QStringList holders;
    QDirIterator files(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        const QString path = files.next();
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            holders.append(path + u" (unreadable)"_s);
            continue;
        }
        const QByteArray contents = file.readAll();
        for (const QByteArray &form : forms) {
            if (contents.contains(form))
                holders.append(path);
        }
    }
    return holders;
}

using CredentialSecurityTest = ApiKeyringTest;

TEST_F(CredentialSecurityTest, KeyReachesNoFileAndNoOutput)
{
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(u"HOME"_s, home.path());
    for (const auto &[variable, folder] : {std::pair{"XDG_CONFIG_HOME", ".config"}, {"XDG_DATA_HOME", ".local/share"},
                                           {"XDG_CACHE_HOME", ".cache"}, {"XDG_STATE_HOME", ".local/state"}}) {
        ASSERT_TRUE(QDir(home.path()).mkpath(QString::fromLatin1(folder)));
        environment.insert(QString::fromLatin1(variable), home.filePath(QString::fromLatin1(folder)));
    }
    // Every logging category on, so that a stray debug line with the key would show.
    environment.insert(u"QT_LOGGING_RULES"_s, u"*=true"_s);

    const QString key = u"xai-"_s + QUuid::createUuid().toString(QUuid::Id128);
    QProcess scenario;
    scenario.setProcessEnvironment(environment);
    scenario.setWorkingDirectory(home.path());
    scenario.start(QStringLiteral(CREDENTIAL_SCENARIO), {});
    scenario.write(key.toUtf8());
    scenario.closeWriteChannel();
    ASSERT_TRUE(scenario.waitForFinished(120000));
    const QByteArray printed = scenario.readAllStandardOutput() + scenario.readAllStandardError();
    EXPECT_EQ(scenario.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(scenario.exitCode(), 0) << printed.toStdString();

    // The scenario really wrote its settings where the scan looks, and stored the key where only
    // the secret store can see it.
    EXPECT_TRUE(QFile::exists(home.filePath(u".config/Voxtrel/Voxtrel.conf"_s)));
    const Result<QString> stored = keyStore.read(false);
    ASSERT_TRUE(stored.ok());
    EXPECT_EQ(stored.value(), key);

    const QList<QByteArray> forms = leakForms(key);
    for (const QByteArray &form : forms)
        EXPECT_FALSE(printed.contains(form)) << printed.toStdString();
    EXPECT_EQ(filesHolding(home.path(), forms), QStringList());
    // Not even the keyring's own file holds it in the clear.
    EXPECT_EQ(filesHolding(qEnvironmentVariable("VOXTREL_TEST_RUNTIME"), forms), QStringList());
}

}
