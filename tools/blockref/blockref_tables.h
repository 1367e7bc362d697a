// The words the block reference adds to what the tables of the block types give: the unit of
// each value that has one, the meaning of each command and state a type answers beyond its
// inputs, outputs and values, and the notes of a section (formulas, start rules, codings).
//
// Types are named by their names in the table of block types, several in one text
// separated by blanks. blockref checks these tables against the device: a command or state
// the handler answers without a row here, a row here the handler does not answer, or a unit
// for an item the type does not have stops the generator.
#pragma once

#include <cstdint>

namespace blockref {

// --- Units ------------------------------------------------------------------------------------
// Items `first`, `first` + `step` .. up to `last` of the keyword ("float", "word", "long",
// "value") carry `unit`. A value without a row is a plain number: a factor, a count, a choice,
// a code, or a value in the unit of the signal it works on.
struct UnitRow {
  const char* types;
  const char* keyword;
  uint16_t first, last;
  const char* unit;
  uint16_t step = 1;
};

inline constexpr const char* kX = "X unit";                    // the controller's process value
inline constexpr const char* kXPerMin = "X unit/min";
inline constexpr const char* kProgTime = "min; s with Turbo 1";  // the programmer's time unit

inline constexpr UnitRow kUnits[] = {
    // Controllers: X, W and their limits in the unit of the process value, Y in percent,
    // times in seconds, gradients per minute; Xp as percent of the range Xn0..Xn100.
    {"CONTR CONTR+ PIDMA", "float", 1, 3, kX},             // W0, W100, W2
    {"CONTR CONTR+ PIDMA", "float", 4, 6, kXPerMin},       // Grw+, Grw-, Grw2
    {"CONTR CONTR+ PIDMA", "long", 1, 2, kX},              // Xn0, Xn100
    {"CONTR CONTR+", "float", 9, 9, "%"},                   // Xsh
    {"CONTR CONTR+", "float", 10, 11, "s"},                 // Tpuls, Tm
    {"CONTR CONTR+", "float", 12, 14, kX},                  // Xsd1, LW, Xsd2
    {"CONTR CONTR+", "float", 15, 22, "%"},                 // Xsh1, Xsh2, Y2, Ymin, Ymax, Y0, YOptm, dYopt
    {"CONTR", "float", 23, 24, "%"},                        // Xp1, Xp2
    {"CONTR", "float", 25, 28, "s"},                        // Tn, Tv, Tp1, Tp2
    // CONTR+: its six sets of Xp1, Xp2, Tn, Tv, Tp1, Tp2 from float 23 on.
    {"CONTR+", "float", 23, 53, "%", 6},
    {"CONTR+", "float", 24, 54, "%", 6},
    {"CONTR+", "float", 25, 55, "s", 6},
    {"CONTR+", "float", 26, 56, "s", 6},
    {"CONTR+", "float", 27, 57, "s", 6},
    {"CONTR+", "float", 28, 58, "s", 6},
    {"PIDMA", "float", 9, 11, "s"},                         // Tpause, Tpuls, Tm
    {"PIDMA", "float", 14, 18, "%"},                        // Y2, Ymin, Ymax, Y0, dYopt
    {"PIDMA", "float", 19, 19, kX},                         // Xlimit
    {"PIDMA", "float", 20, 21, "s"},                        // Tdrift, Tnoise
    {"PIDMA", "float", 23, 26, "s"},                        // Tn, Tv, Tp1, Tp2
    {"PIDMA", "float", 30, 30, "s"},                        // Tsat
    {"PIDMA", "float", 31, 31, kX},                         // Xsh
    // Programmers: segment times in the programmer's time unit ("Turbo", its value 3).
    {"APROGD DPROGD", "float", 1, 19, kProgTime, 2},  // Tp 1 .. Tp 10
    // APRGD2: a time, or for the rate types (Type n 1 and 5) setpoint units per time unit.
    {"APRGD2", "float", 1, 19, "min (a rate: per min); s with Turbo 1", 2},  // TpGr 1 .. TpGr10
    // Time functions.
    {"LEAD", "float", 3, 3, "s"},                           // T
    {"INTE", "float", 1, 1, "s"},                           // T
    {"LAG FILTER", "float", 1, 1, "s"},                     // T
    {"DELAY", "word", 1, 1, "samples: cycles, or clock edges"},
    {"DELAY2", "float", 1, 1, "s"},                         // Td
    {"BOUNCE", "float", 1, 1, "s"},                         // Delay
    {"VELO", "float", 1, 2, "X 1 per s"},                   // GrX +, GrX -
    // Timers.
    {"MONO", "float", 1, 2, "s"},                           // Tp1, Tp2
    {"TONOFF", "float", 1, 2, "s"},                         // Ton, Toff
    {"PULS", "float", 3, 3, "pulses/h"},                    // Puls/h
    {"MEAN", "long", 1, 1, "s, min or h by Unit"},          // Sample
    {"TIMER", "word", 1, 1, "month"},                       // TS.Mo
    {"TIMER", "word", 2, 2, "day of the month"},            // TS.Dy
    {"TIMER", "word", 3, 3, "hour"},                        // TS.Hr
    {"TIMER", "word", 4, 4, "minute"},                      // TS.Mi
    {"TIMER", "word", 5, 5, "days"},                        // TD.Dy
    {"TIMER", "word", 6, 6, "h"},                           // TD.Hr
    {"TIMER", "word", 7, 7, "min"},                         // TD.Mi
    {"TIME2", "word", 1, 1, "days"},                        // TS.Dy
    {"TIME2", "word", 2, 2, "h"},
    {"TIME2", "word", 3, 3, "min"},
    {"TIME2", "word", 4, 4, "days"},                        // TD.Dy
    {"TIME2", "word", 5, 5, "h"},
    {"TIME2", "word", 6, 6, "min"},
    // Inputs of the device's cards: the filter time and the cold-junction temperature.
    {"AINP1 UNI_IN", "long", 4, 4, "s"},                    // Tfm
    {"AINP1 UNI_IN", "long", 5, 5, "°C"},                   // Tkref
    {"AINP3 AINP4 AINP5 AINP6", "long", 4, 4, "s"},         // Tfm
    {"TPS_IN", "long", 4, 4, "s"},                          // Tfm_a
    {"TPS_IN", "long", 5, 5, "°C"},                         // Tkrefa
    {"TC_IN", "long", 4, 9, "s", 5},                        // Tfm_a, Tfm_b
    {"TC_IN", "long", 5, 10, "°C", 5},                      // Tkrefa, Tkrefb
    {"R_IN", "long", 4, 10, "s", 6},                        // Tfm_a, Tfm_b
    {"U_IN", "long", 4, 8, "s", 4},                         // Tfm_a, Tfm_b
    // Remote I/O: the module's filter time of each channel.
    {"TQ_AI TQ_AI+", "long", 1, 10, "s", 3},                // Tf 1 .. Tf 4
    {"TQ_DMS", "long", 1, 5, "s", 4},                       // Tf 1, Tf 2
    // Loggers, visualisation, display objects.
    {"LOGGER", "float", 9, 9, "s"},                         // Scan T
    {"EVTLOG", "float", 1, 1, "s"},                         // Bounce
    {"VTREND", "long", 1, 1, "s, min or h by Unit"},        // Sample
    {"VIDLE", "word", 2, 2, "s"},                           // Time
    {"VMSG", "float", 1, 1, "s"},                           // Time
    {"TRDOBJ", "float", 14, 14, "s"},                       // Period
};

// --- Commands and states ----------------------------------------------------------------------
// An id of 0..999 the type's handler answers as a read (status, state) or a write (command)
// besides its inputs, outputs and values. `what` says what a write does and what a read
// gives; `unit` the unit of the number, if it has one.
struct CommandRow {
  const char* types;
  int16_t id;
  const char* what;
  const char* unit;
};

inline constexpr const char* kControllers = "CONTR CONTR+ PIDMA";
inline constexpr const char* kProgrammers = "APROG DPROG";

inline constexpr CommandRow kCommands[] = {
    {kControllers, 0, "status: bit 0 y1, 1 y2, 2 manual active (a/m), 3 Y2 active (y/y2), 4 off, 5 c fail", ""},
    {kControllers, 1, "status: bit 4 P only active (pi/p), bit 5 c fail", ""},
    {kControllers, 9, "override: 4 while OVC+ limits Y, 2 while OVC- does", ""},
    {kControllers, 10,
     "setpoint status: bit 0 W2 active, 1 internal setpoint active, 2 w stop, 3 ramp running, 4 tracking possible",
     ""},
    {kControllers, 18, "self-tuning: bit 0 o stab, 1 o run, 2 o err", ""},
    {kControllers, 309,
     "Wi, the internal setpoint kept (W0..W100): written, the controller takes it as its internal setpoint and "
     "keeps it over a stop and a run and a power failure (in its state words)",
     kX},
    {kControllers, 310,
     "W, the internal setpoint in force (W0..W100): written, it acts at once but is not kept (after a stop and a "
     "run the controller starts from Wi, 309, again); read: output W",
     kX},
    {kControllers, 313, "output step (manual mode): -(Ymax - Ymin)..Ymax - Ymin, added to Y once; read: the last step",
     "%"},
    {kControllers, 314, "manual output value (Ymin..Ymax), taken as Y in manual mode; read: the last value", "%"},
    {"CONTR+", 318,
     "parameter set 1..6 by operation while ParNo is not wired (kept over a stop and a run); read: output ParNo, "
     "the set in use",
     ""},
    {kControllers, 319, "Wi, the internal setpoint kept (as 309)", kX},
    {kControllers, 320, "self-tuning, heating: the delay time Tu it found", "s"},
    {kControllers, 321, "self-tuning, heating: the steepest rise of X it found, for a 100 % step of Y", "%/s"},
    {kControllers, 322, "self-tuning, heating: its result code", ""},
    {kControllers, 323, "four bytes kept with the self-tuning results that no value uses (0)", ""},
    {kControllers, 324, "self-tuning, cooling: the delay time Tu it found", "s"},
    {kControllers, 325, "self-tuning, cooling: the steepest rise of X it found, for a 100 % step of Y", "%/s"},
    {kControllers, 326, "self-tuning, cooling: its result code", ""},
    {kControllers, 500, "Y2 command (kept): 1 puts out Y2, 0 ends it; read: Y2 active (y/y2)", ""},
    {"CONTR CONTR+", 501, "P-only command: 1 switches the I part off; read: P only active (pi/p)", ""},
    {kControllers, 502, "manual command (kept): 1 manual, 0 automatic; read: the command", ""},
    {kControllers, 503, "self-tuning start: 1 starts, 0 stops it; read: self-tuning running (o run)", ""},
    {kControllers, 504,
     "internal-setpoint command (kept; SPfunc SP/Casc): 1 the internal setpoint Wi, 0 the external Wext; read: "
     "internal setpoint active (we/wi)",
     ""},
    {kControllers, 505, "W2 command (kept): 1 the setpoint W2, 0 back; read: W2 active", ""},
    {kControllers, 507, "off command (kept): 1 controller off (Y 0), 0 on; read: off active", ""},

    {kProgrammers, 0,
     "status: bit 0 run, 1 end, 2 reset, 3 no valid program, 4 endless program ('f' before the first start)", ""},
    {"APROG", 1, "bit 1 manual operation on, bit 0 the halt input set ('f' before the first start)", ""},
    {"DPROG", 1, "the track outputs do1..do6 as bits 0..5", ""},
    {"DPROG", 9, "bit 1 manual operation on, bit 0 the halt input set ('f' before the first start)", ""},
    {kProgrammers, 300,
     "program number 1..RecMax, taken at the next reset ('g' while the ProgNo input names the program); read: the "
     "number written",
     ""},
    {kProgrammers, 304,
     "preset value: a net time (PMode 1 \"Pres.Time\", 0..959999) or a segment number (PMode 0, 1..999); sets the "
     "preset request ('g' while the preset input is wired); read: the value",
     "min; s with Turbo 1 (a time)"},
    {"APROG", 305, "manual setpoint (W0..W100) into Wp while manual operation is on, else ignored; read: output Wp",
     ""},
    {"DPROG", 305, "manual pattern (0..111111) while manual operation is on, else ignored; read: the pattern in force",
     ""},
    {kProgrammers, 500, "run command of the page: 1 run, 0 stop ('g' while the run input is wired); read: the command",
     ""},
    {kProgrammers, 501, "reset command of the page: 1 resets ('g' while the reset input is wired); read: the command",
     ""},
    {"APROG", 502, "search command of the page ('g' while the search input is wired); read: the command", ""},
    {kProgrammers, 503, "function-key state 0/1 (output fkey by FKey); read: the state", ""},
    {kProgrammers, 504,
     "manual operation on (1) or off (0), only while manfree is wired and set ('g' otherwise); read: output manual",
     ""},

    {"L1READ", 0, "the digital inputs 1..6 as bits 0..5", ""},
    {"L1READ", 1, "the digital inputs 7..12 as bits 0..5", ""},
    {"L1WRIT", 300,
     "the digital outputs 1..15 as a whole number 0..32767 (bit i: output i + 1); the outputs show it from the "
     "block's second run after the write; read: the number received",
     ""},
    {"L1WRIT", 301, "analog output 1 (-29999..999999), shown from the second run; read: the value received", ""},
    {"L1WRIT", 302, "analog output 2, likewise", ""},
    {"L1WRIT", 303, "analog output 3, likewise", ""},
    {"L1WRIT", 304, "analog output 4, likewise", ""},
    {"L1WRIT", 305, "analog output 5, likewise", ""},
    {"L1WRIT", 306, "analog output 6, likewise", ""},
    {"L1WRIT", 307, "analog output 7, likewise", ""},
    {"L1WRIT", 308, "analog output 8, likewise", ""},
    {"AINP1 AINP6 UNI_IN", 500,
     "1: the block takes its present reading as x0 (long 1) at its next run; read: 1 until it has", ""},
    {"AINP1 AINP6 UNI_IN", 501,
     "1: the block takes its present reading as x100 (long 2) at its next run; read: 1 until it has", ""},
};

// MBDATA's sixteen entries: id 300 + n - 1 reads and writes the parameter that "Block n" and
// "Num n" (its value pair n) name, through that block ('g' without such a block).
inline constexpr const char* kMbdataEntry = "MBDATA";
inline constexpr int16_t kMbdataFirstId = 300, kMbdataEntries = 16;

// --- Notes --------------------------------------------------------------------------------------
struct NoteRow {
  const char* types;
  const char* text;
};

inline constexpr NoteRow kFormulas[] = {
    {"ABSV", "Y 1 = |a × X 1 + a0|."},
    {"ADSU", "Y 1 = a × X 1 + b × X 2 + c × X 3 + d × X 4 + y0; an input left unwired counts 0."},
    {"MUDI",
     "Y 1 = (a × X 1 + a0) × (b × X 2 + b0) / (c × X 3 + c0). An input left unwired counts 1 while its offset "
     "(a0, b0, c0) is 0, so that its factor is its gain alone (only X 1 wired, offsets 0: Y 1 = a × X 1 × b / c), "
     "else 0; a divisor of 0 gives 1.5e37."},
    {"SQRT", "Y 1 = √(a × X 1 + a0) + y0; a negative radicand gives y0."},
    {"SCAL",
     "Y 1 = (a × X 1 + a0) ^ Exp; a negative base with an Exp that is no whole number gives 0, a base of 0 "
     "with a negative Exp 1.5e37."},
    {"10EXP", "Y 1 = 10 ^ X 1 (1.5e37 above X 1 = 36.7)."},
    {"EEXP", "Y 1 = e ^ X 1 (1.5e37 above X 1 = 85)."},
    {"LN", "Y 1 = ln X 1; -1.5e37 for X 1 of 0 or below; X 1 unwired reads 1."},
    {"LG10", "Y 1 = log10 X 1; -1.5e37 for X 1 of 0 or below; X 1 unwired reads 1."},
    {"LAG", "Y 1 follows X 1 with the time constant T: each cycle Y 1 += (X 1 - Y 1) × dt / (T + dt), dt the "
            "cycle time of the block's time group (0.1 s in group 1); reset passes X 1."},
    {"INTE", "Each cycle Y 1 += (X 1 + x 0) × dt / T, within Min..Max: an input of 1 adds 1 in T seconds."},
    {"VELO", "Y 1 follows X 1, rising at most GrX + and falling at most GrX - (negative) per second; 0 switches a "
             "limit off."},
    {kControllers,
     "X by C-type: Standard X = X 1; Ratio (Ratio \"Typ 1\") (X 1 + N0) / X 2, (\"Typ 2\") (X 1 + N0) / (X 1 + "
     "X 2), (\"Typ 3\") (X 2 - X 1 + N0) / X 2, divided by SFac; 3-elem. X = X 1 + a × (X 2 - X 3); held to "
     "-29999..999999. Weff (output 1) is the setpoint the controller controls to: the internal setpoint Wi, the "
     "external Wext (SPfunc \"SP/Casc\" with the internal-setpoint command 504 and the we/wi input 0) or W2 "
     "(command 505 or w/w2), held to W0..W100, moving towards a new target at no more than Grw+ / Grw- (Grw2 for "
     "W2) X units per minute. W (output 5) is the internal setpoint Wi the operator sets: 310 sets it at once, "
     "309 sets it and keeps it (over a stop and a run and a power failure; a value set by 310 is lost there and "
     "Wi comes back; Wi is 100 in a new block). XW (output 4) = X - Weff. Y is in percent: the P part 100 / Xp1 "
     "% per % of deviation (of the range Xn0..Xn100), the I part adds that every Tn seconds, Tv the D part's "
     "time. A controller fed by a programmer: its Wext (in 4) wired to the programmer's Wp (output 1) and SPfunc "
     "\"SP/Casc\" (value 3 1); with the internal-setpoint command 0 (504, as in a new block) Weff follows Wp "
     "within W0..W100 and the gradients, and 504 = 1 turns to Wi. The demo project's loop is such a controller "
     "(block 100, Wext from the programmer 103). The operating page's \"W\" is Weff (output 1, Modbus 368), "
     "not W (output 5, 380); the operator enters it on the page only as \"W Block\" lets him: \"Block All\" "
     "(the default) keeps W and its source from the operator, \"Block We\" and \"None\" let him enter W, "
     "\"Block W2\" only while SPfunc is \"SP/Casc\"."},
    {kControllers,
     "In manual mode (502) Y is the manual output value (314) and the operator's steps (313). A stop and a run of "
     "the device (system datum 500) start the controller cold while system datum 3007 is 0: it comes back in "
     "manual (the command is kept) with Y = Y0, not the value it had (manual value 40, Y0 25: Y 25); with 3007 "
     "= 1 (warm) it keeps its last Y. The simulator's built-in plant does not keep its state: it starts again from "
     "0 at every stop and run, cold and warm alike, so X falls from where it stood to about 1 within 1.5 s of the "
     "run (the demo's X from 50: the time the input's filter takes) and rises from there as the plant answers the "
     "output anew; while the device is stopped the plant goes on with the outputs held. In automatic, a setpoint "
     "step of more than Xp1/2 (100 / Kp for PIDMA) with "
     "the ramp at its target, before X has followed, starts the output again: the I part is dropped, Y jumps to "
     "the P part alone (with the D part, Y0 and Yadd), and the I part builds up anew from there."},
    {"PIDMA", "thron and throff are kept, but the PIDMA's algorithm does not read them."},
    {kProgrammers,
     "A stop and a run of the device (system datum 500: `pctool write 0 01 05 1`, then `pctool write 0 01 05 0`) "
     "start the programmer cold, in reset, whatever PwrUp says; with system datum 3007 set to 1 (`pctool write 0 "
     "08 30 1`, Modbus register 71) they start it warm, and PwrUp applies (\"Cont.Prog\" goes on in its segment). "
     "A download that breaks off is a warm start too; a project load and a change of language, device or "
     "modules are cold starts."},
};

}  // namespace blockref
