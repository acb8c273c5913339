// Runs one KeyStore operation in a process of its own, so that a test can give it a session bus
// of its choice. Prints "ok" or the error message, never the key. A key to save comes on stdin.
#include "config/ServiceConfiguration.h"
#include "credentials/KeyStore.h"
#include "SecretServiceStore.h"

#include <QCoreApplication>
#include <QFile>
#include <QTextStream>

using namespace Qt::StringLiterals;

namespace {

Result<void> run(const KeyStore &keyStore, const QString &operation)
{
    if (operation == u"read"_s || operation == u"read-interactive"_s) {
        Result<QString> read = keyStore.read(operation == u"read-interactive"_s);
        return read ? Result<void>() : Result<void>(read.error());
    }
    if (operation == u"save"_s) {
        QFile input;
        if (!input.open(stdin, QIODevice::ReadOnly))
            return OndrelError{u"no input"_s};
        return keyStore.save(QString::fromUtf8(input.readAll()));
    }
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
    platform::SecretServiceStore store;
    const Result<void> result = run(KeyStore(store, ServiceConfiguration::fromBuild().appId), arguments.at(1));
    QTextStream(stdout) << (result ? u"ok"_s : result.error().description()) << Qt::endl;
    return 0;
}
