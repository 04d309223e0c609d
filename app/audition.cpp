/*
 * Sends a note-on for a clicked note and leaves the note-off to a timer whose id is the slot index
 * plus a base. A slot remembers tag, status and key from start to end, so the timer event needs
 * nothing but its id to end the right note. Ending a note frees its slot and kills its timer.
 */
#include "app/audition.h"

#include "core/doc/header_blocks.h"

namespace melodar::app {
namespace {

constexpr uint8_t kDefaultBaseVelocity = 64;  // as the performance uses without the block
constexpr uint8_t kNoteOffVelocity = 0x40;

}  // namespace

Audition::Audition(playback::MidiSender& sender, const doc::Document& doc, const platform::OptionsRecord& options,
                   AuditionTimers timers)
    : sender_(sender), doc_(doc), options_(options), timers_(std::move(timers)) {}

void Audition::AuditionNote(int channel, int key, uint8_t tag) {
  if (!options_.Audition() || channel < 0 || channel > 15 || key < 0 || key > 127) return;
  const auto base = doc::GetBaseVelocity(doc_);
  const uint8_t velocity = base ? doc_.U8(base->data) : kDefaultBaseVelocity;
  int free = -1;
  for (int i = 0; i < kAuditionSlots; ++i) {
    if (!slots_[static_cast<size_t>(i)].used) {
      free = i;
      break;
    }
  }
  if (free < 0) return;
  const Slot slot{1, tag, static_cast<uint8_t>(0x90 | channel), static_cast<uint8_t>(key)};
  // The free slot was picked before this loop, so it is never the slot of a repeated note, and
  // killing that note's timer cannot stop the one started below.
  for (int i = 0; i < kAuditionSlots; ++i) {
    const Slot& s = slots_[static_cast<size_t>(i)];
    if (s.used && s.tag == slot.tag && s.status == slot.status && s.key == slot.key) AuditionNoteOff(kAuditionTimerBase + i);
  }
  slots_[static_cast<size_t>(free)] = slot;
  sender_.SendNoteTransposed(slot.status, key, velocity);
  if (timers_.start) timers_.start(kAuditionTimerBase + free, kAuditionMs);
}

void Audition::AuditionNoteOff(int timer_id) {
  // Ids 0x68 to 0x87 map to slots 0 to 31; other ids are ignored.
  const int index = timer_id - kAuditionTimerBase;
  if (index < 0 || index >= kAuditionSlots) return;
  Slot& s = slots_[static_cast<size_t>(index)];
  if (s.used) {
    s.used = 0;
    // Keeps the channel and swaps the command: status 0x93 ends with 0x83.
    sender_.SendNoteTransposed(static_cast<uint8_t>(0x80 | (s.status & 0x0F)), s.key, kNoteOffVelocity);
  }
  if (timers_.kill) timers_.kill(timer_id);
}

bool Audition::IsAuditionTimer(int timer_id) const {
  const int index = timer_id - kAuditionTimerBase;
  return index >= 0 && index < kAuditionSlots && slots_[static_cast<size_t>(index)].used;
}

int Audition::SlotsInUse() const {
  int n = 0;
  for (const Slot& s : slots_) n += s.used;
  return n;
}

}  // namespace melodar::app
