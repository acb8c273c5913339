// The credential operations of the program, run in a process of their own so that a test can
// watch everything the process prints and writes. The key comes on stdin and never leaves
// through anything but the secret store; progress lines name the steps, not the key.
#include "CredentialSession.h"
#include "KeyStore.h"
#include "RunInBackground.h"
#include "platform/linux/SecretServiceStore.h"

#include <QCoreApplication>
#include <QFile>
#include <QTextStream>

using namespace Qt::StringLiterals;

namespace {

int step(const QString &name, const Result<void> &result)
{
    QTextStream out(stdout);
    out << name << u": "_s << (result ? u"ok"_s : result.error().description()) << Qt::endl;
    return result ? 0 : 1;
}

}

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QFile input;
    if (!input.open(stdin, QIODevice::ReadOnly))
        return 2;
    const QString key = QString::fromUtf8(input.readAll());

    platform::SecretServiceStore store;
    const KeyStore keyStore(store);
    CredentialSession saved;
    int failures = step(u"save"_s, saved.save(key, [&](const QString &text) { return keyStore.save(text); },
                                              [&] { return keyStore.read(true); }));

    CredentialSession loaded;
    runInBackground<Result<QString>>([&] { return keyStore.read(false); }, &app, [&](Result<QString> read) {
        failures += step(u"load"_s, loaded.load([&] { return read; }));
        failures += step(u"same key"_s, loaded.requireKey().value() == saved.requireKey().value()
                                            ? Result<void>()
                                            : Result<void>(OndrelError{u"the loaded key differs"_s}));
        QCoreApplication::exit(failures);
    });
    return app.exec();
}
