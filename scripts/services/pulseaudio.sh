# shellcheck shell=bash
# A headless PulseAudio daemon for the capture tests. Whatever is played into the null sink
# "voxtrel_speaker" comes back from the default source "voxtrel_mic" (its monitor, remapped), so a
# test can play known speech and record it through the real server. The daemon listens only on
# its own socket under "$VOXTREL_TEST_RUNTIME"; the user's own sound server is never reached.
# Exports PULSE_SERVER and PULSE_COOKIE (every libpulse client of the run uses this daemon),
# VOXTREL_TEST_PULSE_SERVER, VOXTREL_TEST_PULSE_SINK, VOXTREL_TEST_SPEECH_WAV (espeak-ng speech)
# and VOXTREL_TEST_SPEECH_PCM (the same speech as 16 kHz mono signed 16-bit little-endian
# samples, for comparison).

pulse_root="$VOXTREL_TEST_RUNTIME/pulseaudio"
mkdir -p "$pulse_root"/{home,config,run}
chmod 700 "$pulse_root/run"
cat >"$pulse_root/test.pa" <<PA
load-module module-native-protocol-unix auth-anonymous=1 socket=$pulse_root/native
load-module module-null-sink sink_name=voxtrel_speaker rate=48000 channels=2
load-module module-remap-source master=voxtrel_speaker.monitor source_name=voxtrel_mic
set-default-sink voxtrel_speaker
set-default-source voxtrel_mic
PA

env -i PATH="$PATH" HOME="$pulse_root/home" XDG_CONFIG_HOME="$pulse_root/config" \
    XDG_RUNTIME_DIR="$pulse_root/run" \
    pulseaudio -n -F "$pulse_root/test.pa" --daemonize=no --exit-idle-time=-1 --system=false \
    --realtime=no --high-priority=no --use-pid-file=no --log-target=file:"$pulse_root/pulseaudio.log" \
    >/dev/null 2>&1 &
cleanups+=("voxtrel_stop $!")

VOXTREL_TEST_PULSE_SERVER="unix:$pulse_root/native"
VOXTREL_TEST_PULSE_SINK=voxtrel_speaker
PULSE_SERVER=$VOXTREL_TEST_PULSE_SERVER
PULSE_COOKIE="$pulse_root/client-cookie" # clients would otherwise create one in the real HOME
export PULSE_SERVER PULSE_COOKIE VOXTREL_TEST_PULSE_SERVER VOXTREL_TEST_PULSE_SINK

for _ in $(seq 100); do
    pactl --server="$VOXTREL_TEST_PULSE_SERVER" info >/dev/null 2>&1 && break
    sleep 0.05
done
if ! pactl --server="$VOXTREL_TEST_PULSE_SERVER" info >/dev/null 2>&1; then
    echo "The test PulseAudio daemon did not start:" >&2
    cat "$pulse_root/pulseaudio.log" >&2
    exit 1
fi

VOXTREL_TEST_SPEECH_WAV="$pulse_root/speech.wav"
VOXTREL_TEST_SPEECH_PCM="$pulse_root/speech-16k.raw"
espeak-ng -w "$VOXTREL_TEST_SPEECH_WAV" "Voxtrel turns speech into text. Testing one, two, three."
sox -q "$VOXTREL_TEST_SPEECH_WAV" -r 16000 -c 1 -b 16 -e signed-integer -L -t raw "$VOXTREL_TEST_SPEECH_PCM"
export VOXTREL_TEST_SPEECH_WAV VOXTREL_TEST_SPEECH_PCM
