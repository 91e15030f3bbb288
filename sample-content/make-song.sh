#!/usr/bin/env bash
# Makes one of Kel's sample songs (mp3): a tune composed by compose.py, played by fluidsynth
# with a General MIDI soundfont, brought to full loudness, its last chord left to ring and
# fade.
#   make-song.sh OUT.mp3 SOUNDFONT COMPOSE_ARGUMENTS...
set -euo pipefail
out=$1 soundfont=$2
shift 2
here=$(dirname "$0")
source "$here/media.bash"
work=$(fresh_work_folder "$out")
D=$(render_tune "$work" "$soundfont" "$@")
gain=$(gain_to_full "$work/tune.wav")
ffmpeg "${quiet[@]}" -i "$work/tune.wav" \
    -af "volume=${gain}dB,atrim=end=$(at 'D+1.5'),afade=t=in:d=0.05,afade=t=out:st=$(at 'D-0.5'):d=2" \
    -ac 2 -c:a libmp3lame -b:a 96k "${exact[@]}" "$out.part.mp3"
mv "$out.part.mp3" "$out"
rm -rf "$work"
