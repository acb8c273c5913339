#pragma once

#include "Result.h"

#include <QString>

#include <functional>

enum class CredentialError { missing, verificationFailed };
QString errorDescription(CredentialError error);
// A credential failure as an error of the "Credential" domain.
Error credentialError(CredentialError error);

// The API key held for this run, and whether it is the copy kept in the secret store.
// Reading and writing the store go through the functions handed in.
class CredentialSession
{
public:
    using Reader = std::function<Result<QString>()>;
    using Writer = std::function<Result<void>(const QString &)>;

    CredentialSession() = default;
    CredentialSession(const CredentialSession &) = delete;
    CredentialSession &operator=(const CredentialSession &) = delete;

    bool isReady() const { return !m_value.isEmpty(); }
    bool isPersistent() const { return m_isPersistent; }

    Result<void> load(const Reader &read);
    Result<void> save(const QString &key, const Writer &write, const Reader &read);
    Result<void> useTemporarily(const QString &key);
    Result<QString> requireKey() const;
    void clear();

private:
    QString m_value;
    bool m_isPersistent = false;
};
