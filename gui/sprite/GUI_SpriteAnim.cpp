// Animated sprites and the animated cursor: a GUI timer steps the sprite through its list of
// bitmaps while it is shown.
#include "base/state_reset.h"
#include "gui/WM.h"
#include "gui/sprite/GUI_Sprite.h"

namespace {

GUI_CONTEXT& Ctx() { return *GUI_pContext; }

// Kept in allocator memory and reached by handle: the sprite holds the handle (through
// GUI_SPRITE__SetAnim) and the timer gets it as its context. index is the bitmap shown now, hTimer
// is 0 while no timer runs, and flags bit 0 (loop) is copied from g_loop at creation.
struct Anim {
  const GUI_BITMAP* const* ppBitmaps;
  const int* pPeriods;
  int period;
  int numItems;
  int index;
  GUI_TIMER_HANDLE hTimer;
  GUI_HSPRITE hSprite;
  uint16_t flags;                  // bit 0: loop
};

// Read only when an animation is created, so changing it does not affect animations that already
// exist.
int g_loop = 1;

Anim* A(GUI_HMEM h) { return h ? static_cast<Anim*>(GUI_ALLOC_h2p(h)) : nullptr; }

// A per-item period array, when given, takes precedence over the single period.
int PeriodOf(const Anim* a, int index) { return a->pPeriods ? a->pPeriods[index] : a->period; }

void OnTimer(GUI_TIMER_MESSAGE* pMsg) {
  GUI_HMEM hAnim = static_cast<GUI_HMEM>(pMsg->Context);
  Anim* a = A(hAnim);
  if (!a || !GUI_SPRITE_IsVisible(a->hSprite)) return;
  // The index wraps around: with numItems 3, index 2 steps to 0.
  a->index = (a->index + 1) % a->numItems;
  int period = PeriodOf(a, a->index);
  // Without looping, the timer stops on reaching the last bitmap, and the animation stays on it.
  if (a->index == a->numItems - 1 && !(a->flags & 1)) period = 0;
  if (period <= 0) {
    GUI_TIMER_Delete(a->hTimer);
    a->hTimer = 0;
  } else {
    GUI_TIMER_SetPeriod(a->hTimer, period);
    GUI_TIMER_Restart(a->hTimer);
  }
  a = A(hAnim);
  // The new bitmap must match the sprite's size; otherwise GUI_SPRITE_SetBitmap leaves the sprite
  // as it was.
  GUI_SPRITE_SetBitmap(a->hSprite, a->ppBitmaps[a->index]);
}

// Starts the timer for the current bitmap (from the first one again when it had stopped at
// the last).
void Start(GUI_HMEM hAnim) {
  Anim* a = A(hAnim);
  // A running timer means the animation is already going, so showing the sprite again creates no
  // second timer.
  if (!a || a->hTimer) return;
  if (a->index == a->numItems - 1 && !(a->flags & 1)) {
    a->index = 0;
    GUI_SPRITE_SetBitmap(a->hSprite, a->ppBitmaps[0]);
    a = A(hAnim);
  }
  int period = PeriodOf(a, a->index);
  // A period of zero or less for the current bitmap leaves it shown without a timer.
  if (period <= 0) return;
  GUI_TIMER_HANDLE hTimer = GUI_TIMER_CreateEx(OnTimer, GUI_GetTime() + period, hAnim, 0);
  a = A(hAnim);
  a->hTimer = hTimer;
  if (hTimer) GUI_TIMER_SetPeriod(hTimer, period);
}

void Stop(GUI_HMEM hAnim) {
  Anim* a = A(hAnim);
  if (!a || !a->hTimer) return;
  GUI_TIMER_Delete(a->hTimer);
  a = A(hAnim);
  a->hTimer = 0;
}

// Called by the sprite code on show, hide and delete; any other event stops the timer and frees
// the record.
void Hook(GUI_HSPRITE, GUI_HMEM hAnim, int event) {
  switch (event) {
    case GUI_SPRITE_ANIM_SHOWN: Start(hAnim); break;
    case GUI_SPRITE_ANIM_HIDDEN: Stop(hAnim); break;
    default:
      Stop(hAnim);
      GUI_ALLOC_Free(hAnim);
      break;
  }
}

GUI_HSPRITE CreateAnim(const GUI_BITMAP* const* ppBitmaps, int x, int y, int period, const int* pPeriods,
                       int numItems, int layer, bool show) {
  // Either a positive period or a per-item array is required.
  if (!ppBitmaps || numItems <= 0 || (period <= 0 && !pPeriods)) return 0;
  GUI_LockGuard lock;
  // The hook is installed globally before the sprite exists, so the show below already reaches
  // Start.
  GUI_SPRITE__pfAnimHook = Hook;
  GUI_HSPRITE hSprite = GUI_SPRITE_CreateHiddenEx(ppBitmaps[0], x, y, layer);
  if (!hSprite) return 0;
  GUI_HMEM hAnim = GUI_ALLOC_AllocZero(static_cast<int32_t>(sizeof(Anim)));
  if (!hAnim) {
    GUI_SPRITE_Delete(hSprite);
    return 0;
  }
  *A(hAnim) = Anim{ppBitmaps, pPeriods, period, numItems, 0, 0, hSprite, static_cast<uint16_t>(g_loop ? 1 : 0)};
  GUI_SPRITE__SetAnim(hSprite, hAnim);
  if (!show) return hSprite;
  GUI_SPRITE_Show(hSprite);
  Anim* a = A(hAnim);
  // A single bitmap needs no timer; with more than one, a missing timer after showing means it
  // could not be made.
  if (numItems > 1 && !a->hTimer) {  // the timer could not be made
    GUI_SPRITE_Delete(hSprite);
    return 0;
  }
  return hSprite;
}

struct AnimCursor {
  const GUI_CURSOR_ANIM* pAnim;
};
// For each layer, the cursor animation last selected, which is returned as the old one.
AnimCursor g_animCursor[GUI_NUM_LAYERS];

}  // namespace

int GUI_SPRITE_SetAnimLoop(int onOff) {
  int old = g_loop;
  g_loop = onOff ? 1 : 0;
  return old;
}

GUI_HSPRITE GUI_SPRITE_CreateAnimEx(const GUI_BITMAP* const* ppBitmaps, int x, int y, int period,
                                    const int* pPeriods, int numItems, int layer) {
  return CreateAnim(ppBitmaps, x, y, period, pPeriods, numItems, layer, true);
}
GUI_HSPRITE GUI_SPRITE_CreateAnim(const GUI_BITMAP* const* ppBitmaps, int x, int y, int period,
                                  const int* pPeriods, int numItems) {
  return CreateAnim(ppBitmaps, x, y, period, pPeriods, numItems, Ctx().SelLayer, true);
}

const GUI_CURSOR_ANIM* GUI_CURSOR_SelectAnimEx(const GUI_CURSOR_ANIM* pAnim, int layer) {
  if (layer < 0 || layer >= GUI_NUM_LAYERS) return nullptr;
  GUI_LockGuard lock;
  const GUI_CURSOR_ANIM* old = g_animCursor[layer].pAnim;
  if (!pAnim || !pAnim->ppBm) return old;
  // Created hidden at 0, 0: GUI_CURSOR__ReplaceSprite moves it to the cursor position minus the
  // hot spot and shows it if the cursor is visible.
  GUI_HSPRITE h = CreateAnim(pAnim->ppBm, 0, 0, pAnim->Period, pAnim->pPeriod, pAnim->NumItems, layer, false);
  if (!h) return old;
  GUI_CURSOR__ReplaceSprite(layer, h, pAnim->xHot, pAnim->yHot);
  g_animCursor[layer].pAnim = pAnim;
  return old;
}
const GUI_CURSOR_ANIM* GUI_CURSOR_SelectAnim(const GUI_CURSOR_ANIM* pAnim) {
  return GUI_CURSOR_SelectAnimEx(pAnim, Ctx().SelLayer);
}

namespace {
// Put back by the one reset of the tests' fixtures (base/state_reset.h): no
// animated cursor.
const StateReset g_stateReset([] {
  g_loop = 1;
  RenewState(g_animCursor);
});
}  // namespace
