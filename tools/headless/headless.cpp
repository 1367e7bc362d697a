// The headless device's project: an engineering image handed over as the shell hands over a
// loaded project.
#include "tools/headless/headless.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

#include "blocks/register_all.h"
#include "firmware/fw_adapter.h"
#include "firmware/sim_host.h"
#include "links/sim_links.h"
#include "runtime/fw_eeprom.h"
#include "tools/engbuild/eng_builder.h"

void SimHeadlessStart(const std::vector<uint8_t>& engineering, uint8_t language) {
  // Static so that the pointers stored in the host state stay valid after return; a later call
  // reuses the same vectors.
  static std::vector<uint8_t> image, imageRef, data, dataRef;
  image.assign(SIM_ENGINEERING_SIZE, 0);
  // A longer image is cut to SIM_ENGINEERING_SIZE and a shorter one is padded with zeros; the
  // reference images start all zero.
  std::copy_n(engineering.begin(), std::min<size_t>(engineering.size(), image.size()), image.begin());
  imageRef.assign(SIM_ENGINEERING_SIZE, 0);
  data.assign(SIM_DATA_SIZE, 0);
  dataRef.assign(SIM_DATA_SIZE, 0);
  std::memcpy(data.data() + FW_IEE_TAG, "MX7N", 4);
  SimHostState& s = SimState();
  s.engineering = image.data();
  s.engineeringRef = imageRef.data();
  s.data = data.data();
  s.dataRef = dataRef.data();
  // Marks the images valid and asks for a reload, as the shell does for a loaded project.
  s.imagesValid = 1;
  s.reloadRequest = 1;
  s.language = language;
  // The links of the libraries every headless program links; a program with the operating
  // interface installs its links as well.
  SIM_InstallRuntimeLinks();
  SIM_InstallCommLinks();
  SIM_InstallInfoLinks();
  SIM_InstallVisualLinks();
  FW_SimInit();
  FW_SimStart();
}

bool SimHeadlessStartDescription(const char* path, std::string_view fallback, std::string* error,
                                 bool (*moreTypes)()) {
  std::string description(fallback);
  if (path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
      *error = std::string("cannot read ") + path;
      return false;
    }
    std::ostringstream text;
    text << in.rdbuf();
    description = text.str();
  }
  // A failure sticks: moreTypes is still called after a failed library registration, but the
  // result stays false.
  bool typesEntered = BLK_RegisterAllTypes();
  if (moreTypes) typesEntered &= moreTypes();
  if (!typesEntered) {
    *error = "a block type is not registered (its number is taken or its template unsound)";
    return false;
  }
  EngBuilder builder;
  std::vector<uint8_t> engineering;
  // EngParseDescription fills error itself; a build failure takes the builder's message.
  if (!EngParseDescription(description, builder, error)) return false;
  if (!builder.build(engineering)) {
    *error = builder.error();
    return false;
  }
  // Runs with the default language 1.
  SimHeadlessStart(engineering);
  return true;
}
