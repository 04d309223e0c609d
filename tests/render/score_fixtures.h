// Small score documents for the drawing tests and the golden pages.
#pragma once

#include <initializer_list>

#include "tests/support/doc_builder.h"

namespace melodar::render::fixtures {

using testing::Bytes;

// A print-settings block: the listed parts printed, titles and page numbers as given.
Bytes PrintBlock(std::initializer_list<int> parts, uint32_t measures_per_system = 4, uint8_t title_switch = 1,
                 uint8_t page_number_switch = 0, uint8_t measure_number_switch = 1);

// One treble staff: key, time and rests of every value, several systems.
Bytes OneStaff();
// A treble and a bass staff in part 1 joined by a brace and connected bar lines.
Bytes GrandStaff();
// Clef, key and time changes inside the line, small change clefs, symbol times and 12/8.
Bytes KeyAndTimeChanges();
// Every bar-line form, mid-system and at system ends.
Bytes EveryBarLine();
// Meter records for every time signature, one beat group per beat up to four beats.
Bytes MeterTable();
// Notes: a scale with accidentals, chords with ledger lines and seconds, on a treble and a bass staff.
Bytes ScaleAndChords();
// Beamed eighths, sixteenths, dotted rhythms and thirty-seconds; single flagged notes.
Bytes Beams();
// Ties within a system and across bar lines and system ends; triplets above and below.
Bytes TiesAndTuplets();
// A six-string tablature staff: fret numbers, stems, beams, a tie, ovals of half and whole notes.
Bytes Tablature();
// Beams split between two staves and across the middle line; tremolos on one stem and between two columns.
Bytes SplitBeamsAndTremolos();
// Single flagged notes of every value with stems up and down, second stems, grace notes and
// percussion row marks; arpeggios over the whole staff and over two notes, with their arrows.
Bytes FlagsAndArpeggios();
// Dynamics, hairpins, slurs, articulations, fermatas, pedal and tempo marks over notes.
Bytes MarksPage();
// Segno, coda, D.S. and Fine, voltas (one across a system break), rehearsal and text marks.
Bytes NavigationPage();
// A melody with a lyric line under it.
Bytes LyricsPage();
// `systems` x `measures` measures of rests on `staves` parts: for pagination and benchmarks.
Bytes LargeScore(int parts, int measures);

}  // namespace melodar::render::fixtures
