// What the files of the converter's Win32 layer share among themselves.
#pragma once

#include "platform.h"

namespace os {

// Whether a run started after this one has asked for the guard: this one, waiting, lets it go once done.
bool AskedByANewerRun(const RunGuard& guard);

}  // namespace os
