// A bounded run of the session soak: every misbehaviour of the speech peer several times, with
// the user's timing drawn from a fixed seed. VOXTREL_SOAK_SEED and VOXTREL_SOAK_SESSIONS replay
// or lengthen a run.
#include "SessionSoak.h"

#include <gtest/gtest.h>

namespace {

int fromEnvironment(const char *name, int fallback)
{
    bool ok = false;
    const int value = qEnvironmentVariableIntValue(name, &ok);
    return ok ? value : fallback;
}

TEST(SessionSoak, EverySessionEndsCleanlyKeepsItsAudioAndPastesAtMostOnce)
{
    const auto seed = quint32(fromEnvironment("VOXTREL_SOAK_SEED", 18));
    const int sessions = fromEnvironment("VOXTREL_SOAK_SESSIONS", 56);
    SessionSoak soak(seed);
    for (int index = 0; index < sessions; ++index) {
        const QStringList violations = soak.runSession(index);
        for (const QString &violation : violations)
            ADD_FAILURE() << violation.toStdString();
        if (!violations.isEmpty())
            break;
    }
}

}
