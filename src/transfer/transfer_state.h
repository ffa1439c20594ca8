// The abort flag shared by every long transfer (extraction, downloads): the main
// window's first close request and its destruction set it; the transfers poll it.
// State: the flag and the transfers' pace. Used by the main window, extraction and HTTP transfers.
#pragma once

namespace kv {

void SetDownloadAbort(bool abort);
bool DownloadAbort();

// FullSpeed (the web or update block asks for it): the wait before each read of a
// transfer only dispatches the messages already waiting, instead of pacing 2 ms.
void SetTransferFullSpeed(bool fullSpeed);
bool TransferFullSpeed();

}  // namespace kv
