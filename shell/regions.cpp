/*
 * Finds the connected areas of pixels that differ from a key colour in a 32-bit bitmap and keeps
 * them until the next search or SIM_FreeRegions. SIM_GetRegions splits each row into runs of
 * non-key pixels and merges runs that touch the row above with a union-find. It then gathers each
 * area's runs and bounding box and numbers the areas from top to bottom, then left to right. The
 * query functions index that list, and errors go to the installed handler or the log.
 */
#include "shell/regions.h"

#include <algorithm>
#include <numeric>

#include "simlayer/SIM.h"

namespace {

// The regions' state, one record: the areas of the last SIM_GetRegions, kept until they are
// freed, and the receiver of the errors the front panel sets.
struct Regions {
  std::vector<SimRegion> areas;
  void (*report)(const char*) = nullptr;
};
Regions g_regions;

// Without a handler installed, the error text goes to SIM_LogText.
void Report(const char* text) {
  if (g_regions.report)
    g_regions.report(text);
  else
    SIM_LogText(text);
}

struct Run {
  int x0, x1, y;
  int set;  // union-find entry
};

// Path halving: each step points an entry at its grandparent, so later lookups get shorter.
int Find(std::vector<int>& parent, int i) {
  while (parent[i] != i) i = parent[i] = parent[parent[i]];
  return i;
}

}  // namespace

int SIM_GetRegions(const uint32_t* pixels, int width, int height, int stride, uint32_t keyColor, int max) {
  // Any earlier result is dropped first, so an error return always leaves no areas.
  SIM_FreeRegions();
  if (!pixels || width <= 0 || height <= 0) return 0;
  // The top byte is ignored, so pixels that differ from the key only in alpha still count as key.
  keyColor &= 0xFFFFFF;
  std::vector<Run> runs;
  std::vector<int> parent;
  // prevBegin..prevEnd is the range of runs of the row above.
  size_t prevBegin = 0, prevEnd = 0;
  for (int y = 0; y < height; ++y) {
    // The stride counts pixels, not bytes.
    const uint32_t* row = pixels + static_cast<size_t>(y) * static_cast<size_t>(stride);
    size_t rowBegin = runs.size();
    for (int x = 0; x < width;) {
      if ((row[x] & 0xFFFFFF) == keyColor) {
        ++x;
        continue;
      }
      int x0 = x;
      while (x < width && (row[x] & 0xFFFFFF) != keyColor) ++x;
      int x1 = x - 1;
      // Each run starts as an area of its own and joins the areas it touches above.
      int set = static_cast<int>(parent.size());
      parent.push_back(set);
      runs.push_back({x0, x1, y, set});
      for (size_t p = prevBegin; p < prevEnd; ++p) {
        const Run& above = runs[p];
        // Diagonal contact joins too: a run above at 5..7 touches a run at 8..10, since 7 is not
        // below 8 - 1.
        if (above.x1 < x0 - 1 || above.x0 > x1 + 1) continue;
        int a = Find(parent, above.set), b = Find(parent, set);
        if (a != b) parent[b] = a;
      }
    }
    prevBegin = rowBegin;
    prevEnd = runs.size();
  }

  // The areas are counted once every row has merged: a shape whose parts join further down
  // is one area.
  int areas = 0;
  for (size_t i = 0; i < parent.size(); ++i) areas += Find(parent, static_cast<int>(i)) == static_cast<int>(i);
  // Exactly max areas is still accepted.
  if (areas > max) {
    Report("Error in SIM_GetRegions: Bitmap contains too much buttons!");
    return 0;
  }

  // Maps each root to its area's index, in the order the area's first run appears.
  std::vector<int> slot(parent.size(), -1);
  for (const Run& r : runs) {
    int root = Find(parent, r.set);
    if (slot[root] < 0) {
      slot[root] = static_cast<int>(g_regions.areas.size());
      g_regions.areas.emplace_back();
    }
    SimRegion& reg = g_regions.areas[slot[root]];
    reg.lines.push_back({r.y, r.x0, r.x1});
    reg.left = std::min(reg.left, r.x0);
    reg.right = std::max(reg.right, r.x1);
    reg.top = std::min(reg.top, r.y);
    reg.bottom = std::max(reg.bottom, r.y);
  }
  // The stable sort keeps first-appearance order for areas with equal top and left.
  std::stable_sort(g_regions.areas.begin(), g_regions.areas.end(), [](const SimRegion& a, const SimRegion& b) {
    return a.top != b.top ? a.top < b.top : a.left < b.left;
  });
  for (size_t i = 0; i < g_regions.areas.size(); ++i) g_regions.areas[i].index = static_cast<int>(i);
  return static_cast<int>(g_regions.areas.size());
}

int SIM_GetNumRegions() { return static_cast<int>(g_regions.areas.size()); }

// Returns 1 on a bad index, leaving the outputs untouched; returns 0 on success.
int SIM_GetRegionRect(int index, int* left, int* top, int* right, int* bottom) {
  if (index < 0 || index >= SIM_GetNumRegions()) {
    Report("Error in SIM_GetRegionRect: Index >= _NumRegions");
    return 1;
  }
  const SimRegion& r = g_regions.areas[index];
  *left = r.left;
  *top = r.top;
  *right = r.right;
  *bottom = r.bottom;
  return 0;
}

const SimRegion* SIM_GetRegion(int index) {
  if (index < 0 || index >= SIM_GetNumRegions()) {
    Report("Error in SIM_SetBitmapRegion: Index >= _NumRegions");
    return nullptr;
  }
  return &g_regions.areas[index];
}

void SIM_FreeRegions() { g_regions.areas.clear(); }

void SIM_SetRegionErrorHandler(void (*pf)(const char*)) { g_regions.report = pf; }
