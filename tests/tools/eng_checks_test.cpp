// A user page's objects against the page's view, as engbuild and pctool check a description:
// each kind of display object inside the view, at its right and bottom edges and a pixel
// beyond them, in each view the page's bars leave; a warning at the line that places the object
// beyond, and the image built all the same.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "opui/op_objects.h"
#include "opui/op_userpage.h"
#include "support/tool_programs.h"
#include "tools/engbuild/eng_tool.h"

namespace {

using namespace tooltest;

// A user page (block 500) that shows block 300 at x, y: the object's own lines follow its block
// line; the page's x is at line `XLine(object)`, its y on the line after.
std::string Page(const std::string& kind, const std::string& object, int topBar, int title, int x, int y) {
  return "run 2\nblock 100 ABSV group 1\nblock 300 " + kind + " group 1 after 100\n" + object +
         "block 500 VUSER group 1 after 300\n  set topbar " + std::to_string(topBar) + "\n  set title " +
         std::to_string(title) + "\n  in 1 300.1\n  set x1 " + std::to_string(x) + "\n  set y1 " + std::to_string(y) +
         "\n";
}
int LinesOf(const std::string& text) { return static_cast<int>(std::count(text.begin(), text.end(), '\n')); }
int XLine(const std::string& object) { return 3 + LinesOf(object) + 5; }

// The warnings of a description that builds.
std::string Warnings(const std::string& description) {
  std::vector<uint8_t> image;
  std::string error, warnings;
  EXPECT_TRUE(EngBuildChecked(description, image, &error, nullptr, &warnings)) << error;
  return warnings;
}

std::string Beyond(int line, const std::string& kind, int x, int y, int w, int h, const OpRect& view,
                   const char* named) {
  return "line " + std::to_string(line) + ": warning: object 1 of user page block 500 (VUSER), block 300 (" + kind +
         ") at x " + std::to_string(x) + ", y " + std::to_string(y) + ", is " + std::to_string(w) + " × " +
         std::to_string(h) + " pixels: it reaches beyond the page, which shows x 0.." + std::to_string(view.xSize - 1) +
         ", y 0.." + std::to_string(view.ySize - 1) + " (" + std::to_string(view.xSize) + " × " +
         std::to_string(view.ySize) + ", " + named + ")";
}

TEST(DescribedUserPages, AnObjectThatReachesBeyondThePageIsWarnedOfAtTheLineThatPlacesIt) {
  ASSERT_TRUE(EngRegisterToolTypes());
  struct Kind {
    const char* type;
    const char* lines;
    int w, h;  // its size as it lays itself out; 0: its text's, in its font
  } kinds[] = {
      {"BAROBJ", "", 100, 20},
      {"BAROBJ", "  set width 40\n  set height 150\n  set vertical 1\n", 40, 150},
      {"PROOBJ", "", 160, 20},
      {"PROOBJ", "  set width 0\n", 320, 20},
      {"TRDOBJ", "  in 1 100.1\n", 8, 8},  // its graph reaches to the page's edges, at least 8 × 8
      {"IMGOBJ", "", 1, 1},                 // no picture is loaded where engbuild runs
      {"TXTOBJ", "  in 1 100.1\n  set format 4\n  set prefix \"Level\"\n  set suffix \"m3\"\n  set font 2\n", 0, 0},
      {"PAROBJ", "  set target 100\n  set parno 1\n  set kind 2\n  set prefix \"a =\"\n", 0, 0},
  };
  const struct {
    int topBar, title;
    const char* named;
  } views[] = {{1, 1, "below the top bar and the title"}, {1, 0, "below the top bar"}, {0, 0, "the whole screen"}};
  int warned = 0;
  for (const Kind& k : kinds) {
    for (const auto& v : views) {
      SCOPED_TRACE(std::string(k.type) + "\n" + k.lines + v.named);
      const OpRect view = OP_UserViewArea(v.topBar != 0, v.title != 0);
      // Inside, at its place 0, 0.
      EXPECT_EQ(Warnings(Page(k.type, k.lines, v.topBar, v.title, 0, 0)), "");
      int w = k.w, h = k.h;
      if (w == 0) {
        ASSERT_TRUE(OP_ObjectExtent(300, 0, 0, view.xSize, view.ySize, &w, &h));
        EXPECT_GT(w, 20);
      }
      // At the right and bottom edges; one pixel further right, and one further down (where the
      // page's place can name it: x 0..319, y 0..239).
      const int x = view.xSize - w, y = view.ySize - h, line = XLine(k.lines);
      EXPECT_EQ(Warnings(Page(k.type, k.lines, v.topBar, v.title, x, y)), "");
      if (x + 1 <= 319) {
        EXPECT_EQ(Warnings(Page(k.type, k.lines, v.topBar, v.title, x + 1, y)),
                  Beyond(line, k.type, x + 1, y, w, h, view, v.named));
        ++warned;
      }
      if (y + 1 <= 239) {
        EXPECT_EQ(Warnings(Page(k.type, k.lines, v.topBar, v.title, x, y + 1)),
                  Beyond(line + 1, k.type, x, y + 1, w, h, view, v.named));
        ++warned;
      }
    }
  }
  EXPECT_EQ(warned, 44);
}

TEST(DescribedUserPages, APlaceLeftAtItsDefaultOrAnObjectShownTwiceIsWarnedOfAsTheViewShowsIt) {
  ASSERT_TRUE(EngRegisterToolTypes());
  const OpRect view = OP_UserViewArea(true, true);
  // Taller than the page at 0, 0: at the line of the slot's input.
  const std::string tall = "run 2\nblock 300 BAROBJ group 1\n  set height 200\nblock 500 VUSER group 1 after 300\n"
                           "  in 1 300.1\n";
  EXPECT_EQ(Warnings(tall), Beyond(5, "BAROBJ", 0, 0, 100, 200, view, "below the top bar and the title"));
  // The view shows an object once, in the first slot that names it: its second place is none.
  const std::string twice = "run 2\nblock 300 BAROBJ group 1\nblock 500 VUSER group 1 after 300\n  in 1 300.1\n"
                            "  in 2 300.1\n  set x2 300\n  set y2 235\n";
  EXPECT_EQ(Warnings(twice), "");
}

// As the tools say it: engbuild writes the image and names the file and the line, pctool
// sends it all the same.
TEST(DescribedUserPages, BothToolsSayTheWarningAndTakeTheDescription) {
  const std::string text = Page("BAROBJ", "", 1, 1, 300, 235);
  const std::string path = WriteTemp("beyond.eng", text);
  // Beyond the right edge and the bottom: at the line of its y.
  const std::string warning = Beyond(XLine("") + 1, "BAROBJ", 300, 235, 100, 20, OP_UserViewArea(true, true),
                                     "below the top bar and the title");
  std::string written;
  const ToolRun e = Engbuild(path, &written);
  EXPECT_EQ(e.status, 0) << e.output;
  EXPECT_NE(e.output.find("engbuild: " + path + ": " + warning + "\n"), std::string::npos) << e.output;
  EXPECT_FALSE(written.empty());
  const ToolRun p = DownloadToNowhere(path);
  EXPECT_NE(p.output.find("download " + path + ": " + warning + "\n"), std::string::npos) << p.output;
  std::remove(path.c_str());
}

}  // namespace
