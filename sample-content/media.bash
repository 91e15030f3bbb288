# Shared by make-song.sh and make-chapter.sh. Sourced, never run.

# A step that fails inside $(…) fails the script too.
shopt -s inherit_errexit

# Same input, same bytes: no encoder versions or dates in the files.
quiet=(-hide_banner -loglevel error -nostdin -y)
exact=(-fflags +bitexact -flags:v +bitexact -flags:a +bitexact -map_metadata -1)

# fresh_work_folder OUT: an empty folder beside OUT for its intermediate files.
fresh_work_folder() {
    local work="$1.work"
    rm -rf "$work"
    mkdir -p "$work"
    echo "$work"
}

# render_tune WORK SOUNDFONT COMPOSE_ARGUMENTS...: composes WORK/tune.mid, plays it into
# WORK/tune.wav and prints the tune's length in seconds (its last chord rings on past it).
render_tune() {
    local work=$1 soundfont=$2 seconds
    shift 2
    seconds=$(python3 "$(dirname "${BASH_SOURCE[0]}")/compose.py" "$@" "$work/tune.mid")
    # The gain leaves headroom for the loudest chords: nothing clips.
    fluidsynth -n -i -q -g 0.3 -r 44100 -F "$work/tune.wav" "$soundfont" "$work/tune.mid" >/dev/null
    echo "$seconds"
}

# at EXPRESSION: seconds, to two decimals, from an arithmetic expression of the length D.
at() { awk -v D="$D" "BEGIN { printf \"%.2f\", $1 }"; }

# gain_to_full WAV: the gain in dB that brings the file's loudest sample to 1 dB below full scale.
gain_to_full() {
    local peak
    peak=$(ffmpeg -hide_banner -nostdin -i "$1" -af volumedetect -f null - 2>&1 |
        sed -n 's/.*max_volume: \(-*[0-9.]*\) dB/\1/p')
    awk -v p="$peak" 'BEGIN { printf "%.1f", -1 - p }'
}
