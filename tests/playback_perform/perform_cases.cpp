#include "tests/playback_perform/perform_cases.h"

namespace melodar::testing {

using namespace melodar::doc;

namespace {

constexpr uint8_t B3 = 0x39, C4 = 0x3A, D4 = 0x3B, E4 = 0x3C, F4 = 0x3D, G4 = 0x3E;

StreamBuilder S() { return StreamBuilder(); }

Bytes Then(const Bytes& a, const StreamBuilder& b) {
  Bytes out = a;
  out.insert(out.end(), b.bytes().begin(), b.bytes().end());
  return out;
}

}  // namespace

const std::vector<OrnamentCase>& OrnamentCases() {
  static const std::vector<OrnamentCase> cases = {
        // Four-note chord on a quarter, lowest first: starts 0, 12, 24, 36, all end at 96.
        OrnamentCase{"arpeggio_rising", Then(Ornament(0, 0), StreamBuilder().Note(G4).Note(C4).Note(E4).Note(D4).Step(32).End()),
                     {"note 0 90 3C 40", "note 12 90 3E 40", "note 24 90 40 40", "note 36 90 43 40", "note 96 80 43 40",
                      "note 96 80 3C 40", "note 96 80 40 40", "note 96 80 3E 40", "note 96 FF FF FF"}},
        OrnamentCase{"arpeggio_falling", Then(Ornament(0, 2), StreamBuilder().Note(C4).Note(E4).Step(32).End()),
                     {"note 0 90 40 40", "note 12 90 3C 40", "note 96 80 3C 40", "note 96 80 40 40", "note 96 FF FF FF"}},
        // Up a third: the first note and the step between, half of S each; the target plays itself.
        OrnamentCase{"glissando_third", Then(Ornament(1, 0), StreamBuilder().N(C4, 32).N(E4, 32).End()),
                     {"note 0 90 3C 40", "note 48 80 3C 40", "note 48 90 3E 40", "note 96 80 3E 40", "note 96 90 40 40",
                      "note 157 80 40 40", "note 192 FF FF FF"}},
        OrnamentCase{"glissando_second_plays_plain", Then(Ornament(1, 0), StreamBuilder().N(C4, 32).N(D4, 32).End()),
                     {"note 0 90 3C 40", "note 61 80 3C 40", "note 96 90 3E 40", "note 157 80 3E 40", "note 192 FF FF FF"}},
        // Byte 2 = 1 on a half note: eight notes of 24 ticks.
        OrnamentCase{"tremolo_single", Then(Ornament(2, 1), StreamBuilder().N(C4, 64).End()),
                     {"note 0 90 3C 40", "note 24 80 3C 40", "note 24 90 3C 40", "note 48 80 3C 40", "note 48 90 3C 40",
                      "note 72 80 3C 40", "note 72 90 3C 40", "note 96 80 3C 40", "note 96 90 3C 40", "note 120 80 3C 40",
                      "note 120 90 3C 40", "note 144 80 3C 40", "note 144 90 3C 40", "note 168 80 3C 40", "note 168 90 3C 40",
                      "note 192 80 3C 40", "note 192 FF FF FF"}},
        OrnamentCase{"tremolo_single_too_short_plays_plain", Then(Ornament(2, 1), StreamBuilder().N(C4, 16).End()),
                     {"note 0 90 3C 40", "note 30 80 3C 40", "note 48 FF FF FF"}},
        // Two quarters alternating in eighths (byte 2 = 8): m = 64 / 32 x 2 = 4 slots of 48, each 1 short.
        OrnamentCase{"tremolo_two_notes", Then(Ornament(2, 8), StreamBuilder().N(C4, 32).N(E4, 32).End()),
                     {"note 0 90 3C 40", "note 47 80 3C 40", "note 48 90 40 40", "note 95 80 40 40", "note 96 90 3C 40",
                      "note 143 80 3C 40", "note 144 90 40 40", "note 191 80 40 40", "note 192 FF FF FF"}},
        // Kind 4 on an eighth: main 12, lower 12, main 24.
        OrnamentCase{"mordent_eighth", Then(Ornament(4, 0), StreamBuilder().N(C4, 16).End()),
                     {"note 0 90 3C 40", "note 12 80 3C 40", "note 12 90 3B 40", "note 24 80 3B 40", "note 24 90 3C 40",
                      "note 48 80 3C 40", "note 48 FF FF FF"}},
        OrnamentCase{"mordent_sixteenth_plays_plain", Then(Ornament(4, 0), StreamBuilder().N(C4, 8).End()),
                     {"note 0 90 3C 40", "note 15 80 3C 40", "note 24 FF FF FF"}},
        // The upper neighbour sharpened by byte 2 (bits 3-5): D#.
        OrnamentCase{"inverted_mordent_with_accidental", Then(Ornament(5, ACC_SHARP << 3), StreamBuilder().N(C4, 16).End()),
                     {"note 0 90 3C 40", "note 12 80 3C 40", "note 12 90 3F 40", "note 24 80 3F 40", "note 24 90 3C 40",
                      "note 48 80 3C 40", "note 48 FF FF FF"}},
        // Kind 7 on a quarter: nine slots, main upper main upper main upper main lower main.
        OrnamentCase{"trill_quarter", Then(Ornament(7, 0), StreamBuilder().N(C4, 32).End()),
                     {"note 0 90 3C 40", "note 10 80 3C 40", "note 10 90 3E 40", "note 21 80 3E 40", "note 21 90 3C 40",
                      "note 32 80 3C 40", "note 32 90 3E 40", "note 42 80 3E 40", "note 42 90 3C 40", "note 53 80 3C 40",
                      "note 53 90 3E 40", "note 64 80 3E 40", "note 64 90 3C 40", "note 74 80 3C 40", "note 74 90 3B 40",
                      "note 85 80 3B 40", "note 85 90 3C 40", "note 96 80 3C 40", "note 96 FF FF FF"}},
        OrnamentCase{"turn", Then(Ornament(8, 0), StreamBuilder().N(E4, 32).End()),
                     {"note 0 90 41 40", "note 24 80 41 40", "note 24 90 40 40", "note 48 80 40 40", "note 48 90 3E 40",
                      "note 72 80 3E 40", "note 72 90 40 40", "note 96 80 40 40", "note 96 FF FF FF"}},
        // A note after the ornament's column plays plainly and clears the ornament.
        OrnamentCase{"note_after_column_plain", Then(Ornament(6, 0), StreamBuilder().R(32).N(F4, 32).N(B3, 32).End()),
                     {"note 96 90 41 40", "note 157 80 41 40", "note 192 90 3B 40", "note 253 80 3B 40", "note 288 FF FF FF"}},
        // Kinds without a figure do not silence the part.
        OrnamentCase{"unknown_kind_plays_plain", Then(Ornament(3, 0), StreamBuilder().N(C4, 32).End()),
                     {"note 0 90 3C 40", "note 61 80 3C 40", "note 96 FF FF FF"}},
        OrnamentCase{"shown_only_plays_plain", Then(Ornament(0x47, 0), StreamBuilder().N(C4, 32).End()),
                     {"note 0 90 3C 40", "note 61 80 3C 40", "note 96 FF FF FF"}}};
  return cases;
}

const std::vector<OrderCase>& OrderCases() {
  static const std::vector<OrderCase> cases = {
        OrderCase{"repeat_once", S().Bar(0x58).N(C4, 32).N(D4, 32).Bar(0x60).N(E4, 32).End(),
                  {{0, 0x3C}, {96, 0x3E}, {192, 0x3C}, {288, 0x3E}, {384, 0x40}}, 480},
        // |: A [1. B :| [2. C  plays A B A C.
        OrderCase{"first_and_second_ending",
                  S().Bar(0x58).N(C4, 32) << Volta(1, 0) << S().N(D4, 32) << Volta(0, 0x40) << S().Bar(0x60) << Volta(2, 0)
                                              << S().N(E4, 32) << Volta(1, 0x40) << S().Bar(0x50).End().bytes(),
                  {{0, 0x3C}, {96, 0x3E}, {192, 0x3C}, {288, 0x40}}, 384},
        // A [1.2. B :| [3. C: three passes.
        OrderCase{"third_ending",
                  S().N(C4, 32) << Volta(3, 0) << S().N(D4, 32) << Volta(0, 0x40) << S().Bar(0x60) << Volta(4, 0)
                                << S().N(E4, 32) << Volta(1, 0x40) << S().End().bytes(),
                  {{0, 0x3C}, {96, 0x3E}, {192, 0x3C}, {288, 0x3E}, {384, 0x3C}, {480, 0x40}}, 576},
        // A segno B to-coda C D.S. al Coda, coda D: A B C B D.
        OrderCase{"ds_al_coda",
                  S().N(C4, 32) << Nav(0x01) << S().N(D4, 32) << Nav(0x02) << S().N(E4, 32) << Nav(0x23) << Nav(0x03)
                                << S().N(F4, 32).End().bytes(),
                  {{0, 0x3C}, {96, 0x3E}, {192, 0x40}, {288, 0x3E}, {384, 0x41}}, 480},
        // A Fine B D.C. al Fine: A B A; the Fine is passed over before the jump.
        OrderCase{"dc_al_fine", S().N(C4, 32) << Nav(0x10) << S().N(D4, 32) << Nav(0x20) << S().End().bytes(),
                  {{0, 0x3C}, {96, 0x3E}, {192, 0x3C}}, 288},
        // The jump back to the beginning reads the opening clef again.
        OrderCase{"dc_rereads_opening_clef", S().Clef(6).N(0x40, 32).Clef(0).N(0x40, 32) << Nav(0x20) << S().End().bytes(),
                  {{0, 0x32}, {96, 0x47}, {192, 0x32}, {288, 0x47}}, 384},
        // The first event of the staff is a note: the repeat starts with it.
        OrderCase{"dc_replays_opening_note", S().N(C4, 32).N(D4, 32) << Nav(0x20) << S().End().bytes(),
                  {{0, 0x3C}, {96, 0x3E}, {192, 0x3C}, {288, 0x3E}}, 384},
        // An opening repeat-start bar line has done its work when the D.C. lands on it; the D.C.
        // re-arms the repeat, so the repeated measure plays twice again.
        OrderCase{"dc_to_opening_repeat_bar_line",
                  S().Bar(0x58).N(C4, 32).Bar(0x60).N(D4, 32) << Nav(0x20) << S().End().bytes(),
                  {{0, 0x3C}, {96, 0x3C}, {192, 0x3E}, {288, 0x3C}, {384, 0x3C}, {480, 0x3E}}, 576},
        // A repeat sign over its own column and the one after it (0x14) replays the quarter two
        // columns back.
        OrderCase{"replay_span_with_following_column", S().N(C4, 32).N(D4, 32).Rest(0x14).Step(32).N(E4, 32).End(),
                  {{0, 0x3C}, {96, 0x3E}, {192, 0x3C}, {288, 0x40}}, 384},
        // A half-note repeat sign replays four eighths, among them an eighth repeat sign: the
        // inner replay takes its length from the outer one, which then ends with the music.
        OrderCase{"replay_nested_in_replay", S().N(C4, 16).N(D4, 16).Rest(0x10).Step(16).N(E4, 16).Rest(0x10).Step(64).End(),
                  {{0, 0x3C}, {48, 0x3E}, {96, 0x3E}, {144, 0x40}, {192, 0x3C}, {240, 0x3E}, {288, 0x3E}, {336, 0x40}}, 384},
        OrderCase{"ds_without_segno_does_nothing", S().N(C4, 32) << Nav(0x22) << S().N(D4, 32).End().bytes(),
                  {{0, 0x3C}, {96, 0x3E}}, 192},
        // The to-coda mark with no coda after it ends the part.
        OrderCase{"ds_al_coda_without_coda_ends",
                  S() << Nav(0x01) << S().N(C4, 32) << Nav(0x02) << S().N(D4, 32) << Nav(0x23) << S().N(E4, 32).End().bytes(),
                  {{0, 0x3C}, {96, 0x3E}, {192, 0x3C}}, 288},
        // After D.C. al Fine a repeat end with condition 1 does not jump again.
        OrderCase{"repeat_condition_after_dc",
                  S().Bar(0x58).N(C4, 32).Raw({EV_REPEAT_CONTROL, 2, 1, 0, 0x40, 0x40}).Bar(0x60) << Nav(0x10)
                                  << S().N(D4, 32) << Nav(0x20) << S().End().bytes(),
                  {{0, 0x3C}, {96, 0x3C}, {192, 0x3E}, {288, 0x3C}}, 384},
        // Loop start allowing two jumps back: the stretch plays three times.
        OrderCase{"loop_point",
                  S().Raw({EV_REPEAT_CONTROL, 1, 1, 0, 0x40, 0x40}).N(C4, 32).Raw({EV_REPEAT_CONTROL, 1, 3, 0, 0x40, 0x40}).N(D4, 32).End(),
                  {{0, 0x3C}, {96, 0x3C}, {192, 0x3C}, {288, 0x3E}}, 384}};
  return cases;
}

Bytes TangledJumps() {
  return S().Bar(0x58).N(C4, 8) << Volta(0x7F, 0x7F) << Nav(0x01) << S().Raw({EV_REPEAT_CONTROL, 1, 2, 0, 0x40, 0x40})
                                .N(D4, 8).Bar(0x68).Raw({EV_REPEAT_CONTROL, 1, 3, 0, 0x40, 0x40}).Bar(0x60)
             << Nav(0x21) << Nav(0x23) << Nav(0x02) << Nav(0x24) << Nav(0x29) << S().Bar(0x74).N(E4, 8).Bar(0x60).End().bytes();
}

}  // namespace melodar::testing
