// The C entry points of libvexil.so. Each one only unpacks its record and runs the
// conversion of vexil_core; the second entry of each is an alias of the first.
#include <array>
#include <cstdint>

#include "vexil.h"
#include "vexil/exports_impl.h"

namespace {

// The one thing that outlives a call: the drum-key counters the last import names.
std::array<std::uint16_t, 128> g_drum_key_counts{};

}  // namespace

extern "C" {

int32_t VEXIL_S2N(S2N_ConvArg* arg) {
  arg->drum_key_counts = g_drum_key_counts.data();
  return vexil::RunSmfImport(*arg, false, g_drum_key_counts);
}

int32_t VEXIL_S2ND(S2N_ConvArg* arg) {
  arg->drum_key_counts = g_drum_key_counts.data();
  return vexil::RunSmfImport(*arg, true, g_drum_key_counts);
}

int32_t VEXIL_N2S(const N2S_ConvArg* arg) { return vexil::RunSmfExport(*arg); }
int32_t VEXIL_SINKI(const NewScoreArg* arg) { return vexil::RunNewScore(*arg); }
int32_t VEXIL_N2N(const N2N_ConvArg* arg) { return vexil::RunUpgradeDocument(*arg); }
int32_t VEXIL_MPU_to_vorna(const RTConvArg* arg) { return vexil::RunRecordingToStaff(*arg); }
int32_t VEXIL_MPU_to_smid(const RTConvArg* arg) { return vexil::RunRecordingToEvents(*arg); }
int32_t VEXIL_N2N_PART(const N2N_ConvArg* arg) { return vexil::RunUpgradePartFile(*arg); }

int32_t vexil_s2n(S2N_ConvArg* arg) __attribute__((alias("VEXIL_S2N")));
int32_t vexil_s2nd(S2N_ConvArg* arg) __attribute__((alias("VEXIL_S2ND")));
int32_t vexil_n2s(const N2S_ConvArg* arg) __attribute__((alias("VEXIL_N2S")));
int32_t vexil_sinki(const NewScoreArg* arg) __attribute__((alias("VEXIL_SINKI")));
int32_t vexil_n2n(const N2N_ConvArg* arg) __attribute__((alias("VEXIL_N2N")));
int32_t vexil_mpu_to_vorna(const RTConvArg* arg) __attribute__((alias("VEXIL_MPU_to_vorna")));
int32_t vexil_mpu_to_smid(const RTConvArg* arg) __attribute__((alias("VEXIL_MPU_to_smid")));
int32_t vexil_n2n_part(const N2N_ConvArg* arg) __attribute__((alias("VEXIL_N2N_PART")));

}  // extern "C"
