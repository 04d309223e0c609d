#pragma once

#include <cstdint>
#include <functional>
#include <vector>

namespace vexil {

// Status values of queue entries that are not MIDI channel messages.
inline constexpr std::uint8_t kQueueSysex = 0xF0;      // aux = the message's position in the document
inline constexpr std::uint8_t kQueueSetup = 0xFF;      // data1 = SoundModuleCode, data2 = set-up kind
inline constexpr std::uint8_t kQueueTrackName = 0x03;
inline constexpr std::uint8_t kQueueEndOfMusic = 0x2F;
inline constexpr std::uint8_t kQueueTempo = 0x51;      // data = 14-bit beats per minute, low 7 bits first
inline constexpr std::uint8_t kQueueTimeSig = 0x58;    // data = numerator, power of two of the denominator
inline constexpr std::uint8_t kQueueKeySig = 0x59;     // data1 = signed count of sharps

struct ExportEvent {
  std::uint32_t time = 0;  // ticks, 96 per quarter
  std::uint8_t status = 0;
  std::uint8_t data1 = 0;
  std::uint8_t data2 = 0;
  // The position of a system-exclusive message: the whole offset, so that sections beyond
  // 64 KB export as faithfully as small ones.
  std::uint32_t aux = 0;
};

inline constexpr bool IsNoteStatus(std::uint8_t status) { return status >= 0x80 && status <= 0x9F; }

// The time-ordered queue between the performance walk and the file writer. Entries of one
// time keep their queuing order, except that anything but a note-on or note-off goes in front
// of the notes already queued at its time.
class ExportQueue {
 public:
  static constexpr std::size_t kCapacity = 9999;
  // Entries more than one 4/4 measure behind the parts are safe to write out.
  static constexpr std::uint32_t kFlushWindow = 384;
  using WriteFn = std::function<bool(const ExportEvent&)>;

  explicit ExportQueue(WriteFn write) : write_(std::move(write)) { entries_.reserve(kCapacity); }

  // `now` is the queuing part's current tick, used to make room when the queue is full.
  void Queue(const ExportEvent& e, std::uint32_t now);
  // Writes and removes every entry before limit - 384 (all of them for limit 0). False when
  // an entry could not be written; the entries before it are gone, the rest stay.
  bool Flush(std::uint32_t limit);

  bool overflowed() const { return overflowed_; }
  bool write_failed() const { return write_failed_; }
  std::size_t size() const { return entries_.size(); }
  const std::vector<ExportEvent>& entries() const { return entries_; }

 private:
  WriteFn write_;
  std::vector<ExportEvent> entries_;
  bool overflowed_ = false;
  bool write_failed_ = false;
};

}  // namespace vexil
