// Every way the stub's own process can end, in one table. When the setup engine
// ran, its exit code is passed on unchanged instead; the codes below are the
// stub's own results. No state. Set through SetStubExitCode (package/own_package_win.h) by the
// setup run, disk spanning and the web stub's download.
#pragma once

namespace kv {

enum ExitCode : int {
  ExitSuccess = 0,            // the job ended normally; also: nothing in the package was marked to run
  ExitSecondInstance = 0,     // the same setup file runs already: this process shows nothing
  // 1 .. 199 and every other value: the setup engine's own exit code, passed through.
  ExitChecksumFailed = 201,   // "Bad CRC!": the checksum was refused, or the package (a volume) is missing or cut short
  ExitPackageDamaged = 202,   // a block escapes the folder or names a device, is no valid zlib stream, runs past the end, or the run entry names no extracted file
  ExitUserCancelled = 203,    // No to the temporary-space or download question, Cancel at a disk prompt, window closed
  ExitWriteFailed = 204,      // an extracted file could not be written completely (disk full, access)
  ExitEngineNotStarted = 205, // the file to run is missing or could not be started
  ExitRelaunchFailed = 206,   // a CD setup could not copy itself to the temporary folder or start the copy
  ExitOutOfMemory = 207,      // an allocation failed anywhere: "Out of memory" box instead of a crash
  // 210 .. 219: the web stub.
  ExitDownloadFailed = 210,   // the setup file could not be downloaded completely (unreachable, missing, aborted)
  ExitBadWebToken = 211,      // "Bad Secret Token!": the setup file lacks the web stub's token; nothing run
  ExitWebErrorPage = 212,     // the server sent an HTML error page (the 404 text) instead of the setup file
  ExitNoInternet = 213,       // the system reports no Internet connection; nothing downloaded
  ExitBadSignature = 214,     // "Bad signature": the package pins a signer and the setup file's signature is refused; nothing run
};

}  // namespace kv
