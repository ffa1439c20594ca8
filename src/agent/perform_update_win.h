// Carrying out an eligible update: questions, the UPDATE download, shutting the product
// down, the update setup run, recording the new version, the finish notice and the
// product's restart. No state of its own (AgentState). Used by the update cycle's shot.
#pragma once

#include "agent/round_end.h"

namespace kv {

// Installed when the update setup ran and reported success; Declined at the user's No.
RoundEnd PerformAutoUpdate();

}  // namespace kv
