/*
 * Holds the exact user-facing texts the tests expect: inline constants, plus a few builders that
 * splice a value into a fixed sentence. Being inline, each constant is one object shared by every
 * test that includes the header. Comparisons are exact, so typographic apostrophes, ellipsis
 * characters and final full stops all have to match.
 */
#pragma once

#include <QString>

// The program's own status and error texts that the tests compare with, character for character,
// written out once and independently of the code that shows them.
namespace StatusTexts {

// The session's status line.
inline const QString ready = QStringLiteral("Ready when you are.");
// Ends in one ellipsis character (…), not three full stops; a text typed with dots does not match
// it.
inline const QString loadingKey = QStringLiteral("Loading your API key…");
inline const QString startAfterLoad = QStringLiteral("Recording will start once your API key is loaded…");
inline const QString gettingReady = QStringLiteral("Getting your microphone and connection ready…");
inline const QString listening = QStringLiteral("Listening. Speak your mind.");
inline const QString finishing = QStringLiteral("Finishing your last words…");
// finishing, textCopiedFinishing and minuteLimitFinishing share the same ending, so a test must
// compare whole strings, not suffixes, to tell them apart.
inline const QString textCopiedFinishing = QStringLiteral("Text copied. Finishing your last words…");
inline const QString minuteLimitFinishing = QStringLiteral("Minute limit reached. Finishing your last words…");
inline const QString cancelled = QStringLiteral("Cancelled.");
inline const QString stoppedKept = QStringLiteral("Stopped. Your audio stays available until the next recording.");
// Wrapped only for line length. The apostrophe is the typographic ’, as in every text here that
// has one, so an ASCII apostrophe never matches.
inline const QString microphoneOff =
    QStringLiteral("Microphone access is off. Allow Voxtrel to use the microphone in your desktop’s privacy settings.");
inline const QString notResponding = QStringLiteral("xAI isn’t responding. Check your connection, API key and credits.");
inline const QString tooLong = QStringLiteral("The response is taking too long. You can retry this recording.");
inline const QString serviceReportedError = QStringLiteral("xAI reported an error.");
inline const QString transcribingAgain = QStringLiteral("Transcribing your recording again…");
inline const QString recordingSaved = QStringLiteral("Recording saved.");
inline const QString recordingDiscarded = QStringLiteral("Recording discarded.");

// Delivery of the finished text.
inline const QString copied = QStringLiteral("Copied. Paste anywhere with Ctrl+V.");
// Starts with the same "Copied." as copied, so a prefix check cannot tell the two apart.
inline const QString needsAccessibility = QStringLiteral("Copied. Auto-paste needs keyboard control permission.");
inline const QString noSpeech =
    QStringLiteral("No new speech detected. Your previous text and clipboard are unchanged.");
inline const QString clipboardUnavailable =
    QStringLiteral("Your text is ready, but the clipboard is unavailable. Select and copy the text here.");
inline const QString copyFailed = QStringLiteral("Couldn’t copy the text. Select it here and press Ctrl+C.");
// Splices the application name in unquoted: sentTo("Editor") gives "Sent to Editor and copied to
// your clipboard."
inline QString sentTo(const QString &application)
{
    return QStringLiteral("Sent to ") + application + QStringLiteral(" and copied to your clipboard.");
}

// A connection that fails, and the services' refusals by provider.
inline QString connectionFailed(const QString &description)
{
    // The description goes in unchanged and no full stop is added after it, so it should end with
    // its own; connectionFailed("Host not found.") gives a text beginning "Connection failed: Host
    // not found. Check".
    return QStringLiteral("Connection failed: ") + description
           + QStringLiteral(" Check your connection, API key and xAI credits.");
}
inline const QString deniedOwnKey = QStringLiteral("xAI denied access. Check your API key and its permissions.");
// Unlike deniedOwnKey, the subscription's refusal names no provider.
inline const QString deniedSubscription = QStringLiteral("Sign in again and check your subscription status.");
inline const QString noCredits = QStringLiteral("Not enough xAI credits. Add credits in the xAI Console.");
inline const QString noSubscriptionMinutes =
    QStringLiteral("No subscription minutes available. Refresh your status or use your own API key.");
inline const QString alreadyRecording = QStringLiteral("A recording is already active on your account. Stop it first.");
inline const QString exceedsMinutes =
    QStringLiteral("This recording exceeds your remaining minutes. Save it or retry with your own API key.");
inline const QString rateLimited = QStringLiteral("xAI rate limit reached. Wait a moment and try again.");
inline const QString providerUnavailable = QStringLiteral("xAI is currently unavailable.");
inline const QString subscriptionBusy =
    QStringLiteral("The subscription service is busy. Try later or use your own API key.");
inline const QString requestTimedOut = QStringLiteral("The request timed out.");

// The capture's own errors.
inline const QString noMicrophone = QStringLiteral("No microphone available. Check the input device in your sound settings.");
// The 30-minute limit is written into the text itself, not built from a value.
inline const QString recordingLimit =
    QStringLiteral("30-minute recording limit reached. You can retry or save the recording.");
inline const QString tooSlow = QStringLiteral("The connection is too slow. Your recording is available to retry.");
inline QString microphoneStopped(const QString &causeAsSentence)
{
    // Like connectionFailed, the cause goes in unchanged and must end with its own full stop:
    // microphoneStopped("The device was unplugged.") gives "The microphone stopped: The device was
    // unplugged. Your recording is available to retry."
    return QStringLiteral("The microphone stopped: ") + causeAsSentence
           + QStringLiteral(" Your recording is available to retry.");
}

// The shortcut.
inline const QString shortcutUnavailable =
    QStringLiteral("This shortcut is unavailable. Choose another or check your desktop’s keyboard shortcuts.");

// The API key and its secret-store item.
inline const QString addKey = QStringLiteral("Add your API key to get started.");
inline const QString missingKey = QStringLiteral("Add your API key or use one for this session.");
inline const QString sessionKeyReady = QStringLiteral("API key ready for this session. Let’s dictate.");
inline const QString keySaved = QStringLiteral("API key saved and verified. Ready to dictate.");
inline const QString keyLoaded = QStringLiteral("API key loaded. Ready to dictate.");
inline const QString noSavedKey = QStringLiteral("No saved API key found. Add your key in Settings.");
inline const QString keyRemoved = QStringLiteral("API key removed from Voxtrel.");
inline const QString readBackFailed = QStringLiteral(
    "The saved API key couldn’t be read back. Use a session-only key or check your keyring.");
inline const QString keychainCancelled = QStringLiteral("Keyring access was cancelled. Retry or use a key for this session.");
inline const QString unreadableItem = QStringLiteral("The keyring item couldn’t be read. Enter your API key again.");
inline QString keychainBlocked(int status)
{
    // The status is written as a plain decimal between parentheses, with the minus sign kept for a
    // negative one: keychainBlocked(2) gives "The keyring blocked access (2). Choose …".
    return QStringLiteral("The keyring blocked access (") + QString::number(status)
           + QStringLiteral("). Choose Retry keyring access and unlock the keyring when asked, or enter a key and choose "
                            "Use for this session.");
}
inline QString keychainError(int status)
{
    // Uses the same number format as keychainBlocked in a different sentence: keychainError(-1)
    // gives "Keyring error (-1). You can use your API key for this session."
    return QStringLiteral("Keyring error (") + QString::number(status)
           + QStringLiteral("). You can use your API key for this session.");
}

// The subscription account's message line and the relay's errors of its own.
inline const QString subscriptionsNotEnabled = QStringLiteral("Subscriptions are not enabled yet.");
inline const QString notPurchasable =
    QStringLiteral("Subscriptions are not available yet. Load the plans or use your own API key.");
inline const QString insecurePage = QStringLiteral("The payment page couldn’t be opened securely.");
inline const QString restoreFailed = QStringLiteral("Couldn’t restore your session. Please sign in again.");
inline const QString signInUnreadable = QStringLiteral("Couldn’t restore your sign-in.");
inline const QString codeEmailed = QStringLiteral("Your sign-in code was emailed to you. It expires in 10 minutes.");
inline const QString signedIn = QStringLiteral("Signed in.");
// Both this and signedIn begin with "Signed in", so only an exact comparison tells them apart.
inline const QString signedInForSession =
    QStringLiteral("Signed in for this session. Your sign-in couldn’t be saved in the keyring.");
inline const QString signedOut = QStringLiteral("Signed out.");
// Likewise, this text begins with the whole of signedOut.
inline const QString signedOutItemKept = QStringLiteral(
    "Signed out. The old keyring item couldn’t be removed, but it has been revoked on the server.");
inline const QString signInToUse = QStringLiteral("Sign in to use your subscription.");
inline const QString finishInBrowser = QStringLiteral("Finish in your browser, then refresh your subscription status.");
inline const QString subscriptionActive = QStringLiteral("Subscription active.");
inline const QString minutesUsed = QStringLiteral("You’ve used your minutes. Use your own key or wait for renewal.");
inline const QString noActiveSubscription = QStringLiteral("No active paid subscription.");
// This and relayUnavailable differ only by the word "currently", so a test must use the one
// matching the message it expects.
inline const QString relayCurrentlyUnavailable = QStringLiteral("The subscription service is currently unavailable.");
inline const QString relayUnavailable = QStringLiteral("The subscription service is unavailable.");

}
