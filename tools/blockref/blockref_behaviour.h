// What each block type computes, in a line or two of its section: the meaning of its outputs
// and what it answers outside its domain (an input it cannot work on, a bound it reaches).
// Every type of the reference has a line here or a formula in blockref_tables.h; the generator
// stops at a type that has neither. Types are named as in blockref_tables.h.
#pragma once

#include "tools/blockref/blockref_tables.h"

namespace blockref {

// Holds the behaviour notes of the block reference as a constant table of NoteRow entries. Each
// entry pairs a space-separated list of block type names with one English text giving what those
// types output and what they answer outside their domain. The section comments only group the
// rows. One row may cover several types that share a text, as the analog inputs and the I/O cards
// do. A type can also sit in more than one row (AINP1, UNI_IN, TXTOBJ and TQ_DMS do), so a reader
// building a type's text must gather every row that names it. Being inline constexpr, the array
// has one definition however many translation units include this header, and its length follows
// from the initializer.
inline constexpr NoteRow kBehaviour[] = {
    // --- Arithmetic and logic --------------------------------------------------------------------
    {"A2BYTE",
     "Y 1 is the number the four byte inputs make in the format \"Ioct\" (\"Ibyte1\" the lowest byte; Uint8 and "
     "Int8 take \"Ibyte1\" alone, the 16-bit formats two bytes, the 32-bit formats four; a signed format reads its "
     "highest byte as signed; Float takes the four bytes' 32-bit pattern as a float); a byte input is taken as it "
     "is, not cut to 0..255. \"Obyte1\"..\"Obyte4\" are the bytes of X 1 in the format \"Ooct\", lowest first: X 1 "
     "as a 32-bit whole number (truncated; a negative X 1 in two's complement: -1 gives bytes of 255), or its "
     "float pattern with Float; the bytes beyond the format's size are 0. \"Ioct\" and \"Ooct\" written take "
     "effect at the next start."},
    {"AND",
     "z 1 is d 1 AND d 2 AND d 3 AND d 4, bit by bit (an unwired input counts as 1, so that it blocks nothing: "
     "words other than 0 and 1 combine bitwise, 2 AND 1 gives 0); not z1 is 1 while z 1 is 0."},
    {"OR", "z 1 is d 1 OR d 2 OR d 3 OR d 4, bit by bit (unwired inputs 0); not z1 is 1 while z 1 is 0."},
    {"EXOR", "z 1 is d 1 XOR d 2, bit by bit; not z1 is 1 while z 1 is 0."},
    {"NOT", "z 1 is 1 while d 1 is 0, else 0 (any word other than 0 counts as 1)."},
    {"BOUNCE",
     "z 1 takes d 1 once d 1 has stayed unchanged for \"Delay\" seconds (rounded up to whole cycles of the block's "
     "time group): a change sooner starts the wait again, so a pulse shorter than Delay never reaches z 1; Delay 0 "
     "passes d 1 at once."},
    {"FLIP",
     "A clocked flip-flop: on a rising edge of \"clock\" (0, then exactly 1) Q takes \"data\" and not Q its "
     "inverse; between edges both keep their state; \"reset\" (any word but 0) holds Q at 0 and not Q at 1."},
    {"STEP",
     "A sequencer of ten steps: \"Step\" is the step 1..10 (plus \"Casc\", rounded); the first run enters step 1, "
     "step s goes on to s + 1 when \"end s\" is 1 or \"skip\" rises; \"stop\" holds the step; at the end of step 10 "
     "the block stays in step 10 and \"active\" falls to 0. \"reset\" returns to the start: Step 1 (Casc rounded "
     "when Casc is wired) and active 1."},
    {"ABIN",
     "Converts by \"Select\" between X 1, rounded to a whole number and held to 0..255 (below 0 gives 0, above 255 "
     "gives 255), and the eight points: \"ana<->bin\" z k is bit k-1 of X 1 and Y 1 = d 1 + 2 × d 2 + .. + 128 × "
     "d 8; \"ana<->BCD\" X 1 is held to 99, z 1..z 4 are its units digit and z 5..z 8 its tens digit in BCD, and "
     "Y 1 = units + 10 × tens of the BCD digits d 1..d 4 and d 5..d 8 (each held to 9); \"ana<->1/8\" z n is 1 for "
     "X 1 = n (1..8), none for 0 or above 8, and Y 1 is the number of the one input that is 1 (0 when none or "
     "several are). \"Select\" written takes effect at the next start."},
    {"TRUNC", "Y 1 is X 1 truncated toward zero: 2.7 gives 2, -2.7 gives -2."},

    // --- Time functions ------------------------------------------------------------------------
    {"LEAD",
     "A differentiating element: Y 1 = y0 + v, where a change of X 1 by Δ adds a × Δ × T / (T + dt) to v and v "
     "falls by the factor T / (T + dt) in every cycle (dt the cycle time of the block's time group): a step of "
     "X 1 gives a jump that dies away with the time constant T. \"Mode\" counts every change, only rises "
     "(dX1/dt>0) or only falls; \"reset\" holds Y 1 at y0; T 0 gives y0. Held to ±1.5e37. \"Mode\" written takes "
     "effect at the next start."},
    {"DELAY",
     "A dead time in samples: Y 1 is X 1 of \"Delay\" samples before (0..255; 0 passes X 1 through), a sample "
     "taken in every cycle, or with \"clock\" wired on each rising edge of it. A rising \"reset\" clears the 256 "
     "samples and Y 1 to 0; while \"preset\" is set Y 1 is the input \"Preset\", and when it falls every sample "
     "takes that value."},
    {"DELAY2",
     "A dead time in seconds: Y 1 is X 1 of \"Td\" seconds before, sampled in every cycle: Td / dt samples, rounded "
     "up, at most 255 (a longer Td gives 255 cycles: 25.5 s in time group 1, 204 s in groups 8..15). \"reset\" and "
     "\"preset\" as in DELAY."},
    {"FILTER",
     "A first-order lag with a band: while X 1 stays within \"Diff\" of Y 1, Y 1 follows it with the time constant "
     "T (each cycle Y 1 += (X 1 - Y 1) × dt / (T + dt)); a change larger than Diff, or \"reset\", passes X 1 at "
     "once. T 0 passes X 1."},

    // --- Limits and alarms -----------------------------------------------------------------------
    {"ALLP",
     "Limit signalling: the signal s is X 1, its change per second (dx1/dt) or X 1 - X 0, by \"Select\"; Y 1 is s "
     "held to L 1..H 1 (H 1 when L 1 is above H 1); h 1 and h 2 are 1 while s is above H 1 and H 2, back to 0 "
     "when it falls to the limit - Xsd; l 1 and l 2 are 1 while s is below L 1 and L 2, back to 0 at the limit + "
     "Xsd; between the thresholds an output keeps its state. \"Select\" written takes effect at the next start."},
    {"ALLV",
     "ALLP with its first limits from the inputs \"H 1\" and \"L 1\" (an unwired one is ±1.5e37, never reached): "
     "Y 1 is s held to the inputs L 1..H 1, h 1 and l 1 compare with those inputs, h 2 and l 2 with the parameters "
     "H 2 and L 2."},
    {"EQUAL",
     "Compares X 1 with X 2 within the tolerance Diff (the parameter, or with \"Mode\" \"Inp. Diff\" the input "
     "Diff; an input outside 0..999999 counts as 0): X1=X2 is 1 while |X 1 - X 2| ≤ Diff, X1>X2 while X 1 is "
     "above X 2 + Diff, X1<X2 while it is below X 2 - Diff; X1=<X2, X1<>X2 and X1>=X2 are their combinations."},
    {"LIMIT",
     "Eight comparators of X 1: l n is a maximum alarm by \"Mode n\" \"MAX-Alarm\" (1 while X 1 is above L n, back "
     "to 0 when it falls to L n - Xsd) or a minimum alarm by \"MIN-Alarm\" (1 while X 1 is below L n, back to 0 at "
     "L n + Xsd); between the thresholds an output keeps its state, and X 1 equal to its limit sets none. \"Mode n\" "
     "written takes effect at the next start."},
    {"ALARM",
     "alarm is 1, by \"Fnc\", while X 1 is outside LimL..LimH (\"Mesval X1\"; it clears when X 1 is back inside by "
     "the hysteresis Lxsd), while X 1 is outside or \"fail\" is 1 (\"X1 + fail\"), or while fail is 1 (\"fail\"). "
     "\"stop\" acknowledges: alarm falls to 0, the value alarm stays off until X 1 is back inside its limits or "
     "jumps to the other limit, the fail alarm until fail drops. The alarm page shows what a VALARM input "
     "receives, not this block's title ([alarms](blocks.md#alarms-on-the-alarm-page))."},

    // --- Selection and storage -------------------------------------------------------------------
    {"SELD",
     "z 1 is one of d 1..d 4: picked by the number \"Select\" while it is wired (below 1.5 d 1, below 2.5 d 2, below "
     "3.5 d 3, else d 4), else by the pair \"sel h\", \"sel l\" (0 0 d 1, 0 1 d 2, 1 0 d 3, 1 1 d 4; any word but 0 "
     "counts as 1); \"Casc\" = Select - 3, for the Select of a further SELD (unchanged while Select is unwired)."},
    {"EXTR",
     "Max, Mid and Min are the largest, middle and smallest of X 1..X 3, and MaxNo, MidNo and MinNo the numbers "
     "1..3 of the inputs they come from. An unwired input, or one at ±1.5e37, does not count: with two valid inputs "
     "Mid equals Max, with one all three are that input, with none all three are 1.5e37 and the numbers 0."},
    {"PEAK",
     "Max and Min are the largest and the smallest X 1 since the last \"reset\" (which sets both to X 1); \"stop\" "
     "holds them."},
    {"TRST", "Y 1 follows X 1 while \"hold\" is 0 and keeps its value while hold is set."},
    {"SELC", "Y 1..Y 4 are the constants C 2.1..C 2.4 while \"sel\" is set, else C 1.1..C 1.4."},
    {"SELP",
     "Y 1 is C 1, C 2, C 3 or the input X 1, picked by the pair \"sel h\", \"sel l\" (0 0, 0 1, 1 0, 1 1; any word "
     "but 0 counts as 1)."},
    {"SELV1",
     "Y 1 is X 1..X 4, picked by the pair \"sel h\", \"sel l\" (0 0 X 1, 0 1 X 2, 1 0 X 3, 1 1 X 4; any word but 0 "
     "counts as 1)."},
    {"SELOUT",
     "X 1 goes to the output the pair \"sel h\", \"sel l\" picks (0 0 Y 1 .. 1 1 Y 4), the other three are 0; a "
     "selector word other than 0 and 1 leaves all four at 0."},
    {"RECIPE",
     "Y 1..Y 4 are the four values of set \"SetNo\" (rounded, 1..5), or the inputs X 1..X 4 while \"manual\" is set "
     "or SetNo lies outside 1..5 (a negative one too); a rising \"store\" teaches the four inputs into the set (and "
     "saves them). Casc = SetNo - 5, rounded, for a further RECIPE that holds the sets from 6 on."},
    {"2OF3",
     "Two-out-of-three voting: Y 1 is the mean of the valid inputs (wired, their \"fail\" 0) weighted by "
     "X1mult..X3mult (unwired: 1), Casc the sum of the weights averaged. Of three valid inputs that do not all "
     "agree within Diff, the pair that does is averaged (err 1 = 1), or all three with err 1 and err 2 when no pair "
     "does; two valid inputs further apart than Diff set both; a failed input sets err 1, two set err 2, and with "
     "every wired input failed Y 1 is 1.5e37. \"off\" takes X 1 (or the first valid input) as it is, with err 2 = 1. "
     "Weights that sum to 0 give the plain mean."},
    {"SELV2",
     "Y 1 is X 1..X 4, picked by the number \"Select\": below 1.5 X 1 (a negative or unwired Select too), below 2.5 "
     "X 2, below 3.5 X 3, else X 4. Casc = Select - 3: -2 and -1 for Select 1 and 2, 0 for 3, 1 for 4. Wired to "
     "the Select of a further SELV2 it makes that one pick its X 1 for Select up to 4 (fed from this one's Y 1) "
     "and its X 2..X 4 for 5..7: a chain of n selectors picks one of 4 + 3 × (n - 1) inputs, as a programmer's "
     "program selection does."},

    // --- Characteristic curves -----------------------------------------------------------------
    {"LINEAR",
     "Y 1 interpolates X 1 linearly between the points x(k), y(k) (up to 11; the first x(k) of -32000 ends the "
     "curve); above the last point Y 1 is its y, below the first it is the input \"Casc\" when that is wired, else "
     "y(1); with fewer than two points X 1 (or Casc) passes through. A point written takes effect in the next "
     "cycle."},
    {"GAP",
     "A dead band: Y 1 is 0 while X 1 lies within Low..High, X 1 - Low below it and X 1 - High above it (Low -1, "
     "High 1: X 1 = 3 gives 2, X 1 = -4 gives -3)."},
    {"CHAR",
     "Y 1 follows the straight segments through the points 1..Seg + 1 (\"Seg\" 1..10), holding y(1) below x(1) and "
     "y(Seg + 1) above x(Seg + 1). Points and Seg written take effect only at the next start."},

    // --- Trigonometry and texts ------------------------------------------------------------------
    {"SIN",
     "Y 1 = sin X 1, the angle in degrees (\"Select\" \"Ang.deg\") or radians (\"Radian\"); a result below 1e-6 in "
     "magnitude is 0 (sin 180° is 0); an angle beyond ±1.342e8 radians gives ±1.5e37 by its sign."},
    {"COS",
     "Y 1 = cos X 1, the angle in degrees or radians by \"Select\"; a result below 1e-6 in magnitude is 0; an angle "
     "beyond ±1.342e8 radians gives ±1.5e37 by its sign."},
    {"TAN",
     "Y 1 = tan X 1 on -90°..90° only (exclusive; in degrees or radians by \"Select\"): at or beyond ±90° Y 1 is "
     "1.5e37 for a positive angle and -1.5e37 for a negative one (180° gives 1.5e37, not 0)."},
    {"COT",
     "Y 1 = cot X 1 on 0°..180° only (exclusive; degrees or radians by \"Select\"): an angle at or below 0 gives "
     "1.5e37 (-45° too), one at or above 180° gives -1.5e37."},
    {"ARCSIN",
     "Y 1 = arcsin X 1, -90..90 in degrees (\"Select\" \"Ang.deg\") or -π/2..π/2 in radians; an X 1 beyond -1..1 "
     "gives 1.5e37 above 1 and -1.5e37 below -1, which a read through the character protocol answers as 999999. "
     "and -999999. (ARCSIN of 2 reads 999999.)."},
    {"ARCCOS",
     "Y 1 = arccos X 1, 0..180 in degrees or 0..π in radians by \"Select\"; an X 1 beyond -1..1 gives -1.5e37 "
     "above 1 and 1.5e37 below -1."},
    {"ARCTAN", "Y 1 = arctan X 1, -90..90 in degrees or -π/2..π/2 in radians by \"Select\", for every X 1."},
    {"ARCCOT",
     "Y 1 = arccot X 1 = 90° - arctan X 1, 0..180 in degrees or 0..π in radians by \"Select\", for every X 1."},
    {"TEXT",
     "Holds four texts (\"Text 1\"..\"Text 4\") that the display objects, the alarm page and a programmer's "
     "program names show: UsrTxt is \"Index\" truncated to a whole number (2.9 gives 2, -2.9 gives -2). Further "
     "TEXT blocks chain at \"Casc\" from this one's UsrTxt (ten at most, four texts each); \"AltLan\" takes the "
     "TEXT block with the same texts in the device's next language (language 0 shows this block's, 1 the one at "
     "AltLan, 2 that one's AltLan)."},

    // --- Timers and counters -------------------------------------------------------------------
    {"MONO",
     "Two retriggerable monoflops: Q1 is 1 for Tp1 seconds after the last rising edge of \"trig 1\", Q2 for Tp2 "
     "after the last falling edge of \"trig 2\" (rounded up to whole cycles; with \"Mode n\" \"Input Tin\" the time "
     "comes from the input Tp 1 or Tp 2, and an input of 0 or below gives one cycle); not Q1 and not Q2 are their "
     "inverses."},
    {"TIMER",
     "A switching clock on the device clock: z 1 is 1 from the start TS.Mo (month), TS.Dy (day), TS.Hr:TS.Mi "
     "(month or day 0: every month or day) for TD.Dy days, TD.Hr hours and TD.Mi minutes, once (\"Func 1\" "
     "\"Once\") or again by \"Func 2\": daily, Monday to Friday, Monday to Saturday (a start on a day left out moves "
     "to the next Monday) or weekly. \"disabl\" holds z 1 at 0. Week-D is the clock's weekday, 0 Sunday, 1 Monday "
     ".. 6 Saturday. While the clock is not valid the outputs stand still. \"Func 1\" and \"Func 2\" written take "
     "effect at the next start."},
    {"TONOFF",
     "Q follows d 1 delayed by Ton when d 1 turns on and by Toff when it turns off (whole cycles; with \"Mode\" "
     "\"Inputs\" the delays come from the inputs Ton and Toff, a negative one counting 0); a pulse shorter than the "
     "delay ahead of it is swallowed when the opposite delay is the shorter; not Q is the inverse of Q."},
    {"TIME2",
     "A started timer on the device clock: a rising \"start\" while idle waits TS.Dy days, TS.Hr hours and TS.Mi "
     "minutes, then z 1 is 1 for TD.Dy days, TD.Hr hours and TD.Mi minutes; \"end\" is 0 from the start until that "
     "is over; \"reset\" ends a run at once (end 1); \"disabl\" holds z 1 at 0. Week-D is the clock's weekday, 0 "
     "Sunday .. 6 Saturday. While the clock is not valid the outputs stand still."},
    {"PULS",
     "One-cycle pulses on z 1 at a rate proportional to where X 1 lies between X 0 and X 100 (X 1 held to that "
     "range): \"Puls/h\" pulses an hour at X 100, none at X 0. At most one pulse every second cycle: 18000 an hour "
     "in time group 1, 9000 in groups 2 and 3, 4500 in 4..7, 2250 in 8..15 (a larger Puls/h counts as that). "
     "Puls/h 0 gives a pulse in every cycle while X 1 is above X 0."},
    {"COUNT",
     "Counts whole numbers between Min and Max: a rising \"up\" adds 1 while \"down\" is 1, a rising \"down\" "
     "subtracts 1 while \"up\" is 1 (an unwired up or down reads 1, so that the other one counts), wrapping from "
     "Max to Min and from Min to Max; \"preset\" sets y0 or, with \"Mode\" \"InpPreset\", the input Preset "
     "(rounded, held to Min..Max); \"reset\" sets Min. carry is 0 while the count stands at Max counting up (up 0, "
     "down 1), borrow 0 while it stands at Min counting down, both 1 otherwise."},
    {"MEAN",
     "Mean is the mean of the last \"ValNo\" samples of X 1, taken every \"Sample\" (s, min or h by \"Unit\") or on "
     "each rising edge of \"trig\" when that is wired; while the first window fills it is the mean of the samples so "
     "far. \"ready\" is 1 for 0.8 s after each full window; \"disabl\" takes no samples; \"reset\" starts again from "
     "0. An input beyond ±1.5e37 enters as the bound."},

    // --- The device's I/O cards ------------------------------------------------------------------
    {"AINP1 AINP3 AINP4 AINP5 AINP6 TPS_IN UNI_IN",
     "The measured value of the device's analog input at the block's number: the channel's reading converted by "
     "the sensor type \"Typ\" (TPS_IN: \"Type_a\"; a temperature, or a linear signal scaled to x0..x100), filtered with the time "
     "constant Tfm and, with \"Xcorr\" On, corrected through the two points x1 in/out, x2 in/out. \"fail\" is 1 "
     "while the reading is out of the sensor's range or the channel reports a fault, and the output then holds the "
     "failure value by \"Fail\": Disabled 0, Upscale the range's end (x100 for a linear signal), Downscale its start "
     "(x0), Subst.val XFail; without an input module at the block's place the block fails too (Upscale: 100. for "
     "the default 0..20 mA). id_err: the channel is not of the kind the block needs."},
    {"AINP1 AINP6 UNI_IN",
     "A potentiometric transmitter (\"Pot.trans\") is calibrated on the block's page (commands 500 and 501 set x0 "
     "and x100 from the reading): a/m, inc and dec carry the page's manual mode and its step requests to the "
     "actuator, the input Y shows its position there, lock and hide lock and hide the page."},
    {"TC_IN U_IN",
     "Two inputs of a two-channel card (a and b), each as the single-channel inputs: Inp_a and Inp_b by \"Type\", "
     "filtered and scaled, fail_a and fail_b with the failure value by \"Fail\"; id_err: the channel is not the "
     "card the block needs (both outputs then fail)."},
    {"R_IN",
     "Two resistance inputs (a and b: resistance thermometers, resistances, potentiometers), each as the "
     "single-channel inputs, with the calibration of a potentiometer on the block's page (a/m, inc, dec per side, "
     "Y_a and Y_b its position); a non-zero \"Mode\" measures a only; id_err: the channel is not the card the block "
     "needs."},
    {"F_INP",
     "Claims a frequency and counter input and checks it: id_err is 1 while the channel is not that card; counting "
     "and measuring are the card's own, which the simulator has not, so its other outputs stay 0."},
    {"OUT1 OUT2 OUT3 OUT4 REL_OUT",
     "Drives the output at the block's number: from d 1 (\"Src\" Digital, inverted by \"Mode\") or from X 1 as a "
     "percent of x0..x100 (Src Analog; on a switching output on at 50.5 % and off at 49.5 %); a current output puts "
     "out that percent as 0..20 or 4..20 mA by \"Type\", held to 0..110 %. Without a fitting card nothing is "
     "written; REL_OUT sets id_err then."},
    {"SSR_OUT", "Two switching outputs a and b, each as OUT1's switching side; id_err: no fitting card."},
    {"S_OUT D_OUT DIGOUT",
     "Switches the card's digital outputs to the inputs d n, each inverted by its \"Inv\"; id_err (S_OUT, D_OUT): "
     "no fitting card, and the outputs are then off."},
    {"I_OUT U_OUT",
     "Two analog outputs a and b of a card: X_a and X_b as a percent of x0..x100, held to -25..110 %, put out as "
     "mA (0..20 or 4..20) or V (0..10, 2..10, ±10) by \"Type\"; id_err: no fitting card, and nothing is written."},
    {"PWM_OUT",
     "Two pulse-width outputs a and b: by \"Mode\" on/off from d_a, d_b (inverted by \"Dir\") or the percent of "
     "X_a, X_b on x0..x100 held to 0..100; id_err: no fitting card."},
    {"DIDO",
     "Two points a and b of the base card, each an input (\"Mode\" Input: z_a, z_b the point, inverted by its "
     "\"Inv_I\") or an output (Output: the point is d_a, d_b inverted by \"Inv_O\", which z_a, z_b show too); id_err: no fitting "
     "card."},
    {"D_IN DINPUT",
     "The states of the card's digital inputs on z 1.. (each inverted by its \"Inv\" where the block has one); "
     "id_err (D_IN): no fitting card."},
    {"LED", "Lights the four key-function icons of the top bar: icon n while d n (inverted by \"Inv n\") is 1."},

    // --- Programmers -------------------------------------------------------------------------------
    {"APROG",
     "Runs the setpoint profile of its data blocks (from \"DBlock\", see [programmers](blocks.md#a-programmer-and-"
     "its-data-blocks)): Wp ramps from Wp 0 through the segments' end values over their times (steps with \"WMode\" "
     "Step), held to W0..W100; TNetto is the net time run, TBrutt the time since the start with halts, TRest the "
     "time left (959999 for an endless program), SegNo the segment 1.. (0 at the very start, the last + 1 at the "
     "end), WEnd the segment's end value, SegRes its time left, ProgNo the program; run, reset and end say the "
     "state. It runs by its run command (the page, 500, or \"run\" wired); a broken chain keeps it in reset (status "
     "bit 3)."},
    {"DPROG",
     "As APROG for six digital tracks: do1..do6 follow the pattern of the running segment (its decimal digits, "
     "units for do1; a digit above 1 counts as 1), D 0 while reset, the last segment's after the end, the manual "
     "pattern in manual operation; the times and the state as APROG's."},
    {"APROGD APRGD2 DPROGD",
     "Holds ten segments of a programmer's program; output DBlock is its own number, which the programmer (at "
     "\"DBlock\") or the data block before it (at its \"DBlock\") takes; its input DBlock takes the next data "
     "block's output and an unwired one ends the chain. The first \"Tp n\" of -32000 ends the program."},

    // --- Bus, remote I/O, data exchange ----------------------------------------------------------
    {"CSEND",
     "Sends X 1..X 9 and di 1..di 16 to other devices in five objects of the system bus (an analog value that "
     "changed by \"delta\" or more, or a changed digital one, every second run; a counter every 20 runs, which keeps "
     "the receivers' valid at 1); valid is 1 while the device's own node is operational. Without the system-bus "
     "option nothing is sent."},
    {"CRCV",
     "Receives what the CSEND of the device at \"NodeId\" sends: Y 1..Y 9 and do 1..do 16 take its values and keep "
     "them when the link is lost; valid is 1 while values arrive (it falls 21 runs after the last change); id-err: "
     "no such partner (the simulator's bus has none, so valid stays 0)."},
    {"C_MX6x",
     "Couples a partner device of the other controller family at \"NodeId\": C 1..C 16 are the handles its MX6x "
     "blocks take, online, fail 1..3 and di1..di4 the partner's status; valid while it exchanges, id-err and et-err "
     "a missing or wrong partner (the simulator's bus has none)."},
    {"MX6x",
     "One controller of a C_MX6x partner (\"C x\" from the coupler's C n): X and Y are its process value and "
     "output, St1 and St2 its status bytes, xfail its sensor fault; W, Yman and the digital inputs go to it as "
     "commands; valid while its data are fresh, et-err: \"C x\" names no coupler's controller."},
    {"CPREAD CPWRIT",
     "Raw process data of a system-bus node: CPREAD puts the bytes of the objects COBid1 and COBid2 on R1 1..R1 8 "
     "and R2 1..R2 8 (0..255), CPWRIT writes T1 n and T2 n (truncated, low byte) into them; with \"Guard\" only "
     "while node NodeId is operational; valid while the data flow, id-err and et-err a node or id that cannot be "
     "used."},
    {"CSDO",
     "Reads (\"r/w\" 0) or writes (1) one object of another system-bus node on each rising edge of \"trig\": node, "
     "data type, index, sub-index and value from the inputs or, where they are unwired, the parameters; Y1read is "
     "the value read, ready 1 once done, err 1 for a bad request, a refused one or no answer within the time-out."},
    {"SAFE",
     "Passes X 1..X 8 to Y 1..Y 8 and d 1..d 8 to z 1..z 8, or puts out its safe values (the parameters Y n, z n) "
     "while \"select\" is set or the device is in its safe state."},
    {"C_TQ5x",
     "The bus coupler of a remote I/O rack at \"NodeId\": Slot 1..Slot 9 are the places its module blocks take at "
     "\"Slot x\"; it configures the modules and exchanges their data; valid while it does, id_err a wrong or missing "
     "coupler, et_err no system-bus option or the node taken twice."},
    {"TQ_DMS",
     "The strain-gauge module: AI 1 and AI 2 are its two bridge readings scaled by x0, x100 and Cn; rising "
     "set_t n, res_t n and zero_n send the tare, tare-reset and zero commands one at a time, and ready falls while "
     "one runs."},
    {"TQ_DI TQ_DO TQ_AI TQ_AI+ TQ_AO TQ_DMS",
     "A remote I/O module at its coupler's slot (\"Slot x\" from the coupler's Slot n): its inputs' values on the "
     "outputs (di n; AI n scaled to x0..x100, or a temperature by its sensor type), or its outputs from the inputs "
     "(do n; AO n as a percent of x0..x100); fail n a channel's fault; valid while the coupler exchanges, id_err a "
     "module of another kind at the slot, et_err a slot that names no coupler or is taken twice."},
    {"L1READ",
     "Hands d 1..d 12 and X 1..X 7 to the PC tools and the register map (blocks 1..20): the status bytes 0 and 1 "
     "hold d 1..d 6 and d 7..d 12 as bits, X 1..X 7 are read as single values (held to at most 999999)."},
    {"L1WRIT",
     "Puts out what a PC tool or master writes through the level-1 interface: z 1..z 15 the bits of the number "
     "written to 300, Y 1..Y 8 the values written to 301..308, from the block's second run after the write."},
    {"DPREAD DPWRIT",
     "The cyclic data of the fieldbus card: DPREAD sends d 1..d 16 and X 1..X 6, DPWRIT puts out what it receives "
     "(a float outside -29999..999999 keeps its output); b-err, p-err, c-err and d-err are the card's bus status "
     "(the simulator has no card)."},
    {"MBDATA",
     "Y 1..Y 16 are the parameters \"Block n\" and \"Num n\" name (a word parameter for Num up to the type's count "
     "of word parameters, then the float parameters; 0 without such a block), which the register map also reads and "
     "writes through this block."},
    {"PNSERV PNREAD PNWRIT",
     "The data of the PROFINET card: PNSERV moves the values of its PNREAD chains (each ten values, from inputs or "
     "other blocks' parameters) into the card's output areas and the card's input areas into its PNWRIT chains "
     "(ten values each, also written into other blocks' parameters); Status is the card's data type, valid 1 while "
     "it is valid."},
    {"AND_2", "z 1 is d 1 AND d 2, bit by bit (an unwired input counts as 1)."},
    {"OR_2", "z 1 is d 1 OR d 2, bit by bit."},
    {"CMP",
     "z 1 is 1 while X 1 compares with X 2 (the input when wired, else the parameter X2) as \"Mode\" says: >, ≥, "
     "<, ≤, = or ≠."},

    // --- Device functions and loggers ------------------------------------------------------------
    {"INFO",
     "Messages in the title band: while d n is 1, its text n takes turns with the page's title in the title band of "
     "the operating pages and their list (the next every 5 s); \"hide\" shows none."},
    {"STATUS",
     "The device's state as outputs: Minute, Hour, Day, Month, Year (two digits) and Week-D (0 Sunday) of the "
     "clock while it is valid (clock 1; else they keep their values), Langu. the language, PageNo the block whose "
     "page is shown, SysErr the device's error flags, fail 1 while an analog input fails, safe the safe state, "
     "switch the DH switch, fkey 1 while the function key is held, dp-err the fieldbus card's bus errors, io-err "
     "I/O boards not ready, pwrchk and start the power check (\"pwrchk\" set marks it). \"colour\" and "
     "\"di-inv\" choose the display's palette. p-hide, c-hide, m-hide and b-lock are 1 while the input of that "
     "name or the engineering's flag of it is set; those inputs and UsrLan are kept for the operating pages, "
     "which in the simulator act on none of them."},
    {"CONST", "Y 1..Y 16 are the constants C 1..C 16; the outputs 0 and 1 are those logic constants."},
    {"CALLPG",
     "On a rising edge of d1 opens the operating page of the block \"Bl-no\" names, when that block has one."},
    {"LOGGER EVTLOG",
     "Records into files on the device's SD card: LOGGER X 1..X 4 and d 1..d 6 (with the channels of the extensions "
     "chained at \"LogDat\") every sample interval or on \"trigger\", EVTLOG each change of d 1..d 10 with its "
     "text. The simulator has no card: run is 0, error 1 and Samples (Events) -1."},
    {"ALOGEX DLOGEX",
     "Four more analog (ALOGEX) or eight more digital (DLOGEX) channels of a LOGGER: the output LogDat, its own "
     "number, goes to the LogDat input of the LOGGER or of the extension before it, and its own LogDat input takes "
     "the next extension's."},

    // --- Visualisation -----------------------------------------------------------------------------
    {"VWERT",
     "A value page of six rows: Y n and z n are the operator's settings of the rows (a number, or a switch 0/1), "
     "changed on the page or by \"store\" from X n and d n; change is 1 in the run a setting changed and Line its "
     "row."},
    {"VBAR", "A page of two bars of X 1 and X 2 with marks: Y 1 and Y 2 are the operator's two settings."},
    {"VPARA",
     "A page of six parameters of other blocks: Y n is the parameter \"Block n\", \"Num n\" names, and a rising "
     "\"store\" writes X n into it; z n is the result of that write: 0 taken, else the code of the refusal (1: no "
     "block to write to)."},
    {"VTREND",
     "Samples X 1 into a ring of 250 every \"Sample\" or on each rising edge of \"sample\" for its trend page; X-125 "
     "is the oldest sample (for a further VTREND that goes on from it), ready 1 once the ring is full."},
    {"VIDLE",
     "After \"Time\" seconds without a touch the display shows the idle screen (the clock): idle is 1 then; "
     "\"awake\" and a present alarm keep it awake."},
    {"VALARM",
     "Collects eight alarms for the alarm page ([alarms](blocks.md#alarms-on-the-alarm-page)): Out n is 1 while "
     "alarm n is unacknowledged, whether Al n is still set or has gone since, and 0 once it is acknowledged (on the "
     "page, or by \"Ack\", which acknowledges all eight)."},
    {"VUSER",
     "A user page of up to 16 display objects: Obj n takes the object's Obj-No, X n and Y n its place in the page's "
     "area (next); No is its own number, for a link to this page."},
    {"TXTOBJ PROOBJ BAROBJ TRDOBJ PAROBJ IMGOBJ",
     "A display object of a user page: Obj-No is its own number, which the page's \"Obj n\" takes (the object "
     "shows only there)."},
    {"TXTOBJ",
     "Shows X 1 by \"Mode\": a number in its \"Format\" (Min and Max, when wired, narrow the format's range; "
     "beyond it the format's text above or below shows), a two-state text (Prefix for 0, Suffix for 1), a time "
     "(h:mm:ss of seconds) or a text of the TEXT blocks at X 1; by \"InKind\" a touch does nothing, opens the "
     "keypad or list for an entry (which the object then shows and keeps as its float 1), or opens the page of the "
     "block whose number X 1 carries."},
    {"PAROBJ",
     "Shows parameter \"ParNo\" of block \"Block\" by \"Kind\" (a word, a number with Dec decimals, a time, an "
     "entry of the text list from TextId, six binary digits) with its prefix and suffix; \"??????\" when it cannot "
     "be read, \"------\" for -32000; with \"InKind\" Entry a touch opens the dialog and writes the value entered "
     "into that parameter, with Page link it opens the page of the block whose number \"Page\" carries."},
    {"PROOBJ",
     "A bar 20 pixels high, 160 (\"Width\" 1) or 320 wide, filled with the progress of the APROG whose Bl-no "
     "\"Prog\" carries, of its program or its segment by \"Kind\", with the text line \"Text\" chooses (0 none, "
     "1 the segment's time left, 2 the net time, 3 the program's time left, 4 the program's name, 5 the segment, "
     "6..8 the name with the segment, the net time or the state); a touch opens that programmer's page."},
    {"BAROBJ",
     "A bar of X 1 on Start..End (empty below Start, full above End), horizontal or vertical, with an optional frame, "
     "a marker line at \"Marker\" and, with \"Text\" 1, the value with Dec decimals and the unit; \"hide\" hides "
     "it; a touch opens the page of the block whose number \"Page\" carries."},
    {"TRDOBJ",
     "Curves of the wired inputs X 1..X 4, each on its range Min n..Max n in its colour, sampled every \"Period\" "
     "seconds into rings of 500, with the value scale of the first wired curve on the right and the time labels "
     "(every \"LblStep\" samples) below or, with \"Legend\" 1, the curve names above; the newest sample is at "
     "the plot's right edge."},
    {"IMGOBJ",
     "Shows \"Pict 0\" or \"Pict 1\" of the user pictures by \"Mode\": Display the second while \"state\" is "
     "set; Push button the second while pressed (out 1); Toggle each press switches (kept); Page link a press opens "
     "the page of the block whose number \"Page\" carries. \"disable\" takes no touches."},
    {"VMSG",
     "Pops up the message box with its texts and icon when \"trigger\" rises (unless \"block\" is set): for \"Time\" "
     "seconds, or until OK by \"Mode\"; \"close\" closes it; shown is 1 while it is up."},
};

}  // namespace blockref
