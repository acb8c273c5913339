/*
 * Turns a failed request into the words the user reads, shared by both routes. A static table maps
 * each HTTP status the service explains to one text per route, and a route picks its column
 * through a pointer to a member of Refusal. failureText tries the error's own words first, then
 * the route's refusal for the status, and falls back to a general connection sentence.
 */
#include "session/SpeechRoute.h"

#include <array>

using namespace Qt::StringLiterals;

namespace {
// Used for both 401 and 403, so the two statuses read the same on each route.
constexpr QStringView deniedOwnKey = u"xAI denied access. Check your API key and its permissions.";
constexpr QStringView deniedSubscription = u"Sign in again and check your subscription status.";
}

// A linear search over seven entries. For example, status 402 with &Refusal::subscription answers
// the minutes text, and status 500, which is not in the table, answers nothing.
std::optional<QString> SpeechRoute::refusalText(int status, QStringView Refusal::*column)
{
    static constexpr std::array<Refusal, 7> refusals{{
        {401, deniedOwnKey, deniedSubscription},
        {402, u"Not enough xAI credits. Add credits in the xAI Console.",
         u"No subscription minutes available. Refresh your status or use your own API key."},
        {403, deniedOwnKey, deniedSubscription},
        {409, u"A recording is already active on your account. Stop it first.",
         u"A recording is already active on your account. Stop it first."},
        {413, u"This recording exceeds your remaining minutes. Save it or retry with your own API key.",
         u"This recording exceeds your remaining minutes. Save it or retry with your own API key."},
        {429, u"xAI rate limit reached. Wait a moment and try again.",
         u"xAI rate limit reached. Wait a moment and try again."},
        {503, u"xAI is currently unavailable.", u"The subscription service is busy. Try later or use your own API key."},
    }};
    for (const Refusal &refusal : refusals) {
        if (refusal.status == status)
            return (refusal.*column).toString();
    }
    return std::nullopt;
}

QString SpeechRoute::failureText(const Error &error, std::optional<int> status) const
{
    // An error for which isOndrel() answers true already carries words meant for the user, so they
    // are shown unchanged.
    if (error.isOndrel())
        return error.description();
    // Only a status that the route's table lists replaces the general sentence.
    if (status) {
        if (std::optional<QString> text = refusal(*status))
            return *text;
    }
    return u"Connection failed: "_s + error.descriptionAsSentence() + u" Check your connection, API key and xAI credits."_s;
}
