#!/usr/bin/env bash
# Makes the 98 built-in cue sounds (resources/sounds/<id>.wav) with sox and espeak-ng.
#
#   scripts/make-sounds.sh [OUTPUT_FOLDER]      (default: resources/sounds beside this script's folder)
#
# Every file is short mono 16-bit WAV at 22050 Hz. The output is the same byte for byte on every run: sox runs
# with -R (its noise generators start from a fixed seed) and without dither (-D), the voices are fixed
# espeak-ng voices at fixed pitch and speed, and the temporary files are made in a fresh folder each time.
# A re-run over the committed files therefore changes no byte.
set -euo pipefail
export LC_ALL=C

here="$(cd "$(dirname "$0")" && pwd)"
out="${1:-$here/../resources/sounds}"
mkdir -p "$out"
out="$(cd "$out" && pwd)"

for tool in sox espeak-ng; do
    if ! command -v "$tool" >/dev/null 2>&1; then
        echo "make-sounds: $tool is missing (scripts/install-deps.sh installs it)" >&2
        exit 1
    fi
done

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

rate=22050
# Output format options for every file sox writes.
fmt=(-r "$rate" -c 1 -b 16 -e signed-integer)
sx() { sox -R -D -V1 "$@"; }

# finish ID INPUT [EFFECT...]: the last step of every sound: the effects, a level of -3 dBFS and short fades.
finish() {
    local id="$1" input="$2"
    shift 2
    sx "$input" "${fmt[@]}" "$work/finish.wav" "$@" norm -3
    local length
    length="$(soxi -D "$work/finish.wav")"
    sx "$work/finish.wav" "${fmt[@]}" "$out/$id.wav" fade q 0.005 "$length" 0.02
}

# note FILE WAVE FREQUENCY SECONDS: one tone with a short attack and release; frequency 0 is a rest.
note() {
    local file="$1" wave="$2" freq="$3" seconds="$4"
    if [ "$freq" = 0 ]; then
        sx -n "${fmt[@]}" "$file" trim 0 "$seconds"
    else
        sx -n "${fmt[@]}" "$file" synth "$seconds" "$wave" "$freq" vol 0.5 fade q 0.004 "$seconds" 0.03
    fi
}

# melody ID WAVE "FREQ:SECONDS ..." [EFFECT...]: notes one after another, chiptune style.
melody() {
    local id="$1" wave="$2" notes="$3"
    shift 3
    local parts=() i=0 tone
    for tone in $notes; do
        note "$work/n$i.wav" "$wave" "${tone%%:*}" "${tone##*:}"
        parts+=("$work/n$i.wav")
        i=$((i + 1))
    done
    if [ ${#parts[@]} -eq 1 ]; then
        cp "${parts[0]}" "$work/melody.wav"
    else
        sx "${parts[@]}" "${fmt[@]}" "$work/melody.wav"
    fi
    finish "$id" "$work/melody.wav" "$@"
}

# say ID VOICE PITCH SPEED TEXT [EFFECT...]: a spoken line.
say() {
    local id="$1" voice="$2" pitch="$3" speed="$4" text="$5"
    shift 5
    espeak-ng -v "$voice" -p "$pitch" -s "$speed" -w "$work/voice.wav" "$text"
    finish "$id" "$work/voice.wav" "$@"
}

# synth ID SOX-SYNTH-ARGUMENTS...: a sound made by one sox command from nothing.
synth() {
    local id="$1"
    shift
    sx -n "${fmt[@]}" "$work/synth.wav" "$@"
    finish "$id" "$work/synth.wav"
}

# Effects of the voiced groups: a field radio, a command console, and the space-to-ground loop.
radio=(highpass 300 lowpass 3400 overdrive 8 compand 0.01,0.2 -60,-60,-30,-12,0,-6 -6)
console=(highpass 200 lowpass 5000 chorus 0.6 0.9 40 0.4 0.25 2 -t reverb 20)
loop=(highpass 400 lowpass 2800 overdrive 4)

# ---- Pemble: chiptune, no voices ---------------------------------------------------------------------------
melody pemble-hello-1 square "523:0.09 659:0.09 784:0.14"
melody pemble-hello-2 square "392:0.09 523:0.09 659:0.09 784:0.16"
melody pemble-hello-3 square "659:0.08 784:0.08 1047:0.16"
melody pemble-hello-4 square "523:0.07 0:0.03 523:0.07 784:0.18"
melody pemble-morning square "392:0.12 494:0.12 587:0.12 784:0.24"
melody pemble-clock-in square "1047:0.05 0:0.05 1047:0.05 0:0.1 784:0.14"
melody pemble-knock triangle "180:0.06 0:0.08 180:0.06 0:0.08 180:0.06"
melody pemble-doorbell triangle "659:0.25 523:0.35"
melody pemble-beep-beep square "880:0.08 0:0.06 880:0.08"
melody pemble-nudge-1 square "587:0.07 0:0.04 587:0.07"
melody pemble-nudge-2 square "698:0.07 0:0.04 587:0.1"
melody pemble-nudge-3 square "784:0.06 659:0.06 784:0.08"
melody pemble-nudge-4 triangle "523:0.08 0:0.04 523:0.08 0:0.04 523:0.08"
synth pemble-psst synth 0.28 whitenoise highpass 3500 vol 0.4 fade q 0.02 0.28 0.12
melody pemble-done-1 square "784:0.08 659:0.08 523:0.16"
melody pemble-done-2 square "659:0.08 784:0.08 1047:0.08 784:0.16"
melody pemble-done-3 square "523:0.1 784:0.2"
melody pemble-done-4 triangle "1047:0.07 988:0.07 784:0.07 1047:0.2"
melody pemble-ta-da square "523:0.1 0:0.04 784:0.3"
melody pemble-shell-drop triangle "1568:0.04 1175:0.04 880:0.04 659:0.04 440:0.1"
melody pemble-go square "392:0.07 523:0.07 659:0.07 784:0.07 1047:0.18"
melody pemble-charge square "392:0.09 523:0.09 659:0.09 784:0.16 659:0.08 784:0.3"

# ---- Soldier: unit voices over a field radio ----------------------------------------------------------------
for n in 1 2 3 4 5; do
    say "classic-hello-$n" en-us+m3 $((30 + 6 * n)) 160 "Reporting." "${radio[@]}"
done
say classic-your-turn en-us+m3 40 150 "Awaiting orders." "${radio[@]}"
for n in 1 2 3; do
    say "classic-yes-$n" en-us+m$((n + 1)) $((35 + 8 * n)) 165 "Commander?" "${radio[@]}"
done
for n in 1 2 3; do
    say "classic-ready-$n" en-us+m3 $((32 + 7 * n)) 150 "Unit ready." "${radio[@]}"
done
for n in 1 2 3; do
    say "classic-done-$n" en-us+m2 $((30 + 8 * n)) 155 "Mission accomplished." "${radio[@]}"
done
for n in 1 2 3 4 5 6; do
    say "classic-on-it-$n" en-us+m$(((n % 3) + 1)) $((28 + 5 * n)) 170 "On it." "${radio[@]}"
done

# ---- Red Alert: a console voice and unit voices --------------------------------------------------------------
for n in 1 2 3; do
    say "redalert-start-$n" en-gb+f2 $((45 + 6 * n)) 150 "Battle control online." "${console[@]}"
done
say redalert-kirov en-gb+m7 20 130 "Kirov reporting." "${console[@]}"
for n in 1 2 3 4; do
    say "redalert-orders-$n" en-gb+m$((n + 1)) $((30 + 6 * n)) 165 "Orders?" "${radio[@]}"
done
for n in 1 2 3; do
    say "redalert-ready-$n" en-gb+m3 $((34 + 6 * n)) 150 "Standing by." "${radio[@]}"
done
for n in 1 2 3; do
    say "redalert-done-$n" en-gb+f2 $((44 + 6 * n)) 145 "Construction complete." "${console[@]}"
done
for n in 1 2 3 4; do
    say "redalert-plan-$n" en-gb+m$((n + 1)) $((30 + 5 * n)) 170 "Moving out." "${radio[@]}"
done
say redalert-funds en-gb+f2 50 145 "Insufficient funds." "${console[@]}"

# ---- Mission control: quindar tones and the space-to-ground loop ---------------------------------------------
synth mission-quindar-in synth 0.25 sine 2525 vol 0.5
synth mission-quindar-out synth 0.25 sine 2475 vol 0.5
say mission-go-ahead en-us 42 160 "Go ahead." "${loop[@]}"
say mission-houston-go-ahead en-us 38 155 "Houston, go ahead." "${loop[@]}"
say mission-how-do-you-read en-us 44 160 "How do you read?" "${loop[@]}"
say mission-problem en-us 36 140 "Houston, we've had a problem." "${loop[@]}"
synth mission-master-alarm synth 0.6 square 750 tremolo 8 90 vol 0.5
say mission-cdr-go en-us+m2 40 165 "C D R is go." "${loop[@]}"
say mission-roger-roll en-us 42 160 "Roger roll." "${loop[@]}"
say mission-throttle-up en-us 40 155 "Go at throttle up." "${loop[@]}"
say mission-t-minus-15 en-us 40 160 "T minus fifteen seconds." "${loop[@]}"
say mission-computers en-us 38 150 "Computers are in control." "${loop[@]}"
say mission-liftoff en-us 44 150 "Liftoff." "${loop[@]}"
say mission-wheelstop en-us+m2 38 150 "Wheel stop." "${loop[@]}"
say mission-eagle-landed en-us+m3 36 140 "The Eagle has landed." "${loop[@]}"

# ---- Deep space --------------------------------------------------------------------------------------------
melody space-sputnik sine "1400:0.2 0:0.2 1400:0.2 0:0.2 1400:0.2"
synth space-mars-laser synth 0.45 sine 2400-300 vol 0.5
synth space-mars-wind synth 1.2 brownnoise lowpass 500 tremolo 0.8 60 vol 0.6 fade q 0.3 1.2 0.4
synth space-saturn synth 1.0 sine 300-900 sine 450-150 tremolo 3 70 vol 0.4
synth space-juno-shock synth 0.9 pinknoise lowpass 1200 tremolo 12 80 vol 0.6
synth space-ligo-chirp synth 0.8 sine 35-420 tremolo 20 30 vol 0.6 fade q 0.3 0.8 0.05
synth mission-bloop synth 1.0 sine 60-20 vol 0.8 fade q 0.1 1.0 0.4

# ---- Signals -----------------------------------------------------------------------------------------------
# Morse at 20 words a minute: a dot is 0.06 s.
melody signal-morse-ok sine "700:0.18 0:0.06 700:0.18 0:0.06 700:0.18 0:0.18 700:0.18 0:0.06 700:0.06 0:0.06 700:0.18"
melody signal-morse-sk sine "700:0.06 0:0.06 700:0.06 0:0.06 700:0.06 0:0.18 700:0.18 0:0.06 700:0.06 0:0.06 700:0.18"
melody signal-time-pips sine "1000:0.1 0:0.9 1000:0.1 0:0.9 1000:0.5"
synth signal-sonar synth 0.9 sine 1200 fade q 0.005 0.9 0.8 reverb 60
synth signal-teletype synth 0.5 pinknoise highpass 2000 tremolo 18 100 vol 0.5
say signal-numbers-station en-gb+f3 60 110 "Seven. Three. Nine." lowpass 2500 tremolo 5 20
melody signal-modem sine "2100:0.3 1200:0.1 2400:0.1 1800:0.1 980:0.1 1650:0.15"
melody mission-dial-up sine "697:0.1 0:0.05 1209:0.1 0:0.05 852:0.1 0:0.05 1336:0.1"
melody mission-sit sine "914:0.27 1371:0.27 1777:0.38"

# ---- Desk --------------------------------------------------------------------------------------------------
synth desk-typewriter-bell synth 0.8 sine 2100 sine 3170 fade q 0.002 0.8 0.75
synth desk-service-bell synth 1.2 sine 1800 sine 2720 sine 4050 fade q 0.002 1.2 1.15
synth desk-boxing-bell synth 1.0 sine 950 sine 1430 tremolo 9 30 fade q 0.002 1.0 0.9
synth desk-whistle synth 0.7 sine 2800 tremolo 28 60 vol 0.5
melody desk-ka-ching triangle "1319:0.06 0:0.03 1319:0.06 1760:0.35"

count="$(find "$out" -maxdepth 1 -name '*.wav' | wc -l)"
echo "make-sounds: $count sounds in $out"
