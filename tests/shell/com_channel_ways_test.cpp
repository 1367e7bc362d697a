// Every way of the channel for PC tools, row by row: a tool reaches it by its -c name under the
// names the simulator made, its request is taken with the way's source, the restart's mark
// names the way's request, and the answer goes back that way alone.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "host/shared_block.h"
#include "shell/com_channel.h"
#include "shell/com_restart.h"
#include "shell/com_text.h"
#include "support/child_process.h"
#include "tools/pctool/pc_channel_transport.h"
#include "tools/pctool/pc_client.h"

namespace {

using Bytes = std::vector<uint8_t>;

constexpr unsigned kAddress = 7;
constexpr int kAnsweredMs = 60000;  // only bounds a hang

unsigned NumberOf(const SimComWay& way) { return way.naming == SIM_COM_BY_ADDRESS ? kAddress : SIM_COM_PORT; }

// A read of a code of the way's own ("0091" for source 1), and its answer.
Bytes RequestOf(int source) { return {0x04, '0', '0', '9', static_cast<uint8_t>('0' + source), 0x05}; }
Bytes AnswerOf(int source) { return {0x02, '9', static_cast<uint8_t>('0' + source), '=', '1', 0x03, 0x00}; }

class ComChannelWays : public ::testing::Test {
 protected:
  void SetUp() override {
    host::SetSharedNamePrefix("simways" + std::to_string(getpid()) + ".");
    ASSERT_EQ(SimComOpen(SIM_COM_PORT, kAddress, SIM_COM_MAIN_NAME), 0) << SimComOpenFailures();
  }
  void TearDown() override {
    SimComEndRestart();
    SimComClose();
  }
};

TEST_F(ComChannelWays, EveryWayIsReachedByItsNameAndAnsweredItsOwnWay) {
  ChildProcess child([](ChildProcess& me) {
    for (const SimComWay& way : SIM_COM_WAYS) {
      const std::string name = SimComWayToolName(way, NumberOf(way));
      std::string err;
      auto t = PcOpenChannel(name, kAnsweredMs, &err);
      Bytes answer;
      if (!t || !t->exchange(RequestOf(way.source), false, &answer, &err)) {
        me.say(name + " error " + err);
        continue;
      }
      me.say(name + (answer == AnswerOf(way.source) ? " its own answer" : " another answer"));
    }
    return 0;
  });
  std::vector<std::string> taken;
  char buf[500];
  uint16_t length = 0;
  EXPECT_EQ(child.wait([&] {
              const SimComSource source = SimComPollRequest(buf, sizeof buf, &length);
              if (source == SIM_COM_NONE) return;
              const SimComWay* way = SimComWayOf(source);
              ASSERT_NE(way, nullptr);
              const Bytes request(buf, buf + (length & 0x7FFF));
              // The request came the way of its code, and the restart's mark names that way's request.
              std::string line = SimComWayToolName(*way, NumberOf(*way));
              line += request == RequestOf(source) ? " taken" : " taken with another's request";
              SimComRestartMark mark;
              if (SimComBeginRestart() && SimComReadRestartMark(&mark)) {
                const std::string request = SimComWayName(*way, way->share ? "Share" : "Class", false, NumberOf(*way));
                line += mark.takenWay == host::SharedNamePrefix() + request ? ", marked" : ", marked " + mark.takenWay;
              }
              SimComEndRestart();
              taken.push_back(line);
              const Bytes answer = AnswerOf(source);
              SimComPostResponse(reinterpret_cast<const char*>(answer.data()), static_cast<uint16_t>(answer.size()));
            }),
            0)
      << child.said();
  std::string said, expectTaken;
  std::vector<std::string> expected;
  for (const SimComWay& way : SIM_COM_WAYS) {
    said += SimComWayToolName(way, NumberOf(way)) + " its own answer\n";
    expected.push_back(SimComWayToolName(way, NumberOf(way)) + " taken, marked");
  }
  EXPECT_EQ(child.said(), said);
  EXPECT_EQ(taken, expected);
}

}  // namespace
