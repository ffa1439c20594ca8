/*
 * Keeps the running executable's descriptor, loaded on demand, and the exit code that the roles
 * set and read.
 */
#include "package/own_package_win.h"

#include <memory>

#include "system/utils_win.h"

namespace kv {
namespace {

std::unique_ptr<TGFileInfo> ownFileInfo;
int stubExitCode = 0;

}  // namespace

void LoadOwnFileInfo() { ownFileInfo = std::make_unique<TGFileInfo>(ExePath()); }
void ReleaseOwnFileInfo() { ownFileInfo.reset(); }

const TGFileInfo& OwnFileInfo() {
  // After ReleaseOwnFileInfo, the next call reads the executable again.
  if (!ownFileInfo) LoadOwnFileInfo();
  return *ownFileInfo;
}

bool ThisIs_AutoUpdateProg() { return OwnFileInfo().IsAgent(); }

void SetStubExitCode(int code) { stubExitCode = code; }
int StubExitCode() { return stubExitCode; }

}  // namespace kv
