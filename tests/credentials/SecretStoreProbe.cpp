// Runs one KeyStore operation in a process of its own, so that a test can give it a session bus
// of its choice. Prints "ok" or the error message, never the key. A key to save, or the key a
// check expects, comes on stdin. VOXTREL_PROBE_APP_ID, when set, names the item instead of the
// program, so that a run by hand on a desktop leaves the user's own key alone.
#include "config/ServiceConfiguration.h"
#include "credentials/KeyStore.h"
#include "SecretServiceStore.h"

#include <QCoreApplication>
#include <QFile>
#include <QTextStream>

using namespace Qt::StringLiterals;

namespace {

QString standardInput()
{
    QFile input;
    return input.open(stdin, QIODevice::ReadOnly) ? QString::fromUtf8(input.readAll()) : QString();
}

Result<void> run(const KeyStore &keyStore, const QString &operation)
{
    // "read" and "check" may not prompt; with this suffix they may.
    const QString mayPrompt = u"-interactive"_s;
    const bool interactive = operation.endsWith(mayPrompt);
    const QString action = interactive ? operation.chopped(mayPrompt.size()) : operation;
    if (action == u"read"_s || action == u"check"_s) {
        Result<QString> read = keyStore.read(interactive);
        if (!read)
            return Result<void>(read.error());
        if (action == u"check"_s && read.value() != standardInput())
            return OndrelError{u"read back a different key"_s};
        return {};
    }
    if (operation == u"save"_s)
        return keyStore.save(standardInput());
    if (operation == u"delete"_s)
        return keyStore.deleteItem();
    return OndrelError{u"unknown operation "_s + operation};
}

}

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    if (arguments.size() != 2)
        return 2;
    const QString appId = qEnvironmentVariable("VOXTREL_PROBE_APP_ID", ServiceConfiguration::fromBuild().appId);
    platform::SecretServiceStore store;
    const Result<void> result = run(KeyStore(store, appId), arguments.at(1));
    QTextStream(stdout) << (result ? u"ok"_s : result.error().description()) << Qt::endl;
    return 0;
}
