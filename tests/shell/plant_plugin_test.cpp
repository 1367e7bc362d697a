// The plant plug-in host: which edition a language loads, the calls on load and unload, the
// exchange records byte by byte, saturated answers, libraries that are no plug-in, a
// plug-in without SplCycle and the program's exported forwarders. The probe plug-in
// (tests/shell/plant_probe) records what it is called with.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>

#include "firmware/sim_host.h"
#include "runtime/fw_numeric.h"
#include "shell/plant_plugin.h"
#include "support/plant_probe.h"
#include "support/test_env.h"

namespace fs = std::filesystem;

namespace {

// Each test starts and ends with no plug-in loaded and with a fresh folder set as the place the
// editions are looked for, so no library or file carries over from one test to the next.
class PlantHost : public ::testing::Test {
 protected:
  void SetUp() override {
    SimPlantUnload();
    dir = testenv::FreshFolder("plant_host");
    SimPlantSetFolder(dir.string());
  }
  void TearDown() override {
    // The plug-in is unloaded before its folder is removed, and the folder is reset to empty so
    // that a later test gets the program's own folder unless it sets one.
    SimPlantUnload();
    SimPlantSetFolder("");
    fs::remove_all(dir);
  }
  // The state of the probe in the loaded library.
  static PlantProbe* Probe() {
    void* library = SimPlantTable().library;
    if (!library) return nullptr;
    // The probe's state is reached through its own export in the loaded library, so this is null
    // when nothing is loaded or the library has no such name.
    auto state = reinterpret_cast<PlantProbeStateFn>(dlsym(library, "PlantProbeState"));
    return state ? state() : nullptr;
  }
  // The same probe library is copied under any edition's file name, so one build can stand for
  // each edition; an existing file of that name is overwritten.
  void PlaceProbeAs(const char* name, const char* probe = PLANT_PROBE) {
    fs::copy_file(probe, dir / name, fs::copy_options::overwrite_existing);
  }
  fs::path dir;
};

// --- Editions and the load ------------------------------------------------------------------

TEST_F(PlantHost, TheLanguageChoosesTheEditionBesideTheProgram) {
  struct Case {
    int language;
    const char* file;
  };
  // Languages 1 and 2 pick E and F; the cases 0, 7 and -1 all fall to the G edition.
  const Case cases[] = {{1, "OvalmodE.so"}, {2, "OvalmodF.so"}, {0, "OvalmodG.so"}, {7, "OvalmodG.so"}, {-1, "OvalmodG.so"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.language);
    EXPECT_STREQ(SimPlantEditionFile(c.language), c.file);
    // Only the other editions there: nothing loads.
    fs::remove_all(dir);
    // The folder holds only the two other editions, so a load that picked a wrong file would
    // succeed and fail the check below.
    fs::create_directories(dir);
    for (const char* other : {"OvalmodE.so", "OvalmodF.so", "OvalmodG.so"})
      if (std::string(other) != c.file) PlaceProbeAs(other);
    EXPECT_EQ(SimPlantLoad(c.language), nullptr);
    // With its own edition there it is the one loaded.
    PlaceProbeAs(c.file);
    EXPECT_NE(SimPlantLoad(c.language), nullptr);
    EXPECT_EQ(SimPlantLoadedFile(), (dir / c.file).string());
  }
  // Without a folder set, the program's own.
  SimPlantSetFolder("");
  char self[4096] = {};
  // readlink does not end the string, so the buffer is zeroed and one byte is kept back for the
  // terminator.
  ASSERT_GT(readlink("/proc/self/exe", self, sizeof self - 1), 0);
  EXPECT_EQ(SimPlantFolder(), fs::path(self).parent_path().string() + "/");
}

TEST_F(PlantHost, LoadingRegistersCreatesOnePlantAndTellsTheLanguage) {
  PlaceProbeAs("OvalmodF.so");
  void* library = SimPlantLoad(2);
  ASSERT_NE(library, nullptr);
  EXPECT_EQ(SimPlantTable().library, library);
  PlantProbe* probe = Probe();
  ASSERT_NE(probe, nullptr);
  EXPECT_STREQ(probe->company, "Orvant GmbH");
  EXPECT_STREQ(probe->product, "SIM74");
  // The load calls registry, create and language in that order; the handle 77 the probe's
  // SplCreate returns is kept as the plant and passed to SplSetLanguage with the language 2.
  EXPECT_STREQ(probe->calls, "SplSetRegistry(0,0);SplCreate(1,1);SplSetLanguage(77,2);");
  EXPECT_EQ(SimPlantTable().plant, 77);
  for (int i = 0; i < 9; ++i) EXPECT_NE(dlsym(library, SPL_NAMES[i]), nullptr) << SPL_NAMES[i];
  const SimPlantEntries& t = SimPlantTable();
  const void* bound[9] = {reinterpret_cast<void*>(t.setRegistry), reinterpret_cast<void*>(t.create),
                          reinterpret_cast<void*>(t.destroy),     reinterpret_cast<void*>(t.setLanguage),
                          reinterpret_cast<void*>(t.settingsDialog), reinterpret_cast<void*>(t.setPara),
                          reinterpret_cast<void*>(t.setInput),    reinterpret_cast<void*>(t.getOutput),
                          reinterpret_cast<void*>(t.cycle)};
  // Each table entry is the plug-in's own address, in the order of SPL_NAMES.
  for (int i = 0; i < 9; ++i) EXPECT_EQ(bound[i], dlsym(library, SPL_NAMES[i])) << SPL_NAMES[i];
}

// A reload (the language changed) and the unload destroy the plant before the library goes.
TEST_F(PlantHost, ReloadAndUnloadDestroyThePlantFirst) {
  PlaceProbeAs("OvalmodE.so");
  PlaceProbeAs("OvalmodG.so");
  ASSERT_NE(SimPlantLoad(1), nullptr);
  // A reference of the test's own keeps the first library's state readable after its unload.
  void* keep = dlopen((dir / "OvalmodE.so").c_str(), RTLD_NOW | RTLD_NOLOAD);
  ASSERT_NE(keep, nullptr);
  PlantProbe* first = Probe();
  ASSERT_NE(SimPlantLoad(0), nullptr);
  EXPECT_EQ(SimPlantLoadedFile(), (dir / "OvalmodG.so").string());
  // The first edition saw SplDestroy on its plant 77 after its other calls, so the plant was
  // destroyed before its library was given up.
  EXPECT_STREQ(first->calls, "SplSetRegistry(0,0);SplCreate(1,1);SplSetLanguage(77,1);SplDestroy(77,0);");
  EXPECT_STREQ(Probe()->calls, "SplSetRegistry(0,0);SplCreate(1,1);SplSetLanguage(77,0);");
  dlclose(keep);

  keep = dlopen((dir / "OvalmodG.so").c_str(), RTLD_NOW | RTLD_NOLOAD);
  PlantProbe* second = Probe();
  SimPlantUnload();
  EXPECT_EQ(SimPlantTable().library, nullptr);
  EXPECT_EQ(SimPlantLoadedFile(), "");
  EXPECT_STREQ(second->calls, "SplSetRegistry(0,0);SplCreate(1,1);SplSetLanguage(77,0);SplDestroy(77,0);");
  dlclose(keep);
}

// A missing file, a file that is no shared object and a shared object without any of the
// names are no plug-in: nothing is loaded and the firmware keeps its own model.
TEST_F(PlantHost, WhatIsNoPlugInLeavesTheFirmwareOnItsOwnModel) {
  // E is a text file, F a shared object without the names and G is absent, so languages 1, 2 and 0
  // each meet one kind of non-plug-in.
  std::ofstream(dir / "OvalmodE.so") << "no shared object\n";
  fs::copy_file(PLANT_PROBE_NO_NAMES, dir / "OvalmodF.so");
  for (int language : {0, 1, 2}) {
    SCOPED_TRACE(language);
    EXPECT_EQ(SimPlantLoad(language), nullptr);
    EXPECT_EQ(SimPlantTable().library, nullptr);
    SimPlantActuators act{};
    SimPlantParams params{};
    // The result is filled beforehand (x 12, valid 0) so the check can show that a cycle without a
    // plug-in answers 0 and writes nothing.
    SimPlantResult result{12.0f, 3.0f, 0};
    EXPECT_EQ(SimPlantCycle(&act, &params, &result), 0);
    EXPECT_EQ(result.x, 12.0f) << "the result record is left to the firmware's model";
    EXPECT_EQ(result.valid, 0);
  }
  EXPECT_FALSE(SimPlantBind((dir / "missing.so").c_str()));
  EXPECT_EQ(SimPlantSettings(nullptr, 1), 0);
}

// --- The exchange ---------------------------------------------------------------------------

TEST_F(PlantHost, TheCycleLaysOutTheRecordsAndHandsBackTheOutputsAsFloats) {
  PlaceProbeAs("OvalmodE.so");
  ASSERT_NE(SimPlantLoad(1), nullptr);
  PlantProbe* probe = Probe();
  struct Case {
    uint8_t kind, inverse;
    int32_t direct, stepping;
  };
  // Kinds 8 and 7 give stepping 1 and kinds 9 and 19 give 0; inverse 1 on kind 8 makes direct 0,
  // and kind 2 with inverse 3 gives both 0.
  const Case cases[] = {{8, 0, 1, 1}, {7, 0, 1, 1}, {9, 0, 1, 0}, {19, 0, 1, 0}, {8, 1, 0, 1}, {2, 3, 0, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "kind " << int{c.kind} << " inverse " << int{c.inverse});
    // The call log is emptied so only this cycle's calls are compared.
    probe->calls[0] = '\0';
    SimPlantParams params{};
    params.outputKind = c.kind;
    params.inverse = c.inverse;
    params.motorTime = 1.0f;       // A
    params.startPosition = 5.0f;   // B
    params.gainPositive = 50.0f;   // C
    params.gainNegative = 2.0f;    // D
    params.plantGain = 9.0f;
    SimPlantActuators act{};
    act.y1 = 12.5f;
    act.y2 = 0.1f;
    act.switch1 = -1;
    act.switch2 = 1;
    probe->outputs[0] = 42.125;
    probe->outputs[1] = 0.1;
    SimPlantResult result{};
    EXPECT_EQ(SimPlantCycle(&act, &params, &result), 1);
    EXPECT_STREQ(probe->calls, "SplSetInput(77,0);SplSetPara(77,0);SplCycle(77,0);SplGetOutput(77,0);");

    // The input record is two int32 switches at 0 and 4, then y1 and y2 as doubles at 8 and 16; y2
    // is widened from a float, hence the comparison with double(0.1f).
    EXPECT_EQ(SplGetI32(probe->input, 0), -1);
    EXPECT_EQ(SplGetI32(probe->input, 4), 1);
    EXPECT_EQ(SplGetF64(probe->input, 8), 12.5);
    EXPECT_EQ(SplGetF64(probe->input, 16), static_cast<double>(0.1f));

    EXPECT_EQ(SplGetI32(probe->para, 0), c.direct);
    EXPECT_EQ(SplGetI32(probe->para, 4), c.stepping);
    // After direct and stepping the doubles come in the order A, D, B, C: motor time 1 at 8,
    // negative gain 2 at 16, start position 5 at 24, positive gain 50 at 32.
    EXPECT_EQ(SplGetF64(probe->para, 8), 1.0);
    EXPECT_EQ(SplGetF64(probe->para, 16), 2.0);
    EXPECT_EQ(SplGetF64(probe->para, 24), 5.0);
    EXPECT_EQ(SplGetF64(probe->para, 32), 50.0);

    // The double outputs come back narrowed to float: 42.125 is exact, 0.1 becomes 0.1f.
    EXPECT_EQ(result.x, 42.125f);
    EXPECT_EQ(result.position, 0.1f);
    EXPECT_EQ(result.valid, 1);
  }
  // The bytes are little-endian whatever the plug-in: 1.0 is 00 .. 00 F0 3F.
  const uint8_t one[8] = {0, 0, 0, 0, 0, 0, 0xF0, 0x3F};
  EXPECT_EQ(std::memcmp(probe->para + 8, one, 8), 0);
}

TEST_F(PlantHost, AnswersOutsideTheValueRangeReachTheFirmwareSaturated) {
  PlaceProbeAs("OvalmodE.so");
  ASSERT_NE(SimPlantLoad(1), nullptr);
  struct Case {
    double answer;
    float x;
  };
  // NaN gives 0, infinities and 1e300 give FW_VALUE_MAX with their sign, -1e39 is beyond float
  // range and gives -FW_VALUE_MAX, 1e-50 falls to 0 and -3.5 passes unchanged.
  const Case cases[] = {{NAN, 0.0f},
                        {INFINITY, FW_VALUE_MAX},
                        {-INFINITY, -FW_VALUE_MAX},
                        {1e300, FW_VALUE_MAX},
                        {-1e39, -FW_VALUE_MAX},
                        {1e-50, 0.0f},
                        {-3.5, -3.5f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answer);
    Probe()->outputs[0] = c.answer;
    Probe()->outputs[1] = c.answer;
    SimPlantActuators act{};
    SimPlantParams params{};
    SimPlantResult result{};
    EXPECT_EQ(SimPlantCycle(&act, &params, &result), 1);
    EXPECT_EQ(result.x, c.x);
    EXPECT_EQ(result.position, c.x);
  }
}

// Missing entry points do nothing and answer 0; the plug-in still counts as loaded.
TEST_F(PlantHost, APlugInWithoutItsCycleStillLoads) {
  // The probe variant without SplCycle is placed as the G edition.
  PlaceProbeAs("OvalmodG.so", PLANT_PROBE_NO_CYCLE);
  ASSERT_NE(SimPlantLoad(0), nullptr);
  EXPECT_EQ(SimPlantTable().cycle, nullptr);
  EXPECT_NE(SimPlantTable().getOutput, nullptr);
  PlantProbe* probe = Probe();
  probe->calls[0] = '\0';
  probe->outputs[0] = 7.0;
  SimPlantActuators act{};
  SimPlantParams params{};
  SimPlantResult result{};
  EXPECT_EQ(SimPlantCycle(&act, &params, &result), 1);
  // The cycle step is skipped while input, parameters and output still go through.
  EXPECT_STREQ(probe->calls, "SplSetInput(77,0);SplSetPara(77,0);SplGetOutput(77,0);");
  EXPECT_EQ(result.x, 7.0f);
  // The program's own SplCycle forwarder answers 0 when the loaded plug-in has no cycle.
  EXPECT_EQ(SplCycle(77, 0), 0);
}

TEST_F(PlantHost, TheSettingsDialogIsThePlugInsOwn) {
  PlaceProbeAs("OvalmodE.so");
  ASSERT_NE(SimPlantLoad(1), nullptr);
  Probe()->calls[0] = '\0';
  Probe()->dialogAnswer = 5;
  int owner = 0;
  // The plug-in's answer 5 is handed back, and the owner pointer and the 3 reach SplSettingsDialog
  // unchanged.
  EXPECT_EQ(SimPlantSettings(&owner, 3), 5);
  EXPECT_STREQ(Probe()->calls, "SplSettingsDialog(77,3);");
  EXPECT_EQ(Probe()->owner, &owner);
}

// --- The program's exports ------------------------------------------------------------------

TEST_F(PlantHost, TheProgramExportsForwardersThatReachTheLoadedPlugIn) {
  // Without a plug-in every forwarder answers 0.
  uint8_t record[40] = {};
  int owner = 0;
  // SetUp unloaded any plug-in, so these calls meet no library.
  EXPECT_EQ(SplSetRegistry("a", "b"), 0);
  EXPECT_EQ(SplCreate(1, 1), 0);
  EXPECT_EQ(SplDestroy(1), 0);
  EXPECT_EQ(SplSetLanguage(1, 1), 0);
  EXPECT_EQ(SplSettingsDialog(1, &owner, 1), 0);
  EXPECT_EQ(SplSetPara(1, 0, record), 0);
  EXPECT_EQ(SplSetInput(1, 0, record), 0);
  EXPECT_EQ(SplGetOutput(1, 0, record), 0);
  EXPECT_EQ(SplCycle(1, 0), 0);

  // The plain names are found in the program, and they are the forwarders, not the plug-in's.
  PlaceProbeAs("OvalmodE.so");
  ASSERT_NE(SimPlantLoad(1), nullptr);
  // With a plug-in loaded, a lookup over the whole process finds the program's SplCreate rather
  // than the plug-in's entry.
  auto create = reinterpret_cast<SplCreateFn>(dlsym(RTLD_DEFAULT, "SplCreate"));
  ASSERT_NE(create, nullptr);
  EXPECT_EQ(create, &SplCreate);
  EXPECT_NE(create, SimPlantTable().create);
  for (const char* name : SPL_NAMES) EXPECT_NE(dlsym(RTLD_DEFAULT, name), nullptr) << name;
  PlantProbe* probe = Probe();
  probe->calls[0] = '\0';
  probe->handle = 90;
  // The forwarder passes 3 and 4 through and returns the handle 90 the probe's SplCreate answers.
  EXPECT_EQ(create(3, 4), 90);
  probe->outputs[0] = 2.5;
  EXPECT_EQ(SplGetOutput(90, 1, record), 1);
  EXPECT_EQ(SplGetF64(record, 0), 2.5);
  record[0] = 0x11;
  // The byte set in the record reaches the probe's input, so the forwarder hands over the caller's
  // record.
  EXPECT_EQ(SplSetInput(90, 2, record), 1);
  EXPECT_EQ(probe->input[0], 0x11);
  EXPECT_EQ(SplSetPara(90, 3, record), 1);
  EXPECT_EQ(SplSetLanguage(90, 2), 1);
  EXPECT_EQ(SplCycle(90, 4), 1);
  EXPECT_EQ(SplDestroy(90), 1);
  // SplDestroy takes only the handle, so the probe logs its second field as 0.
  EXPECT_STREQ(probe->calls,
               "SplCreate(3,4);SplGetOutput(90,1);SplSetInput(90,2);SplSetPara(90,3);"
               "SplSetLanguage(90,2);SplCycle(90,4);SplDestroy(90,0);");
}

}  // namespace
