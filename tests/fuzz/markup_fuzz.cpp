// Fuzz target for the message-box markup: paragraphs, tabs, escapes, the heading
// form and bold runs, and the button lists with their accelerator letters.
#include <cstddef>
#include <cstdint>
#include <string>

#include "ui/markup.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(bytes), size);
  const kv::PreparedText prepared = kv::PrepareMessageText(text);
  for (const kv::BoldRun& run : prepared.boldRuns) (void)run;
  // The same bytes as a button list, under every button set.
  for (std::uint32_t style = 0; style <= 6; ++style) {
    const auto buttons = kv::BoxButtons(text, style);
    const int count = static_cast<int>(buttons.size());
    (void)kv::DefaultButtonIndex(style, count);
    if (size > 0) (void)kv::ButtonForAltChar(buttons, text[0]);
    (void)kv::ButtonForLetterKey(buttons, size > 0 ? bytes[size - 1] : 0);
    (void)kv::NextButtonIndex(0, count, true);
  }
  return 0;
}
