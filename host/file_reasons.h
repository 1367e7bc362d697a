// Why a file could not be used, in the languages of the programs (0 German, 1 English,
// 2 French), so that the messages of the simulator and of the trend viewer give the reason in
// the language of the rest of the message: the system's errors met with files (a full disk,
// a missing file, no permission) and the faults of host::FileFault. Texts are Latin-1 bytes.
#pragma once

namespace host {

// The text of an errno value or a host::FileFault in the language; null when the table has
// none (the caller then takes the system's own text).
const char* FileReasonText(int reason, int language);

}  // namespace host
