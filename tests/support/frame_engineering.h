// The pieces the frame tests put their engineerings together from, in the engineering tool's
// description (tools/engbuild): a device in the run mode, in English, with slow waves to show,
// and the display objects of a user page. A test adds its own blocks between them.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>

namespace frametest {

// A device in the run mode, in English, with the slow wave A on the output of block 103: 50 +
// 40 sin of a ramp (block 101) that rises by block 100's constant 10 a second. With `waveB`,
// the wave B, three times as fast, on block 106's output: 50 + 45 sin of three times the ramp.
// Blocks 100..103 (..106) in group 1, in chain order.
inline std::string Waves(bool waveB = false) {
  std::string s = R"(run 2
language 1
block 100 ABSV group 1
  float 2 10
block 101 INTE group 1 after 100
  in 1 100.1
  float 1 1
  float 4 999999
block 102 SIN group 1 after 101
  in 1 101.1
block 103 ABSV group 1 after 102
  in 1 102.1
  float 1 40
  float 2 50
)";
  if (waveB) {
    s += R"(block 104 ABSV group 1 after 103
  in 1 101.1
  float 1 3
block 105 SIN group 1 after 104
  in 1 104.1
block 106 ABSV group 1 after 105
  in 1 105.1
  float 1 45
  float 2 50
)";
  }
  return s;
}

// The display objects, each a block of group 1 after the block `after`; an output is named
// "block.output".
inline std::string ObjectBlock(uint16_t block, const char* type, uint16_t after) {
  return "block " + std::to_string(block) + " " + type + " group 1 after " + std::to_string(after) + "\n";
}

// The value of `output` as a white number with one decimal, `prefix` before it and "%" after.
inline std::string TextObject(uint16_t block, uint16_t after, const char* output, const char* prefix) {
  return ObjectBlock(block, "TXTOBJ", after) + "  in 1 " + output + "\n  set format 5\n  set prefix \"" + prefix +
         "\"\n  set suffix \"%\"\n  set colour 16777215\n";
}

// A bar of 200 x 20 pixels for 0..100 of `output` with its value in the bar, and a marker at
// `marker` (null: none).
inline std::string BarObject(uint16_t block, uint16_t after, const char* output, const char* marker) {
  std::string s = ObjectBlock(block, "BAROBJ", after) + "  in 1 " + output + "\n";
  if (marker) s += std::string("  in 2 ") + marker + "\n";
  return s + R"(  set width 200
  set height 20
  set text 1
  set decimals 1
  set start 0
  set end 100
  set bkcolour 202020
  set barcolour 990000
  set textcolour 999999
)";
}

// A trend of two curves over 0..100 on black, a sample every `period` seconds, a label every
// 40 columns, with their names and, if asked, their legend.
struct TrendCurves {
  const char* output1;
  const char* output2;
  const char* period;
  bool legend;
  const char* name1;
  const char* name2;
};
inline std::string TrendObject(uint16_t block, uint16_t after, const TrendCurves& c) {
  std::string s = ObjectBlock(block, "TRDOBJ", after) + "  in 1 " + c.output1 + "\n  in 2 " + c.output2 + "\n" +
                  R"(  set min1 0
  set max1 100
  set min2 0
  set max2 100
  set colour1 990000
  set colour2 9900
  set bkcolour 0
)" + "  set period " + c.period + "\n  set lblstep 40\n";
  if (c.legend) s += "  set legend 1\n";
  return s + "  set name1 \"" + c.name1 + "\"\n  set name2 \"" + c.name2 + "\"\n";
}

// The field "k =" of block 100's float 2 (the waves' speed) with one decimal, which a touch
// opens on the keypad.
inline std::string ParameterField(uint16_t block, uint16_t after) {
  return ObjectBlock(block, "PAROBJ", after) + R"(  set target 100
  set parno 2
  set kind 2
  set decimals 1
  set prefix "k ="
  set inkind 1
  set colour 65535
)";
}

// A user page with its title and up to four display objects, each at its place.
struct PlacedObject {
  uint16_t block;
  int x, y;
};
inline std::string UserPage(uint16_t block, uint16_t after, const char* title,
                            std::initializer_list<PlacedObject> objects) {
  std::string s = ObjectBlock(block, "VUSER", after) + "  text 1 \"" + title + "\"\n";
  int n = 0;
  for (const PlacedObject& o : objects) {
    const std::string k = std::to_string(++n);
    s += "  in " + k + " " + std::to_string(o.block) + ".1\n  set x" + k + " " + std::to_string(o.x) + "\n  set y" + k +
         " " + std::to_string(o.y) + "\n";
  }
  return s;
}

}  // namespace frametest
