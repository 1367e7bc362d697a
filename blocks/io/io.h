// Blocks of the device's own I/O cards: the analog inputs (AINP1, TPS_IN, AINP3..AINP6,
// UNI_IN), the two-channel inputs (TC_IN, R_IN, U_IN, F_INP), the analog/logic and relay
// outputs (OUT1..OUT4, REL_OUT, SSR_OUT, S_OUT), the two-channel outputs (I_OUT, U_OUT,
// PWM_OUT) and digital points (DIDO), the digital output and input cards (D_OUT, DIGOUT,
// D_IN, DINPUT) and the front-panel LEDs.
//
// Each type is bound to fixed block numbers and through them to one channel of the board
// records (runtime/fw_io.h): Init claims the channel and writes the class it expects, Run
// checks the class the hardware reports and reads the measurement or writes the outputs.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>

#include "blocks/io/io_page.h"
#include "runtime/fb_store.h"
#include "runtime/fb_types.h"

struct FbParamRequest;

// Sensor codes of the analog inputs' `Typ`.
enum : uint16_t {
  AIN_TYPE_L = 0, AIN_TYPE_J = 1, AIN_TYPE_K = 2, AIN_TYPE_D = 10,
  AIN_PT100_850 = 20, AIN_PT100_250 = 21, AIN_2PT100_85 = 25, AIN_2PT100_25 = 26,
  AIN_MV30 = 27, AIN_MV100 = 28, AIN_MV300 = 29,
  AIN_MA_0_20 = 30, AIN_MA_4_20 = 31, AIN_V_0_10 = 32, AIN_V_2_10 = 33, AIN_MV1500 = 34,
  AIN_POT_TRANS = 40, AIN_OHM500 = 45, AIN_OHM250 = 46, AIN_MV_LINEAR = 50,
};
constexpr uint16_t AIN_CODE_COUNT = 51;   // codes 0..50

// `Fail` of the analog inputs.
enum : uint16_t { AIN_FAIL_DISABLED = 0, AIN_FAIL_UPSCALE = 1, AIN_FAIL_DOWNSCALE = 2, AIN_FAIL_SUBST = 3 };

// Parameter indexes of the analog inputs: word values and 4-byte values.
enum : uint16_t { AIN_WV_TYP = 0, AIN_WV_FAIL = 1, AIN_WV_XCORR = 2, AIN_WV_UNIT = 3, AIN_WV_STK = 4 };
enum : uint16_t { AIN_LV_X0 = 0, AIN_LV_X100 = 1, AIN_LV_XFAIL = 2, AIN_LV_TFM = 3, AIN_LV_TKREF = 4 };

// Calibration commands: take the current reading as x0 (500) or x100 (501).
enum : int16_t { AIN_CMD_CAL_X0 = 500, AIN_CMD_CAL_X100 = 501 };

// Enters the family's rows into the block-type table; false when one is refused.
bool BLK_RegisterIoTypes();

// Analog inputs.
void FB_AINP1_Run();
void FB_AINP1_Init();
uint8_t FB_AINP1_Param(FbParamRequest* request, uint16_t* badIndex);
void FB_TPS_IN_Run();
void FB_TPS_IN_Init();
uint8_t FB_TPS_IN_Param(FbParamRequest* request, uint16_t* badIndex);
void FB_AINP3_Run();
void FB_AINP3_Init();
uint8_t FB_AINP3_Param(FbParamRequest* request, uint16_t* badIndex);
void FB_AINP4_Run();
void FB_AINP4_Init();
uint8_t FB_AINP4_Param(FbParamRequest* request, uint16_t* badIndex);
void FB_AINP5_Run();
void FB_AINP5_Init();
uint8_t FB_AINP5_Param(FbParamRequest* request, uint16_t* badIndex);
void FB_AINP6_Run();
void FB_AINP6_Init();
uint8_t FB_AINP6_Param(FbParamRequest* request, uint16_t* badIndex);
void FB_UNI_IN_Run();
void FB_UNI_IN_Init();
uint8_t FB_UNI_IN_Param(FbParamRequest* request, uint16_t* badIndex);

// Two-channel inputs: word values and 4-byte values per sub-channel, b's after a's, in the
// order of the single-channel inputs (AIN_WV_*, AIN_LV_*); R_IN has the calibrated start and
// end after Tfm and "Mode" after both sub-channels.
enum : uint16_t { RIN_LV_KAL1 = 4, RIN_LV_KAL2 = 5, RIN_WV_MODE = 8 };
// R_IN sensor codes 0..13 ("Pt100 850" .. "Poti4500"); 10..13 are the potentiometers.
enum : uint16_t { RIN_R160 = 6, RIN_POTI160 = 10, RIN_POTI450 = 11, RIN_POTI4500 = 13 };
void FB_TC_IN_Run();
void FB_TC_IN_Init();
uint8_t FB_TC_IN_Param(FbParamRequest* request, uint16_t* badIndex);
void FB_R_IN_Run();
void FB_R_IN_Init();
void FB_U_IN_Run();
void FB_U_IN_Init();
uint8_t FB_U_IN_Param(FbParamRequest* request, uint16_t* badIndex);
void FB_F_INP_Run();
void FB_F_INP_Init();

// Two-channel outputs and the digital points.
void FB_I_OUT_Run();
void FB_I_OUT_Init();
void FB_U_OUT_Run();
void FB_U_OUT_Init();
void FB_PWM_OUT_Run();
void FB_PWM_OUT_Init();
void FB_DIDO_Run();
void FB_DIDO_Init();

// Outputs and digital cards (their parameters go through the standard handler).
void FB_OUT1_Run();
void FB_OUT1_Init();
void FB_OUT2_Run();
void FB_OUT2_Init();
void FB_OUT3_Run();
void FB_OUT3_Init();
void FB_OUT4_Run();
void FB_OUT4_Init();
void FB_REL_OUT_Run();
void FB_REL_OUT_Init();
void FB_SSR_OUT_Run();
void FB_SSR_OUT_Init();
void FB_S_OUT_Run();
void FB_S_OUT_Init();
void FB_D_OUT_Run();
void FB_D_OUT_Init();
void FB_DIGOUT_Run();
void FB_DIGOUT_Init();
void FB_D_IN_Run();
void FB_D_IN_Init();
void FB_DINPUT_Run();
void FB_DINPUT_Init();
void FB_LED_Run();
void FB_LED_Init();

// The factor that maps the span x0..x100 onto `full` units: full / (x100 - x0). False, with
// `k` left as it is, when x0 and x100 are equal or the factor is no finite number.
inline bool IO_SpanFactor(float x0, float x100, float full, float* k) {
  if (x100 == x0) return false;
  const float f = full / (x100 - x0);
  if (!std::isfinite(f)) return false;
  *k = f;
  return true;
}
