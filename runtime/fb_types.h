// The block types: one table of every type number in use, with the type's name, the family
// that registers it and its catalogue group, and one named constant per type (BLK_TYPE_*).
//
// Every file names a type by its constant here, never by a number of its own or by a second
// name; the constants are looked up in the table by name at compile time, so that a
// constant names a row of the table or does not compile. The table itself is checked at
// compile time: numbers strictly ascending (so each number is there once, and the gaps are
// the free numbers) and below FB_TYPE_COUNT, names given once.
//
// The name is the type's name as the catalogue and the label lists (tools/texttables/
// labels.txt, "@type <number> <name>") give it in the first language; the text a new block
// of the type carries as its title is the template's and may differ ("COUN" for COUNT).
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

constexpr uint16_t FB_TYPE_COUNT = 256;  // type numbers 0..255

// Catalogue groups: the engineering tool sorts the types into them. The runtime keeps each
// type's group in its row of the type table but does not read it.
enum : uint16_t {
  FB_GROUP_BASE_UNIT = 0,          // the base unit: its own inputs and outputs, its system data
  FB_GROUP_ARITHMETIC = 1,
  FB_GROUP_EXP_LOG = 2,            // powers and logarithms
  FB_GROUP_LOGIC_NONLINEAR = 3,    // logic, and the non-linear curves
  FB_GROUP_TIMERS_TRIG = 4,        // timers, and sine to cotangent
  FB_GROUP_COUNTERS_ARC = 5,       // pulses, counters, means, and the inverse functions
  FB_GROUP_PROGRAMMERS = 6,        // setpoint programmers and their data blocks
  FB_GROUP_CONVERSION = 9,
  FB_GROUP_TIME_FUNCTIONS = 10,    // lead, integrator, lag, dead time
  FB_GROUP_FILTERS = 11,           // the second dead time and the filter
  FB_GROUP_SELECT_STORE = 12,      // extremes, peaks, track and hold, constants
  FB_GROUP_SELECT = 13,
  FB_GROUP_SELECT_VOTE = 14,       // two out of three, selection by number
  FB_GROUP_LIMIT_SIGNAL = 15,      // limit signalling and comparison
  FB_GROUP_LIMIT_ALARM = 16,
  FB_GROUP_PAGES = 17,             // operating pages and their objects
  FB_GROUP_EXCHANGE = 19,          // data exchange with masters and fieldbuses
  FB_GROUP_BUS_COUPLING = 22,      // couplings over the system bus
  FB_GROUP_BUS_OBJECTS = 23,       // raw objects of the system bus's nodes
  FB_GROUP_REMOTE_IO = 24,         // remote I/O modules
  FB_GROUP_CONTROLLERS = 25,
  FB_GROUP_CARD_INPUTS = 101,
  FB_GROUP_CARD_OUTPUTS = 102,
  FB_GROUP_DIGITAL_CARDS = 103,
  FB_GROUP_DEVICE_FUNCTIONS = 104, // front panel and device functions
  FB_GROUP_DEVICE_DATA = 105,      // loggers, constants, safe values
};

// Who registers a type: a block family (its folder under blocks/), the operating interface
// (opui/) or the runtime itself (the system-data block).
enum class FbFamily : uint8_t {
  System, Arith, Bus, Csdo, Ctrl, Curve, Exchange, Info, Io, Limit, Logger, Logic, Profinet,
  Prog, RemoteIo, Select, TimeFn, Timer, Trig, Visual, OpUi,
};

struct FbBlockType {
  uint16_t number;
  std::string_view name;
  FbFamily family;
  uint16_t group;  // FB_GROUP_*
};

// True when the rows' numbers rise strictly and stay below FB_TYPE_COUNT and no name is
// given twice: what the table must hold.
constexpr bool FB_BlockTypesHold(std::span<const FbBlockType> rows) {
  for (size_t i = 0; i < rows.size(); ++i) {
    if (rows[i].number >= FB_TYPE_COUNT || rows[i].name.empty()) return false;
    if (i > 0 && rows[i].number <= rows[i - 1].number) return false;
    for (size_t j = 0; j < i; ++j) {
      if (rows[j].name == rows[i].name) return false;
    }
  }
  return true;
}

// A new type takes a free number (one missing below, but 4: the device keeps that row empty)
// and its row in number order.
inline constexpr FbBlockType FB_BLOCK_TYPES[] = {
    {0, "System", FbFamily::System, FB_GROUP_BASE_UNIT},
    {1, "ABSV", FbFamily::Arith, FB_GROUP_ARITHMETIC},
    {2, "A2BYTE", FbFamily::Arith, FB_GROUP_CONVERSION},
    {3, "ADSU", FbFamily::Arith, FB_GROUP_ARITHMETIC},
    {5, "MUDI", FbFamily::Arith, FB_GROUP_ARITHMETIC},
    {6, "SELD", FbFamily::Select, FB_GROUP_SELECT},
    {7, "LINEAR", FbFamily::Curve, FB_GROUP_LOGIC_NONLINEAR},
    {8, "SQRT", FbFamily::Arith, FB_GROUP_ARITHMETIC},
    {9, "SCAL", FbFamily::Arith, FB_GROUP_ARITHMETIC},
    {10, "10EXP", FbFamily::Arith, FB_GROUP_EXP_LOG},
    {11, "EEXP", FbFamily::Arith, FB_GROUP_EXP_LOG},
    {12, "LN", FbFamily::Arith, FB_GROUP_EXP_LOG},
    {13, "LG10", FbFamily::Arith, FB_GROUP_EXP_LOG},
    {14, "C_TQ5x", FbFamily::RemoteIo, FB_GROUP_BUS_COUPLING},
    {15, "TQ_DI", FbFamily::RemoteIo, FB_GROUP_REMOTE_IO},
    {16, "TQ_DO", FbFamily::RemoteIo, FB_GROUP_REMOTE_IO},
    {17, "TQ_AI", FbFamily::RemoteIo, FB_GROUP_REMOTE_IO},
    {18, "TQ_AO", FbFamily::RemoteIo, FB_GROUP_REMOTE_IO},
    {19, "TQ_AI+", FbFamily::RemoteIo, FB_GROUP_REMOTE_IO},
    {20, "GAP", FbFamily::Curve, FB_GROUP_LOGIC_NONLINEAR},
    {21, "CHAR", FbFamily::Curve, FB_GROUP_LOGIC_NONLINEAR},
    {22, "TQ_DMS", FbFamily::RemoteIo, FB_GROUP_REMOTE_IO},
    {24, "APROG", FbFamily::Prog, FB_GROUP_PROGRAMMERS},
    {25, "APROGD", FbFamily::Prog, FB_GROUP_PROGRAMMERS},
    {26, "APRGD2", FbFamily::Prog, FB_GROUP_PROGRAMMERS},
    {27, "DPROG", FbFamily::Prog, FB_GROUP_PROGRAMMERS},
    {28, "DPROGD", FbFamily::Prog, FB_GROUP_PROGRAMMERS},
    {30, "EXTR", FbFamily::Select, FB_GROUP_SELECT_STORE},
    {31, "PEAK", FbFamily::Select, FB_GROUP_SELECT_STORE},
    {32, "TRST", FbFamily::Select, FB_GROUP_SELECT_STORE},
    {33, "SELC", FbFamily::Select, FB_GROUP_SELECT_STORE},
    {34, "SELP", FbFamily::Select, FB_GROUP_SELECT},
    {35, "SELV1", FbFamily::Select, FB_GROUP_SELECT},
    {36, "SELOUT", FbFamily::Select, FB_GROUP_SELECT},
    {37, "RECIPE", FbFamily::Select, FB_GROUP_SELECT},
    {38, "2OF3", FbFamily::Select, FB_GROUP_SELECT_VOTE},
    {39, "SELV2", FbFamily::Select, FB_GROUP_SELECT_VOTE},
    {40, "ALLP", FbFamily::Limit, FB_GROUP_LIMIT_SIGNAL},
    {41, "ALLV", FbFamily::Limit, FB_GROUP_LIMIT_SIGNAL},
    {42, "EQUAL", FbFamily::Limit, FB_GROUP_LIMIT_SIGNAL},
    {43, "VELO", FbFamily::Limit, FB_GROUP_LIMIT_ALARM},
    {44, "LIMIT", FbFamily::Limit, FB_GROUP_LIMIT_ALARM},
    {45, "ALARM", FbFamily::Limit, FB_GROUP_LIMIT_ALARM},
    {46, "TC_IN", FbFamily::Io, FB_GROUP_CARD_INPUTS},
    {47, "I_OUT", FbFamily::Io, FB_GROUP_CARD_OUTPUTS},
    {48, "U_OUT", FbFamily::Io, FB_GROUP_CARD_OUTPUTS},
    {49, "DIDO", FbFamily::Io, FB_GROUP_DIGITAL_CARDS},
    {50, "LEAD", FbFamily::TimeFn, FB_GROUP_TIME_FUNCTIONS},
    {51, "INTE", FbFamily::TimeFn, FB_GROUP_TIME_FUNCTIONS},
    {52, "LAG", FbFamily::TimeFn, FB_GROUP_TIME_FUNCTIONS},
    {53, "DELAY", FbFamily::TimeFn, FB_GROUP_TIME_FUNCTIONS},
    {54, "DELAY2", FbFamily::TimeFn, FB_GROUP_FILTERS},
    {55, "FILTER", FbFamily::TimeFn, FB_GROUP_FILTERS},
    {56, "CRCV", FbFamily::Bus, FB_GROUP_BUS_COUPLING},
    {57, "CSEND", FbFamily::Bus, FB_GROUP_BUS_COUPLING},
    {58, "C_MX6x", FbFamily::Bus, FB_GROUP_BUS_COUPLING},
    {59, "MX6x", FbFamily::Bus, FB_GROUP_BUS_COUPLING},
    {60, "AND", FbFamily::Logic, FB_GROUP_LOGIC_NONLINEAR},
    {61, "NOT", FbFamily::Logic, FB_GROUP_LOGIC_NONLINEAR},
    {62, "OR", FbFamily::Logic, FB_GROUP_LOGIC_NONLINEAR},
    {63, "BOUNCE", FbFamily::Logic, FB_GROUP_LOGIC_NONLINEAR},
    {64, "EXOR", FbFamily::Logic, FB_GROUP_LOGIC_NONLINEAR},
    {65, "FLIP", FbFamily::Logic, FB_GROUP_LOGIC_NONLINEAR},
    {66, "MONO", FbFamily::Timer, FB_GROUP_TIMERS_TRIG},
    {67, "TIMER", FbFamily::Timer, FB_GROUP_TIMERS_TRIG},
    {68, "STEP", FbFamily::Logic, FB_GROUP_LOGIC_NONLINEAR},
    {69, "TONOFF", FbFamily::Timer, FB_GROUP_TIMERS_TRIG},
    {70, "TIME2", FbFamily::Timer, FB_GROUP_TIMERS_TRIG},
    {71, "ABIN", FbFamily::Logic, FB_GROUP_LOGIC_NONLINEAR},
    {72, "TRUNC", FbFamily::Logic, FB_GROUP_LOGIC_NONLINEAR},
    {73, "PULS", FbFamily::Timer, FB_GROUP_COUNTERS_ARC},
    {74, "COUNT", FbFamily::Timer, FB_GROUP_COUNTERS_ARC},
    {75, "MEAN", FbFamily::Timer, FB_GROUP_COUNTERS_ARC},
    {76, "F_INP", FbFamily::Io, FB_GROUP_CARD_INPUTS},
    {77, "R_IN", FbFamily::Io, FB_GROUP_CARD_INPUTS},
    {78, "U_IN", FbFamily::Io, FB_GROUP_CARD_INPUTS},
    {79, "TEXT", FbFamily::Trig, FB_GROUP_PAGES},
    {80, "SIN", FbFamily::Trig, FB_GROUP_TIMERS_TRIG},
    {81, "COS", FbFamily::Trig, FB_GROUP_TIMERS_TRIG},
    {82, "TAN", FbFamily::Trig, FB_GROUP_TIMERS_TRIG},
    {83, "COT", FbFamily::Trig, FB_GROUP_TIMERS_TRIG},
    {84, "ARCSIN", FbFamily::Trig, FB_GROUP_COUNTERS_ARC},
    {85, "ARCCOS", FbFamily::Trig, FB_GROUP_COUNTERS_ARC},
    {86, "ARCTAN", FbFamily::Trig, FB_GROUP_COUNTERS_ARC},
    {87, "ARCCOT", FbFamily::Trig, FB_GROUP_COUNTERS_ARC},
    {88, "CPREAD", FbFamily::Bus, FB_GROUP_BUS_OBJECTS},
    {89, "CPWRIT", FbFamily::Bus, FB_GROUP_BUS_OBJECTS},
    {90, "CONTR", FbFamily::Ctrl, FB_GROUP_CONTROLLERS},
    {91, "CONTR+", FbFamily::Ctrl, FB_GROUP_CONTROLLERS},
    {92, "CSDO", FbFamily::Csdo, FB_GROUP_BUS_OBJECTS},
    {93, "PIDMA", FbFamily::Ctrl, FB_GROUP_CONTROLLERS},
    {94, "SAFE", FbFamily::Csdo, FB_GROUP_DEVICE_DATA},
    {96, "VWERT", FbFamily::Visual, FB_GROUP_PAGES},
    {97, "VBAR", FbFamily::Visual, FB_GROUP_PAGES},
    {98, "VPARA", FbFamily::Visual, FB_GROUP_PAGES},
    {99, "VTREND", FbFamily::Visual, FB_GROUP_PAGES},
    {100, "L1READ", FbFamily::Exchange, FB_GROUP_EXCHANGE},
    {101, "L1WRIT", FbFamily::Exchange, FB_GROUP_EXCHANGE},
    {102, "DPREAD", FbFamily::Exchange, FB_GROUP_EXCHANGE},
    {103, "DPWRIT", FbFamily::Exchange, FB_GROUP_EXCHANGE},
    {104, "MBDATA", FbFamily::Exchange, FB_GROUP_EXCHANGE},
    {105, "D_OUT", FbFamily::Io, FB_GROUP_DIGITAL_CARDS},
    {106, "D_IN", FbFamily::Io, FB_GROUP_DIGITAL_CARDS},
    {107, "VIDLE", FbFamily::Visual, FB_GROUP_DEVICE_FUNCTIONS},
    {108, "S_OUT", FbFamily::Io, FB_GROUP_CARD_OUTPUTS},
    {109, "VALARM", FbFamily::OpUi, FB_GROUP_PAGES},
    {110, "AINP1", FbFamily::Io, FB_GROUP_BASE_UNIT},
    {111, "TPS_IN", FbFamily::Io, FB_GROUP_CARD_INPUTS},
    {112, "AINP3", FbFamily::Io, FB_GROUP_BASE_UNIT},
    {113, "AINP4", FbFamily::Io, FB_GROUP_BASE_UNIT},
    {114, "AINP5", FbFamily::Io, FB_GROUP_BASE_UNIT},
    {115, "AINP6", FbFamily::Io, FB_GROUP_BASE_UNIT},
    {116, "OUT1", FbFamily::Io, FB_GROUP_BASE_UNIT},
    {117, "OUT2", FbFamily::Io, FB_GROUP_BASE_UNIT},
    {118, "OUT3", FbFamily::Io, FB_GROUP_BASE_UNIT},
    {119, "OUT4", FbFamily::Io, FB_GROUP_BASE_UNIT},
    {120, "REL_OUT", FbFamily::Io, FB_GROUP_CARD_OUTPUTS},
    {121, "DINPUT", FbFamily::Io, FB_GROUP_BASE_UNIT},
    {122, "DIGOUT", FbFamily::Io, FB_GROUP_BASE_UNIT},
    {123, "LED", FbFamily::Io, FB_GROUP_DEVICE_FUNCTIONS},
    {124, "INFO", FbFamily::Info, FB_GROUP_DEVICE_FUNCTIONS},
    {125, "STATUS", FbFamily::Info, FB_GROUP_DEVICE_FUNCTIONS},
    {126, "CONST", FbFamily::Info, FB_GROUP_DEVICE_DATA},
    {127, "CALLPG", FbFamily::Info, FB_GROUP_DEVICE_FUNCTIONS},
    {128, "SSR_OUT", FbFamily::Io, FB_GROUP_CARD_OUTPUTS},
    {129, "UNI_IN", FbFamily::Io, FB_GROUP_CARD_INPUTS},
    {150, "LOGGER", FbFamily::Logger, FB_GROUP_DEVICE_DATA},
    {151, "ALOGEX", FbFamily::Logger, FB_GROUP_DEVICE_DATA},
    {152, "DLOGEX", FbFamily::Logger, FB_GROUP_DEVICE_DATA},
    {153, "EVTLOG", FbFamily::Logger, FB_GROUP_DEVICE_DATA},
    {160, "AND_2", FbFamily::Profinet, FB_GROUP_LOGIC_NONLINEAR},
    {161, "CMP", FbFamily::Profinet, FB_GROUP_LIMIT_SIGNAL},
    {162, "OR_2", FbFamily::Profinet, FB_GROUP_LOGIC_NONLINEAR},
    {170, "PNSERV", FbFamily::Profinet, FB_GROUP_EXCHANGE},
    {171, "PNREAD", FbFamily::Profinet, FB_GROUP_EXCHANGE},
    {172, "PNWRIT", FbFamily::Profinet, FB_GROUP_EXCHANGE},
    {180, "VUSER", FbFamily::OpUi, FB_GROUP_PAGES},
    {181, "TXTOBJ", FbFamily::OpUi, FB_GROUP_PAGES},
    {182, "IMGOBJ", FbFamily::OpUi, FB_GROUP_PAGES},
    {183, "PROOBJ", FbFamily::OpUi, FB_GROUP_PAGES},
    {184, "BAROBJ", FbFamily::OpUi, FB_GROUP_PAGES},
    {185, "TRDOBJ", FbFamily::OpUi, FB_GROUP_PAGES},
    {186, "PAROBJ", FbFamily::OpUi, FB_GROUP_PAGES},
    {190, "VMSG", FbFamily::OpUi, FB_GROUP_PAGES},
    {240, "PWM_OUT", FbFamily::Io, FB_GROUP_CARD_OUTPUTS},
};
static_assert(FB_BlockTypesHold(FB_BLOCK_TYPES),
              "FB_BLOCK_TYPES: numbers must rise strictly below 256 and each name be given once");

// The row of a type number, or null when the table has none.
constexpr const FbBlockType* FB_FindBlockType(uint32_t number) {
  for (const FbBlockType& t : FB_BLOCK_TYPES) {
    if (t.number == number) return &t;
    if (t.number > number) break;
  }
  return nullptr;
}

// The number of the type of this name; a name that is not in the table does not compile.
consteval uint16_t FB_TypeNumber(std::string_view name) {
  for (const FbBlockType& t : FB_BLOCK_TYPES) {
    if (t.name == name) return t.number;
  }
  throw "no row of FB_BLOCK_TYPES has this name";
}

// One constant per type, in number order.
inline constexpr uint16_t BLK_TYPE_SYSTEM = FB_TypeNumber("System");
inline constexpr uint16_t BLK_TYPE_ABSV = FB_TypeNumber("ABSV");
inline constexpr uint16_t BLK_TYPE_A2BYTE = FB_TypeNumber("A2BYTE");
inline constexpr uint16_t BLK_TYPE_ADSU = FB_TypeNumber("ADSU");
inline constexpr uint16_t BLK_TYPE_MUDI = FB_TypeNumber("MUDI");
inline constexpr uint16_t BLK_TYPE_SELD = FB_TypeNumber("SELD");
inline constexpr uint16_t BLK_TYPE_LINEAR = FB_TypeNumber("LINEAR");
inline constexpr uint16_t BLK_TYPE_SQRT = FB_TypeNumber("SQRT");
inline constexpr uint16_t BLK_TYPE_SCAL = FB_TypeNumber("SCAL");
inline constexpr uint16_t BLK_TYPE_10EXP = FB_TypeNumber("10EXP");
inline constexpr uint16_t BLK_TYPE_EEXP = FB_TypeNumber("EEXP");
inline constexpr uint16_t BLK_TYPE_LN = FB_TypeNumber("LN");
inline constexpr uint16_t BLK_TYPE_LG10 = FB_TypeNumber("LG10");
inline constexpr uint16_t BLK_TYPE_C_TQ5X = FB_TypeNumber("C_TQ5x");
inline constexpr uint16_t BLK_TYPE_TQ_DI = FB_TypeNumber("TQ_DI");
inline constexpr uint16_t BLK_TYPE_TQ_DO = FB_TypeNumber("TQ_DO");
inline constexpr uint16_t BLK_TYPE_TQ_AI = FB_TypeNumber("TQ_AI");
inline constexpr uint16_t BLK_TYPE_TQ_AO = FB_TypeNumber("TQ_AO");
inline constexpr uint16_t BLK_TYPE_TQ_AIPLUS = FB_TypeNumber("TQ_AI+");
inline constexpr uint16_t BLK_TYPE_GAP = FB_TypeNumber("GAP");
inline constexpr uint16_t BLK_TYPE_CHAR = FB_TypeNumber("CHAR");
inline constexpr uint16_t BLK_TYPE_TQ_DMS = FB_TypeNumber("TQ_DMS");
inline constexpr uint16_t BLK_TYPE_APROG = FB_TypeNumber("APROG");
inline constexpr uint16_t BLK_TYPE_APROGD = FB_TypeNumber("APROGD");
inline constexpr uint16_t BLK_TYPE_APRGD2 = FB_TypeNumber("APRGD2");
inline constexpr uint16_t BLK_TYPE_DPROG = FB_TypeNumber("DPROG");
inline constexpr uint16_t BLK_TYPE_DPROGD = FB_TypeNumber("DPROGD");
inline constexpr uint16_t BLK_TYPE_EXTR = FB_TypeNumber("EXTR");
inline constexpr uint16_t BLK_TYPE_PEAK = FB_TypeNumber("PEAK");
inline constexpr uint16_t BLK_TYPE_TRST = FB_TypeNumber("TRST");
inline constexpr uint16_t BLK_TYPE_SELC = FB_TypeNumber("SELC");
inline constexpr uint16_t BLK_TYPE_SELP = FB_TypeNumber("SELP");
inline constexpr uint16_t BLK_TYPE_SELV1 = FB_TypeNumber("SELV1");
inline constexpr uint16_t BLK_TYPE_SELOUT = FB_TypeNumber("SELOUT");
inline constexpr uint16_t BLK_TYPE_RECIPE = FB_TypeNumber("RECIPE");
inline constexpr uint16_t BLK_TYPE_2OF3 = FB_TypeNumber("2OF3");
inline constexpr uint16_t BLK_TYPE_SELV2 = FB_TypeNumber("SELV2");
inline constexpr uint16_t BLK_TYPE_ALLP = FB_TypeNumber("ALLP");
inline constexpr uint16_t BLK_TYPE_ALLV = FB_TypeNumber("ALLV");
inline constexpr uint16_t BLK_TYPE_EQUAL = FB_TypeNumber("EQUAL");
inline constexpr uint16_t BLK_TYPE_VELO = FB_TypeNumber("VELO");
inline constexpr uint16_t BLK_TYPE_LIMIT = FB_TypeNumber("LIMIT");
inline constexpr uint16_t BLK_TYPE_ALARM = FB_TypeNumber("ALARM");
inline constexpr uint16_t BLK_TYPE_TC_IN = FB_TypeNumber("TC_IN");
inline constexpr uint16_t BLK_TYPE_I_OUT = FB_TypeNumber("I_OUT");
inline constexpr uint16_t BLK_TYPE_U_OUT = FB_TypeNumber("U_OUT");
inline constexpr uint16_t BLK_TYPE_DIDO = FB_TypeNumber("DIDO");
inline constexpr uint16_t BLK_TYPE_LEAD = FB_TypeNumber("LEAD");
inline constexpr uint16_t BLK_TYPE_INTE = FB_TypeNumber("INTE");
inline constexpr uint16_t BLK_TYPE_LAG = FB_TypeNumber("LAG");
inline constexpr uint16_t BLK_TYPE_DELAY = FB_TypeNumber("DELAY");
inline constexpr uint16_t BLK_TYPE_DELAY2 = FB_TypeNumber("DELAY2");
inline constexpr uint16_t BLK_TYPE_FILTER = FB_TypeNumber("FILTER");
inline constexpr uint16_t BLK_TYPE_CRCV = FB_TypeNumber("CRCV");
inline constexpr uint16_t BLK_TYPE_CSEND = FB_TypeNumber("CSEND");
inline constexpr uint16_t BLK_TYPE_C_MX6X = FB_TypeNumber("C_MX6x");
inline constexpr uint16_t BLK_TYPE_MX6X = FB_TypeNumber("MX6x");
inline constexpr uint16_t BLK_TYPE_AND = FB_TypeNumber("AND");
inline constexpr uint16_t BLK_TYPE_NOT = FB_TypeNumber("NOT");
inline constexpr uint16_t BLK_TYPE_OR = FB_TypeNumber("OR");
inline constexpr uint16_t BLK_TYPE_BOUNCE = FB_TypeNumber("BOUNCE");
inline constexpr uint16_t BLK_TYPE_EXOR = FB_TypeNumber("EXOR");
inline constexpr uint16_t BLK_TYPE_FLIP = FB_TypeNumber("FLIP");
inline constexpr uint16_t BLK_TYPE_MONO = FB_TypeNumber("MONO");
inline constexpr uint16_t BLK_TYPE_TIMER = FB_TypeNumber("TIMER");
inline constexpr uint16_t BLK_TYPE_STEP = FB_TypeNumber("STEP");
inline constexpr uint16_t BLK_TYPE_TONOFF = FB_TypeNumber("TONOFF");
inline constexpr uint16_t BLK_TYPE_TIME2 = FB_TypeNumber("TIME2");
inline constexpr uint16_t BLK_TYPE_ABIN = FB_TypeNumber("ABIN");
inline constexpr uint16_t BLK_TYPE_TRUNC = FB_TypeNumber("TRUNC");
inline constexpr uint16_t BLK_TYPE_PULS = FB_TypeNumber("PULS");
inline constexpr uint16_t BLK_TYPE_COUNT = FB_TypeNumber("COUNT");
inline constexpr uint16_t BLK_TYPE_MEAN = FB_TypeNumber("MEAN");
inline constexpr uint16_t BLK_TYPE_F_INP = FB_TypeNumber("F_INP");
inline constexpr uint16_t BLK_TYPE_R_IN = FB_TypeNumber("R_IN");
inline constexpr uint16_t BLK_TYPE_U_IN = FB_TypeNumber("U_IN");
inline constexpr uint16_t BLK_TYPE_TEXT = FB_TypeNumber("TEXT");
inline constexpr uint16_t BLK_TYPE_SIN = FB_TypeNumber("SIN");
inline constexpr uint16_t BLK_TYPE_COS = FB_TypeNumber("COS");
inline constexpr uint16_t BLK_TYPE_TAN = FB_TypeNumber("TAN");
inline constexpr uint16_t BLK_TYPE_COT = FB_TypeNumber("COT");
inline constexpr uint16_t BLK_TYPE_ARCSIN = FB_TypeNumber("ARCSIN");
inline constexpr uint16_t BLK_TYPE_ARCCOS = FB_TypeNumber("ARCCOS");
inline constexpr uint16_t BLK_TYPE_ARCTAN = FB_TypeNumber("ARCTAN");
inline constexpr uint16_t BLK_TYPE_ARCCOT = FB_TypeNumber("ARCCOT");
inline constexpr uint16_t BLK_TYPE_CPREAD = FB_TypeNumber("CPREAD");
inline constexpr uint16_t BLK_TYPE_CPWRIT = FB_TypeNumber("CPWRIT");
inline constexpr uint16_t BLK_TYPE_CONTR = FB_TypeNumber("CONTR");
inline constexpr uint16_t BLK_TYPE_CONTR_PLUS = FB_TypeNumber("CONTR+");
inline constexpr uint16_t BLK_TYPE_CSDO = FB_TypeNumber("CSDO");
inline constexpr uint16_t BLK_TYPE_PIDMA = FB_TypeNumber("PIDMA");
inline constexpr uint16_t BLK_TYPE_SAFE = FB_TypeNumber("SAFE");
inline constexpr uint16_t BLK_TYPE_VWERT = FB_TypeNumber("VWERT");
inline constexpr uint16_t BLK_TYPE_VBAR = FB_TypeNumber("VBAR");
inline constexpr uint16_t BLK_TYPE_VPARA = FB_TypeNumber("VPARA");
inline constexpr uint16_t BLK_TYPE_VTREND = FB_TypeNumber("VTREND");
inline constexpr uint16_t BLK_TYPE_L1READ = FB_TypeNumber("L1READ");
inline constexpr uint16_t BLK_TYPE_L1WRIT = FB_TypeNumber("L1WRIT");
inline constexpr uint16_t BLK_TYPE_DPREAD = FB_TypeNumber("DPREAD");
inline constexpr uint16_t BLK_TYPE_DPWRIT = FB_TypeNumber("DPWRIT");
inline constexpr uint16_t BLK_TYPE_MBDATA = FB_TypeNumber("MBDATA");
inline constexpr uint16_t BLK_TYPE_D_OUT = FB_TypeNumber("D_OUT");
inline constexpr uint16_t BLK_TYPE_D_IN = FB_TypeNumber("D_IN");
inline constexpr uint16_t BLK_TYPE_VIDLE = FB_TypeNumber("VIDLE");
inline constexpr uint16_t BLK_TYPE_S_OUT = FB_TypeNumber("S_OUT");
inline constexpr uint16_t BLK_TYPE_VALARM = FB_TypeNumber("VALARM");
inline constexpr uint16_t BLK_TYPE_AINP1 = FB_TypeNumber("AINP1");
inline constexpr uint16_t BLK_TYPE_TPS_IN = FB_TypeNumber("TPS_IN");
inline constexpr uint16_t BLK_TYPE_AINP3 = FB_TypeNumber("AINP3");
inline constexpr uint16_t BLK_TYPE_AINP4 = FB_TypeNumber("AINP4");
inline constexpr uint16_t BLK_TYPE_AINP5 = FB_TypeNumber("AINP5");
inline constexpr uint16_t BLK_TYPE_AINP6 = FB_TypeNumber("AINP6");
inline constexpr uint16_t BLK_TYPE_OUT1 = FB_TypeNumber("OUT1");
inline constexpr uint16_t BLK_TYPE_OUT2 = FB_TypeNumber("OUT2");
inline constexpr uint16_t BLK_TYPE_OUT3 = FB_TypeNumber("OUT3");
inline constexpr uint16_t BLK_TYPE_OUT4 = FB_TypeNumber("OUT4");
inline constexpr uint16_t BLK_TYPE_REL_OUT = FB_TypeNumber("REL_OUT");
inline constexpr uint16_t BLK_TYPE_DINPUT = FB_TypeNumber("DINPUT");
inline constexpr uint16_t BLK_TYPE_DIGOUT = FB_TypeNumber("DIGOUT");
inline constexpr uint16_t BLK_TYPE_LED = FB_TypeNumber("LED");
inline constexpr uint16_t BLK_TYPE_INFO = FB_TypeNumber("INFO");
inline constexpr uint16_t BLK_TYPE_STATUS = FB_TypeNumber("STATUS");
inline constexpr uint16_t BLK_TYPE_CONST = FB_TypeNumber("CONST");
inline constexpr uint16_t BLK_TYPE_CALLPG = FB_TypeNumber("CALLPG");
inline constexpr uint16_t BLK_TYPE_SSR_OUT = FB_TypeNumber("SSR_OUT");
inline constexpr uint16_t BLK_TYPE_UNI_IN = FB_TypeNumber("UNI_IN");
inline constexpr uint16_t BLK_TYPE_LOGGER = FB_TypeNumber("LOGGER");
inline constexpr uint16_t BLK_TYPE_ALOGEX = FB_TypeNumber("ALOGEX");
inline constexpr uint16_t BLK_TYPE_DLOGEX = FB_TypeNumber("DLOGEX");
inline constexpr uint16_t BLK_TYPE_EVTLOG = FB_TypeNumber("EVTLOG");
inline constexpr uint16_t BLK_TYPE_AND_2 = FB_TypeNumber("AND_2");
inline constexpr uint16_t BLK_TYPE_CMP = FB_TypeNumber("CMP");
inline constexpr uint16_t BLK_TYPE_OR_2 = FB_TypeNumber("OR_2");
inline constexpr uint16_t BLK_TYPE_PNSERV = FB_TypeNumber("PNSERV");
inline constexpr uint16_t BLK_TYPE_PNREAD = FB_TypeNumber("PNREAD");
inline constexpr uint16_t BLK_TYPE_PNWRIT = FB_TypeNumber("PNWRIT");
inline constexpr uint16_t BLK_TYPE_VUSER = FB_TypeNumber("VUSER");
inline constexpr uint16_t BLK_TYPE_TXTOBJ = FB_TypeNumber("TXTOBJ");
inline constexpr uint16_t BLK_TYPE_IMGOBJ = FB_TypeNumber("IMGOBJ");
inline constexpr uint16_t BLK_TYPE_PROOBJ = FB_TypeNumber("PROOBJ");
inline constexpr uint16_t BLK_TYPE_BAROBJ = FB_TypeNumber("BAROBJ");
inline constexpr uint16_t BLK_TYPE_TRDOBJ = FB_TypeNumber("TRDOBJ");
inline constexpr uint16_t BLK_TYPE_PAROBJ = FB_TypeNumber("PAROBJ");
inline constexpr uint16_t BLK_TYPE_VMSG = FB_TypeNumber("VMSG");
inline constexpr uint16_t BLK_TYPE_PWM_OUT = FB_TypeNumber("PWM_OUT");

// Ranges of type numbers that the device gives a meaning of their own. A range may hold
// numbers without a row: a type given one of them later is stored and protected as the device
// would store and protect it.
struct FbTypeRange {
  uint16_t first, last;
  constexpr bool holds(uint32_t number) const { return number >= first && number <= last; }
};

// The types an engineering image stores: the numbers between the two ranges are never stored.
inline constexpr FbTypeRange FB_TYPES_STORED[] = {{1, 129}, {150, FB_TYPE_COUNT - 1}};

// The login's protection classes (FW_CheckEditAccess): while the device is locked, the edits
// of these types are refused from the protection level given on. Three numbers of a class have
// no type in use; the device keeps them in their class.
inline constexpr FbTypeRange FB_TYPES_PROTECTED_FROM_LEVEL1 = {113, 149};
inline constexpr uint16_t FB_TYPE_PROTECTED_FROM_LEVEL1 = 179;
inline constexpr FbTypeRange FB_TYPES_PROTECTED_FROM_LEVEL2 = {65, 101};
inline constexpr uint16_t FB_TYPE_PROTECTED_FROM_LEVEL2 = 178;  // its item 0 never refused
inline constexpr FbTypeRange FB_TYPES_PROTECTED_FROM_LEVEL3 = {0, 57};
inline constexpr uint16_t FB_TYPE_PROTECTED_FROM_LEVEL3 = 177;
// The user page: its edits refused whenever the device is locked.
inline constexpr uint16_t FB_TYPE_PROTECTED_WHEN_LOCKED = BLK_TYPE_VUSER;
static_assert(!FB_FindBlockType(FB_TYPE_PROTECTED_FROM_LEVEL1) &&
                  !FB_FindBlockType(FB_TYPE_PROTECTED_FROM_LEVEL2) &&
                  !FB_FindBlockType(FB_TYPE_PROTECTED_FROM_LEVEL3),
              "a type with a row of its own takes its class from its number's range");
