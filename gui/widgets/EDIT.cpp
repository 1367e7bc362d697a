// EDIT widget: a single-line text field with a cursor, insert and overwrite modes, and a
// decimal value mode in which the text shows a signed integer with a shifted decimal point
// and the keys edit that number digit by digit.
#include <cstring>

#include "base/state_reset.h"
#include "gui/GUI_Private.h"
#include "gui/draw/GUI_Draw.h"
#include "gui/widgets/Widget_Intern.h"

namespace {

// Border is the number of pixels taken off the inside rectangle before text and cursor are placed.
// The colour arrays are indexed 0 enabled and 1 disabled in Paint; the setters accept index 0 to
// 2.
struct EDIT_PROPS {
  int16_t Align;
  int16_t Border;
  const GUI_FONT* pFont;
  GUI_COLOR aTextColor[3];  // enabled, disabled, selected
  GUI_COLOR aBkColor[3];    // enabled, disabled, selected
};

// MaxLen limits the text in characters, and BufferSize is the buffer's size in bytes. In text mode
// CursorPos and SelSize count characters; the decimal-mode code uses CursorPos as a byte index
// into the text. SetDecMode installs pfAddKeyEx and pfUpdateBuffer to take over key handling and
// rebuild the text. Min and Max bound CurrentValue.
struct EDIT_Obj {
  static constexpr uint32_t kTag = WIDGET_TAG('E', 'D', 'I', 'T');
  static constexpr const char* kLockError = "EDIT:\nWrong handle type or Object not init'ed in EDIT_LockH()";
  WIDGET Widget;
  GUI_HMEM hText;
  int16_t MaxLen;
  uint16_t BufferSize;
  int32_t Min, Max;
  uint8_t NumDecs;
  int32_t CurrentValue;
  int32_t CursorPos;
  int32_t SelSize;
  uint8_t EditMode;  // 1 = overwrite
  uint8_t XSizeCursor;
  uint8_t Flags;
  EDIT_ADDKEYEX* pfAddKeyEx;
  EDIT_UPDATE_FUNC* pfUpdateBuffer;
  EDIT_PROPS Props;
  WM_HTIMER hTimer;
  uint8_t CursorVisible;
  // Set when the creator was given any maxLen other than -1; only then does SetDecMode derive
  // MaxLen from the range.
  uint8_t AutoLen;
};

constexpr EDIT_PROPS kDefaultProps = {GUI_TA_LEFT | GUI_TA_VCENTER, 1, &GUI_FontProp13,
                           {0x000000, 0x808080, 0xFFFFFF}, {0xFFFFFF, 0xC0C0C0, 0x000000}};
EDIT_PROPS DefaultProps = kDefaultProps;

// The handle is locked again after every allocation, because a heap block may move.
EDIT_Obj* Obj(WM_HWIN h) { return WIDGET__Lock<EDIT_Obj>(h); }
char* Text(EDIT_Obj* p) { return p->hText ? static_cast<char*>(GUI_ALLOC_h2p(p->hText)) : nullptr; }
// Counts characters as GUI_UC decodes them, which can differ from bytes; a missing buffer counts
// as 0.
int NumChars(EDIT_Obj* p) {
  const char* s = Text(p);
  return s ? GUI_UC_CountChars(s) : 0;
}
int CharToByte(EDIT_Obj* p, int pos) {
  const char* s = Text(p);
  return s ? GUI_UC_CharsToBytes(s, pos) : 0;
}

// Makes the buffer hold at least `needed` bytes: it grows by the missing size plus 16 bytes.
bool Reserve(WM_HWIN hObj, int needed) {
  EDIT_Obj* p = Obj(hObj);
  if (!p) return false;
  // Without a buffer one is always allocated, even for a small need.
  if (needed <= p->BufferSize && p->hText) return true;
  // The first allocation is exactly `needed`. Growth gives needed + 16: BufferSize 9 with needed
  // 12 becomes 28. BufferSize is 16 bits, hence the 0xFFFF limit.
  int size = p->hText ? p->BufferSize + (needed - p->BufferSize) + 16 : needed;
  if (size > 0xFFFF) return false;
  GUI_HMEM hOld = p->hText;
  GUI_HMEM hNew = hOld ? GUI_ALLOC_Realloc(hOld, size) : GUI_ALLOC_AllocZero(size);
  if (!hNew) return false;
  p = Obj(hObj);
  // A fresh buffer starts as an empty string.
  if (!hOld) static_cast<char*>(GUI_ALLOC_h2p(hNew))[0] = 0;
  p->hText = hNew;
  p->BufferSize = uint16_t(size);
  return true;
}

void SetCursorPos(EDIT_Obj* p, int pos) {
  int n = NumChars(p);
  // In overwrite mode the cursor must stand on a character, so it stops one before MaxLen.
  // Example: MaxLen 8 with 8 characters gives 7 there and 8 in insert mode.
  int limit = p->EditMode ? p->MaxLen - 1 : p->MaxLen;
  if (pos > n) pos = n;
  if (pos > limit) pos = limit;
  if (pos < 0) pos = 0;
  p->CursorPos = pos;
  // Every cursor move drops the selection.
  p->SelSize = 0;
}

void DeleteChar(EDIT_Obj* p) {
  char* s = Text(p);
  // Nothing happens at or past the end, and nothing without text.
  if (!s || p->CursorPos >= GUI_UC_CountChars(s)) return;
  int off = CharToByte(p, p->CursorPos);
  int size = GUI_UC_GetCharSize(s + off);
  // The tail moves down by the byte size of the removed character, terminator included.
  std::memmove(s + off, s + off + size, std::strlen(s + off + size) + 1);
}

bool InsertChar(WM_HWIN hObj, uint16_t c) {
  EDIT_Obj* p = Obj(hObj);
  // A full text refuses the character; the caller sees false and does not move the cursor.
  if (NumChars(p) >= p->MaxLen) return false;
  int size = GUI_UC_CalcSizeOfChar(c);
  int len = p->hText ? int(std::strlen(Text(p))) : 0;
  if (!Reserve(hObj, len + size + 1)) return false;
  p = Obj(hObj);
  char* s = Text(p);
  int off = CharToByte(p, p->CursorPos);
  // The tail, terminator included, moves up by the encoded size; then the character is encoded
  // into the gap at the cursor. The cursor itself stays where it is.
  std::memmove(s + off + size, s + off, size_t(len - off + 1));
  GUI_UC_Encode(s + off, c);
  return true;
}

void Notify(WM_HWIN hObj, int code) { WM_NotifyParent(hObj, code); }

// ---- Decimal value mode ------------------------------------------------------------------------
int Digits(int32_t v, int shift) {
  // INT32_MIN cannot be negated, so INT32_MAX stands in for it; both have ten digits.
  int n = GUI__CountDecDigits(v < 0 ? (v == INT32_MIN ? INT32_MAX : -v) : v);
  if (v < 0) {
    ++n;
    // A negative value with exactly `shift` digits needs a 0 before the separator. Example: -5
    // with shift 1: one digit, plus the minus makes 2, which equals shift + 1, so 3 ("-05", shown
    // as "-0.5").
    if (n == shift + 1) ++n;
  }
  return n;
}

bool IsSign(char c) { return c == '+' || c == '-'; }

void UpdateDec(WM_HWIN hObj) {
  EDIT_Obj* p = Obj(hObj);
  if (!p) return;
  int maxLen = p->MaxLen;
  // The text buffer must hold MaxLen characters plus room to spare, since UpdateDec writes into it
  // below.
  if (!Reserve(hObj, maxLen + 2)) return;
  p = Obj(hObj);
  // The number is formatted into a local buffer and copied into the text buffer only after
  // truncation.
  char aBuf[40];
  char* s = aBuf;
  int32_t v = p->CurrentValue;
  int shift = p->NumDecs;
  int places;
  if (p->Flags & GUI_EDIT_SIGNED) {
    // A positive signed value gives up one place for the plus sign written in front.
    places = v > 0 ? maxLen - 1 : maxLen;
    GUI__AddPlusSign(v, &s);
  } else {
    places = maxLen;
    // An unsigned non-negative value never gets more than ten places.
    if (v >= 0 && places > 10) places = 10;
  }
  // Room for the sign and the separator besides at least one digit; never more than fits.
  int least = 1 + (v < 0 ? 1 : 0) + (shift ? 1 : 0);
  // Example: -5 with shift 1 needs at least 3 places.
  if (places < least) places = least;
  if (places > 12) places = 12;
  GUI_AddDecShift(v, uint8_t(places), uint8_t(shift), &s);
  int len = int(s - aBuf);
  if (len > maxLen) {
    len = maxLen;
    aBuf[len] = 0;
  }
  // Leading zeros: blanks with the flag, the sign moving next to the first digit.
  if (p->Flags & GUI_EDIT_SUPPRESS_LEADING_ZEROES) {
    int i = IsSign(aBuf[0]) ? 1 : 0;
    // `last` is the last index that may be blanked, so that one digit stays before the separator.
    // Example: maxLen 6 and shift 2 give last = 1, so "001.50" becomes "  1.50". The loop also
    // stops at the first non-zero digit, before the separator and at the end.
    int last = shift > 0 ? maxLen - shift - 3 : maxLen - 2;
    char dec = GUI_GetDecChar();
    for (; i <= last && i < len; ++i) {
      if (aBuf[i] != '0' || aBuf[i + 1] == dec || aBuf[i + 1] == 0) break;
      aBuf[i] = ' ';
      // The sign follows the blanks. Example with maxLen 4 and shift 0: "-005" becomes " -05" and
      // then "  -5".
      if (i > 0 && IsSign(aBuf[i - 1])) {
        aBuf[i] = aBuf[i - 1];
        aBuf[i - 1] = ' ';
      }
    }
  }
  std::memcpy(Text(p), aBuf, size_t(len) + 1);
  WM_InvalidateWindow(hObj);
}

void SetValueEx(WM_HWIN hObj, int32_t value, bool isUnsigned) {
  EDIT_Obj* p = Obj(hObj);
  if (!p) return;
  if (isUnsigned) {
    // The unsigned path compares as uint32_t, so a value such as 0x80000000 counts as large rather
    // than negative.
    if (uint32_t(value) < uint32_t(p->Min)) value = p->Min;
    if (uint32_t(value) > uint32_t(p->Max)) value = p->Max;
  } else {
    if (value < p->Min) value = p->Min;
    if (value > p->Max) value = p->Max;
  }
  // An unchanged value rebuilds nothing and sends no note.
  if (value == p->CurrentValue) return;
  p->CurrentValue = value;
  EDIT_UPDATE_FUNC* pfUpdate = p->pfUpdateBuffer;
  // Only in decimal mode is there an update function, so the text follows the value only there.
  if (pfUpdate) pfUpdate(hObj);
  WM_InvalidateWindow(hObj);
  Notify(hObj, WM_NOTE_VALUE_CHANGED);
}

// 64 bits, so ten digits' worth of places cannot overflow.
int64_t Pow10(int n) {
  int64_t r = 1;
  while (n-- > 0) r *= 10;
  return r;
}

// Moves by one byte within the text. When it lands on the separator it steps once more the same
// way, or back again if that would leave the text. Example: "12.5" with the cursor at 1, moving
// +1, reaches 2, which is the separator, so the cursor goes to 3.
void DecMoveCursor(WM_HWIN hObj, int dir) {
  EDIT_Obj* p = Obj(hObj);
  const char* s = Text(p);
  if (!s) return;
  char dec = GUI_GetDecChar();
  int n = int(std::strlen(s));
  int pos = p->CursorPos + dir;
  if (pos < 0) pos = 0;
  if (pos > n - 1) pos = n - 1;
  if (pos >= 0 && s[pos] == dec) {
    int next = pos + dir;
    if (next < 0 || next > n - 1) next = pos - dir;
    pos = next;
  }
  if (pos < 0) pos = 0;
  p->CursorPos = pos;
  p->SelSize = 0;
}

void DecKeyHandler(WM_HWIN hObj, int key) {
  EDIT_Obj* p = Obj(hObj);
  if (!p) return;
  const char* s = Text(p);
  if (!s) {
    // With no text yet, any key only builds the text.
    UpdateDec(hObj);
    return;
  }
  char dec = GUI_GetDecChar();
  int pos = p->CursorPos;
  int n = int(std::strlen(s));
  char c = pos < n ? s[pos] : 0;
  bool signMode = (p->Flags & GUI_EDIT_SIGNED) != 0;
  switch (key) {
    case 16:
      DecMoveCursor(hObj, -1);
      break;
    case 18:
      DecMoveCursor(hObj, +1);
      break;
    case 17:
    case 19: {
      int32_t v = p->CurrentValue;
      if (IsSign(c)) {
        // With the cursor on the sign, key 17 or 19 negates the value; INT32_MIN becomes
        // INT32_MAX.
        EDIT_SetValue(hObj, v <= 0 ? (v == INT32_MIN ? INT32_MAX : -v) : -v);
        break;
      }
      // The digits right of the cursor, not counting the separator, give the power of ten of the
      // digit under it. Example: "12.5" (value 125) with the cursor on the 1 steps by 100, to 225
      // ("22.5").
      int places = 0;
      for (int i = pos + 1; i < n; ++i)
        if (s[i] != dec) ++places;
      // In signed mode, zero gets maxLen places rather than maxLen - 1 in UpdateDec, so its text
      // is one place wider and the count drops by one.
      if (signMode && v == 0 && places > 0) --places;
      int64_t nv = int64_t(v) + (key == 17 ? Pow10(places) : -Pow10(places));
      if (nv > INT32_MAX || nv < INT32_MIN) break;  // no overflow
      EDIT_SetValue(hObj, int32_t(nv));
      p = Obj(hObj);
      if (signMode) {
        // A sign appears or vanishes as the value leaves or reaches zero, so the cursor shifts
        // with it and stays on the same digit.
        if (v != 0 && p->CurrentValue == 0 && p->CursorPos > 0) --p->CursorPos;
        if (v == 0 && p->CurrentValue != 0) ++p->CursorPos;
      }
      break;
    }
    case '+':
    case '-':
      // Sign keys act only on the first position; for example '+' on -7 gives 7. The cursor then
      // leaves the sign.
      if (pos == 0) {
        int32_t v = p->CurrentValue;
        if ((key == '+' && v < 0) || (key == '-' && v > 0)) EDIT_SetValue(hObj, v == INT32_MIN ? INT32_MAX : -v);
        DecMoveCursor(hObj, +1);
      }
      break;
    default:
      // The digit replaces the character under the cursor in a copy, and the whole copy is read
      // back as a number. The separator and other characters are skipped; blanks count as zeros
      // only with the suppress flag. Example: "12.5" with the cursor at 1 and '7' reads as 175.
      // EDIT_SetValue then applies Min and Max.
      if (key >= '0' && key <= '9' && !IsSign(c) && pos < n) {
        char aBuf[40];
        std::memcpy(aBuf, s, size_t(n) + 1);
        aBuf[pos] = char(key);
        bool negative = false, blanks = (p->Flags & GUI_EDIT_SUPPRESS_LEADING_ZEROES) != 0;
        int64_t v = 0;
        for (int i = 0; i < n; ++i) {
          char d = aBuf[i];
          if (d == '-') negative = true;
          if (d >= '0' && d <= '9')
            v = v * 10 + (d - '0');
          else if (d == ' ' && blanks)
            v = v * 10;
          // The cap applies at every step, so a long text cannot grow past 32 bits; a negative
          // result is at worst -INT32_MAX.
          if (v > INT32_MAX) v = INT32_MAX;
        }
        EDIT_SetValue(hObj, int32_t(negative ? -v : v));
        DecMoveCursor(hObj, +1);
      }
      break;
  }
  // The text is rebuilt after every key, even when the value stayed the same.
  UpdateDec(hObj);
  // The cursor never stands on the separator.
  p = Obj(hObj);
  s = Text(p);
  if (s && p->CursorPos < int(std::strlen(s)) && s[p->CursorPos] == dec) DecMoveCursor(hObj, +1);
}

// ---- Text keys -------------------------------------------------------------------------------
void AddKey(WM_HWIN hObj, int key) {
  EDIT_Obj* p = Obj(hObj);
  if (!p) return;
  // An installed handler takes over all key handling; the built-in text editing below is skipped.
  if (p->pfAddKeyEx) {
    p->pfAddKeyEx(hObj, key);
    WM_InvalidateWindow(hObj);
    return;
  }
  switch (key) {
    case 8:
      // Key 8 deletes the character before the cursor; at position 0 it does nothing.
      if (p->CursorPos > 0) {
        SetCursorPos(p, p->CursorPos - 1);
        DeleteChar(p);
        Notify(hObj, WM_NOTE_VALUE_CHANGED);
      }
      break;
    case 16:
      SetCursorPos(p, p->CursorPos - 1);
      break;
    case 18:
      SetCursorPos(p, p->CursorPos + 1);
      break;
    case 17:
    case 19: {
      char* s = Text(p);
      if (!s || p->CursorPos >= GUI_UC_CountChars(s)) break;
      char* pc = s + CharToByte(p, p->CursorPos);
      // Keys 17 and 19 step the code of the character under the cursor up or down by one.
      uint16_t c = GUI_UC_GetCharCode(pc);
      int nc = key == 17 ? c + 1 : c - 1;
      // Only a code of the same byte size that survives encoding (never the terminator).
      char aEnc[4] = {};
      // The new code must have the same encoded size, so the text keeps its length and the encode
      // in place overwrites only this character. The trial encode into aEnc rejects codes that do
      // not decode back to themselves.
      if (nc < 1 || nc > 0xFFFF || GUI_UC_CalcSizeOfChar(uint16_t(nc)) != GUI_UC_GetCharSize(pc)) break;
      GUI_UC_Encode(aEnc, uint16_t(nc));
      if (GUI_UC_GetCharCode(aEnc) != nc) break;
      GUI_UC_Encode(pc, uint16_t(nc));
      Notify(hObj, WM_NOTE_VALUE_CHANGED);
      break;
    }
    case 29:
      // Key 29 toggles overwrite mode. Switching it on clamps the cursor again, to MaxLen - 1.
      if (p->EditMode) {
        p->EditMode = 0;
      } else {
        p->EditMode = 1;
        SetCursorPos(p, p->CursorPos);
      }
      break;
    case 30: {
      int before = NumChars(p);
      DeleteChar(p);
      // Key 30 deletes at the cursor; the parent hears of it only if a character really went.
      if (NumChars(p) != before) Notify(hObj, WM_NOTE_VALUE_CHANGED);
      break;
    }
    default:
      // Codes 32 to 0xFFFF are inserted as characters. In overwrite mode the character under the
      // cursor is deleted first, so a full text can still be overwritten.
      if (key > 31 && key <= 0xFFFF) {
        bool deleted = false;
        if (p->EditMode) {
          int before = NumChars(p);
          DeleteChar(p);
          deleted = NumChars(p) != before;
        }
        if (InsertChar(hObj, uint16_t(key))) {
          p = Obj(hObj);
          SetCursorPos(p, p->CursorPos + 1);
          Notify(hObj, WM_NOTE_VALUE_CHANGED);
        } else if (deleted) {
          Notify(hObj, WM_NOTE_VALUE_CHANGED);
        }
      }
      break;
  }
  WM_InvalidateWindow(hObj);
}

// ---- Paint and pointer -------------------------------------------------------------------------
void TextRect(EDIT_Obj* p, GUI_RECT* pRect) {
  WIDGET__GetInsideRect(&p->Widget, pRect);
  GUI__ReduceRect(pRect, pRect, p->Props.Border);
}

// x position of the start of the text in the text rectangle.
int TextStartX(EDIT_Obj* p, const GUI_RECT& r, const char* s) {
  int w = s ? GUI_GetStringDistX(s) : 0;
  switch (p->Props.Align & GUI_TA_HORIZONTAL) {
    case GUI_TA_RIGHT:
      return r.x1 + 1 - w;
    case GUI_TA_HCENTER:
      return r.x0 + (r.x1 - r.x0 + 1 - w) / 2;
    default:
      return r.x0;
  }
}

int PrefixWidth(const char* s, int numChars) {
  int w = 0;
  // Stops at the end of the string, so a count past the text gives the whole width.
  for (int i = 0; i < numChars && *s; ++i) w += GUI_GetCharDistX(GUI_UC_GetCharCodeInc(&s));
  return w;
}

void Paint(WM_HWIN hObj) {
  EDIT_Obj* p = Obj(hObj);
  if (!p) return;
  int i = WM_IsEnabled(hObj) ? 0 : 1;
  GUI_RECT rInside;
  WIDGET__GetInsideRect(&p->Widget, &rInside);
  GUI_SetBkColor(p->Props.aBkColor[i]);
  GUI_ClearRectEx(&rInside);
  GUI_SetFont(p->Props.pFont);
  GUI_RECT r;
  TextRect(p, &r);
  const char* s = Text(p);
  GUI_SetColor(p->Props.aTextColor[i]);
  GUI_SetTextMode(GUI_TEXTMODE_TRANS);
  if (s && *s) {
    GUI_RECT rText = r;
    GUI_DispStringInRect(s, &rText, p->Props.Align);
  }
  if ((p->Widget.State & WIDGET_STATE_FOCUS) && p->CursorVisible) {
    // The cursor's x is the text start plus the width of the characters before it.
    int x0 = TextStartX(p, r, s) + (s ? PrefixWidth(s, p->CursorPos) : 0);
    // The width is the selected characters' width when there is a selection, or the width of the
    // character under the cursor in overwrite mode; otherwise it is XSizeCursor, or 1 when that is
    // 0.
    int w = p->XSizeCursor ? p->XSizeCursor : 1;
    int n = s ? GUI_UC_CountChars(s) : 0;
    if (p->SelSize > 0 && s) {
      w = PrefixWidth(s, p->CursorPos + p->SelSize) - PrefixWidth(s, p->CursorPos);
    } else if (p->EditMode && s && p->CursorPos < n) {
      const char* pc = s + GUI_UC_CharsToBytes(s, p->CursorPos);
      w = GUI_GetCharDistX(GUI_UC_GetCharCode(pc));
    }
    if (w < 1) w = 1;
    int h = GUI_GetFontSizeY();
    // Font-high and centred, clipped to the text rectangle. Example: rows 2 to 17 with a 13-pixel
    // font give y0 = 3, so rows 3 to 15 are inverted.
    int y0 = r.y0 + (r.y1 - r.y0 + 1 - h) / 2;
    GUI_InvertRect(x0, y0 < r.y0 ? r.y0 : y0, x0 + w - 1, y0 + h - 1 > r.y1 ? r.y1 : y0 + h - 1);
  }
  WIDGET__EFFECT_DrawDown(&p->Widget);
}

// Walks the characters until x falls inside one; the cursor goes before that character, or after
// the last one when x is past the text. Example: start 10 and widths 6: x = 21 gives pos 1. The
// font is set only for the measuring and then put back.
void SetCursorAtPixel(WM_HWIN hObj, int x) {
  EDIT_Obj* p = Obj(hObj);
  const char* s = Text(p);
  if (!s) {
    SetCursorPos(p, 0);
    return;
  }
  const GUI_FONT* pOld = GUI_SetFont(p->Props.pFont);
  GUI_RECT r;
  TextRect(p, &r);
  int px = TextStartX(p, r, s);
  int pos = 0;
  const char* q = s;
  if (x < px) {
    pos = 0;
  } else {
    while (*q) {
      int w = GUI_GetCharDistX(GUI_UC_GetCharCodeInc(&q));
      if (x < px + w) break;
      px += w;
      ++pos;
    }
  }
  GUI_SetFont(pOld);
  SetCursorPos(p, pos);
  WM_InvalidateWindow(hObj);
}

void Callback(WM_MESSAGE* pMsg) {
  WM_HWIN hObj = pMsg->hWin;
  EDIT_Obj* p = WIDGET__LockMsg<EDIT_Obj>(pMsg);
  if (!p) return;
  if (!WIDGET_HandleActive(hObj, pMsg)) return;
  switch (pMsg->MsgId) {
    case WM_MSG_DELETE: {
      p = Obj(hObj);
      GUI_HMEM hText = p->hText;
      p->hText = 0;
      GUI_ALLOC_Free(hText);
      break;
    }
    case WM_MSG_KEY: {
      const WM_KEY_INFO* pKey = WIDGET__KeyInfo(pMsg);
      if (pKey && pKey->PressedCnt > 0) {
        switch (pKey->Key) {
          // These key codes are not edited; they, and every key-up, go on to WM_DefaultProc.
          case 9:
          case 10:
          case 13:
          case 27:
          case 33:
          case 34:
            break;
          default:
            AddKey(hObj, pKey->Key);
            return;
        }
      }
      break;
    }
    case WM_MSG_PAINT:
      Paint(hObj);
      return;
    case WM_MSG_TIMER: {
      // Each tick flips the cursor and restarts the same timer, so the blink goes on until
      // EDIT_EnableBlink turns it off.
      p->CursorVisible ^= 1;
      WM_HTIMER hTimer = p->hTimer;
      WM_InvalidateWindow(hObj);
      WM_RestartTimer(hTimer, 0);
      return;
    }
    case WM_MSG_PID_TOUCH: {
      const GUI_PID_STATE* pState = WIDGET__PIDState(pMsg);
      if (!pState) {
        Notify(hObj, WM_NOTE_MOVED_OUT);
      } else if (pState->Pressed) {
        // Every pressed message moves the cursor to the pointer's x, so dragging moves it too.
        SetCursorAtPixel(hObj, pState->x);
        Notify(hObj, WM_NOTE_CLICKED);
      } else {
        Notify(hObj, WM_NOTE_RELEASED);
      }
      return;
    }
    default:
      break;
  }
  WM_DefaultProc(pMsg);
}

}  // namespace

WM_HWIN EDIT_CreateUser(int x0, int y0, int xSize, int ySize, WM_HWIN hParent, uint32_t winFlags, int /*exFlags*/,
                        int id, int maxLen, int numExtraBytes) {
  GUI_LockGuard lock;
  if (numExtraBytes < 0) numExtraBytes = 0;
  WM_HWIN h = WM_CreateWindowAsChild(x0, y0, xSize, ySize, hParent, winFlags, Callback,
                                     int(sizeof(EDIT_Obj) - sizeof(WM_Obj)) + numExtraBytes);
  if (!h) {
    GUI_ErrorOut("EDIT:\nEDIT_CreateUser() failed");
    return 0;
  }
  auto* p = static_cast<EDIT_Obj*>(GUI_ALLOC_h2p(h));
  WIDGET__Init(&p->Widget, id, WIDGET_STATE_FOCUSABLE);
  p->Widget.DebugId = EDIT_Obj::kTag;
  p->Props = DefaultProps;
  p->XSizeCursor = 1;
  p->CursorVisible = 1;
  // Read before the clamps below turn maxLen into a valid length.
  p->AutoLen = maxLen != -1;
  p->Min = INT32_MIN;
  p->Max = INT32_MAX;
  // A length of 0 or less becomes 8; the cap keeps MaxLen + 1 within int16_t.
  if (maxLen <= 0) maxLen = 8;
  if (maxLen > 0x7FFE) maxLen = 0x7FFE;
  p->MaxLen = int16_t(maxLen);
  // The buffer for MaxLen characters plus the terminator is allocated up front; if that fails, the
  // window is deleted and 0 returned.
  if (!Reserve(h, maxLen + 1)) {
    GUI_ErrorOut("EDIT:\nFailed to alloc buffer in EDIT_CreateUser()");
    WM_DeleteWindow(h);
    return 0;
  }
  WM_InvalidateWindow(h);
  return h;
}
WM_HWIN EDIT_CreateEx(int x0, int y0, int xSize, int ySize, WM_HWIN hParent, uint32_t winFlags, int exFlags, int id,
                      int maxLen) {
  return EDIT_CreateUser(x0, y0, xSize, ySize, hParent, winFlags, exFlags, id, maxLen, 0);
}
WM_HWIN EDIT_Create(int x0, int y0, int xSize, int ySize, int id, int maxLen, uint32_t flags) {
  return EDIT_CreateUser(x0, y0, xSize, ySize, 0, flags, 0, id, maxLen, 0);
}
WM_HWIN EDIT_CreateAsChild(int x0, int y0, int xSize, int ySize, WM_HWIN hParent, int id, uint32_t flags,
                           int maxLen) {
  return EDIT_CreateUser(x0, y0, xSize, ySize, hParent, flags, 0, id, maxLen, 0);
}
WM_HWIN EDIT_CreateIndirect(const GUI_DIALOG_ITEM* pItem, WM_HWIN hParent, int x0, int y0, WM_CALLBACK*) {
  // Para is the length, and the item's Flags also become the text alignment.
  WM_HWIN h = EDIT_CreateUser(pItem->x0 + x0, pItem->y0 + y0, pItem->xSize, pItem->ySize, hParent, 0, pItem->Flags,
                              pItem->Id, pItem->Para, int(pItem->NumExtraBytes));
  if (h) EDIT_SetTextAlign(h, pItem->Flags);
  return h;
}

void EDIT_SetText(WM_HWIN hObj, const char* s) {
  GUI_LockGuard lock;
  EDIT_Obj* p = Obj(hObj);
  if (!p) return;
  // A null text frees the buffer and resets cursor and selection.
  if (!s) {
    if (!p->hText) return;
    GUI_HMEM hText = p->hText;
    p->hText = 0;
    p->BufferSize = 0;
    p->CursorPos = 0;
    p->SelSize = 0;
    GUI_ALLOC_Free(hText);
    WM_InvalidateWindow(hObj);
    return;
  }
  int numChars = GUI_UC_CountChars(s);
  // The text is cut at MaxLen characters, then counted in bytes.
  if (numChars > p->MaxLen) numChars = p->MaxLen;
  int numBytes = GUI_UC_CharsToBytes(s, numChars);
  const char* pOld = Text(p);
  // Identical text changes nothing: no cursor move and no repaint.
  if (pOld && int(std::strlen(pOld)) == numBytes && std::memcmp(pOld, s, size_t(numBytes)) == 0) return;
  // The source may lie in the GUI heap: copy it before the buffer may move.
  char aSmall[64];
  char* pCopy = aSmall;
  GUI_HMEM hCopy = 0;
  // Texts of 64 bytes or more are copied into the heap instead of onto the stack. That copy's
  // pointer is fetched again after Reserve, which may move blocks.
  if (numBytes >= int(sizeof(aSmall))) {
    hCopy = GUI_ALLOC_AllocNoInit(numBytes + 1);
    if (!hCopy) return;
    pCopy = static_cast<char*>(GUI_ALLOC_h2p(hCopy));
  }
  std::memcpy(pCopy, s, size_t(numBytes));
  if (!Reserve(hObj, numBytes + 1)) {
    GUI_ALLOC_Free(hCopy);
    return;
  }
  if (hCopy) pCopy = static_cast<char*>(GUI_ALLOC_h2p(hCopy));
  p = Obj(hObj);
  char* d = Text(p);
  std::memcpy(d, pCopy, size_t(numBytes));
  d[numBytes] = 0;
  GUI_ALLOC_Free(hCopy);
  p = Obj(hObj);
  p->CursorPos = numChars;
  // The cursor goes after the text, or onto the last character in overwrite mode when the text
  // fills MaxLen.
  if (p->EditMode && numChars >= p->MaxLen) p->CursorPos = p->MaxLen - 1;
  p->SelSize = 0;
  WM_InvalidateWindow(hObj);
}
void EDIT_GetText(WM_HWIN hObj, char* pBuffer, int size) {
  GUI_LockGuard lock;
  // The result is always terminated and holds at most size - 1 bytes of text.
  if (!pBuffer || size <= 0) return;
  pBuffer[0] = 0;
  EDIT_Obj* p = Obj(hObj);
  const char* s = p ? Text(p) : nullptr;
  if (!s) return;
  int n = int(std::strlen(s));
  if (n > size - 1) n = size - 1;
  std::memcpy(pBuffer, s, size_t(n));
  pBuffer[n] = 0;
}
int EDIT_GetNumChars(WM_HWIN hObj) {
  GUI_LockGuard lock;
  EDIT_Obj* p = Obj(hObj);
  return p ? NumChars(p) : 0;
}
void EDIT_SetMaxLen(WM_HWIN hObj, int maxLen) {
  GUI_LockGuard lock;
  EDIT_Obj* p = Obj(hObj);
  if (!p || maxLen < 0 || maxLen > 0x7FFE) return;
  char* s = Text(p);
  int len = s ? int(std::strlen(s)) : 0;
  // A text longer than the new limit is cut at that many characters.
  if (s && NumChars(p) > maxLen) {
    len = GUI_UC_CharsToBytes(s, maxLen);
    s[len] = 0;
  }
  // The buffer never gets smaller than the remaining text: maxLen 5 and a 3-byte text give 6
  // bytes.
  int size = (maxLen > len ? maxLen : len) + 1;
  GUI_HMEM hNew = p->hText ? GUI_ALLOC_Realloc(p->hText, size) : GUI_ALLOC_AllocZero(size);
  p = Obj(hObj);
  if (hNew) {
    p->hText = hNew;
    p->BufferSize = uint16_t(size);
  }
  p->MaxLen = int16_t(maxLen);
  SetCursorPos(p, p->CursorPos);
  WM_InvalidateWindow(hObj);
}
void EDIT_SetCursorAtChar(WM_HWIN hObj, int pos) {
  GUI_LockGuard lock;
  EDIT_Obj* p = Obj(hObj);
  if (!p) return;
  SetCursorPos(p, pos);
  WM_InvalidateWindow(hObj);
}
int EDIT_GetCursorCharPos(WM_HWIN hObj) {
  GUI_LockGuard lock;
  EDIT_Obj* p = Obj(hObj);
  return p ? p->CursorPos : 0;
}
void EDIT_SetSel(WM_HWIN hObj, int firstChar, int lastChar) {
  GUI_LockGuard lock;
  EDIT_Obj* p = Obj(hObj);
  if (!p) return;
  // -1 as firstChar drops the selection. -1 as lastChar means up to the end: with 5 characters,
  // (1, -1) puts the cursor at 1 and selects 4.
  if (firstChar == -1) {
    p->SelSize = 0;
  } else {
    // Both ends stay inside the text, so that the selection never covers the terminator.
    int last = NumChars(p) - 1;
    if (lastChar == -1 || lastChar > last) lastChar = last;
    if (firstChar > last) firstChar = last;
    // With no text, last is -1 and nothing is selected.
    if (firstChar >= 0 && lastChar >= firstChar) {
      p->CursorPos = firstChar;
      p->SelSize = lastChar - firstChar + 1;
    }
  }
  WM_InvalidateWindow(hObj);
}
void EDIT_SetFont(WM_HWIN hObj, const GUI_FONT* pFont) {
  GUI_LockGuard lock;
  EDIT_Obj* p = Obj(hObj);
  if (!p) return;
  p->Props.pFont = pFont;
  WM_InvalidateWindow(hObj);
}
void EDIT_SetTextAlign(WM_HWIN hObj, int align) {
  GUI_LockGuard lock;
  EDIT_Obj* p = Obj(hObj);
  if (!p) return;
  p->Props.Align = int16_t(align);
  WM_InvalidateWindow(hObj);
}
void EDIT_SetTextColor(WM_HWIN hObj, unsigned index, GUI_COLOR color) {
  GUI_LockGuard lock;
  EDIT_Obj* p = Obj(hObj);
  if (!p || index > 2) return;
  p->Props.aTextColor[index] = color;
  WM_InvalidateWindow(hObj);
}
void EDIT_SetBkColor(WM_HWIN hObj, unsigned index, GUI_COLOR color) {
  GUI_LockGuard lock;
  EDIT_Obj* p = Obj(hObj);
  if (!p || index > 2) return;
  p->Props.aBkColor[index] = color;
  WM_InvalidateWindow(hObj);
}
void EDIT_EnableBlink(WM_HWIN hObj, int period, int onOff) {
  GUI_LockGuard lock;
  EDIT_Obj* p = Obj(hObj);
  if (!p) return;
  if (onOff) {
    // A running timer is kept; a second enable does not add another.
    if (p->hTimer) return;
    WM_HTIMER hTimer = WM_CreateTimer(hObj, 0, period);
    // The object is locked again after the timer is created.
    if ((p = Obj(hObj))) p->hTimer = hTimer;
  } else {
    WM_HTIMER hTimer = p->hTimer;
    p->hTimer = 0;
    // When blinking stops, the cursor is left shown rather than frozen hidden.
    p->CursorVisible = 1;
    WM_DeleteTimer(hTimer);
    WM_InvalidateWindow(hObj);
  }
}
void EDIT_AddKey(WM_HWIN hObj, int key) {
  GUI_LockGuard lock;
  AddKey(hObj, key);
}
void EDIT_SetValue(WM_HWIN hObj, int32_t value) {
  GUI_LockGuard lock;
  SetValueEx(hObj, value, false);
}
void EDIT_SetUlongValue(WM_HWIN hObj, uint32_t value) {
  GUI_LockGuard lock;
  // The bits are kept as int32_t and compared unsigned against Min and Max.
  SetValueEx(hObj, int32_t(value), true);
}
int32_t EDIT_GetValue(WM_HWIN hObj) {
  GUI_LockGuard lock;
  EDIT_Obj* p = Obj(hObj);
  return p ? p->CurrentValue : 0;
}
void EDIT_SetDecMode(WM_HWIN hObj, int32_t value, int32_t min, int32_t max, int shift, uint8_t flags) {
  GUI_LockGuard lock;
  EDIT_Obj* p = Obj(hObj);
  if (!p) return;
  // The shift is limited to 0 to 9.
  if (shift < 0) shift = 0;
  if (shift > 9) shift = 9;
  p->pfAddKeyEx = DecKeyHandler;
  p->pfUpdateBuffer = UpdateDec;
  p->CurrentValue = value;
  p->CursorPos = 0;
  p->SelSize = 0;
  p->Min = min;
  p->Max = max;
  p->NumDecs = uint8_t(shift);
  p->Flags = flags;
  // Decimal mode always edits in overwrite mode, so digits replace rather than insert.
  p->EditMode = 1;
  if (p->AutoLen) {
    // Example: min -999, max 9999, shift 2, unsigned: a = 4 + 1 and b = 4 + 1, so MaxLen is 5
    // ("99.99"). The signed flag adds one place on the max side.
    int a = Digits(min, shift) + (shift > 0 ? 1 : 0);
    int b = Digits(max, shift) + (shift > 0 ? 1 : 0) + (flags & GUI_EDIT_SIGNED ? 1 : 0);
    p->MaxLen = int16_t(a > b ? a : b);
  }
  UpdateDec(hObj);
  p = Obj(hObj);
  const char* s = Text(p);
  // The cursor starts at 0; if the separator is there, it steps past it.
  if (s && s[0] && s[p->CursorPos] == GUI_GetDecChar()) ++p->CursorPos;
  WM_InvalidateWindow(hObj);
}
int EDIT_GetUserData(WM_HWIN hObj, void* pDest, int size) {
  return WIDGET__GetUserDataOf<EDIT_Obj>(hObj, pDest, size);
}
int EDIT_SetUserData(WM_HWIN hObj, const void* pSrc, int size) {
  return WIDGET__SetUserDataOf<EDIT_Obj>(hObj, pSrc, size);
}

namespace {
// Put back by the one reset of the tests' fixtures (base/state_reset.h): the default
// properties.
const StateReset g_stateReset([] { DefaultProps = kDefaultProps; });
}  // namespace
