/* The public header is plain C as well: the same layout seen from a C compiler. */
#include "vexil.h"

size_t vexil_c_record_sizes(size_t out[5]) {
  out[0] = sizeof(S2N_ConvArg);
  out[1] = sizeof(NewScoreArg);
  out[2] = sizeof(N2S_ConvArg);
  out[3] = sizeof(N2N_ConvArg);
  out[4] = sizeof(RTConvArg);
  return offsetof(S2N_ConvArg, drum_key_counts);
}
