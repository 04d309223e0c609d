/*
 * Turns a score document into a one-track MIDI file handed out through a write callback. The
 * document is loaded, upgraded if it is older, and validated; then SmfExporter reads its settings,
 * writes the headers, queues the opening messages and lets the walk play the music in rounds. Walk
 * and opening both put events into one queue, whose callback, WriteEntry, turns each entry into a
 * delta time and its bytes in the sink. The settings must be filled before the opening is queued,
 * because the opening and later the key shift are read from them. At the end Run closes keys that
 * still sound, writes the end of track and patches the track length.
 */
#include "vexil/export_smf.h"

#include <algorithm>
#include <array>
#include <memory>
#include <vector>

#include "core/doc/directory.h"
#include "core/doc/document.h"
#include "core/doc/format.h"
#include "core/doc/section.h"
#include "core/doc/timed_stream.h"
#include "core/doc/validate.h"
#include "vexil/byte_io.h"
#include "vexil/export_queue.h"
#include "vexil/export_settings.h"
#include "vexil/export_sink.h"
#include "vexil/export_walk.h"
#include "vexil/exports_impl.h"
#include "vexil/upgrade.h"
#include "vexil/upgrade_version.h"

namespace vexil {

using namespace melodar::doc;

namespace {

// The last three big-endian words are format 0, one track and 0x0060, that is 96 ticks per
// quarter.
constexpr std::array<std::uint8_t, 14> kFileHeader = {0x4D, 0x54, 0x68, 0x64, 0, 0, 0, 6, 0, 0, 0, 1, 0, 0x60};
constexpr std::array<std::uint8_t, 4> kTrackMagic = {0x4D, 0x54, 0x72, 0x6B};
// 14 header bytes and the 4 magic bytes come first, so the length field is at 18 and the track's
// own bytes begin at 22.
constexpr std::uint32_t kTrackLengthAt = 18;
// Where the music starts after a set-up: four quarters of 96 ticks. The last channel message of
// QueueOpening falls on tick 380, so the opening ends before the first note.
constexpr std::uint32_t kSetupTicks = 384;

// Set-up kinds of the 0xFF queue entries.
constexpr std::uint8_t kSetupReset = 0, kSetupVolume = 1, kSetupTune = 2, kSetupReverb = 19, kSetupChorus = 20;
constexpr std::uint8_t kModuleGs = 0, kModuleGm = 4, kModuleXg = 5;

// Tune words for a master tune of 430-450 Hz.
constexpr std::array<std::uint16_t, 21> kTuneWords = {0x272, 0x29A, 0x2C6, 0x2EE, 0x316, 0x33E, 0x362,
                                                      0x38A, 0x3B1, 0x3D9, 0x400, 0x427, 0x44F, 0x476,
                                                      0x49D, 0x4C4, 0x4EA, 0x512, 0x538, 0x55F, 0x585};

// The opening set-up messages by module: tick and kind.
struct SetupStep {
  std::uint8_t module;
  std::uint32_t tick;
  std::uint8_t kind;
};
// Every pair of module and kind listed here must have a message in SetupMessage, because
// WriteEntry returns false for an empty one. A module without rows gets no set-up messages.
constexpr std::array<SetupStep, 10> kSetupSteps = {{{kModuleGs, 0, kSetupReset},
                                                    {kModuleGs, 96, kSetupVolume},
                                                    {kModuleGs, 98, kSetupTune},
                                                    {kModuleGs, 100, kSetupReverb},
                                                    {kModuleGs, 102, kSetupChorus},
                                                    {kModuleGm, 0, kSetupReset},
                                                    {kModuleGm, 96, kSetupVolume},
                                                    {kModuleXg, 0, kSetupReset},
                                                    {kModuleXg, 96, kSetupVolume},
                                                    {kModuleXg, 98, kSetupTune}}};

// The byte before F7 is a checksum that brings address, data and checksum to 0 modulo 128. For 40
// 00 7F 00 the sum is 0xBF, and its negative cut to seven bits is 0x41.
std::vector<std::uint8_t> RolandDataSet(std::uint8_t a1, std::uint8_t a2, std::uint8_t a3, std::uint8_t data) {
  return {0x41, 0x10, 0x42, 0x12, a1, a2, a3, data, static_cast<std::uint8_t>(-(a1 + a2 + a3 + data) & 0x7F), 0xF7};
}

// The bytes after F0 of a set-up message; empty when the module has no such message.
std::vector<std::uint8_t> SetupMessage(std::uint8_t module, std::uint8_t kind, const ExportSettings& s) {
  // A volume above 100 % would not fit a data byte.
  const auto v = static_cast<std::uint8_t>(std::min(127, s.master_volume * 127 / 100));
  // The index is the tune less 430, and the clamp keeps it inside the 21 entries: 440 takes entry
  // 10, 0x400, which is sent as the nibbles 0, 4, 0, 0.
  const std::uint16_t tune = kTuneWords[static_cast<std::size_t>(std::clamp<int>(s.master_tune, 430, 450) - 430)];
  const std::array<std::uint8_t, 4> nibbles = {static_cast<std::uint8_t>(tune >> 12 & 0xF), static_cast<std::uint8_t>(tune >> 8 & 0xF),
                                               static_cast<std::uint8_t>(tune >> 4 & 0xF), static_cast<std::uint8_t>(tune & 0xF)};
  if (module == kModuleGs) {
    switch (kind) {
      case kSetupReset: return RolandDataSet(0x40, 0x00, 0x7F, 0x00);
      case kSetupVolume: return RolandDataSet(0x40, 0x00, 0x04, v);
      case kSetupTune: {
        // The other two address bytes are zero and add nothing. For 0x400 the sum is 0x44 and the
        // checksum 0x3C.
        const int sum = 0x40 + nibbles[0] + nibbles[1] + nibbles[2] + nibbles[3];
        return {0x41, 0x10, 0x42, 0x12, 0x40, 0x00, 0x00, nibbles[0], nibbles[1], nibbles[2], nibbles[3],
                static_cast<std::uint8_t>(-sum & 0x7F), 0xF7};
      }
      case kSetupReverb: return RolandDataSet(0x40, 0x01, 0x30, s.reverb_type & 0x7F);
      case kSetupChorus: return RolandDataSet(0x40, 0x01, 0x38, s.chorus_type & 0x7F);
      default: return {};
    }
  }
  if (module == kModuleGm) {
    if (kind == kSetupReset) return {0x7E, 0x7F, 0x09, 0x01, 0xF7};
    if (kind == kSetupVolume) return {0x7F, 0x7F, 0x04, 0x01, 0x00, v, 0xF7};
    return {};
  }
  if (module == kModuleXg) {
    if (kind == kSetupReset) return {0x43, 0x10, 0x4C, 0x00, 0x00, 0x7E, 0x00, 0xF7};
    if (kind == kSetupVolume) return {0x43, 0x10, 0x4C, 0x00, 0x00, 0x04, v, 0xF7};
    if (kind == kSetupTune) return {0x43, 0x10, 0x4C, 0x00, 0x00, 0x00, nibbles[0], nibbles[1], nibbles[2], nibbles[3], 0xF7};
    return {};
  }
  return {};
}

// The queue's callback captures this, so an exporter must stay where it was built and must not be
// copied. The request and the document are held by reference and have to outlive Run.
class SmfExporter {
 public:
  SmfExporter(const SmfExportRequest& r, const Document& doc)
      : request_(r), doc_(doc), sink_(r.write, r.max_size), queue_([this](const ExportEvent& e) { return WriteEntry(e); }),
        walk_(doc, settings_, queue_) {}

  std::int32_t Run();

 private:
  bool WriteEntry(const ExportEvent& e);
  bool WriteSysex(std::uint32_t at);
  void QueueOpening(std::uint32_t& start);

  const SmfExportRequest& request_;
  const Document& doc_;
  ExportSettings settings_;
  SmfSink sink_;
  ExportQueue queue_;
  ExportWalk walk_;
  // Tick of the last delta written. It moves only when a delta goes out, so the time of an entry
  // that is left out is carried into the next delta.
  std::uint32_t last_time_ = 0;
  // Notes sounding per channel and key: a note-on of a key that already sounds, and every
  // note-off but the one that closes the last of them, are left out, as the player merges them.
  std::array<std::uint32_t, 16 * 128> sounding_{};
  // Set by the end marker; from then on WriteEntry puts entries at end_time_, whatever their own
  // time.
  bool music_ended_ = false;
  std::uint32_t end_time_ = 0;
};

// The queue entry holds just the position of the F0 byte in the document. The length is encoded
// anew for the file and the data bytes are copied one by one.
bool SmfExporter::WriteSysex(std::uint32_t at) {
  // The message is read again from the system-exclusive section, within that section.
  const StreamView s(doc_, EntrySection(doc_, DirEntryAddress(0, kHeadSysexStream, 0)));
  if (s.At(at) != 0xF0 || !SkipMidiEvent(s, at)) return false;
  const auto len = ReadDelta(s, at + 1);
  if (!len) return false;
  if (!sink_.Put(0xF0) || !sink_.PutVarLen(len->ticks)) return false;
  // The position is widened before the addition so that the sum cannot wrap in 32 bits.
  for (std::uint32_t i = 0; i < len->ticks; ++i)
    if (!sink_.Put(s.At(uint64_t{len->next} + i))) return false;
  return true;
}

bool SmfExporter::WriteEntry(const ExportEvent& e) {
  // A delta cannot be negative, so an entry that comes late is moved up: one for tick 90 after a
  // write at 96 goes out at 96 with delta 0.
  const std::uint32_t time = music_ended_ ? end_time_ : std::max(e.time, last_time_);
  const std::uint8_t status = e.status;
  if (status == kQueueEndOfMusic) {  // writes nothing; whatever follows is put at its time
    music_ended_ = true;
    end_time_ = std::max(e.time, last_time_);
    return true;
  }
  const bool known = status >= 0x80 ? status <= 0xEF || status == kQueueSysex || status == kQueueSetup
                                    : status == kQueueTrackName || status == kQueueTempo || status == kQueueTimeSig ||
                                          status == kQueueKeySig;
  // Refused before the delta is written, since a delta with no event behind it would break the
  // track. The set-up message below is built this early for the same reason.
  if (!known) return false;
  std::vector<std::uint8_t> setup;
  if (status == kQueueSetup) {
    setup = SetupMessage(e.data1, e.data2, settings_);
    if (setup.empty()) return false;
  }
  int key = e.data1 & 0x7F;
  if (IsNoteStatus(status)) {
    // Channel 9 carries percussion, where a key picks an instrument, so it is not shifted. A
    // stored shift of 52 means -12 and turns key 60 into 48. The shift comes before the counting,
    // so keys that the clamp brings together are counted as one.
    if ((status & 0x0F) != 9) key = std::clamp(e.data1 + settings_.KeyShift(), 0, 127);
    std::uint32_t& count = sounding_[(status & 0x0Fu) * 128 + static_cast<std::uint32_t>(key)];
    // For on, on, off, off of one key, the first on and the last off are written. An off for a key
    // that does not sound is dropped too. Returning here, ahead of the delta, leaves last_time_ as
    // it was.
    if ((status & 0xF0) == 0x90) {
      if (count++ > 0) return true;
    } else if (count == 0 || --count > 0) {
      return true;
    }
  }
  if (!sink_.PutVarLen(time - last_time_)) return false;
  last_time_ = time;
  const auto d1 = static_cast<std::uint8_t>(e.data1 & 0x7F);
  const auto d2 = static_cast<std::uint8_t>(e.data2 & 0x7F);
  if (IsNoteStatus(status)) return sink_.Put(status) && sink_.Put(static_cast<std::uint8_t>(key)) && sink_.Put(d2);
  if (status >= 0xA0 && status <= 0xBF) return sink_.Put(status) && sink_.Put(d1) && sink_.Put(d2);
  if (status >= 0xE0 && status <= 0xEF) return sink_.Put(status) && sink_.Put(d1) && sink_.Put(d2);
  if (status >= 0xC0 && status <= 0xDF) return sink_.Put(status) && sink_.Put(d1);
  switch (status) {
    case kQueueSysex:
      return WriteSysex(e.aux);
    case kQueueSetup:
      return sink_.Put(0xF0) && sink_.PutVarLen(static_cast<std::uint32_t>(setup.size())) && sink_.PutBytes(setup);
    case kQueueTrackName: {
      const std::array<std::uint8_t, 2> meta = {0xFF, 0x03};
      return sink_.PutBytes(meta) && sink_.PutVarLen(static_cast<std::uint32_t>(settings_.title.size())) &&
             sink_.PutBytes(settings_.title);
    }
    case kQueueTempo: {
      // Below 4 beats per minute the microseconds would not fit their three bytes.
      const std::uint32_t bpm = std::max<std::uint32_t>(4, e.data1 | std::uint32_t{e.data2} << 7);
      // The tempo travels as its low seven bits and the rest: 200 arrives as 72 and 1, and gives
      // 300000 microseconds, written 04 93 E0.
      const std::uint32_t us = 60000000u / bpm;
      const std::array<std::uint8_t, 6> meta = {0xFF, 0x51, 0x03, static_cast<std::uint8_t>(us >> 16),
                                                static_cast<std::uint8_t>(us >> 8), static_cast<std::uint8_t>(us)};
      return sink_.PutBytes(meta);
    }
    case kQueueTimeSig: {
      // The second value is the power of two of the denominator, so 4 and 2 mean 4/4. The
      // constants are 24 MIDI clocks per click and 8 thirty-seconds per quarter.
      const std::array<std::uint8_t, 7> meta = {0xFF, 0x58, 0x04, e.data1, e.data2, 24, 8};
      return sink_.PutBytes(meta);
    }
    case kQueueKeySig: {
      // The first value is a signed count of sharps, so two flats are 0xFE. The closing 0 marks
      // the key as major.
      const std::array<std::uint8_t, 5> meta = {0xFF, 0x59, 0x02, e.data1, 0};
      return sink_.PutBytes(meta);
    }
    default:
      return false;
  }
}

// Queues what precedes the music and sets start to the tick where the walk begins: 0 without
// set-up, 384 with it. The track name is queued in both cases.
void SmfExporter::QueueOpening(std::uint32_t& start) {
  queue_.Queue({0, kQueueTrackName, 0, 0, 0}, 0);
  start = 0;
  if (!request_.setup) return;
  // 4/4 here matches the 4 and 2 that Run gives to the walk, which then does not write an equal
  // time signature again.
  queue_.Queue({0, kQueueTimeSig, 4, 2, 0}, 0);
  const int tempo = settings_.tempo;
  queue_.Queue({0, kQueueTempo, static_cast<std::uint8_t>(tempo & 0x7F), static_cast<std::uint8_t>(tempo >> 7), 0}, 0);
  // The first channel's module decides the messages for the whole file.
  const std::uint8_t module = settings_.channels[0].sound_module;
  for (const SetupStep& st : kSetupSteps)
    if (st.module == module) queue_.Queue({st.tick, kQueueSetup, module, st.kind, 0}, 0);
  for (std::uint32_t c = 0; c < 16; ++c) {
    const ExportChannel& ch = settings_.channels[c];
    const auto cc = static_cast<std::uint8_t>(0xB0 | c);
    // The order matters: controller 121 resets controllers and would undo the expression set after
    // it, and a bank choice takes effect with the program change that follows it.
    const std::array<ExportEvent, 9> messages = {{{0, cc, 121, 0, 0},
                                                  {0, cc, 0, ch.bank_msb, 0},
                                                  {0, cc, 32, ch.bank_lsb, 0},
                                                  {0, static_cast<std::uint8_t>(0xC0 | c), ch.program, 0, 0},
                                                  {0, cc, 7, ch.volume, 0},
                                                  {0, cc, 10, ch.pan, 0},
                                                  {0, cc, 11, ch.expression, 0},
                                                  {0, cc, 91, ch.reverb_send, 0},
                                                  {0, cc, 93, ch.chorus_send, 0}}};
    for (std::uint32_t k = 0; k < messages.size(); ++k) {
      ExportEvent e = messages[k];
      // Each channel has a slot of 12 ticks with its nine messages one tick apart: channel 2 uses
      // ticks 216 to 224, channel 15 ends at 380.
      e.time = 192 + 12 * c + k;
      queue_.Queue(e, 0);
    }
  }
  start = kSetupTicks;
}

std::int32_t SmfExporter::Run() {
  // Reset must come first, because Prepare lays the document's values over the defaults. The title
  // has to be there before the flush below writes the track name.
  settings_.Reset();
  walk_.Prepare();
  settings_.ReadTitle(doc_);
  // The zero is a placeholder for the track length, which is known only at the end.
  if (!sink_.PutBytes(kFileHeader) || !sink_.PutBytes(kTrackMagic) || !sink_.PutU32BigEndian(0)) return VEXIL_FAILED;
  std::uint32_t start = 0;
  QueueOpening(start);
  // A failed flush with a working sink means that an opening entry was refused, which has its own
  // return code.
  if (!queue_.Flush(0)) return sink_.failed() ? VEXIL_FAILED : VEXIL_N2S_EARLY_EVENT;
  // Without set-up nothing is in the file yet. The zeros tell the walk so, and the first tempo and
  // time signature it meets are written.
  walk_.Start(start, request_.setup ? settings_.tempo : 0, request_.setup ? 4 : 0, request_.setup ? 2 : 0);
  // A queue overflow or a non-zero progress result ends the music early, but the track is still
  // closed properly below.
  while (!queue_.overflowed() && !sink_.failed()) {
    if (walk_.Round(request_.merge)) break;
    if (request_.progress && request_.progress(walk_.ProgressValue()) != 0) break;
  }
  const auto latest = static_cast<std::uint32_t>(walk_.LatestTick());
  queue_.Queue({latest, kQueueEndOfMusic, 0, 0, 0}, latest);
  queue_.Flush(0);
  // Never less than last_time_, so the unsigned differences below cannot wrap. If the marker was
  // not reached, the last written time stands in for it.
  const std::uint32_t end = std::max(latest, music_ended_ ? end_time_ : last_time_);
  // A tie that never ends would leave its key sounding after the file: it ends with the music.
  for (std::uint32_t i = 0; i < sounding_.size(); ++i) {
    if (sounding_[i] == 0) continue;
    // Undoes the index of sounding_: 316 is channel 2, key 60. One note-off is enough however high
    // the count is, since the extra note-ons were never written.
    const std::array<std::uint8_t, 3> off = {static_cast<std::uint8_t>(0x80 | (i / 128)), static_cast<std::uint8_t>(i % 128), 0x40};
    if (!sink_.PutVarLen(end - last_time_) || !sink_.PutBytes(off)) return VEXIL_FAILED;
    // The first note-off takes up the whole gap and the later ones get delta 0.
    last_time_ = end;
    sounding_[i] = 0;
  }
  const std::array<std::uint8_t, 3> end_of_track = {0xFF, 0x2F, 0x00};
  if (!sink_.PutVarLen(end - last_time_) || !sink_.PutBytes(end_of_track)) return VEXIL_FAILED;
  // Leaves out the 22 bytes up to and including the length field: a file of 1022 bytes has a track
  // of 1000.
  const std::uint32_t length = sink_.size() - (kTrackLengthAt + 4);
  std::array<std::uint8_t, 8> track = {kTrackMagic[0], kTrackMagic[1], kTrackMagic[2], kTrackMagic[3],
                                       static_cast<std::uint8_t>(length >> 24), static_cast<std::uint8_t>(length >> 16),
                                       static_cast<std::uint8_t>(length >> 8), static_cast<std::uint8_t>(length)};
  if (!sink_.Rewrite(kFileHeader.size(), track)) return VEXIL_FAILED;
  if (sink_.failed()) return VEXIL_FAILED;
  if (queue_.overflowed()) return VEXIL_N2S_QUEUE_OVERFLOW;
  return static_cast<std::int32_t>(sink_.size());
}

// The document's bytes as the export sees them: a current document as it stands, an older one
// upgraded first; nothing that does not pass the document checks.
std::unique_ptr<Document> LoadDocument(std::span<const std::uint8_t> bytes) {
  const int version = IdentifyDocVersion(bytes);
  if (version == kVersionRefused) return nullptr;
  auto doc = std::make_unique<Document>();
  if (version == kDocVersion50) {
    // The end entry's offset field is the document's length. It has to fit both the given bytes
    // and the image size, and whatever lies behind it is cut off.
    const auto declared = GetU32(bytes, kEndEntry + kEntryOffsetField);
    if (!declared || *declared > bytes.size() || *declared > kImageSize) return nullptr;
    if (!doc->Assign(bytes.first(*declared))) return nullptr;
  } else {
    // The upgrade writes into a full-size image and returns the length used; zero or less counts
    // as failure.
    std::vector<std::uint8_t> upgraded(kImageSize);
    const std::int32_t size = UpgradeDocument(upgraded, bytes);
    if (size <= 0 || !doc->Assign(std::span<const std::uint8_t>(upgraded).first(static_cast<std::size_t>(size)))) return nullptr;
  }
  if (!ValidateDocument(*doc).ok) return nullptr;
  return doc;
}

}  // namespace

std::int32_t ExportSmf(const SmfExportRequest& request) {
  // Calling an empty std::function throws, so a request without a writer is refused here.
  if (!request.write) return VEXIL_FAILED;
  const auto doc = LoadDocument(request.document);
  if (!doc) return VEXIL_FAILED;
  // The exporter refers to the request and the document, and both live until Run has returned.
  SmfExporter exporter(request, *doc);
  return exporter.Run();
}

// Adapts the caller's plain record to an SmfExportRequest; max_size keeps its default.
std::int32_t RunSmfExport(const N2S_ConvArg& arg) {
  if (arg.source == nullptr || arg.write == nullptr) return VEXIL_FAILED;
  SmfExportRequest r;
  // The record's size is taken when it is given; without it the document is read up to the
  // length its own directory declares, within 2 MB.
  std::size_t size = arg.source_size;
  // With no size given, source must be readable for the magic and, in a current document, up to
  // the end entry's offset field.
  if (size == 0) {
    const std::span<const std::uint8_t> magic(arg.source, kMagicSize);
    if (IdentifyDocVersion(magic) == kDocVersion50) {
      const std::span<const std::uint8_t> dir(arg.source, kEndEntry + kEntryOffsetField + 4);
      size = GetU32(dir, kEndEntry + kEntryOffsetField).value_or(0);
    } else {
      size = DeclaredDocumentSize(arg.source);
    }
  }
  r.document = std::span<const std::uint8_t>(arg.source, std::min<std::size_t>(size, kImageSize));
  r.setup = arg.setup != 0;
  r.merge = arg.merge != 0;
  // The callbacks are copied into the lambdas, so the request does not refer back to arg. Without
  // a progress callback r.progress stays empty, which Run tests for.
  const ConvWriteCallback write = arg.write;
  r.write = [write](const std::uint8_t* src, std::uint32_t offset, std::uint32_t count) { write(src, offset, count); };
  if (const ConvProgressCallback progress = arg.progress) r.progress = [progress](std::int32_t v) { return progress(v); };
  return ExportSmf(r);
}

}  // namespace vexil
