#include "transfer/transfer_state.h"

namespace kv {
namespace {
bool downloadAbort = false;
}  // namespace

void SetDownloadAbort(bool abort) { downloadAbort = abort; }
bool DownloadAbort() { return downloadAbort; }

}  // namespace kv
