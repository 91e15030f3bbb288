#!/usr/bin/python3
"""Composes one of Kel's sample tunes as a Standard MIDI File: a melody, a bass line, chords and a
beat in one key and tempo, in phrases of four bars (an introduction, two themes that come back,
a last chord). The same arguments always give the same bytes: the seed alone picks the tune.

    compose.py --key D --mode major --tempo 104 --seconds 80 --seed 2 \
        --lead 73 --bass 32 --chords 48 --beat rock OUT.mid

Instruments are General MIDI program numbers (0-127); --chords -1 leaves the chords out.
"""

import argparse
import random
import struct

TICKS = 480  # a quarter note
EIGHTH = TICKS // 2
BAR = 4 * TICKS
PITCH_CLASSES = {"C": 0, "C#": 1, "Db": 1, "D": 2, "D#": 3, "Eb": 3, "E": 4, "F": 5, "F#": 6,
                 "Gb": 6, "G": 7, "G#": 8, "Ab": 8, "A": 9, "A#": 10, "Bb": 10, "B": 11}
SCALES = {"major": [0, 2, 4, 5, 7, 9, 11], "minor": [0, 2, 3, 5, 7, 8, 10],
          "dorian": [0, 2, 3, 5, 7, 9, 10], "mixolydian": [0, 2, 4, 5, 7, 9, 10]}
# Four bars of chords, as scale degrees of their roots (0 is the key's own chord).
PROGRESSIONS = [[0, 4, 5, 3], [0, 3, 4, 0], [5, 3, 0, 4], [0, 5, 3, 4], [3, 4, 0, 0],
                [0, 3, 0, 4], [5, 4, 3, 4], [0, 6, 3, 0]]
# A bar of melody: note lengths in eighths, summing to eight.
RHYTHMS = [[2, 2, 2, 2], [3, 1, 2, 2], [1, 1, 2, 2, 2], [2, 1, 1, 2, 2], [3, 3, 2], [2, 2, 1, 1, 2],
           [4, 2, 2], [1, 1, 1, 1, 2, 2], [2, 2, 4], [3, 1, 3, 1]]
CADENCE_RHYTHM = [2, 2, 4]
DRUMS = 9  # the General MIDI percussion channel
KICK, SIDE_STICK, SNARE, CLOSED_HAT, CRASH, RIDE, SHAKER = 36, 37, 38, 42, 49, 51, 70
# Each beat: the drum hits of one bar as (eighth, note, velocity).
BEATS = {
    "rock": [(0, KICK, 100), (3, KICK, 70), (4, KICK, 95), (2, SNARE, 95), (6, SNARE, 95)] +
            [(e, CLOSED_HAT, 70 if e % 2 else 85) for e in range(8)],
    "march": [(0, KICK, 95), (4, KICK, 90), (2, SNARE, 80), (6, SNARE, 85), (7, SNARE, 60)] +
             [(e, CLOSED_HAT, 55) for e in (0, 2, 4, 6)],
    "shuffle": [(0, KICK, 95), (5, KICK, 70), (2, SNARE, 85), (6, SNARE, 85)] +
               [(e, RIDE, 75 if e % 2 else 90) for e in range(8)],
    "soft": [(0, KICK, 75), (4, SIDE_STICK, 55), (5, KICK, 55)] +
            [(e, SHAKER, 45 if e % 2 else 60) for e in range(8)],
}
# Each bass line: one bar as (eighth, length in eighths, chord tone: 0 root, 2 third, 4 fifth,
# 7 the root an octave up, -3 the fifth below).
BASS_LINES = {
    "rock": [(0, 2, 0), (2, 2, 0), (4, 2, 4), (6, 2, 7)],
    "march": [(0, 2, 0), (2, 2, -3), (4, 2, 0), (6, 2, -3)],
    "shuffle": [(0, 2, 0), (2, 2, 2), (4, 2, 4), (6, 2, 7)],
    "soft": [(0, 5, 0), (5, 1, 4), (6, 2, 7)],
}


def degree_pitch(scale, tonic, degree):
    """The MIDI note of a scale degree counted from the tonic, across octaves."""
    octave, step = divmod(degree, len(scale))
    return tonic + 12 * octave + scale[step]


class Tune:
    def __init__(self, options):
        self.options = options
        self.random = random.Random(options.seed)
        self.scale = SCALES[options.mode]
        self.tonic = PITCH_CLASSES[options.key]
        self.swing = options.beat == "shuffle"
        self.tracks = {"lead": [], "bass": [], "chords": [], "drums": []}
        themes = self.random.sample(PROGRESSIONS, 2)
        self.themes = {"A": themes[0], "B": themes[1]}
        self.rhythms = {name: self.random.sample(RHYTHMS, 2) for name in self.themes}
        self.melodies = {}

    # -- form -----------------------------------------------------------------------------
    def form(self):
        """The phrases after the introduction: A A B B, over and over, ending on A."""
        bar_seconds = 4 * 60 / self.options.tempo
        phrases = max(4, round((self.options.seconds - 3) / bar_seconds / 4) - 1)
        form = [("AABB"[i % 4]) for i in range(phrases)]
        form[-1] = "A"
        return form

    def compose(self):
        bar = 0
        for chord in self.themes["A"]:  # the introduction: the A chords without the melody
            self.accompany(bar, chord, intro=True)
            bar += 1
        form = self.form()
        for index, theme in enumerate(form):
            answer = index > 0 and form[index - 1] == theme
            last = index == len(form) - 1
            self.phrase(bar, theme, answer or last, last)
            bar += 4
        self.ending(bar)
        return (bar + 1) * BAR + 2 * TICKS  # a last chord, and its ring

    def phrase(self, bar, theme, cadence, final):
        chords = self.themes[theme]
        melody = self.melody(theme, cadence, final)
        for offset, chord in enumerate(chords):
            self.accompany(bar + offset, chord, crash=offset == 0)
        for start, length, pitch, velocity in melody:
            self.note("lead", bar * BAR + start, length, pitch, velocity)

    def ending(self, bar):
        root = degree_pitch(self.scale, self.tonic, 0)
        start = bar * BAR
        self.note("lead", start, BAR, root + 60, 96)
        self.note("bass", start, BAR, root + 36, 100)
        for tone in (0, 2, 4):
            self.note("chords", start, BAR, degree_pitch(self.scale, self.tonic, tone) + 48, 60)
        self.note("drums", start, TICKS, KICK, 100)
        self.note("drums", start, TICKS, CRASH, 90)

    # -- the melody -----------------------------------------------------------------------
    def melody(self, theme, cadence, final):
        """Four bars over the theme's chords; the same theme always sings the same first bars, and
        an answering phrase (or the last) closes on the key's note."""
        key = (theme, cadence, final)
        if key not in self.melodies:
            if (theme, False, False) not in self.melodies:
                self.melodies[(theme, False, False)] = self.new_melody(theme)
            opening = [n for n in self.melodies[(theme, False, False)] if n[0] < 3 * BAR]
            self.melodies[key] = opening + self.closing_bar(theme, opening, final or cadence)
        return self.melodies[key]

    def new_melody(self, theme):
        chords = self.themes[theme]
        first, second = self.rhythms[theme]
        notes, degree = [], self.random.choice([0, 2, 4])
        motif = []
        for bar, rhythm in enumerate([first, second]):
            start = bar * BAR
            for length in rhythm:
                degree = self.next_degree(degree, chords[bar], start % BAR)
                motif.append((start, length * EIGHTH, degree))
                start += length * EIGHTH
        # Bars three and four: the motif again, moved with the chords (a sequence), then a close.
        shift = (chords[2] - chords[0]) % 7
        shift = shift - 7 if shift > 3 else shift
        for start, length, degree in motif:
            if start < BAR:
                motif.append((start + 2 * BAR, length, self.in_range(degree + shift)))
        motif.sort()
        for start, length, degree in motif:
            notes.append(self.sung(start, length, degree))
        return notes + self.closing_bar(theme, notes, False)

    def closing_bar(self, theme, before, home):
        chord = self.themes[theme][3]
        last_pitch = before[-1][2] if before else degree_pitch(self.scale, self.tonic, 0) + 60
        degree = self.degree_of(last_pitch)
        notes, start = [], 3 * BAR
        for index, length in enumerate(CADENCE_RHYTHM):
            if index == len(CADENCE_RHYTHM) - 1:
                target = 0 if home else chord + self.random.choice([0, 2, 4])
                degree = min((target + 7 * o for o in (-1, 0, 1)), key=lambda d: abs(d - degree))
                degree = self.in_range(degree)
            else:
                degree = self.next_degree(degree, chord, start % BAR)
            notes.append(self.sung(start, length * EIGHTH, degree))
            start += length * EIGHTH
        return notes

    def next_degree(self, degree, chord, position):
        """A step from the last note; on the strong beats, the nearest note of the chord."""
        if position % TICKS == 0 and position % (2 * TICKS) == 0:
            tones = [chord + t + 7 * o for t in (0, 2, 4) for o in (-1, 0, 1)]
            aim = degree + self.random.choice([-2, -1, 0, 1, 2])
            return self.in_range(min(tones, key=lambda d: (abs(d - aim), d)))
        return self.in_range(degree + self.random.choice([-2, -1, -1, 1, 1, 2, 0]))

    @staticmethod
    def in_range(degree):
        while degree < -3:
            degree += 7
        while degree > 9:
            degree -= 7
        return degree

    def sung(self, start, length, degree):
        accent = 100 if start % BAR == 0 else 88
        velocity = accent - self.random.randrange(0, 10)
        # Notes just short of their length: the melody breathes between them.
        return (start, length - 20, degree_pitch(self.scale, self.tonic, degree) + 60, velocity)

    def degree_of(self, pitch):
        relative = pitch - 60 - self.tonic
        octave, within = divmod(relative, 12)
        step = min(range(len(self.scale)), key=lambda s: abs(self.scale[s] - within))
        return octave * len(self.scale) + step

    # -- the accompaniment ----------------------------------------------------------------
    def accompany(self, bar, chord, intro=False, crash=False):
        start = bar * BAR
        for eighth, length, tone in BASS_LINES[self.options.bass_line]:
            pitch = self.chord_tone(chord, tone) + 36
            self.note("bass", start + eighth * EIGHTH, length * EIGHTH - 20, pitch,
                      100 if eighth == 0 else 85)
        for tone in (0, 2, 4):
            self.note("chords", start, BAR - 30, self.chord_tone(chord, tone) + 48,
                      48 if intro else 56)
        for eighth, drum, velocity in BEATS[self.options.beat]:
            self.note("drums", start + eighth * EIGHTH, EIGHTH, drum, velocity)
        if crash:
            self.note("drums", start, TICKS, CRASH, 80)

    def chord_tone(self, chord, tone):
        if tone == 7:
            return degree_pitch(self.scale, self.tonic, chord) + 12
        if tone == -3:
            return degree_pitch(self.scale, self.tonic, chord + 4) - 12
        return degree_pitch(self.scale, self.tonic, chord + tone)

    def note(self, track, start, length, pitch, velocity):
        if self.swing and start % TICKS == EIGHTH:
            start += EIGHTH // 3  # shuffled eighths: the second of each pair comes late
        self.tracks[track].append((start, length, pitch, velocity))


def variable_length(value):
    out = bytearray([value & 0x7F])
    value >>= 7
    while value:
        out.insert(0, 0x80 | (value & 0x7F))
        value >>= 7
    return bytes(out)


def track_chunk(events, end):
    """events: (tick, order, bytes); a note's end sorts before a note's start at the same tick."""
    data, now = bytearray(), 0
    for tick, _, message in sorted(events):
        data += variable_length(tick - now) + message
        now = tick
    data += variable_length(end - now) + b"\xff\x2f\x00"
    return b"MTrk" + struct.pack(">I", len(data)) + bytes(data)


def midi_file(tune, end, options):
    microseconds = round(60_000_000 / options.tempo)
    tempo = [(0, 0, b"\xff\x51\x03" + microseconds.to_bytes(3, "big")),
             (0, 0, b"\xff\x58\x04\x04\x02\x18\x08")]
    chunks = [track_chunk(tempo, end)]
    channels = {"lead": (0, options.lead), "bass": (1, options.bass),
                "chords": (2, options.chords), "drums": (DRUMS, None)}
    for name, (channel, program) in channels.items():
        if program is not None and program < 0:
            continue
        events = [(0, 0, bytes([0xB0 | channel, 7, 100 if name != "chords" else 70]))]
        if program is not None:
            events.append((0, 1, bytes([0xC0 | channel, program])))
        for start, length, pitch, velocity in tune.tracks[name]:
            events.append((start, 3, bytes([0x90 | channel, pitch, velocity])))
            events.append((start + length, 2, bytes([0x80 | channel, pitch, 0])))
        chunks.append(track_chunk(events, end))
    header = b"MThd" + struct.pack(">IHHH", 6, 1, len(chunks), TICKS)
    return header + b"".join(chunks)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--key", choices=PITCH_CLASSES, required=True)
    parser.add_argument("--mode", choices=SCALES, default="major")
    parser.add_argument("--tempo", type=int, required=True, help="beats a minute")
    parser.add_argument("--seconds", type=float, required=True, help="the length to come near")
    parser.add_argument("--seed", type=int, required=True)
    parser.add_argument("--lead", type=int, required=True)
    parser.add_argument("--bass", type=int, required=True)
    parser.add_argument("--chords", type=int, default=-1)
    parser.add_argument("--beat", choices=BEATS, required=True)
    parser.add_argument("--bass-line", choices=BASS_LINES, help="default: the beat's own")
    parser.add_argument("out")
    options = parser.parse_args()
    options.bass_line = options.bass_line or options.beat
    tune = Tune(options)
    end = tune.compose()
    with open(options.out, "wb") as out:
        out.write(midi_file(tune, end, options))
    print(f"{end / TICKS * 60 / options.tempo:.2f}")


if __name__ == "__main__":
    main()
