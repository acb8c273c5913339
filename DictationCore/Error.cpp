/*
 * Builds Error values: each factory fixes its kind and domain, and descriptionAsSentence() appends
 * a full stop when one is needed.
 */
#include "Error.h"

using namespace Qt::StringLiterals;

Error::Error(Kind kind, QString domain, int code, QString description)
    : m_kind(kind), m_domain(std::move(domain)), m_code(code), m_description(std::move(description))
{
}

Error::Error(const OndrelError &error)
    : Error(Kind::ondrel, u"Ondrel"_s, 0, error.message)
{
}

QString Error::descriptionAsSentence() const
{
    QString sentence = m_description.trimmed();
    static const QString closing = u".!?…"_s;
    // "Network down " becomes "Network down."; text ending in ., !, ? or … is kept as is, and an
    // empty description stays empty.
    if (!sentence.isEmpty() && !closing.contains(sentence.back()))
        sentence.append(u'.');
    return sentence;
}

Error Error::cancellation()
{
    return Error(Kind::cancellation, u"Cancellation"_s, 0, u"The operation was cancelled."_s);
}

Error Error::platform(const QString &domain, int code, const QString &description)
{
    return Error(Kind::platform, domain, code, description);
}
