// The import and recording exports of the library: each unpacks its record and runs the
// conversion.
#include <algorithm>

#include "vexil.h"
#include "vexil/exports_impl.h"
#include "vexil/smf/recording_converter.h"
#include "vexil/smf/smf_import.h"

namespace vexil {

std::int32_t RunSmfImport(const S2N_ConvArg& arg, bool /*second_form: the staff writer does not use it*/,
                          std::array<std::uint16_t, 128>& drum_key_counts) {
  // Cleared before the checks, so a refused call hands back zeros instead of the caller's old
  // counts.
  drum_key_counts.fill(0);
  if (arg.output == nullptr || arg.read == nullptr) return VEXIL_FAILED;
  SmfImportRequest r;
  const ConvReadCallback read = arg.read;
  // The lambda holds its own copy of the function pointer and does not refer back to arg.
  r.read = [read](uint8_t* dest, uint32_t offset, uint32_t count) { read(dest, offset, count); };
  // With no progress callback r.progress stays empty, which the importer tests before each report.
  if (const ConvProgressCallback progress = arg.progress) r.progress = [progress](int32_t v) { progress(v); };
  r.quantize = arg.quantize;
  r.no_perf = arg.no_note_perf != 0;
  r.flats = arg.flats != 0;
  r.drum_mode = arg.drum_mode != 0;
  r.max_measures = arg.max_measures;
  r.overrides = OverridesFrom(arg);
  SmfImporter importer;
  const std::int32_t result = importer.Run(r, {arg.output, arg.capacity});
  // Copied whatever the result, so a run that fails after its first pass still reports the drum
  // notes counted there.
  drum_key_counts = importer.drum_key_counters();
  return result;
}

namespace {
RecordingRequest RecordingFrom(const RTConvArg& arg) {
  RecordingRequest r;
  // A null callback leaves r.read empty, and both conversions then return -1 before reading
  // anything.
  if (const ConvReadCallback read = arg.read)
    r.read = [read](uint8_t* dest, uint32_t offset, uint32_t count) { read(dest, offset, count); };
  r.input_length = arg.input_length;
  r.quantize = arg.quantize;
  r.no_perf = arg.no_note_perf != 0;
  r.flats = arg.flats != 0;
  r.drum = arg.drum != 0;
  // The caller's map must hold 4 * 128 = 512 entries; for a staff that is not percussion the
  // pointer is not read.
  if (r.drum && arg.drum_map != nullptr) std::copy_n(arg.drum_map, r.drum_map.size(), r.drum_map.begin());
  r.first_measure = arg.first_measure;
  r.last_measure = arg.last_measure;
  r.key_kind = arg.key_kind;
  r.key_count = arg.key_count;
  r.time_numerator = arg.time_numerator;
  r.time_denominator = arg.time_denominator;
  r.clef = arg.clef;
  r.source_channel = arg.source_channel;
  r.output_channel = arg.output_channel;
  return r;
}
}  // namespace

std::int32_t RunRecordingToStaff(const RTConvArg& arg) {
  if (arg.output == nullptr) return VEXIL_FAILED;
  // The temporary request lives until the conversion returns, so passing it by reference is
  // enough.
  return ConvertRecordingToNotes(RecordingFrom(arg), {arg.output, arg.capacity});
}

std::int32_t RunRecordingToEvents(const RTConvArg& arg) {
  if (arg.output == nullptr) return VEXIL_FAILED;
  return ConvertRecordingToEvents(RecordingFrom(arg), {arg.output, arg.capacity});
}

}  // namespace vexil
