/*
 * Provides one TLS certificate and EC private key that every local peer in the process shares.
 * shared() builds the pair once. It loads PEM files named by two environment variables when both
 * are set, and otherwise runs openssl into a temporary folder. Any failure is thrown as
 * std::runtime_error. The server configuration presents the certificate, and the client
 * configuration trusts it as a CA.
 */
#include "PeerCertificate.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <cstdlib>
#include <stdexcept>

using namespace Qt::StringLiterals;

namespace {

QByteArray readFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error("cannot read " + path.toStdString());
    return file.readAll();
}

PeerCertificate loadFrom(const QString &certificatePath, const QString &keyPath)
{
    // The key is read as an EC key, so a key of another algorithm comes out null and reaches the
    // throw below.
    PeerCertificate result{QSslCertificate(readFile(certificatePath), QSsl::Pem),
                           QSslKey(readFile(keyPath), QSsl::Ec, QSsl::Pem)};
    if (result.certificate.isNull() || result.key.isNull())
        throw std::runtime_error("unusable peer certificate or key");
    return result;
}

PeerCertificate generate()
{
    // Because the folder is static, it and the files in it remain until the process exits.
    static QTemporaryDir folder;
    const QString certificatePath = folder.filePath(u"peer.crt"_s);
    const QString keyPath = folder.filePath(u"peer.key"_s);
    QProcess openssl;
    openssl.start(u"openssl"_s, {u"req"_s, u"-x509"_s, u"-newkey"_s, u"ec"_s, u"-pkeyopt"_s,
                                 u"ec_paramgen_curve:prime256v1"_s, u"-nodes"_s, u"-days"_s, u"2"_s,
                                 u"-subj"_s, u"/CN=localhost"_s, u"-addext"_s,
                                 u"subjectAltName=DNS:localhost,IP:127.0.0.1"_s, u"-keyout"_s, keyPath,
                                 u"-out"_s, certificatePath});
    // The wait is 30 seconds. A process that cannot start, or that exits with a non-zero code,
    // also lands on this throw.
    if (!openssl.waitForFinished(30000) || openssl.exitCode() != 0)
        throw std::runtime_error("openssl could not make a peer certificate");
    return loadFrom(certificatePath, keyPath);
}

}

const PeerCertificate &PeerCertificate::shared()
{
    // The lambda runs once, and other threads wait until it finishes. If it throws, the next call
    // to shared() runs it again.
    static const PeerCertificate certificate = [] {
        const char *certificatePath = std::getenv("VOXTREL_TEST_TLS_CERT");
        const char *keyPath = std::getenv("VOXTREL_TEST_TLS_KEY");
        if (certificatePath && keyPath)
            return loadFrom(QString::fromLocal8Bit(certificatePath), QString::fromLocal8Bit(keyPath));
        return generate();
    }();
    return certificate;
}

QSslConfiguration PeerCertificate::serverConfiguration() const
{
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    configuration.setLocalCertificate(certificate);
    configuration.setPrivateKey(key);
    // With VerifyNone the server does not ask connecting clients for a certificate.
    configuration.setPeerVerifyMode(QSslSocket::VerifyNone);
    return configuration;
}

QSslConfiguration PeerCertificate::clientConfiguration() const
{
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    configuration.addCaCertificates({certificate});
    return configuration;
}
