// A float as "%.*f" writes it, without the C library's formatting machinery: the numbers of the
// display (values of 0 to 3 decimals, each cycle on the operating pages) are whole numbers of
// thousandths that an integer prints.
#pragma once

// Writes `value` with `decimals` (0..9) decimals into out (at most outlen - 1 characters and a
// NUL, as snprintf cuts) exactly as snprintf(out, outlen, "%.*f", decimals, (double)value):
// the value's exact binary fraction rounded half to even, a minus sign also for a negative
// value that rounds to zero. Returns the length of the whole text (as snprintf does).
int FW_FixedText(char* out, int outlen, float value, int decimals);
