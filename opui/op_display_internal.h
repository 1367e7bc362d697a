// What the sources of the display share inside the operating interface: the fixed colours,
// the drawing target of a piece of the display, the top bar's steps (op_display_pictures.cpp)
// and the fill of the body in the screen's colours (op_display.cpp).
#pragma once

#include <cstdint>

#include "gui/draw/GUI_Draw.h"
#include "opui/op_display.h"
#include "opui/op_links.h"

namespace opdisplay {

inline constexpr GUI_COLOR kBlack = 0x000000;
inline constexpr GUI_COLOR kWhite = 0xFFFFFF;
inline constexpr GUI_COLOR kRed = 0x0000FF;
inline constexpr GUI_COLOR kBlue = 0xFF0000;
inline constexpr GUI_COLOR kGreen = 0x00FF00;
inline constexpr GUI_COLOR kYellow = 0x00FFFF;
inline constexpr GUI_COLOR kGrey = 0x808080;

// Set while a display procedure paints: the window manager then clips to the window.
extern bool g_inPaint;

// The drawing target of a piece of the display for the life of the object: its memory device,
// or, while there is none, the display itself. Outside a paint the display is drawn on without
// the window manager's clipping, which would clip the area away under the windows that cover it.
class Target {
 public:
  explicit Target(GUI_MEMDEV_Handle dev) : previous_(OP_GfxSelectDevice(dev > 0 ? dev : 0)) {
    if (dev < 1 && !g_inPaint) direct_ = OP_GfxDirectBegin();
  }
  ~Target() {
    if (direct_) OP_GfxDirectEnd();
    OP_GfxSelectDevice(previous_);
  }
  Target(const Target&) = delete;
  Target& operator=(const Target&) = delete;

 private:
  GUI_MEMDEV_Handle previous_;
  bool direct_ = false;
};

inline void deleteDevice(GUI_MEMDEV_Handle* h) {
  if (*h > 0) OP_GfxDeleteDevice(*h);
  *h = -1;
}

inline void fill(GUI_COLOR c, int x0, int y0, int x1, int y1) {
  GUI_SetColor(c);
  GUI_FillRect(x0, y0, x1, y1);
}

// What the top bar shows: two equal pictures are the same pixels. A logo or icon of a user
// device is that device's handle.
struct TopBarPicture {
  GUI_COLOR background, text;
  int logo;                        // 0 none (the blink's dark phase), -1 built-in, else the device
  int icons[4];                    // built-in picture, or 1000 + the user icon's device index
  int status;                      // the status icon's picture
  bool operator==(const TopBarPicture&) const = default;
};

// What the top bar and the body last put into their devices and onto the display, so that a
// display update draws and copies only what changed.
struct Painted {
  bool topBarValid;                // topBar holds what the top-bar device shows
  TopBarPicture topBar;
  bool clockValid;                 // clock and clockColors: the clock field of the device
  char clock[6];
  GUI_COLOR clockColors[2];
  bool marksValid;                 // marks: the colours of the five soft-key marks drawn
  GUI_COLOR marks[5];
  // The update's own redraw of a top bar nobody else asked to redraw: its device need not go
  // out again while its write count is the one of its last copy.
  bool topBarRepeat;
  uint32_t topBarCopied;
  // The update stepped the top bar's picture for the paint it asked for (topBarStep).
  bool topBarStepped;
};
extern Painted g_painted;
// Set by the tests: every update draws and copies the top bar and the body whole.
extern bool g_repaintAll;

// The top bar: its memory devices with the user logo and key icons, and its paint of the logo,
// the key icons and the status icon (the display update draws the clock).
void topBarCreate();
void topBarDelete();
void topBarPaint();
// What a paint of the top bar does before its device goes out: the logo's blink and the
// status icon's lit flag step, and the picture is drawn into the device when it changed.
void topBarStep();

// Fills the body in the screen's colours: the background, the title band and its line.
void fillScreenColors();
// The rows and bars of the text screen are no longer on the body's device as last drawn (it
// was filled, or the screen is prepared anew): each is drawn again when next asked to.
void forgetDrawnRows();

}  // namespace opdisplay
