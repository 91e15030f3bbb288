#!/usr/bin/env bash
# Makes one of Kel's sample chapters (mp4: H.264 and AAC): the little cloud of the story crossing
# the chapter's landscape, its title, and a soundtrack composed by compose.py and played by
# fluidsynth. The chapter lasts as long as its soundtrack. The scene says what the cloud does:
#   drift   it drifts across, bobbing
#   rain    it drifts to the middle, the sky darkens and it rains, then it drifts on
#   stars   a night: it drifts slowly past while the stars come out one by one
#   make-chapter.sh OUT.mp4 LANDSCAPE.svg NUMBER SUBTITLE SCENE SOUNDFONT COMPOSE_ARGUMENTS...
set -euo pipefail
out=$1 landscape=$2 number=$3 subtitle=$4 scene=$5 soundfont=$6
shift 6
here=$(dirname "$0")
source "$here/media.bash"
font=/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf # from fonts-dejavu-core
[ -f "$font" ] || { echo "make-chapter.sh: $font is missing (fonts-dejavu-core)" >&2; exit 1; }
case $scene in drift | rain | stars) ;; *) echo "make-chapter.sh: no scene $scene" >&2; exit 2 ;; esac
width=854 height=480 rate=24
work=$(fresh_work_folder "$out")

D=$(render_tune "$work" "$soundfont" "$@")
D=$(at 'D+1.5') # the scene's length: the tune's, and the ring of its last chord
gain=$(gain_to_full "$work/tune.wav")

# The landscape fills the frame: drawn a little taller than the frame without its rounded
# corners (a button's), and its middle kept.
sed 's/ clip-path="[^"]*"//' "$landscape" >"$work/landscape.svg"
rsvg-convert -w "$width" -h $((width * 150 / 240)) "$work/landscape.svg" -o "$work/landscape.png"
rsvg-convert "$here/cloud.svg" -o "$work/cloud.png"
rsvg-convert "$here/rain.svg" -o "$work/rain.png"
rsvg-convert -w 20 -h 20 "$here/star.svg" -o "$work/star.png"

# smooth(U): 0 to 1 as U goes from 0 to 1, gently at both ends (U is kept in register 1).
smooth() { echo "st(1,clip($1,0,1))*ld(1)*(3-2*ld(1))"; }
# The cloud's left edge: from just off the left (along 0) to just off the right (along 1).
cloud_width=180
case $scene in
rain) # in to the middle by 30%, still until 70%, then on
    along="if(lt(t,0.3*$D),0.5*$(smooth "t/(0.3*$D)"),0.5+0.5*$(smooth "(t-0.7*$D)/(0.3*$D)"))" ;;
stars) along="t/$D" ;;
*) along="0.08+0.92*$(smooth "t/$D")" ;;
esac
cloud_x="-$cloud_width+($width+$cloud_width)*($along)"
cloud_y="46+8*sin(2*PI*t/6)"

title_alpha="if(lt(t,0.6),0,if(lt(t,1.6),t-0.6,if(lt(t,5.5),1,if(lt(t,6.5),6.5-t,0))))"
text="fontfile=$font:fontcolor=white:shadowcolor=black@0.45:shadowx=2:shadowy=2:alpha='$title_alpha':enable='lt(t,7)'"
frames=$(awk -v D="$D" -v r="$rate" 'BEGIN { printf "%d", D * r + 0.5 }')
# Each picture is decoded and converted once, then repeated (loop) for every frame.
still="loop=loop=$frames:size=1,fps=$rate,setpts=N/$rate/TB"
{
    echo "[0:v]crop=$width:$height:0:(ih-$height)/2,format=yuv420p,$still[sky0];"
    if [ "$scene" = stars ]; then
        echo "[1:v]colorchannelmixer=rr=0.72:gg=0.78:bb=0.92,format=yuva420p,split=2[cloud0][far0];"
    else
        echo "[1:v]format=yuva420p,split=2[cloud0][far0];"
    fi
    echo "[cloud0]$still[cloud];"
    # A far cloud, smaller and paler, drifts the other way high up.
    echo "[far0]scale=90:-1,colorchannelmixer=aa=0.55,$still[far];"
    echo "[sky0][far]overlay=x='$width-($width+180)*t/$D':y=18:eval=frame[scene0];"
    last=scene0
    if [ "$scene" = rain ]; then
        # The sky darkens while it rains.
        grey="st(2,$(smooth "(t-0.3*$D)/3"));st(3,$(smooth "(0.7*$D-t)/3"));min(ld(2),ld(3))"
        echo "[$last]eq=eval=frame:brightness='-0.07*($grey)':saturation='1-0.3*($grey)'[scene1];"
        echo "[2:v]format=yuva420p,$still,crop=120:240:0:'80-mod(t*160,80)',fade=t=in:st=$(at '0.33*D'):d=2:alpha=1,fade=t=out:st=$(at '0.67*D-2'):d=2:alpha=1[rain];"
        echo "[scene1][rain]overlay=x='$cloud_x+30':y='$cloud_y+80':eval=frame:enable='between(t,0.32*$D,0.68*$D)'[scene2];"
        last=scene2
    fi
    if [ "$scene" = stars ]; then
        # Ten stars, each at its own place and moment.
        places=(90:40 300:70 520:30 700:120 180:150 420:110 610:60 250:20 760:40 40:110)
        echo "[3:v]format=yuva420p,$still,split=${#places[@]}$(printf '[s%d]' $(seq 0 $((${#places[@]} - 1))));"
        for i in "${!places[@]}"; do
            x=${places[$i]%:*} y=${places[$i]#*:}
            echo "[s$i]fade=t=in:st=$(at "(0.08+0.06*$i)*D"):d=2:alpha=1[star$i];"
            echo "[$last][star$i]overlay=x=$x:y=$y[lit$i];"
            last=lit$i
        done
    fi
    echo "[$last][cloud]overlay=x='$cloud_x':y='$cloud_y':eval=frame[moving];"
    echo "[moving]drawtext=$text:fontsize=60:text='Chapter $number':x=(w-text_w)/2:y=h*0.42,"
    echo "drawtext=$text:fontsize=28:text='$subtitle':x=(w-text_w)/2:y=h*0.42+78,"
    echo "fade=t=in:st=0:d=1,fade=t=out:st=$(at 'D-1.5'):d=1.5[video]"
} >"$work/scene.filters"

# One thread for the filters: the frames are small, and waking a thread per core for each filter
# of each frame costs more than the work. The encoder's threads give the same bytes as one.
ffmpeg "${quiet[@]}" -filter_complex_threads 1 -filter_threads 1 -i "$work/landscape.png" \
    -i "$work/cloud.png" -i "$work/rain.png" -i "$work/star.png" -i "$work/tune.wav" \
    -filter_complex_script "$work/scene.filters" \
    -map '[video]' -map 4:a -af "volume=${gain}dB,atrim=end=$D,afade=t=out:st=$(at 'D-2'):d=2" \
    -c:v libx264 -preset veryfast -tune animation -crf 23 -threads 4 -pix_fmt yuv420p \
    -c:a aac -b:a 96k -ac 2 -t "$D" -movflags +faststart "${exact[@]}" "$out.part.mp4"
mv "$out.part.mp4" "$out"
rm -rf "$work"
