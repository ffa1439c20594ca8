/*
 * Keeps the shared abort flag and transfer-pace flag as file-local globals, read and written only
 * through these four functions.
 */
#include "transfer/transfer_state.h"

namespace kv {
namespace {
bool downloadAbort = false;
bool fullSpeed = false;
}  // namespace

void SetDownloadAbort(bool abort) { downloadAbort = abort; }
bool DownloadAbort() { return downloadAbort; }
void SetTransferFullSpeed(bool value) { fullSpeed = value; }
bool TransferFullSpeed() { return fullSpeed; }

}  // namespace kv
