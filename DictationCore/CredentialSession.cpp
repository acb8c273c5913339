/*
 * Holds the session's API key and whether it came from the secret store. A new key replaces the
 * held one only after validation; for save(), it also waits until the store returns the same key
 * that was written. Every replacement and every clear wipes the previous key first.
 */
#include "CredentialSession.h"

#include "SecretWipe.h"

using namespace Qt::StringLiterals;

QString errorDescription(CredentialError error)
{
    switch (error) {
    case CredentialError::missing:
        return u"Add your API key or use one for this session."_s;
    case CredentialError::verificationFailed:
        return u"The saved API key couldn’t be read back. Use a session-only key or check your keyring."_s;
    }
    // Reached only for a value outside the enum; the return statement satisfies compilers.
    Q_UNREACHABLE();
    return {};
}

Error credentialError(CredentialError error)
{
    // The code is the enum's ordinal: missing is 0 and verificationFailed is 1.
    return Error::platform(u"Credential"_s, static_cast<int>(error), errorDescription(error));
}

namespace {
// Puts `key` where `held` was, wiping the key held so far.
void replace(QString &held, QString key)
{
    SecretWipe::wipe(held);
    held = std::move(key);
}

// QString::trimmed drops exactly the Unicode separators, U+0009..U+000D and U+0085.
Result<QString> validated(const QString &key)
{
    QString trimmed = key.trimmed();
    // A key made only of whitespace, such as " \t", counts as absent.
    if (trimmed.isEmpty())
        return credentialError(CredentialError::missing);
    return trimmed;
}
}

Result<void> CredentialSession::load(const Reader &read)
{
    Result<QString> stored = read();
    if (!stored)
        return stored.error();
    // A stored key is trimmed but not rejected. An empty store leaves the session neither ready
    // nor persistent, and no error is returned.
    replace(m_value, stored.value().trimmed());
    m_isPersistent = !m_value.isEmpty();
    return {};
}

Result<void> CredentialSession::save(const QString &key, const Writer &write, const Reader &read)
{
    Result<QString> candidate = validated(key);
    if (!candidate)
        return candidate.error();
    if (Result<void> written = write(candidate.value()); !written)
        return written.error();
    Result<QString> readBack = read();
    if (!readBack)
        return readBack.error();
    // Compared with the trimmed key. If the store returns anything else, this fails and the held
    // key and persistence flag stay as they were, even though the write already happened.
    if (readBack.value() != candidate.value())
        return credentialError(CredentialError::verificationFailed);
    replace(m_value, candidate.value());
    m_isPersistent = true;
    return {};
}

Result<void> CredentialSession::useTemporarily(const QString &key)
{
    Result<QString> candidate = validated(key);
    if (!candidate)
        return candidate.error();
    replace(m_value, candidate.value());
    // Nothing is written to the store.
    m_isPersistent = false;
    return {};
}

Result<QString> CredentialSession::requireKey() const
{
    if (m_value.isEmpty())
        return credentialError(CredentialError::missing);
    return m_value;
}

void CredentialSession::clear()
{
    SecretWipe::wipe(m_value);
    m_isPersistent = false;
}
