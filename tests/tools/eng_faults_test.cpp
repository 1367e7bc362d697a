// Descriptions as a commissioning engineer writes them, through engbuild and pctool download:
// 4-byte values that their type keeps as floats written as numbers; values at, just inside
// and just outside their limits; numbers in every form; missing and doubled keywords; two
// module blocks on one place; and a description with many faults, each reported at its own
// line in one run, with nothing sent.
#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include "runtime/fb_store.h"
#include "runtime/fw_image.h"
#include "support/tool_programs.h"
#include "tools/engbuild/eng_builder.h"
#include "tools/engbuild/eng_tool.h"

namespace {

using namespace tooltest;

// A description file engbuild takes: the image it writes, loaded as the firmware loads it.
void ExpectBuilt(const std::string& name, const std::string& text) {
  SCOPED_TRACE(name + ":\n" + text);
  const std::string path = WriteTemp(name + ".eng", text);
  std::string written;
  const ToolRun e = Engbuild(path, &written);
  EXPECT_EQ(e.status, 0) << e.output;
  ASSERT_EQ(written.size(), FW_IMAGE_SIZE);
  EngRegisterToolTypes();
  std::memcpy(g_fwImage, written.data(), FW_IMAGE_SIZE);
  EXPECT_EQ(FW_LoadEngineering(), 0);
  std::remove(path.c_str());
}

float LongOf(uint16_t block, uint16_t index) {
  FbLayout L;
  return FB_GetLayout(block, &L) && index <= L.longValues ? std::bit_cast<float>(L.lv[index - 1].get()) : -1.0f;
}

TEST(DescribedValues, AFourByteValueTheTypeKeepsAsAFloatIsWrittenAsTheNumber) {
  struct Case {
    const char* line;
    uint16_t index;
    float stored;
  } cases[] = {
      {"long 1 1", 1, 1.0f},       {"long 1 0.5", 1, 0.5f},    {"long 1 2e1", 1, 20.0f},
      {"long 1 +3", 1, 3.0f},      {"long 1 3600", 1, 3600.0f}, {"long 2 -29999", 2, -29999.0f},
      {"long 3 100", 3, 100.0f},   {"long 3 1.5E2", 3, 150.0f}, {"long 3 999999", 3, 999999.0f},
  };
  for (const Case& c : cases) {
    ExpectBuilt("float_value", std::string("block 100 VTREND\n  ") + c.line + "\n");
    EXPECT_EQ(LongOf(100, c.index), c.stored) << c.line;
  }
  // The shipped colour settings of the display objects are such floats too.
  ExpectBuilt("colour", "block 100 TXTOBJ\n  long 1 16777215\n  long 2 -1\n");
  EXPECT_EQ(LongOf(100, 1), 16777215.0f);
  EXPECT_EQ(LongOf(100, 2), -1.0f);
}

// Each value kind at its limits and just beyond them; bounds that depend on another value of
// the block and sets of discrete values are named as the device applies them.
TEST(DescribedValues, ValuesOutsideTheirLimitsAreRefusedWithTheBlockTheItemAndTheRange) {
  struct Case {
    const char* name;
    const char* text;
    const char* fault;  // "" when the description builds
  } cases[] = {
      // Float parameter: VBAR "Y 1" -29999..999999.
      {"float_low", "block 100 VBAR\n  float 1 -29999\n", ""},
      {"float_inside", "block 100 VBAR\n  float 1 999998.9\n", ""},
      {"float_high", "block 100 VBAR\n  float 1 999999\n", ""},
      {"float_below", "block 100 VBAR\n  float 1 -29999.5\n",
       "line 2: block 100 (VBAR): float 1 \"Y 1\" = -29999.5 is outside its limits -29999..999999"},
      {"float_above", "block 100 VBAR\n  float 2 1000000\n",
       "line 2: block 100 (VBAR): float 2 \"Y 2\" = 1000000 is outside its limits -29999..999999"},
      // Word parameter: VWERT "z 1" 0..1, stored as one byte.
      {"word_high", "block 100 VWERT\n  word 1 1\n", ""},
      {"word_above", "block 100 VWERT\n  word 1 2\n",
       "line 2: block 100 (VWERT): word 1 \"z 1\" = 2 is outside its limits 0..1"},
      // Beyond the byte a word parameter is stored in: the item's own limits are named.
      {"word_byte", "block 100 VWERT\n  word 6 256\n",
       "line 2: block 100 (VWERT): word 6 \"z 6\" = 256 is outside its limits 0..1"},
      {"word_negative", "block 100 VWERT\n  word 1 -1\n",
       "line 2: block 100 (VWERT): word 1 \"z 1\" = -1 is outside its limits 0..1"},
      {"word_beyond_byte", "block 100 CONTR\n  word 1 300\n",
       "line 2: block 100 (CONTR): word 1 \"W Block\" = 300 is outside its limits 0..3"},
      // Word values: VTREND "Unit" 0..2, "Dp" 0..3.
      {"value_high", "block 100 VTREND\n  value 1 2\n  value 2 3\n", ""},
      {"value_above", "block 100 VTREND\n  value 2 4\n",
       "line 2: block 100 (VTREND): value 2 \"Dp\" = 4 is outside its limits 0..3"},
      {"value_below", "block 100 VTREND\n  value 1 -1\n",
       "line 2: block 100 (VTREND): value 1 \"Unit\" = -1 is outside its limits 0..2"},
      // 4-byte value: VTREND "Sample" 0.2..3600 s, from 0.01 with "Unit" hours.
      {"long_low", "block 100 VTREND\n  long 1 0.2\n", ""},
      {"long_below", "block 100 VTREND\n  long 1 0.19\n",
       "line 2: block 100 (VTREND): long 1 \"Sample\" = 0.19 is outside its limits 0.2..3600"},
      {"long_above", "block 100 VTREND\n  long 1 3600.5\n",
       "line 2: block 100 (VTREND): long 1 \"Sample\" = 3600.5 is outside its limits 0.2..3600"},
      {"long_hours", "block 100 VTREND\n  value 1 2\n  long 1 0.01\n", ""},
      {"long_below_hours", "block 100 VTREND\n  value 1 2\n  long 1 0.009\n",
       "line 3: block 100 (VTREND): long 1 \"Sample\" = 0.009 is outside its limits 0.01..3600"},
      {"long_range", "block 100 VTREND\n  long 3 1e6\n",
       "line 2: block 100 (VTREND): long 3 \"X 100\" = 1000000 is outside its limits -29999..999999"},
      // Discrete sets: the sensor types a module permits.
      {"set_member", "block 100 TQ_AI\n  value 2 51\n", ""},
      {"set_outside", "block 100 TQ_AI\n  value 2 40\n",
       "line 2: block 100 (TQ_AI): value 2 \"STyp 1\" = 40 is outside its limits 51..52"},
      {"set_of_model", "block 100 TQ_AI\n  value 1 6\n  value 2 11\n  value 4 30\n  value 6 1\n  value 8 10\n",
       "line 3: block 100 (TQ_AI): value 2 \"STyp 1\" = 11 is outside its limits 1..10, 30"},
      // A default the block's other values no longer admit: at the block's line.
      {"set_default", "block 100 TQ_AI\n  value 1 7\n  value 2 1\n  value 6 0\n  value 8 0\n",
       "line 1: block 100 (TQ_AI): value 4 \"STyp 2\" = 52 (the type's default) is outside its limits 1..10"},
      // A setting by name is checked as the item it stands for.
      {"named_colour", "block 100 TXTOBJ\n  set colour 16777216\n",
       "line 2: block 100 (TXTOBJ): long 1 \"Colour\" = 16777216 is outside its limits 0..16777215"},
  };
  for (const Case& c : cases) {
    if (*c.fault) {
      ExpectRefused(c.name, c.text, {c.fault});
    } else {
      ExpectBuilt(c.name, c.text);
    }
  }
}

// Numbers in every form, for every kind of item: what each stores, or why it is refused.
TEST(DescribedValues, NumbersInEveryFormAreReadOrRefusedClearly) {
  struct Case {
    const char* line;
    const char* fault;
  } cases[] = {
      {"float 1 42", ""},
      {"float 1 -0.25", ""},
      {"float 1 1e3", ""},
      {"float 1 0x10", "bad number '0x10': a decimal number is expected"},
      {"float 1 1,5", "bad number '1,5': a decimal number is expected"},
      {"float 1 1e39", "bad number '1e39': beyond the range of a float (about 1.2e-38 to 3.4e38)"},
      {"float 1 1000000000000000000000000000000000000000000",
       "bad number '1000000000000000000000000000000000000000000': beyond the range of a float (about 1.2e-38 to "
       "3.4e38)"},
      {"float 1 nan", "bad number 'nan': a finite decimal number is expected"},
      {"float 1 inf", "bad number 'inf': a finite decimal number is expected"},
      {"long 1 1.5", ""},
      {"long 1 0x3F800000", "bad number '0x3F800000': a decimal number is expected"},
      {"value 1 2", ""},
      {"value 1 1.5", "bad word '1.5': a decimal whole number -32768..65535 is expected"},
      {"value 1 1e1", "bad word '1e1': a decimal whole number -32768..65535 is expected"},
      {"value 1 0x1", "bad word '0x1': a decimal whole number -32768..65535 is expected"},
      {"value 1 65536", "bad word '65536': outside -32768..65535"},
      {"state 1 99999999999999999999999", "bad word '99999999999999999999999': outside -32768..65535"},
      {"in 1 100.1", ""},
      {"in 1 100.0x1", "a source is BLOCK.OUTPUT"},
      {"in 1e0 100.1", "bad index '1e0'"},
      {"value 2.0 1", "bad index '2.0'"},
  };
  for (const Case& c : cases) {
    // An ABSV to feed, then a VTREND whose first items take the numbers.
    std::string text = "block 100 ABSV\nblock 101 VTREND after 100\n  ";
    text += c.line;
    text += "\n";
    if (std::string(c.line).rfind("float", 0) == 0) text = std::string("block 100 ABSV\n  ") + c.line + "\n";
    const int line = std::string(c.line).rfind("float", 0) == 0 ? 2 : 3;
    if (*c.fault) {
      ExpectRefused("number", text, {"line " + std::to_string(line) + ": " + c.fault});
    } else {
      ExpectBuilt("number", text);
    }
  }
}

// A description both tools refuse, and every fault they name.
struct RefusedCase {
  const char* name;
  std::string text;
  std::vector<std::string> faults;
};

TEST(DescribedValues, MissingAndDoubledKeywordsAreNamed) {
  const RefusedCase cases[] = {
      {"no_type", "block 100\n", {"line 1: block NUMBER TYPE [group G] [after B]"}},
      {"no_value", "block 100 ABSV\n  float 1\n", {"line 2: float needs an index and a value"}},
      {"no_group_number", "block 100 ABSV group\n", {"line 1: block NUMBER TYPE [group G] [after B]"}},
      {"no_run_mode", "run\n", {"line 1: run needs 1 (stopped) or 2 (running)"}},
      {"group_twice", "block 100 ABSV group 1 group 2\n", {"line 1: 'group' is given twice"}},
      {"after_twice", "block 100 ABSV\nblock 101 ABSV after 100 after 100\n", {"line 2: 'after' is given twice"}},
      {"run_twice", "run 2\nlanguage 1\nrun 1\n", {"line 3: 'run' is given twice (first at line 1)"}},
      {"zero_ident_twice", "zero-ident\nzero-ident\n", {"line 2: 'zero-ident' is given twice (first at line 1)"}},
      {"item_twice", "block 100 ABSV\n  float 1 2\n  float 1 3\n",
       {"line 3: float 1 of block 100 is given twice (first at line 2)"}},
      {"name_and_item", "block 100 TXTOBJ\n  long 1 255\n  set colour 65280\n",
       {"line 3: long 1 of block 100 is given twice (first at line 2)"}},
      {"block_twice", "block 100 ABSV\nblock 100 ABSV\n  float 1 x\n",
       {"line 2: block 100 is given twice", "line 3: bad number 'x': a decimal number is expected"}},
      {"item_before_block", "float 1 2\n", {"line 1: 'float' before any block"}},
  };
  for (const RefusedCase& c : cases) ExpectRefused(c.name, c.text, c.faults);
}

// The header's values and the texts as the device takes them: a run mode, a language or a
// text it cannot take is refused at its line, a text with the block, the item and the text.
TEST(DescribedValues, HeaderValuesAndTextsTheDeviceCannotTakeAreRefused) {
  const RefusedCase cases[] = {
      {"run_0", "run 0\n", {"line 1: run needs 1 (stopped) or 2 (running)"}},
      {"run_3", "run 3\n", {"line 1: run needs 1 (stopped) or 2 (running)"}},
      {"language_3", "run 2\nlanguage 3\n", {"line 2: language needs 0 (German), 1 (English) or 2 (French)"}},
      {"language_5", "language 5\n", {"line 1: language needs 0 (German), 1 (English) or 2 (French)"}},
      {"control_byte", "block 100 CONTR\n  text 2 \"de\x01g\"\n",
       {"line 2: block 100 (CONTR): text 2 \"X unit\" = \"de\\x01g\": a text holds no control characters (codes "
        "below 32 and 128..159)"}},
      {"tab_in_a_name", "block 100 TXTOBJ\n  set prefix \"a\tb\"\n",
       {"line 2: block 100 (TXTOBJ): text 2 \"Prefix\" = \"a\\x09b\": a text holds no control characters (codes "
        "below 32 and 128..159)"}},
      {"long_and_control", "block 100 ABSV\n  text 1 \"0123456789\x7f\x1b[2J!!!\"\n",
       {"line 2: block 100 (ABSV): text 1 \"title\" = \"0123456789\\x7F\\x1B[2J!!!\": a text has at most 16 "
        "characters; a text holds no control characters (codes below 32 and 128..159)"}},
      {"c1_codes", "block 100 TXTOBJ\n  set prefix \"a\x80\"\n  text 3 \"b\x9f\"\n",
       {"line 2: block 100 (TXTOBJ): text 2 \"Prefix\" = \"a\\x80\": a text holds no control characters (codes "
        "below 32 and 128..159)",
        "line 3: block 100 (TXTOBJ): text 3 \"Suffix\" = \"b\\x9F\": a text holds no control characters (codes "
        "below 32 and 128..159)"}},
      {"unknown_type", "block 100 NOSUCH\n  text 2 \"a\x02\"\n",
       {"line 1: unknown block type 'NOSUCH'",
        "line 2: text 2 of block 100 = \"a\\x02\": a text holds no control characters (codes below 32 and 128..159)"}},
  };
  for (const RefusedCase& c : cases) ExpectRefused(c.name, c.text, c.faults);
  // What the device takes: both run modes, the three languages, 16 characters of its
  // character set (the degree sign, superscript two, the last code 255), and code 127, which
  // the trend and parameter objects show as superscript two.
  for (const char* text : {"run 1\nlanguage 0\n", "run 2\nlanguage 2\n",
                           "block 100 CONTR\n  text 2 \"\xb0" "C 0123456789\xb2\xff\"\n",
                           "block 100 PAROBJ\n  set suffix \"m\x7f\"\n"}) {
    ExpectBuilt("taken", text);
  }
}

// A description as an editor writes it, in UTF-8 with or without a byte-order mark: its texts
// reach the device in Latin-1 and read back as written; a character beyond Latin-1 is refused
// by name at its line. A description that is no valid UTF-8 is read as Latin-1.
TEST(DescribedValues, ADescriptionInUtf8ReachesTheDeviceInLatin1) {
  auto title = [] {
    char* text = nullptr;
    return FB_GetTextParamPtr(100, 1, &text) ? std::string(text, FB_TEXT_LEN) : std::string("?");
  };
  struct Case {
    const char* name;
    std::string text;
    std::string title;  // in Latin-1, as the device keeps it
  } taken[] = {
      {"utf8", "block 100 CONTR\n  text 1 \"Beh\xc3\xa4lter \xc2\xb0\x7f\"\n", "Beh\xe4lter \xb0\x7f     "},
      {"utf8_bom", "\xef\xbb\xbfrun 2\nblock 100 CONTR\n  text 1 \"Beh\xc3\xa4lter\"\n", "Beh\xe4lter        "},
      {"latin1", "block 100 CONTR\n  text 1 \"Beh\xe4lter\"\n", "Beh\xe4lter        "},
      {"sixteen_umlauts", "block 100 CONTR\n  text 1 \"" + std::string(8, 'a') + "\xc3\xa4\xc3\xb6\xc3\xbc\xc3\x9f"
                          "\xc3\x84\xc3\x96\xc3\x9c\xc2\xb3\"\n", "aaaaaaaa\xe4\xf6\xfc\xdf\xc4\xd6\xdc\xb3"},
  };
  for (const Case& c : taken) {
    ExpectBuilt(c.name, c.text);
    EXPECT_EQ(title(), c.title) << c.name;
  }
  const RefusedCase refused[] = {
      // A comment may hold any character.
      {"beyond_latin1", "run 2  # \xe2\x82\xac\nblock 100 CONTR\n  text 1 \"5 \xe2\x82\xac\"\nblock 101 TXTOBJ after 100\n"
                        "  set prefix \"\xce\xa9\"\n",
       {"line 3: block 100 (CONTR): text 1 \"title\" = \"5 \xe2\x82\xac\": '\xe2\x82\xac' is not among the device's "
        "characters (Latin-1)",
        "line 5: block 101 (TXTOBJ): text 2 \"Prefix\" = \"\xce\xa9\": '\xce\xa9' is not among the device's "
        "characters (Latin-1)"}},
      {"too_long_in_characters", "block 100 CONTR\n  text 1 \"aaaaaaaaaaaaaaaa\xc3\xa4\"\n",
       {"line 2: block 100 (CONTR): text 1 \"title\" = \"aaaaaaaaaaaaaaaa\xc3\xa4\": a text has at most 16 "
        "characters"}},
      {"latin1_shown_in_utf8", "block 100 CONTR\n  text 1 \"Beh\xe4lter 0123456789\"\n",
       {"line 2: block 100 (CONTR): text 1 \"title\" = \"Beh\xc3\xa4lter 0123456789\": a text has at most 16 "
        "characters"}},
  };
  for (const RefusedCase& c : refused) ExpectRefused(c.name, c.text, c.faults);
}

// A description saved in UTF-16 or UTF-32 (with its byte-order mark) is refused at once with
// one message naming its encoding and what to save it as, not read line by line as bytes.
TEST(DescribedValues, ADescriptionInUtf16OrUtf32IsRefusedAtOnceNamingItsEncoding) {
  const std::string text = "run 2\nblock 100 ABSV\n  text 1 \"Tank 1\"\nbogus 1\n";
  // The text after the byte-order mark, each character in a unit of `width` bytes.
  auto encoded = [&](int width, bool bigEndian) {
    std::string out;
    auto put = [&](uint32_t code) {
      for (int k = 0; k < width; ++k) out += static_cast<char>(code >> (8 * (bigEndian ? width - 1 - k : k)) & 0xFF);
    };
    put(0xFEFF);
    for (const char c : text) put(static_cast<unsigned char>(c));
    return out;
  };
  const RefusedCase cases[] = {
      {"utf16le", encoded(2, false),
       {"the description is in UTF-16 little-endian (its byte-order mark FF FE): a description is read as UTF-8 "
        "or Latin-1; save it as UTF-8"}},
      {"utf16be", encoded(2, true),
       {"the description is in UTF-16 big-endian (its byte-order mark FE FF): a description is read as UTF-8 or "
        "Latin-1; save it as UTF-8"}},
      {"utf32le", encoded(4, false),
       {"the description is in UTF-32 little-endian (its byte-order mark FF FE 00 00): a description is read as "
        "UTF-8 or Latin-1; save it as UTF-8"}},
      {"utf32be", encoded(4, true),
       {"the description is in UTF-32 big-endian (its byte-order mark 00 00 FE FF): a description is read as "
        "UTF-8 or Latin-1; save it as UTF-8"}},
  };
  for (const RefusedCase& c : cases) ExpectRefused(c.name, c.text, c.faults);
}

// A description that holds NUL bytes is no text either: saved as UTF-16 or UTF-32 without a
// byte-order mark (a NUL in every other byte, or three in every four, a character now and
// then whose low byte is NUL as well) it is named as such, and a NUL byte anywhere else is
// named at its line, once, however many there are; not a line of it is read.
TEST(DescribedValues, ADescriptionHoldingNulBytesIsRefusedAtOnce) {
  const std::string text = "run 2\nblock 100 ABSV\n  text 1 \"Tank\"\nbogus 1\n";
  auto utf16 = [&](bool bigEndian, const std::string& more) {
    std::string out;
    for (const char c : text + more) {
      out += bigEndian ? std::string(1, '\0') + c : std::string(1, c) + '\0';
    }
    return out;
  };
  // The same in UTF-32, each character a unit of 4 bytes (from UTF-8 of one or two bytes).
  auto utf32 = [&](bool bigEndian, const std::string& more) {
    std::string out;
    const std::string all = text + more;
    for (size_t i = 0; i < all.size();) {
      const auto c = static_cast<unsigned char>(all[i]);
      uint32_t code = c;
      size_t len = 1;
      if (c >= 0xC0) {
        code = (c & 0x1Fu) << 6 | (static_cast<unsigned char>(all[i + 1]) & 0x3Fu);
        len = 2;
      }
      for (int k = 0; k < 4; ++k) out += static_cast<char>(code >> (8 * (bigEndian ? 3 - k : k)) & 0xFF);
      i += len;
    }
    return out;
  };
  const std::string unmarked =
      " (without a byte-order mark): a description is read as UTF-8 or Latin-1; save it as UTF-8";
  const std::string noText = ": a description is text in UTF-8 or Latin-1, which holds none";
  const RefusedCase cases[] = {
      {"utf16le_unmarked", utf16(false, ""), {"the description is in UTF-16 little-endian" + unmarked}},
      {"utf16be_unmarked", utf16(true, ""), {"the description is in UTF-16 big-endian" + unmarked}},
      // U+0100 and U+2000: units with a NUL low byte.
      {"utf16le_unmarked_nul_low_bytes", utf16(false, "") + std::string("\x00\x01\x00\x20\n\x00", 6),
       {"the description is in UTF-16 little-endian" + unmarked}},
      {"stray_nul", "run 2\nblock 100 ABSV\n  text 1 \"Ta" + std::string(1, '\0') + "nk\"\n",
       {"line 3: a NUL byte (code 0)" + noText}},
      {"nuls", "run 2\n" + std::string(1, '\0') + "block 100 ABSV\n" + std::string(3, '\0') + "\n",
       {"line 2: a NUL byte (code 0), the first of 4" + noText}},
      // UTF-32 without a mark: three NULs in every four bytes (two where a character is beyond
      // Latin-1, as the Greek delta U+0394 is), no UTF-16.
      {"utf32le_unmarked", utf32(false, ""), {"the description is in UTF-32 little-endian" + unmarked}},
      {"utf32be_unmarked", utf32(true, ""), {"the description is in UTF-32 big-endian" + unmarked}},
      {"utf32le_unmarked_beyond_latin1", utf32(false, "# \xCE\x94 1\n"),
       {"the description is in UTF-32 little-endian" + unmarked}},
  };
  for (const RefusedCase& c : cases) ExpectRefused(c.name, c.text, c.faults);
}

// A description of mixed encodings (UTF-8 characters beside bytes that are no UTF-8, as an
// editor that changed its encoding midway writes it) is read as Latin-1 throughout, with one
// warning at its first line that is not UTF-8, from both tools; a warning does not stop the
// build. A description in one encoding is read without a warning.
TEST(DescribedValues, ADescriptionOfMixedEncodingsIsReadAsLatin1WithOneWarning) {
  const std::string latin1Read =
      ": the description is read as Latin-1 throughout, where a UTF-8 character reads as two or more; save it as "
      "UTF-8 throughout";
  struct Case {
    const char* name;
    std::string text;
    std::string warning;  // "" when there is none
    std::string title;    // text 1 of block 100, as the device keeps it
  } cases[] = {
      {"utf8", "block 100 CONTR\n  text 1 \"Beh\xc3\xa4lter\"\n", "", "Beh\xe4lter        "},
      {"utf8_marked", "\xef\xbb\xbf" "block 100 CONTR\n  text 1 \"Beh\xc3\xa4lter\"\n", "", "Beh\xe4lter        "},
      {"latin1", "block 100 CONTR\n  text 1 \"Beh\xe4lter\"\n", "", "Beh\xe4lter        "},
      {"mixed",
       "run 2\nblock 100 CONTR\n  text 1 \"Beh\xc3\xa4lter\"  # UTF-8\nblock 101 CONTR after 100\n"
       "  text 1 \"S\xfc" "d\"\n  text 2 \"\xb0" "C\"\n",
       "line 5: warning: not UTF-8, though line 3 holds UTF-8" + latin1Read, "Beh\xc3\xa4lter       "},
      {"mixed_in_one_line", "block 100 CONTR\n  text 1 \"\xc3\xa4\xe4\"\n",
       "line 2: warning: not UTF-8, though it holds UTF-8 too" + latin1Read, "\xc3\xa4\xe4             "},
      {"latin1_marked", "\xef\xbb\xbf" "block 100 CONTR\n  text 1 \"Beh\xe4lter\"\n",
       "line 2: warning: not UTF-8, though the description begins with UTF-8's byte-order mark" + latin1Read,
       "Beh\xe4lter        "},
  };
  auto warnings = [](const std::string& output) {
    std::string found;
    std::istringstream lines(output);
    for (std::string line; std::getline(lines, line);) {
      if (line.find("warning") != std::string::npos) found += line + "\n";
    }
    return found;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = WriteTemp(std::string(c.name) + ".eng", c.text);
    const std::string said = c.warning.empty() ? "" : path + ": " + c.warning + "\n";
    std::string written;
    const ToolRun e = Engbuild(path, &written);
    EXPECT_EQ(e.status, 0) << e.output;
    EXPECT_EQ(warnings(e.output), said.empty() ? "" : "engbuild: " + said);
    ASSERT_EQ(written.size(), FW_IMAGE_SIZE);
    EngRegisterToolTypes();
    std::memcpy(g_fwImage, written.data(), FW_IMAGE_SIZE);
    ASSERT_EQ(FW_LoadEngineering(), 0);
    char* title = nullptr;
    ASSERT_TRUE(FB_GetTextParamPtr(100, 1, &title));
    EXPECT_EQ(std::string(title, FB_TEXT_LEN), c.title);
    const ToolRun p = DownloadToNowhere(path);
    EXPECT_EQ(warnings(p.output), said.empty() ? "" : "download " + said);
    std::remove(path.c_str());
  }
  // A warning comes before the faults it may explain: read as Latin-1, "Behälter Süd-Ost" in
  // UTF-8 has 18 characters.
  ExpectRefused("mixed_too_long",
                "block 100 CONTR\n  text 1 \"Beh\xc3\xa4lter S\xc3\xbc" "d-Ost\"\n  text 2 \"\xb0" "C\"\n",
                {"line 3: warning: not UTF-8, though line 2 holds UTF-8" + latin1Read,
                 "line 2: block 100 (CONTR): text 1 \"title\" = \"Beh\xc3\x83\xc2\xa4lter S\xc3\x83\xc2\xbc"
                 "d-Ost\": a text has at most 16 characters"});
}

// A block line at fault hides nothing of the block's body: with its number and type known the
// body is checked as any block's (sources, limits); without them, as far as the form of its
// lines goes.
TEST(DescribedFaults, ABlockLineAtFaultStillHasItsBodyChecked) {
  const RefusedCase cases[] = {
      {"after_twice",
       "block 100 ABSV\nblock 130 ALARM group 1 after 61 after 61\n  in 1 999.1\n  float 1 1e7\n  float 2 x\n",
       {"line 2: 'after' is given twice",
        "line 3: analog input 1 of block 130 names block 999, which is not in the description",
        "line 4: block 130 (ALARM): float 1 \"LimL\" = 10000000 is outside its limits -29999..999999",
        "line 5: bad number 'x': a decimal number is expected"}},
      {"bad_group", "block 100 ABSV group 300\n  float 1 1e7\n",
       {"line 1: bad time group '300': outside 0..255",
        "line 2: block 100 (ABSV): float 1 \"a\" = 10000000 is outside its limits -29999..999999"}},
      {"unexpected_word", "block 100 VTREND colour 3\n  long 1 0.1\n",
       {"line 1: unexpected 'colour 3'",
        "line 2: block 100 (VTREND): long 1 \"Sample\" = 0.1 is outside its limits 0.2..3600"}},
      {"no_group_number", "block 100 VTREND group\n  value 2 4\n",
       {"line 1: block NUMBER TYPE [group G] [after B]",
        "line 2: block 100 (VTREND): value 2 \"Dp\" = 4 is outside its limits 0..3"}},
      {"given_twice", "block 100 ABSV\nblock 100 VTREND\n  long 1 0.1\n",
       {"line 2: block 100 is given twice",
        "line 3: block 100 (VTREND): long 1 \"Sample\" = 0.1 is outside its limits 0.2..3600"}},
      {"unknown_type",
       "block 100 NOSUCH group 1\n  float 1 x\n  in 1 5\n  set colour 3\n  text 1 \"12345678901234567\"\n"
       "  value 1 70000\n  in 2 100.1\n",
       {"line 1: unknown block type 'NOSUCH'", "line 2: bad number 'x': a decimal number is expected",
        "line 3: a source is BLOCK.OUTPUT",
        "line 5: text 1 of block 100 = \"12345678901234567\": a text has at most 16 characters",
        "line 6: bad word '70000': outside -32768..65535"}},
      {"bad_number", "block 0 ABSV\n  float 1 y\n  colour 1 2\n",
       {"line 1: block number must be 1..1950", "line 2: bad number 'y': a decimal number is expected",
        "line 3: unknown keyword 'colour'"}},
      // An input naming the refused block is not reported again.
      {"named_by_another", "block 100 ABSV group 1 group 2\nblock 101 ABSV after 100\n  in 1 100.1\n",
       {"line 1: 'group' is given twice"}},
  };
  for (const RefusedCase& c : cases) ExpectRefused(c.name, c.text, c.faults);
}

// An item a type does not have at all is named so; the bytes of a description that is no
// text are shown escaped, never sent to the terminal as they are.
TEST(DescribedFaults, WhatCannotBeShownAsItIsIsNamedPlainly) {
  struct Case {
    const char* name;
    std::string text;
    const char* fault;
  } cases[] = {
      {"no_word_parameters", "block 100 ABSV\n  word 1 300\n",
       "line 2: word parameter 1 of block 100: its type has no word parameters"},
      {"no_digital_inputs", "block 100 ABSV\n  din 1 100.1\n",
       "line 2: digital input 1 of block 100: its type has no digital inputs"},
      {"beyond_the_last", "block 100 VWERT\n  word 9 1\n", "line 2: word parameter 9 of block 100 is outside 1..6"},
      {"control_bytes", "\x1b[2J\x7f\x85\xff\x01 1\n", "line 1: unknown keyword '\\x1B[2J\\x7F\\x85\xc3\xbf\\x01'"},
      {"bytes_in_a_value", "block 100 ABSV\n  float 1 \x07\xc3\xa4\n",
       "line 2: bad number '\\x07\xc3\xa4': a decimal number is expected"},
  };
  for (const Case& c : cases) ExpectRefused(c.name, c.text, {c.fault});
}

// engbuild says why it cannot read a description or write an image, as the system gives it.
TEST(DescribedFiles, AFileThatCannotBeReadOrWrittenIsNamedWithTheReason) {
  const std::string description = WriteTemp("good.eng", "block 100 ABSV\n");
  const std::string missing = TempPath("missing.eng");
  const std::string folder = ::testing::TempDir();
  struct Case {
    std::string in, out;
    std::string says;
  } cases[] = {
      {missing, TempPath("x.img"), "engbuild: cannot read " + missing + ": No such file or directory\n"},
      {folder, TempPath("x.img"), "engbuild: cannot read " + folder + ": it is a folder\n"},
      {description, "/nonexistent/x.img", "engbuild: cannot write /nonexistent/x.img: No such file or directory\n"},
      {description, folder, "engbuild: cannot write " + folder + ": it is a folder\n"},
  };
  for (const Case& c : cases) {
    const ToolRun r = RunProgram(std::string(ENGBUILD_PROGRAM) + " " + c.in + " " + c.out);
    EXPECT_EQ(r.status, 1) << c.in << " " << c.out;
    EXPECT_EQ(r.output, c.says);
  }
  std::remove(description.c_str());
}

// An image named as the description itself, or through a link to it, would overwrite it:
// engbuild refuses it, naming both, and the description stays as it was.
TEST(DescribedFiles, AnImageThatWouldOverwriteTheDescriptionIsRefused) {
  const std::string text = "block 100 ABSV\n";
  const std::string description = WriteTemp("same.eng", text);
  const std::string link = TempPath("link.img");
  std::remove(link.c_str());
  ASSERT_EQ(symlink(description.c_str(), link.c_str()), 0);
  for (const std::string& image : {description, link}) {
    const ToolRun r = RunProgram(std::string(ENGBUILD_PROGRAM) + " " + description + " " + image);
    EXPECT_EQ(r.status, 1) << image;
    EXPECT_EQ(r.output, "engbuild: the image " + image + " is the description " + description +
                            ": writing it would overwrite the description\n");
    EXPECT_EQ(ReadFile(description), text);
  }
  std::remove(link.c_str());
  std::remove(description.c_str());
}

// An image that cannot be written whole (a full disk) leaves the image there before it as it
// was, with the file and the reason said. The disk is a small tmpfs mounted in a mount
// namespace of the run's own (as root, or in a user namespace where the system allows one).
TEST(DescribedFiles, AnImageOntoAFullDiskKeepsTheOldImageAndSaysWhy) {
  const std::string description = WriteTemp("full.eng", "block 100 ABSV\n");
  const std::string disk = TempPath("disk");
  ::mkdir(disk.c_str(), 0700);
  const std::string image = disk + "/plant.img";
  // Inside the namespace: the disk mounted, an old image on it, the disk filled, engbuild
  // run, and then the image's contents and the count of temporary files left after what
  // engbuild said.
  const std::string steps = "mount -t tmpfs -o size=64k tmpfs " + disk + " && printf old > " + image +
                            " && (dd if=/dev/zero of=" + disk + "/fill bs=4k count=100 2>/dev/null; true) && " +
                            ENGBUILD_PROGRAM + " " + description + " " + image + "; echo \"status $?\"; cat " +
                            image + "; echo; ls " + disk + " | grep -c tmp";
  ToolRun r;
  for (const char* way : {"unshare -m", "unshare -r -m"}) {
    r = RunProgram(std::string(way) + " sh -c '" + steps + "'");
    if (r.output.find("status ") != std::string::npos) break;
  }
  std::remove(description.c_str());
  ::rmdir(disk.c_str());
  if (r.output.find("status ") == std::string::npos) GTEST_SKIP() << "no tmpfs can be mounted here: " << r.output;
  EXPECT_EQ(r.output, "engbuild: cannot write " + image + ": No space left on device\nstatus 1\nold\n0\n");
}

// A write beyond the file-size limit is the error it is, said as a full disk is: the image
// there before stays as it was and no temporary file is left beside it.
TEST(DescribedFiles, AnImageBeyondTheFileSizeLimitKeepsTheOldImageAndSaysWhy) {
  if (!testenv::kProgramsStartUnderAZeroFileSizeLimit) GTEST_SKIP() << testenv::kNoStartUnderAZeroFileSizeLimit;
  const std::string description = WriteTemp("limit.eng", "block 100 ABSV\n");
  const std::string image = WriteTemp("limit.img", "old");
  const ToolRun r = RunProgram(UnderFileSizeLimit(std::string(ENGBUILD_PROGRAM) + " " + description + " " + image));
  EXPECT_EQ(r.status, 1) << "not ended by the limit's signal";
  EXPECT_EQ(r.output, "engbuild: cannot write " + image + ": File too large\n");
  EXPECT_TRUE(ReadFile(image) == "old") << "the old image was replaced";
  const std::filesystem::path folder = std::filesystem::path(image).parent_path();
  const std::string beside = std::filesystem::path(image).filename().string() + ".";
  for (const auto& e : std::filesystem::directory_iterator(folder)) {
    const std::string name = e.path().filename().string();
    EXPECT_FALSE(name.rfind(beside, 0) == 0 && name.size() > 4 && name.substr(name.size() - 4) == ".tmp") << name;
  }
  std::remove(description.c_str());
  std::remove(image.c_str());
}

// A refused write names what refused it: a folder this user may not write (the image is made
// beside its name and renamed over it) is named as the folder, not as the file; a
// write-protected image in a writable folder is the file's own fault and stays as it was; a
// folder given as the image is a folder, whether this user may write it or not. Run as a user
// who cannot write anyway (as "nobody" when the test runs as root).
TEST(DescribedFiles, AFolderThatCannotBeWrittenIsNamedAndAWriteProtectedImageIsKept) {
  std::string as;
  uid_t user = geteuid();
  std::filesystem::path top = std::filesystem::temp_directory_path();
  if (user == 0) {
    user = 65534;
    as = "setpriv --reuid=65534 --regid=65534 --clear-groups ";
    top = "/tmp";  // a folder every user may enter
    if (RunProgram(as + ENGBUILD_PROGRAM + " --help").status != 2) GTEST_SKIP() << "engbuild cannot run as nobody";
  }
  std::string made = (top / "engtool_rights.XXXXXX").string();
  ASSERT_NE(mkdtemp(made.data()), nullptr);
  const std::string dir = made, ro = dir + "/ro", rw = dir + "/rw";
  const std::string description = dir + "/d.eng", image = rw + "/old.img";
  std::ofstream(description) << "block 100 ABSV\n";
  ASSERT_EQ(mkdir(ro.c_str(), 0755), 0);
  ASSERT_EQ(mkdir(rw.c_str(), 0755), 0);
  std::ofstream(image) << "old";
  for (const std::string& path : {dir, ro, rw, image, description}) ASSERT_EQ(chown(path.c_str(), user, user), 0);
  ASSERT_EQ(chmod(dir.c_str(), 0755), 0);
  ASSERT_EQ(chmod(description.c_str(), 0644), 0);
  ASSERT_EQ(chmod(ro.c_str(), 0555), 0);
  ASSERT_EQ(chmod(image.c_str(), 0444), 0);
  const struct {
    std::string image, says;
  } cases[] = {
      {ro + "/d.img", "engbuild: cannot write " + ro + "/d.img: the folder " + ro +
                          " cannot be written (Permission denied)\n"},
      {image, "engbuild: cannot write " + image + ": Permission denied\n"},
      {ro, "engbuild: cannot write " + ro + ": it is a folder\n"},
      {rw, "engbuild: cannot write " + rw + ": it is a folder\n"},
  };
  for (const auto& c : cases) {
    const ToolRun r = RunProgram(as + ENGBUILD_PROGRAM + " " + description + " " + c.image);
    EXPECT_EQ(r.status, 1) << c.image;
    EXPECT_EQ(r.output, c.says);
  }
  EXPECT_TRUE(ReadFile(image) == "old") << "the write-protected image was replaced";
  EXPECT_TRUE(std::filesystem::is_empty(ro));
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(rw), std::filesystem::directory_iterator{}), 1) << "nothing beside the image";
  chmod(ro.c_str(), 0755);
  std::filesystem::remove_all(dir);
}

// A fault quotes a long text cut, with its length, and after the first few hundred faults
// one line says how many more there are: a million characters or ten thousand bad lines do
// not come back whole.
TEST(DescribedFaults, LongTextsAndManyFaultsAreCutShort) {
  const std::string million(1000000, 'a');
  std::string many = "block 100 ABSV\n";
  for (int i = 0; i < 10000; ++i) many += "  float 1 x" + std::to_string(i) + "\n";
  std::vector<std::string> faults;
  for (size_t i = 0; i < ENG_SHOWN_FAULTS; ++i) {
    faults.push_back("line " + std::to_string(i + 2) + ": bad number 'x" + std::to_string(i) +
                     "': a decimal number is expected");
  }
  faults.push_back(std::to_string(10000 - ENG_SHOWN_FAULTS) + " more faults from line " +
                   std::to_string(ENG_SHOWN_FAULTS + 2) + " on (only the first " + std::to_string(ENG_SHOWN_FAULTS) +
                   " are shown)");
  // One fault past them is one more fault, at its line.
  std::string oneMore = "block 100 ABSV\n";
  for (size_t i = 0; i <= ENG_SHOWN_FAULTS; ++i) oneMore += "  float 1 x" + std::to_string(i) + "\n";
  std::vector<std::string> oneMoreFaults(faults.begin(), faults.end() - 1);
  oneMoreFaults.push_back("1 more fault at line " + std::to_string(ENG_SHOWN_FAULTS + 2) + " (only the first " +
                          std::to_string(ENG_SHOWN_FAULTS) + " are shown)");
  const RefusedCase cases[] = {
      {"million", "block 100 CONTR\n  text 1 \"" + million + "\"\n  " + million + " 1\n",
       {"line 2: block 100 (CONTR): text 1 \"title\" = \"" + std::string(ENG_SHOWN_CHARS, 'a') +
            "... (1000000 characters)\": a text has at most 16 characters",
        "line 3: unknown keyword '" + std::string(ENG_SHOWN_CHARS, 'a') + "... (1000000 characters)'"}},
      {"ten_thousand", many, faults},
      {"one_more", oneMore, oneMoreFaults},
  };
  for (const RefusedCase& c : cases) ExpectRefused(c.name, c.text, c.faults);
}

TEST(DescribedModules, TwoModuleBlocksOnOnePlaceAreRefusedWithBothLines) {
  const char* text = R"(order 0000000001
block 21 C_TQ5x
block 22 C_TQ5x
block 100 TQ_DI
  in 1 22.3
block 101 TQ_AI after 100
  in 1 22.4
block 102 TQ_AI after 101
  in 1 22.3
block 103 TQ_DO after 102
  in 1 21.3
)";
  ExpectRefused("same_place", text,
                {"line 9: block 102 (TQ_AI) takes module place 22.3, which block 100 (TQ_DI) takes at line 5"});
}

// Three bad chain links, a missing source, an out-of-range value, a bad number and an
// unknown keyword: every one in one run, each at its own line, in the order of the lines.
TEST(DescribedFaults, EveryFaultIsReportedAtItsOwnLine) {
  const char* text = R"(run 2
block 100 ABSV group 1
block 101 ABSV group 1 after 150
block 102 ABSV group 2 after 100
block 103 ABSV group 1 after 100
block 104 ABSV group 1 after 100
  in 1 120.1
  float 1 x
block 105 VTREND group 1 after 103
  long 1 0.1
  colour 3 4
)";
  ExpectRefused("many", text,
                {"line 3: the image does not load: faulty time-group chains (block 101: its after-block 150 is no "
                 "block of a time group)",
                 "line 4: the image does not load: faulty time-group chains (block 102: its after-block 100 is not "
                 "in its time group 2)",
                 "line 6: the image does not load: faulty time-group chains (block 104: its after-block 100 already "
                 "has a successor)",
                 "line 7: analog input 1 of block 104 names block 120, which is not in the description",
                 "line 8: bad number 'x': a decimal number is expected",
                 "line 10: block 105 (VTREND): long 1 \"Sample\" = 0.1 is outside its limits 0.2..3600",
                 "line 11: unknown keyword 'colour'"});
}

}  // namespace
