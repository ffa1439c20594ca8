// The abort flag shared by every long transfer (extraction, downloads): the main
// window's first close request and its destruction set it; the transfers poll it.
// State: the flag. Used by the main window, extraction and HTTP transfers.
#pragma once

namespace kv {

void SetDownloadAbort(bool abort);
bool DownloadAbort();

}  // namespace kv
