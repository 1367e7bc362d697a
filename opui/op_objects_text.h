// The text objects of the user pages: TXTOBJ shows a value (a number, a two-state text, a time
// or a text of a chain of TEXT blocks) and PAROBJ a parameter of another block; either may
// take an entry through a touch dialog or link to a page. They follow the frame of
// op_objects.h and show their text in a TEXT widget sized to it.
#pragma once

#include <cstdint>

#include "gui/WM.h"
#include "opui/op_objects.h"
#include "runtime/fb_types.h"

struct FbParamRequest;

// The chain of text blocks an input is fed from: the TEXT block at input `input` of `block`,
// then the TEXT block at "Casc" of each further one, at most `max` (10) blocks; a block met
// a second time ends the chain. Returns the number of blocks written to `out`.
constexpr int OP_TEXT_CHAIN_MAX = 10;
int OP_WalkTextChain(uint16_t block, uint16_t input, uint16_t* out, int max = OP_TEXT_CHAIN_MAX);

// --- TXTOBJ (type 181) ----------------------------------------------------------------------
//
// Inputs "X 1" (the value), "Min" and "Max" (narrow the format's range when connected);
// output "Obj-No" (its block number); float parameter "Value" (1000: the value entered on the
// object); word values (3000..3003) "InKind" (0 display only, 1 value entry, 2 page link),
// "Mode" (0 number, 1 two-state text, 2 time in seconds, 3 a text of the chain of TEXT blocks
// at "X 1"), "Format" (number-format code) and "Font" (0..3); 4-byte values (3050, 3051)
// "Colour" (text colour 0xBBGGRR) and "BkColour" (background 0xBBGGRR, -1 transparent);
// texts "Prefix" and "Suffix" (the two texts of mode 1). The view places the object.
enum : uint16_t {
  TXTOBJ_IN_VALUE = 1, TXTOBJ_IN_MIN = 2, TXTOBJ_IN_MAX = 3,
  TXTOBJ_WORD_INKIND = 1, TXTOBJ_WORD_MODE = 2, TXTOBJ_WORD_FORMAT = 3, TXTOBJ_WORD_FONT = 4,
  TXTOBJ_LONG_COLOUR = 1, TXTOBJ_LONG_BKCOLOUR = 2,
  TXTOBJ_TEXT_PREFIX = 2, TXTOBJ_TEXT_SUFFIX = 3,
};
// Input kinds (TXTOBJ and PAROBJ) and display modes (TXTOBJ).
enum : uint16_t { OP_INKIND_DISPLAY = 0, OP_INKIND_ENTRY = 1, OP_INKIND_PAGE = 2 };
enum : uint16_t { TXTOBJ_NUMBER = 0, TXTOBJ_TWO_STATE = 1, TXTOBJ_TIME = 2, TXTOBJ_LIST = 3 };

// TXTOBJ's work words.
struct TextObjectState {
  OpObjectState obj;
  uint16_t lastShown;       // 255 until a text was shown
  uint16_t minBlock;        // the blocks feeding "Min" and "Max" (0 unconnected)
  uint16_t maxBlock;
  uint16_t textSource;      // "X 1" is fed by a TEXT block
  uint16_t chainCount;      // the chain of TEXT blocks at "X 1"
  uint16_t chain[OP_TEXT_CHAIN_MAX];
  FbF32 minimum, maximum;   // the range in force
  uint16_t width, decimals; // of the number
  uint16_t format;          // the format code the range was taken from
  char text[OP_OBJECT_TEXT_CHARS + 2];  // the text shown
};

void FB_TXTOBJ_Init();
uint8_t FB_TXTOBJ_Param(FbParamRequest* request, uint16_t* badIndex);
void FB_TXTOBJ_Run();
void OP_TextObjectProc(WM_MESSAGE* msg);
// Lays out the object in its window (the first run after the view bound it).
void OP_TextObjectLayout(uint16_t block);
// Its window's size (OP_ObjectExtent).
bool OP_TextObjectExtent(uint16_t block, int x, int y, int viewXSize, int viewYSize, int* xSize, int* ySize);
// Composes the text the object shows into out (at most 40 characters and a NUL).
void OP_TextObjectCompose(uint16_t block, char* out);

// --- PAROBJ (type 186) ----------------------------------------------------------------------
//
// Input "Page" (page-link block number); output "Obj-No"; word values (3000..3006) "Block"
// (the target block), "ParNo" (the target's parameter 1..n: float parameter ParNo for the
// float kinds, word parameter ParNo for the word kinds), "Kind" (1 word as a number, 2 float
// as a number, 3 float as a time in seconds, 4 word as an entry of a text list, 5 float as
// six binary digits, 0 and 6 display only), "InKind" (0 display only, 1 edit, 2 page link),
// "Dec" (decimals of kind 2), "Font" (0..3) and "TextId" (text id of the list's first text);
// 4-byte values (3050, 3051) "Colour" and "BkColour" as TXTOBJ; texts "Prefix", "Suffix".
enum : uint16_t {
  PAROBJ_IN_PAGE = 1,
  PAROBJ_WORD_BLOCK = 1, PAROBJ_WORD_PARNO = 2, PAROBJ_WORD_KIND = 3, PAROBJ_WORD_INKIND = 4,
  PAROBJ_WORD_DECIMALS = 5, PAROBJ_WORD_FONT = 6, PAROBJ_WORD_TEXTID = 7,
  PAROBJ_LONG_COLOUR = 1, PAROBJ_LONG_BKCOLOUR = 2,
  PAROBJ_TEXT_PREFIX = 2, PAROBJ_TEXT_SUFFIX = 3,
};
enum : uint16_t {
  PAROBJ_SHOW = 0, PAROBJ_WORD = 1, PAROBJ_FLOAT = 2, PAROBJ_TIME = 3, PAROBJ_LIST = 4,
  PAROBJ_BITS = 5, PAROBJ_SHOW_ONLY = 6,
};

// PAROBJ's work words.
struct ParamObjectState {
  OpObjectState obj;
  uint8_t result;           // the answer to the last parameter request (255 while it waits)
  uint8_t spare;
  char text[OP_OBJECT_TEXT_CHARS + 2];
};

void FB_PAROBJ_Init();
uint8_t FB_PAROBJ_Param(FbParamRequest* request, uint16_t* badIndex);
void FB_PAROBJ_Run();
void OP_ParamObjectProc(WM_MESSAGE* msg);
void OP_ParamObjectCompose(uint16_t block, char* out);
// Its window's size (OP_ObjectExtent).
bool OP_ParamObjectExtent(uint16_t block, int x, int y, int viewXSize, int viewYSize, int* xSize, int* ySize);
// Posts an entered value to the target as a deferred parameter request {target, parameter
// id, 4 bytes, the target type's parameter handler}; the post's answer (0 posted).
int OP_ParamObjectCommit(uint16_t block, float value);

// Enters the rows of TXTOBJ and PAROBJ into the block-type table.
bool OP_RegisterTextObjectTypes();
