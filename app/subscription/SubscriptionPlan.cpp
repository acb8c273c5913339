#include "subscription/SubscriptionPlan.h"

#include <unicode/unum.h>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

// `hundredths` divided by 100 as an exact decimal text ("-12.05"), so that no amount of the
// 64-bit range loses a digit on its way to the formatter.
QByteArray decimalUnits(qint64 hundredths)
{
    const quint64 magnitude = hundredths < 0 ? 0 - quint64(hundredths) : quint64(hundredths);
    QByteArray text = hundredths < 0 ? "-" : "";
    text += QByteArray::number(magnitude / 100) + '.';
    text += QByteArray::number(magnitude % 100).rightJustified(2, '0');
    return text;
}

struct FormatCloser
{
    void operator()(UNumberFormat *format) const { unum_close(format); }
};

// ICU carries the locale data that the platform's currency formatter uses: each currency's
// symbol as written in the United States ("$", "€", "CA$", "CHF"), its number of decimals
// (none for "JPY") and the spacing between a letter symbol and the number.
std::optional<QString> formatCurrency(const QByteArray &amount, const QString &code)
{
    if (code.size() != 3)
        return std::nullopt;
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<UNumberFormat, FormatCloser> format(unum_open(UNUM_CURRENCY, nullptr, 0, "en_US", nullptr, &status));
    if (U_FAILURE(status))
        return std::nullopt;
    unum_setTextAttribute(format.get(), UNUM_CURRENCY_CODE, reinterpret_cast<const UChar *>(code.utf16()),
                          int32_t(code.size()), &status);
    if (U_FAILURE(status))
        return std::nullopt;
    UChar buffer[128];
    const int32_t length = unum_formatDecimal(format.get(), amount.constData(), int32_t(amount.size()), buffer,
                                              int32_t(std::size(buffer)), nullptr, &status);
    if (U_FAILURE(status) || length > int32_t(std::size(buffer)))
        return std::nullopt;
    return QString(reinterpret_cast<const QChar *>(buffer), length);
}

}

Result<SubscriptionPlan> SubscriptionPlan::read(const JsonObjectReader &object)
{
    using Reader = JsonObjectReader;
    SubscriptionPlan result;
    std::optional<Error> error;
    const bool complete = Reader::take(object.string("id"_L1), result.id, error)
        && Reader::take(object.string("name"_L1), result.name, error)
        && Reader::take(object.integer("monthlyMinutes"_L1), result.monthlyMinutes, error)
        && Reader::take(object.string("interval"_L1), result.interval, error)
        && Reader::take(object.string("currency"_L1), result.currency, error)
        && Reader::take(object.integer("amount"_L1), result.amount, error);
    if (!complete)
        return *error;
    return result;
}

QString SubscriptionPlan::priceDescription() const
{
    const QString code = currency.toUpper();
    const QByteArray units = decimalUnits(amount);
    // A code that is no currency at all still shows the amount, after the code as given.
    const QString price = formatCurrency(units, code).value_or(
        code.isEmpty() ? QString::fromLatin1(units) : code + u'\u00A0' + QString::fromLatin1(units));
    return price + u" / "_s + (interval == u"year"_s ? u"year"_s : u"month"_s);
}
