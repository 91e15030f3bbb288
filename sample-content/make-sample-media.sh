#!/usr/bin/env bash
# Generates Kel's sample media into OUT_DIR: four title-card chapters with sound (mp4: H.264 and
# AAC) and eight short melodies (mp3). Everything is synthesised by ffmpeg; nothing is recorded.
#   make-sample-media.sh OUT_DIR
set -euo pipefail
out=$1
font=/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf # from fonts-dejavu-core
[ -f "$font" ] || { echo "make-sample-media.sh: $font is missing (fonts-dejavu-core)" >&2; exit 1; }
mkdir -p "$out"

# Same input, same bytes: no encoder versions or dates in the files.
quiet=(-hide_banner -loglevel error -nostdin -y)
exact=(-fflags +bitexact -flags:v +bitexact -flags:a +bitexact -map_metadata -1)

# chapter NUMBER BACKGROUND CHORD_HZ...: a 6 s card "Chapter N" fading in and out over a chord.
chapter() {
    local number=$1 background=$2
    shift 2
    local chord="" frequency
    for frequency in "$@"; do
        chord+="${chord:++}0.12*sin(2*PI*${frequency}*t)"
    done
    ffmpeg "${quiet[@]}" \
        -f lavfi -i "color=c=${background}:s=640x360:r=25:d=6" \
        -f lavfi -i "aevalsrc=exprs='(${chord})*min(1,min(t,6-t)/0.5)':s=44100:d=6" \
        -vf "drawtext=fontfile=${font}:text='Chapter ${number}':fontcolor=white:fontsize=72:x=(w-text_w)/2:y=(h-text_h)/2-24,drawtext=fontfile=${font}:text='Kel':fontcolor=white@0.8:fontsize=32:x=(w-text_w)/2:y=(h/2)+48,fade=t=in:st=0:d=0.5,fade=t=out:st=5.5:d=0.5" \
        -c:v libx264 -preset veryfast -threads 1 -pix_fmt yuv420p -c:a aac -b:a 96k -ac 2 \
        -shortest -movflags +faststart "${exact[@]}" "$out/KelChapter${number}.mp4"
}

# song NAME BASE_HZ NOTES_PER_SECOND SEMITONE...: the melody of those steps above the base note,
# each note swelling and fading (no clicks), over a soft drone an octave below, for 10 s.
song() {
    local name=$1 base=$2 rate=$3
    shift 3
    local count=$# lookup="0" index=$(($# - 1)) steps=("$@")
    while [ "$index" -ge 0 ]; do
        lookup="if(eq(ld(0),${index}),${steps[$index]},${lookup})"
        index=$((index - 1))
    done
    local melody="st(0,mod(floor(t*${rate}),${count}));st(1,${lookup});0.3*sin(PI*mod(t*${rate},1))*sin(2*PI*${base}*pow(2,ld(1)/12)*t)+0.08*sin(2*PI*${base}/2*t)"
    ffmpeg "${quiet[@]}" -f lavfi -i "aevalsrc=exprs='${melody}':s=44100:d=10" \
        -af "afade=t=in:d=0.3,afade=t=out:st=9.2:d=0.8" -ac 2 -c:a libmp3lame -b:a 96k \
        "${exact[@]}" "$out/${name}.mp3"
}

chapter 1 '#2d5d7b' 220 277.18 329.63 &
chapter 2 '#5b7b2d' 196 246.94 293.66 &
chapter 3 '#7b2d5d' 174.61 220 261.63 &
chapter 4 '#7b5b2d' 246.94 311.13 369.99 &
song Shake-the-Sky-Part-1 261.63 4 0 4 7 12 7 4 0 -5 &
song Wandering-With-Tumbleby 293.66 3 0 2 4 5 7 5 4 2 &
song The-Song-of-the-Thistle-Gloop 220 5 0 3 7 3 10 7 3 0 12 10 &
song Otter-Parade 349.23 6 0 0 7 7 9 9 7 5 5 4 4 2 2 0 &
song Drifting-on-Moonlight 196 2 0 7 12 11 7 4 &
song Keeper-of-Lanterns-Part-1 246.94 3 0 3 5 7 10 7 5 3 &
song Stars-Over-Harbour 329.63 4 12 11 9 7 9 11 12 16 &
song Blue-Morning 277.18 2.5 0 3 5 6 7 10 12 10 7 6 5 3 &
wait_all() {
    local status=0 job
    for job in $(jobs -p); do
        wait "$job" || status=1
    done
    return $status
}
wait_all
