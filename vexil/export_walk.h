#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "core/doc/document.h"
#include "core/doc/section.h"
#include "playback/rules/ornament_engine.h"
#include "playback/rules/playback_order.h"
#include "playback/rules/replay.h"
#include "vexil/export_queue.h"
#include "vexil/export_settings.h"

namespace vexil {

struct TieEntry {
  std::uint8_t step = 0xFF, layer = 0xFF, key = 0xFF;  // 0xFF: free
};
using TieTable = std::array<TieEntry, 128>;

// One playable section: a staff, or a system-exclusive, tempo or channel-event stream.
struct ExportPart {
  bool is_stream = false;
  std::uint16_t type = 0;
  int part = 1, row = 0, column = 0;  // part = group number 1-16 (0 for the head group)
  melodar::doc::Section section{};
  melodar::doc::Pos pos = 0;
  bool ended = false;
  bool active = true;
  std::uint8_t channel = 0;
  std::int64_t tick = 0;  // staves: start of the column being played; streams: time of the last record

  // Staves.
  std::uint16_t gate = 6400;
  int transpose = 0;
  std::int64_t delay = 0, advance = 0;
  std::uint8_t base_velocity = 64;
  std::uint32_t velocity_scale = 1000, gate_scale = 10000;
  std::int64_t grace_delay = 0;
  bool legato = false;
  std::int64_t legato_left = 0;
  std::uint8_t clef_base = 23;
  int octave_shift = 0;
  std::array<std::uint8_t, 7> key_accidentals{};
  std::array<std::array<std::uint8_t, 128>, 3> measure_accidentals{};
  std::array<TieTable, 2> ties{};
  int current_ties = 0;
  melodar::playback::PlaybackOrderState order;
  melodar::playback::PendingOrnament ornament;
  std::uint8_t fermata = 0;  // 0 none, 1 set by this part, 2 restore due
  melodar::playback::ReplayStack replay;

  // Streams: the staff part they follow in step, and their running status.
  int attached_to = -1;
  std::uint8_t running_status = 0;
};

// The export's own performance of the score: every staff stepped in playback order, its events
// turned into queue entries, and the document's timed streams merged in step.
class ExportWalk {
 public:
  // A round may dispatch this many events of one part without time passing; a document whose
  // jumps loop without advancing ends that part instead of hanging.
  static constexpr std::uint32_t kMaxEventsPerRound = 1u << 20;
  // Over the whole export; and the latest tick a variable-length delta can reach.
  static constexpr std::uint64_t kMaxEvents = 1ull << 26;
  static constexpr std::int64_t kMaxTick = 0x0FFFFFFF;

  ExportWalk(const melodar::doc::Document& doc, ExportSettings& settings, ExportQueue& queue)
      : doc_(doc), settings_(settings), queue_(queue) {}

  // Reads the song header and header blocks and creates the parts, in directory order.
  void Prepare();
  // Every part starts at this tick; `tempo` and `numerator`/`power` are what the opening wrote
  // (0 = nothing written).
  void Start(std::int64_t tick, int tempo, int numerator, int power);
  // One round at the current round tick; true once every part has ended. Rounds where nothing
  // is due are passed over.
  bool Round(bool merge);

  std::int64_t LatestTick() const;
  // Measures from the start to the latest tick, counted in the meters written so far.
  std::int32_t ProgressValue() const;
  const std::vector<ExportPart>& parts() const { return parts_; }

 private:
  struct Meter {
    std::int64_t tick;
    int numerator, power;
  };

  melodar::doc::StreamView View(const ExportPart& p) const { return {doc_, p.section}; }
  bool Dispatch(ExportPart& p);
  void QueueAt(const ExportPart& p, std::int64_t t, std::uint8_t status, std::uint8_t d1, std::uint8_t d2);
  void QueueTempo(std::int64_t t, int bpm, bool always);
  // A tempo of a staff at `t`, moved by the part's delay or advance.
  void QueuePartTempo(const ExportPart& p, std::int64_t t, int bpm);
  void SetStaffTempo(const ExportPart& p, int bpm);

  // Notes.
  class NoteVoice;  // a part as the ornament engine's voice
  void HandleNote(ExportPart& p, const melodar::doc::StreamView& s, melodar::doc::Pos at, std::uint8_t code);
  // The note's note-on and note-off by its tie bits, without the ornament engine.
  void SoundNote(ExportPart& p, const melodar::doc::StreamView& s, melodar::doc::Pos at, std::uint8_t code);
  void HandleGraceNote(ExportPart& p, const melodar::doc::StreamView& s, melodar::doc::Pos at);
  int KeyOf(const ExportPart& p, const melodar::doc::StreamView& s, melodar::doc::Pos at, std::uint8_t code) const;
  int PitchedKey(const ExportPart& p, int step, int accidental, int layer) const;
  std::uint8_t PartnerClef(const ExportPart& p, int layer) const;
  std::uint8_t Velocity(const ExportPart& p, const melodar::doc::StreamView& s, melodar::doc::Pos at) const;
  std::int64_t PlainGate(const ExportPart& p, const melodar::doc::StreamView& s, melodar::doc::Pos at) const;
  void HandleStep(ExportPart& p, std::int64_t len);
  void HandleArticulation(ExportPart& p, const melodar::doc::StreamView& s, melodar::doc::Pos at);

  // Playback order: true when the order event moved the position.
  bool ApplyOrder(ExportPart& p, const melodar::doc::StreamView& s, const melodar::playback::OrderOutcome& out);

  // Streams.
  void Realign(ExportPart& stream, const ExportPart& staff);
  void PlayStream(ExportPart& stream);

  const melodar::doc::Document& doc_;
  ExportSettings& settings_;
  ExportQueue& queue_;
  std::vector<ExportPart> parts_;
  std::int64_t round_tick_ = 0;
  std::uint64_t events_ = 0;
  int base_tempo_ = 120;     // B: the base of tempo factors
  int staff_tempo_ = 120;    // the tempo the staves set last, restored after a fermata
  int written_tempo_ = 0;    // 0: none yet
  int written_numerator_ = 0, written_power_ = 0;
  bool key_written_ = false;
  int written_key_ = 0;
  bool fermata_active_ = false;
  int fermata_shares_ = 0;
  std::vector<Meter> meters_;
  bool moved_exact_ = false;  // a replay: continue exactly at the new position
};

}  // namespace vexil
