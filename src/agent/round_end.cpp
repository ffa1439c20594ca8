/*
 * Every round end except Failed settles the release.
 */
#include "agent/round_end.h"

namespace kv {

bool RoundSettlesRelease(RoundEnd end) { return end != RoundEnd::Failed; }

}  // namespace kv
