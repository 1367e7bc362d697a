// One build for both tools: engbuild's image file and what pctool downloads come from one
// description byte for byte, for every shipped description and for one that holds a block
// of every type; a description one tool refuses the other refuses with the same message,
// and pctool then sends nothing. Both end with a fault when their output is lost.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "runtime/fb_store.h"
#include "runtime/fw_image.h"
#include "support/tool_programs.h"
#include "tools/engbuild/eng_tool.h"

namespace {

using namespace tooltest;

// A block of every type with a template, each at the first number its type permits that is
// still free; the blocks of the time groups chained one after the other in group 1.
std::string EveryTypeDescription() {
  EngRegisterToolTypes();
  std::ostringstream d;
  d << "run 2\nlanguage 1\n";
  std::vector<bool> used(FB_MAX_BLOCK + 1, false);
  uint16_t last = 0;
  for (uint16_t type = 1; type < FB_TYPE_COUNT; ++type) {
    const FbTypeRecord* rec = FB_GetType(type);
    if (!rec || !rec->tmpl) continue;
    uint16_t number = 0;
    for (const FbBlockRange* r = rec->permitted ? rec->permitted : FB_COMMON_BLOCK_RANGES;
         r->low != 0 && number == 0; ++r) {
      for (uint16_t b = r->low; b <= r->high && number == 0; ++b) {
        if (!used[b]) number = b;
      }
    }
    if (number == 0) continue;
    used[number] = true;
    d << "block " << number << " " << type << " group 1";
    // Blocks 1..20, 56..60 and 100 up run in the time groups; the others at fixed places.
    if (number <= 20 || (number >= 56 && number <= 60) || number >= 100) {
      if (last) d << " after " << last;
      last = number;
    }
    d << "\n";
  }
  return d.str();
}

TEST(OneBuild, EveryDescriptionGivesEngbuildsImageToTheDownload) {
  const std::string top = SIM_SOURCE_TOP;
  const std::vector<std::string> descriptions = {
      top + "/assets/demo.eng", top + "/tools/engbuild/example.eng",
      top + "/tools/engbuild/userpage.eng", WriteTemp("every.eng", EveryTypeDescription())};
  for (const std::string& path : descriptions) {
    SCOPED_TRACE(path);
    std::string written;
    const ToolRun e = Engbuild(path, &written);
    ASSERT_EQ(e.status, 0) << e.output;
    // The download's image: what pctool builds before it reaches the device.
    std::vector<uint8_t> image;
    std::string error;
    ASSERT_TRUE(EngBuildChecked(ReadFile(path), image, &error)) << error;
    ASSERT_EQ(written.size(), FW_IMAGE_SIZE);
    const std::string sent(image.begin(), image.end());
    const auto diff = std::mismatch(sent.begin(), sent.end(), written.begin());
    EXPECT_EQ(diff.first, sent.end()) << "byte for byte; the first difference at "
                                      << (diff.first - sent.begin());
    // And pctool takes it into the device it runs in its own process.
    const ToolRun p = RunProgram(std::string(PCTOOL_PROGRAM) + " download " + path);
    EXPECT_EQ(p.status, 0) << p.output;
    EXPECT_NE(p.output.find("download " + path + ": done"), std::string::npos) << p.output;
  }
  std::remove(descriptions.back().c_str());
}

TEST(OneBuild, ADescriptionTheBuilderRefusesIsRefusedByBothAndNothingIsSent) {
  struct Case {
    const char* name;
    const char* text;
    const char* message;  // what both tools say after the description's path
  } cases[] = {
      {"unknown_type", "block 100 NOSUCH\n", "line 1: unknown block type 'NOSUCH'"},
      {"type_not_in_use", "block 100 254\n", "line 1: type 254 is not in use"},
      {"missing_source", "run 2\nblock 100 ABSV\n  in 1 110.1\n",
       "line 3: analog input 1 of block 100 names block 110, which is not in the description"},
      {"outside_range", "block 150 VALARM\n",
       "line 1: block 150 is outside the blocks its type permits (41..46)"},
      {"beyond_last_block", "block 1951 ABSV\n", "line 1: block number must be 1..1950"},
      {"chain_loop", "block 100 ABSV after 101\nblock 101 ABSV after 100\n",
       "line 1: the image does not load: faulty time-group chains (block 100: the chain of "
       "time group 1 has no first block)"},
      {"after_fixed_block", "block 61 UNI_IN\nblock 100 ABSV\nblock 101 ABSV after 30\n",
       "line 3: the image does not load: faulty time-group chains (block 101: its after-block 30 "
       "is no block of a time group)"},
      {"after_fixed_place_block", "block 87 EVTLOG group 1\nblock 100 ABSV\nblock 108 ABSV after 87\n",
       "line 3: the image does not load: faulty time-group chains (block 108: its after-block 87 "
       "is no block of a time group)"},
      {"after_missing_block", "block 100 ABSV\nblock 101 ABSV after 400\n",
       "line 2: the image does not load: faulty time-group chains (block 101: its after-block "
       "400 is no block of a time group)"},
  };
  for (const Case& c : cases) ExpectRefused(c.name, c.text, {c.message});
}

// A prefix names a running simulator: given without a way, the tool refuses rather than
// sending the requests (a download above all) to the firmware it runs itself.
TEST(OneBuild, APrefixWithoutAWayIsRefused) {
  const ToolRun p = RunProgram(std::string(PCTOOL_PROGRAM) + " -p engtool_none. download " +
                               std::string(SIM_SOURCE_TOP) + "/assets/demo.eng");
  EXPECT_EQ(p.status, 2);
  const ToolRun ok = RunProgram(std::string(PCTOOL_PROGRAM) + " ident");
  EXPECT_EQ(ok.status, 0) << ok.output;
}

// An output that the system refuses (a file at the file-size limit) is lost: each tool says so
// on its error stream and ends with a fault, not as if all went well. A reader that closed
// its pipe chose not to read on: that is no fault of the tool.
TEST(ToolOutput, AnOutputThatIsLostEndsTheToolWithAFault) {
  const std::string description = WriteTemp("output.eng", "block 100 ABSV\n");
  const std::string image = TempPath("output.img"), output = TempPath("output.txt");
  const std::string inTool =
      "pctool: without -c the answers come from the firmware in this tool (two ABSV blocks 100 and 101), not "
      "from a running simulator\n";
  const struct {
    OutputTo to;
    std::vector<std::string> args;
    int status;
    std::string says;
  } cases[] = {
      {OutputTo::kFileAtSizeLimit, {ENGBUILD_PROGRAM, description, image}, 1,
       "engbuild: cannot write the standard output: File too large\n"},
      {OutputTo::kFileAtSizeLimit, {PCTOOL_PROGRAM, "read", "100", "01", "10"}, 1,
       inTool + "pctool: cannot write the standard output: File too large\n"},
      {OutputTo::kClosedPipe, {ENGBUILD_PROGRAM, description, image}, 0, ""},
      {OutputTo::kClosedPipe, {PCTOOL_PROGRAM, "read", "100", "01", "10"}, 0, inTool},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args[0] + (c.to == OutputTo::kClosedPipe ? " into a closed pipe" : " onto a full file"));
    std::remove(image.c_str());
    const ToolRun r = RunWithOutputTo(c.to, c.args, output);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.output, c.says);
    if (c.args[0] == ENGBUILD_PROGRAM) {
      EXPECT_EQ(ReadFile(image).size(), FW_IMAGE_SIZE) << "the image is written";
    }
  }
  for (const std::string& path : {description, image, output}) std::remove(path.c_str());
}

}  // namespace
