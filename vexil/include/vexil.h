/* Public interface of libvexil.so, the conversion library of MelodarView.
 *
 * Each export takes one packed argument record and returns a signed 32-bit result: zero
 * or more is the size produced (see each export), a negative value is a failure code.
 * The records keep the field order and packing of the library's original 32-bit records;
 * pointer, handle and callback fields are 8 bytes wide here, so every offset after such
 * a field lies 4 bytes further per widened field before it. The static_asserts below pin
 * every offset and size.
 *
 * The library opens no files and keeps no state between calls except the drum-key
 * counters named by S2N_ConvArg.drum_key_counts. One conversion runs at a time. */
#ifndef VEXIL_H
#define VEXIL_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#define VEXIL_STATIC_ASSERT(cond) static_assert(cond, #cond)
#else
#define VEXIL_STATIC_ASSERT(cond) _Static_assert(cond, #cond)
#endif

#define VEXIL_API __attribute__((visibility("default")))

/* Callbacks, in the platform's C calling convention. */
/* Copy count bytes of the input, from offset, to dest. Must deliver them. */
typedef void (*ConvReadCallback)(void* dest, uint32_t offset, uint32_t count);
/* Store count bytes from src at offset of the output. */
typedef void (*ConvWriteCallback)(const void* src, uint32_t offset, uint32_t count);
/* Progress report; for VEXIL_N2S a non-zero result ends the conversion early. */
typedef int32_t (*ConvProgressCallback)(int32_t value);

/* Result codes. */
#define VEXIL_N2N_ALREADY_CURRENT 0   /* VEXIL_N2N, VEXIL_N2N_PART: nothing written */
#define VEXIL_FAILED (-1)             /* every export: refused, no room, or not supported */
#define VEXIL_S2N_BAD_HEADER (-2)     /* VEXIL_S2N, VEXIL_S2ND: header chunk not accepted */
#define VEXIL_N2S_QUEUE_OVERFLOW (-3) /* VEXIL_N2S */
#define VEXIL_N2S_EARLY_EVENT (-4)    /* VEXIL_N2S: an event queued before the parts was not written */
#define VEXIL_N2N_OUTPUT_FULL (-3)    /* VEXIL_N2N, VEXIL_N2N_PART */

#pragma pack(push, 1)

/* Offset in the 64-bit record of a field at off32 in the 32-bit one, with widened
 * fields before it. */
#define VEXIL_AT(off32, widened) ((off32) + 4 * (widened))

/* Standard MIDI File to score document (VEXIL_S2N, VEXIL_S2ND). */
typedef struct S2N_ConvArg {
  void* owner;                   /* not read */
  uint8_t* output;               /* the document is built here */
  uint32_t capacity;             /* bytes; the last 128 are kept spare */
  ConvProgressCallback progress; /* or NULL */
  ConvReadCallback read;         /* required: the file is read through it */
  uint16_t quantize;             /* 32 thirty-seconds, 16 sixteenths, ...; 0 means 32 */
  uint16_t writer_setup;         /* 0 means 76; handed to the staff writer, unused */
  uint8_t no_note_perf;          /* non-zero: notes without their performance tail */
  uint8_t flats;                 /* non-zero: black keys spelt as flats */
  uint8_t reserved_1a[2];
  uint8_t drum_mode;             /* non-zero: channel 10 becomes a percussion part */
  const uint8_t* drum_map;       /* not read */
  uint16_t reserved_21;
  uint16_t max_measures;         /* 0 = all */
  uint8_t override_key;
  uint8_t override_time;
  uint8_t override_tempo;
  uint8_t override_title;
  uint8_t override_instruments;
  uint8_t override_measures;
  uint8_t key[2];                /* key kind (1 sharps, 2 flats, 0/3 naturals), count 0-7 */
  uint8_t time[2];               /* numerator, denominator */
  uint8_t tempo[2];              /* beat-unit code, beats per minute */
  uint8_t title[40];             /* Shift-JIS, zero-padded */
  uint8_t instrument_types[16];  /* InstrumentType of channels 1-16 */
  uint16_t measure_count;
  const uint16_t* drum_key_counts; /* OUT: 128 counters, valid until the next import */
} S2N_ConvArg;

/* Blank score document (VEXIL_SINKI). */
typedef struct NewScoreArg {
  void* owner;                   /* not read */
  uint8_t* output;
  uint32_t capacity;             /* 128 kept spare */
  uint8_t override_key;
  uint8_t override_time;
  uint8_t override_tempo;
  uint8_t override_title;
  uint8_t override_instruments;
  uint8_t override_measures;
  uint8_t key[2];
  uint8_t time[2];
  uint8_t tempo[2];
  uint8_t title[40];
  uint8_t instrument_types[16];  /* 255 = channel unused */
  uint16_t measure_count;
} NewScoreArg;

/* Score document to Standard MIDI File (VEXIL_N2S). */
typedef struct N2S_ConvArg {
  void* owner;                   /* not read */
  const uint8_t* source;         /* the score document */
  uint32_t source_size;          /* not read */
  ConvProgressCallback progress; /* or NULL; non-zero result stops early */
  ConvWriteCallback write;       /* required */
  uint8_t reserved;              /* written as 0 */
  uint8_t unused;
  uint8_t setup;                 /* non-zero: reset and channel set-up first */
  uint8_t merge;                 /* non-zero: merge system-exclusive, tempo, channel events */
} N2S_ConvArg;

/* Older document or part file to the current version (VEXIL_N2N, VEXIL_N2N_PART). */
typedef struct N2N_ConvArg {
  void* owner;                   /* not read */
  uint8_t* output;               /* written only when the result is positive */
  uint32_t capacity;
  const uint8_t* input;          /* read up to the length its directory declares, at most 2 MB */
} N2N_ConvArg;

/* Recording to score events or channel events (VEXIL_MPU_to_vorna, VEXIL_MPU_to_smid). */
typedef struct RTConvArg {
  void* owner;                   /* not read */
  uint8_t* output;
  uint32_t capacity;
  uint32_t unused_0c;
  uint32_t input_length;         /* bytes the read callback can deliver */
  uint32_t unused_14;
  ConvReadCallback read;         /* over the recorded events */
  uint16_t quantize;             /* no default: the caller passes it */
  uint16_t writer_setup;
  uint8_t no_note_perf;
  uint8_t flats;
  uint8_t reserved_22[2];
  uint8_t drum;                  /* non-zero: percussion target staff */
  const uint8_t* drum_map;       /* 4 x 128 percussion key map */
  uint16_t first_measure;        /* 0 = the part's beginning */
  uint16_t last_measure;
  uint8_t key_kind;
  uint8_t key_count;
  uint8_t time_numerator;
  uint8_t time_denominator;
  uint8_t clef;
  uint8_t source_channel;        /* 0-15; above 15 = all */
  uint8_t output_channel;        /* VEXIL_MPU_to_smid only */
} RTConvArg;

#pragma pack(pop)

/* S2N_ConvArg: 0x6F bytes at 32 bits; owner, output, progress, read, drum_map and
 * drum_key_counts widened. */
VEXIL_STATIC_ASSERT(offsetof(S2N_ConvArg, owner) == VEXIL_AT(0x00, 0));
VEXIL_STATIC_ASSERT(offsetof(S2N_ConvArg, output) == VEXIL_AT(0x04, 1));
VEXIL_STATIC_ASSERT(offsetof(S2N_ConvArg, capacity) == VEXIL_AT(0x08, 2));
VEXIL_STATIC_ASSERT(offsetof(S2N_ConvArg, progress) == VEXIL_AT(0x0C, 2));
VEXIL_STATIC_ASSERT(offsetof(S2N_ConvArg, read) == VEXIL_AT(0x10, 3));
VEXIL_STATIC_ASSERT(offsetof(S2N_ConvArg, quantize) == VEXIL_AT(0x14, 4));
VEXIL_STATIC_ASSERT(offsetof(S2N_ConvArg, writer_setup) == VEXIL_AT(0x16, 4));
VEXIL_STATIC_ASSERT(offsetof(S2N_ConvArg, no_note_perf) == VEXIL_AT(0x18, 4));
VEXIL_STATIC_ASSERT(offsetof(S2N_ConvArg, flats) == VEXIL_AT(0x19, 4));
VEXIL_STATIC_ASSERT(offsetof(S2N_ConvArg, reserved_1a) == VEXIL_AT(0x1A, 4));
VEXIL_STATIC_ASSERT(offsetof(S2N_ConvArg, drum_mode) == VEXIL_AT(0x1C, 4));
VEXIL_STATIC_ASSERT(offsetof(S2N_ConvArg, drum_map) == VEXIL_AT(0x1D, 4));
VEXIL_STATIC_ASSERT(offsetof(S2N_ConvArg, reserved_21) == VEXIL_AT(0x21, 5));
VEXIL_STATIC_ASSERT(offsetof(S2N_ConvArg, max_measures) == VEXIL_AT(0x23, 5));
VEXIL_STATIC_ASSERT(offsetof(S2N_ConvArg, override_key) == VEXIL_AT(0x25, 5));
VEXIL_STATIC_ASSERT(offsetof(S2N_ConvArg, override_time) == VEXIL_AT(0x26, 5));
VEXIL_STATIC_ASSERT(offsetof(S2N_ConvArg, override_tempo) == VEXIL_AT(0x27, 5));
VEXIL_STATIC_ASSERT(offsetof(S2N_ConvArg, override_title) == VEXIL_AT(0x28, 5));
VEXIL_STATIC_ASSERT(offsetof(S2N_ConvArg, override_instruments) == VEXIL_AT(0x29, 5));
VEXIL_STATIC_ASSERT(offsetof(S2N_ConvArg, override_measures) == VEXIL_AT(0x2A, 5));
VEXIL_STATIC_ASSERT(offsetof(S2N_ConvArg, key) == VEXIL_AT(0x2B, 5));
VEXIL_STATIC_ASSERT(offsetof(S2N_ConvArg, time) == VEXIL_AT(0x2D, 5));
VEXIL_STATIC_ASSERT(offsetof(S2N_ConvArg, tempo) == VEXIL_AT(0x2F, 5));
VEXIL_STATIC_ASSERT(offsetof(S2N_ConvArg, title) == VEXIL_AT(0x31, 5));
VEXIL_STATIC_ASSERT(offsetof(S2N_ConvArg, instrument_types) == VEXIL_AT(0x59, 5));
VEXIL_STATIC_ASSERT(offsetof(S2N_ConvArg, measure_count) == VEXIL_AT(0x69, 5));
VEXIL_STATIC_ASSERT(offsetof(S2N_ConvArg, drum_key_counts) == VEXIL_AT(0x6B, 5));
VEXIL_STATIC_ASSERT(sizeof(S2N_ConvArg) == VEXIL_AT(0x6F, 6));

/* NewScoreArg: 0x52 bytes at 32 bits; owner and output widened. */
VEXIL_STATIC_ASSERT(offsetof(NewScoreArg, owner) == VEXIL_AT(0x00, 0));
VEXIL_STATIC_ASSERT(offsetof(NewScoreArg, output) == VEXIL_AT(0x04, 1));
VEXIL_STATIC_ASSERT(offsetof(NewScoreArg, capacity) == VEXIL_AT(0x08, 2));
VEXIL_STATIC_ASSERT(offsetof(NewScoreArg, override_key) == VEXIL_AT(0x0C, 2));
VEXIL_STATIC_ASSERT(offsetof(NewScoreArg, override_measures) == VEXIL_AT(0x11, 2));
VEXIL_STATIC_ASSERT(offsetof(NewScoreArg, key) == VEXIL_AT(0x12, 2));
VEXIL_STATIC_ASSERT(offsetof(NewScoreArg, time) == VEXIL_AT(0x14, 2));
VEXIL_STATIC_ASSERT(offsetof(NewScoreArg, tempo) == VEXIL_AT(0x16, 2));
VEXIL_STATIC_ASSERT(offsetof(NewScoreArg, title) == VEXIL_AT(0x18, 2));
VEXIL_STATIC_ASSERT(offsetof(NewScoreArg, instrument_types) == VEXIL_AT(0x40, 2));
VEXIL_STATIC_ASSERT(offsetof(NewScoreArg, measure_count) == VEXIL_AT(0x50, 2));
VEXIL_STATIC_ASSERT(sizeof(NewScoreArg) == VEXIL_AT(0x52, 2));

/* N2S_ConvArg: 0x18 bytes at 32 bits; owner, source, progress and write widened. */
VEXIL_STATIC_ASSERT(offsetof(N2S_ConvArg, owner) == VEXIL_AT(0x00, 0));
VEXIL_STATIC_ASSERT(offsetof(N2S_ConvArg, source) == VEXIL_AT(0x04, 1));
VEXIL_STATIC_ASSERT(offsetof(N2S_ConvArg, source_size) == VEXIL_AT(0x08, 2));
VEXIL_STATIC_ASSERT(offsetof(N2S_ConvArg, progress) == VEXIL_AT(0x0C, 2));
VEXIL_STATIC_ASSERT(offsetof(N2S_ConvArg, write) == VEXIL_AT(0x10, 3));
VEXIL_STATIC_ASSERT(offsetof(N2S_ConvArg, reserved) == VEXIL_AT(0x14, 4));
VEXIL_STATIC_ASSERT(offsetof(N2S_ConvArg, unused) == VEXIL_AT(0x15, 4));
VEXIL_STATIC_ASSERT(offsetof(N2S_ConvArg, setup) == VEXIL_AT(0x16, 4));
VEXIL_STATIC_ASSERT(offsetof(N2S_ConvArg, merge) == VEXIL_AT(0x17, 4));
VEXIL_STATIC_ASSERT(sizeof(N2S_ConvArg) == VEXIL_AT(0x18, 4));

/* N2N_ConvArg: 16 bytes at 32 bits; owner, output and input widened. */
VEXIL_STATIC_ASSERT(offsetof(N2N_ConvArg, owner) == VEXIL_AT(0x00, 0));
VEXIL_STATIC_ASSERT(offsetof(N2N_ConvArg, output) == VEXIL_AT(0x04, 1));
VEXIL_STATIC_ASSERT(offsetof(N2N_ConvArg, capacity) == VEXIL_AT(0x08, 2));
VEXIL_STATIC_ASSERT(offsetof(N2N_ConvArg, input) == VEXIL_AT(0x0C, 2));
VEXIL_STATIC_ASSERT(sizeof(N2N_ConvArg) == VEXIL_AT(0x10, 3));

/* RTConvArg: 0x34 bytes at 32 bits; owner, output, read and drum_map widened. */
VEXIL_STATIC_ASSERT(offsetof(RTConvArg, owner) == VEXIL_AT(0x00, 0));
VEXIL_STATIC_ASSERT(offsetof(RTConvArg, output) == VEXIL_AT(0x04, 1));
VEXIL_STATIC_ASSERT(offsetof(RTConvArg, capacity) == VEXIL_AT(0x08, 2));
VEXIL_STATIC_ASSERT(offsetof(RTConvArg, unused_0c) == VEXIL_AT(0x0C, 2));
VEXIL_STATIC_ASSERT(offsetof(RTConvArg, input_length) == VEXIL_AT(0x10, 2));
VEXIL_STATIC_ASSERT(offsetof(RTConvArg, unused_14) == VEXIL_AT(0x14, 2));
VEXIL_STATIC_ASSERT(offsetof(RTConvArg, read) == VEXIL_AT(0x18, 2));
VEXIL_STATIC_ASSERT(offsetof(RTConvArg, quantize) == VEXIL_AT(0x1C, 3));
VEXIL_STATIC_ASSERT(offsetof(RTConvArg, writer_setup) == VEXIL_AT(0x1E, 3));
VEXIL_STATIC_ASSERT(offsetof(RTConvArg, no_note_perf) == VEXIL_AT(0x20, 3));
VEXIL_STATIC_ASSERT(offsetof(RTConvArg, flats) == VEXIL_AT(0x21, 3));
VEXIL_STATIC_ASSERT(offsetof(RTConvArg, reserved_22) == VEXIL_AT(0x22, 3));
VEXIL_STATIC_ASSERT(offsetof(RTConvArg, drum) == VEXIL_AT(0x24, 3));
VEXIL_STATIC_ASSERT(offsetof(RTConvArg, drum_map) == VEXIL_AT(0x25, 3));
VEXIL_STATIC_ASSERT(offsetof(RTConvArg, first_measure) == VEXIL_AT(0x29, 4));
VEXIL_STATIC_ASSERT(offsetof(RTConvArg, last_measure) == VEXIL_AT(0x2B, 4));
VEXIL_STATIC_ASSERT(offsetof(RTConvArg, key_kind) == VEXIL_AT(0x2D, 4));
VEXIL_STATIC_ASSERT(offsetof(RTConvArg, key_count) == VEXIL_AT(0x2E, 4));
VEXIL_STATIC_ASSERT(offsetof(RTConvArg, time_numerator) == VEXIL_AT(0x2F, 4));
VEXIL_STATIC_ASSERT(offsetof(RTConvArg, time_denominator) == VEXIL_AT(0x30, 4));
VEXIL_STATIC_ASSERT(offsetof(RTConvArg, clef) == VEXIL_AT(0x31, 4));
VEXIL_STATIC_ASSERT(offsetof(RTConvArg, source_channel) == VEXIL_AT(0x32, 4));
VEXIL_STATIC_ASSERT(offsetof(RTConvArg, output_channel) == VEXIL_AT(0x33, 4));
VEXIL_STATIC_ASSERT(sizeof(RTConvArg) == VEXIL_AT(0x34, 4));

/* The exports, bound by name. Results:
 *   VEXIL_S2N, VEXIL_S2ND   document size; -1 no room, a section overflowed or a track
 *                           was missing or too long; -2 header chunk refused
 *   VEXIL_N2S               bytes written; -1 document refused; -3 queue overflow; -4
 *   VEXIL_SINKI             document size; -1 refused or no room
 *   VEXIL_N2N               document size; 0 already current; -1 unsupported; -3 output full
 *   VEXIL_N2N_PART          as VEXIL_N2N, for part files
 *   VEXIL_MPU_to_vorna/smid 0; -1 output full or refused */
VEXIL_API int32_t VEXIL_S2N(S2N_ConvArg* arg);
VEXIL_API int32_t VEXIL_S2ND(S2N_ConvArg* arg);
VEXIL_API int32_t VEXIL_N2S(const N2S_ConvArg* arg);
VEXIL_API int32_t VEXIL_SINKI(const NewScoreArg* arg);
VEXIL_API int32_t VEXIL_N2N(const N2N_ConvArg* arg);
VEXIL_API int32_t VEXIL_MPU_to_vorna(const RTConvArg* arg);
VEXIL_API int32_t VEXIL_MPU_to_smid(const RTConvArg* arg);
VEXIL_API int32_t VEXIL_N2N_PART(const N2N_ConvArg* arg);

/* Second entries: the same functions under a second name each. */
VEXIL_API int32_t vexil_s2n(S2N_ConvArg* arg);
VEXIL_API int32_t vexil_s2nd(S2N_ConvArg* arg);
VEXIL_API int32_t vexil_n2s(const N2S_ConvArg* arg);
VEXIL_API int32_t vexil_sinki(const NewScoreArg* arg);
VEXIL_API int32_t vexil_n2n(const N2N_ConvArg* arg);
VEXIL_API int32_t vexil_mpu_to_vorna(const RTConvArg* arg);
VEXIL_API int32_t vexil_mpu_to_smid(const RTConvArg* arg);
VEXIL_API int32_t vexil_n2n_part(const N2N_ConvArg* arg);

#ifdef __cplusplus
}
#endif

#endif /* VEXIL_H */
