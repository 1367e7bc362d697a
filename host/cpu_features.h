// What the processor offers beyond the instructions every processor of its kind has, asked
// once as the program starts. The display's fills read the kept answer on each call (a load,
// no question to the processor); a test turns the answer to run the plain path of a fill on a
// processor that has the faster one, and turns it back.
#pragma once

namespace host {

struct CpuFeatures {
  bool avx2 = false;  // the 256-bit integer vector instructions
};

// The kept answer the fills read: the processor's, unless a test turned it.
extern CpuFeatures g_cpuFeatures;

// What the processor answered at the start.
CpuFeatures ProcessorCpuFeatures();

// The test switch: the fills take `features` from now on. A feature the processor lacks is
// never turned on (its path would fault), so only the plain paths can be chosen in its place.
void UseCpuFeatures(CpuFeatures features);

}  // namespace host
