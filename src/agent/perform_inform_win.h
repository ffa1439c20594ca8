// Showing an eligible notice: the INFORM download and the notice window, recording the
// announced version once shown. No state. Used by the update cycle's shot.
#pragma once

namespace kv {

// True when the notice was shown or its address opened.
bool PerformAutoInform();

}  // namespace kv
