// Multi-buffering: a layer whose display holds several frame buffers draws into a hidden back
// buffer and shows it when a drawing pass ends. The display is reached through its driver's
// function table only: it is told how many buffers it holds, copies one buffer into another
// and shows one, and its answer to the show is the confirmation that the buffer is on screen.
#include <algorithm>
#include <cstring>

#include "base/state_reset.h"
#include "gui/memdev/GUI_Memdev.h"

namespace {

struct MultiBuf {
  int numBuffers, front, back, nesting, pending;
};
MultiBuf g_mb[GUI_NUM_LAYERS];
bool g_single;                     // all layers share layer 0's state
uint32_t g_layerMask;
void (*g_pfBufferHook)(uint32_t);

void ExitMultiBuf();
GUI_REGISTER_EXIT g_exitMultiBuf = {nullptr, ExitMultiBuf};
void ExitMultiBuf() {
  std::memset(g_mb, 0, sizeof g_mb);
  g_single = false;
  g_layerMask = 0;
}

MultiBuf* State(int layer) {
  if (layer < 0 || layer >= GUI_NUM_LAYERS) return nullptr;
  return &g_mb[g_single ? 0 : layer];
}

// Tells each layer's display how many buffers it holds, after a change of the configuration
// (with one state for all layers, a change of layer 0 is every layer's).
void TellDisplays() {
  GUI_LockGuard lock;
  for (int layer = 0; layer < GUI_NUM_LAYERS; ++layer) LCD_SetNumBuffersEx(layer, GUI_MULTIBUF_GetNumBuffersEx(layer));
}

}  // namespace

void GUI_MULTIBUF_ConfigEx(int layer, int numBuffers) {
  MultiBuf* s = State(layer);
  if (!s) return;
  GUI__AddExitHook(&g_exitMultiBuf);
  s->numBuffers = std::max(numBuffers, 1);
  s->pending = -1;
  TellDisplays();
}
void GUI_MULTIBUF_Config(int numBuffers) { GUI_MULTIBUF_ConfigEx(GUI_pContext->SelLayer, numBuffers); }
int GUI_MULTIBUF_GetNumBuffersEx(int layer) {
  MultiBuf* s = State(layer);
  return s && s->numBuffers > 1 ? s->numBuffers : 1;
}
int GUI_MULTIBUF_GetNumBuffers() { return GUI_MULTIBUF_GetNumBuffersEx(GUI_pContext->SelLayer); }
int GUI_MULTIBUF_GetFrontBufferEx(int layer) {
  MultiBuf* s = State(layer);
  return s ? s->front : 0;
}
int GUI_MULTIBUF_GetBackBufferEx(int layer) {
  MultiBuf* s = State(layer);
  return s ? s->back : 0;
}

void GUI_MULTIBUF_BeginEx(int layer) {
  GUI_LockGuard lock;
  MultiBuf* s = State(layer);
  if (!s || s->numBuffers < 2) return;
  if (s->nesting++ > 0) return;
  int next = s->back;
  do {
    next = (next + 1) % s->numBuffers;
  } while (next == s->front);
  int old = s->back;
  s->back = next;
  LCD_CopyBufferEx(layer, old, next);
}

void GUI_MULTIBUF_EndEx(int layer) {
  GUI_LockGuard lock;
  MultiBuf* s = State(layer);
  if (!s || s->numBuffers < 2 || s->nesting == 0) return;
  if (--s->nesting > 0) return;
  if (g_pfBufferHook) g_pfBufferHook(1u << layer);
  s->pending = s->back;
  if (LCD_ShowBufferEx(layer, s->back) == 0) GUI_MULTIBUF_ConfirmEx(layer, s->back);
}

void GUI_MULTIBUF_Begin() { GUI_MULTIBUF_BeginEx(GUI_pContext->SelLayer); }
void GUI_MULTIBUF_End() { GUI_MULTIBUF_EndEx(GUI_pContext->SelLayer); }

void GUI_MULTIBUF_ConfirmEx(int layer, int index) {
  MultiBuf* s = State(layer);
  if (!s || s->pending < 0) return;
  s->front = index;
  s->pending = -1;
}
void GUI_MULTIBUF_Confirm(int index) { GUI_MULTIBUF_ConfirmEx(GUI_pContext->SelLayer, index); }
void GUI_MULTIBUF_UseSingleBuffer() {
  g_single = true;
  TellDisplays();
}
void GUI_MULTIBUF_SetLayerMask(uint32_t mask) { g_layerMask = mask; }
void GUI_MULTIBUF_SetBufferHook(void (*pfHook)(uint32_t)) { g_pfBufferHook = pfHook; }

// The window manager's calls around a redraw pass; the state has one entry per layer.
void GUI_MULTIBUF_BeginAll() {
  for (int layer = 0; layer < GUI_NUM_LAYERS; ++layer)
    if (g_layerMask & (1u << layer)) GUI_MULTIBUF_BeginEx(layer);
}
void GUI_MULTIBUF_EndAll() {
  for (int layer = 0; layer < GUI_NUM_LAYERS; ++layer)
    if (g_layerMask & (1u << layer)) GUI_MULTIBUF_EndEx(layer);
}

namespace {
// Put back by the one reset of the tests' fixtures (base/state_reset.h): no multiple-buffer
// state.
const StateReset g_stateReset([] {
  RenewState(g_single);
  RenewState(g_mb);
  RenewState(g_layerMask);
  g_exitMultiBuf.pNext = nullptr;
  RenewState(g_pfBufferHook);
});
}  // namespace
