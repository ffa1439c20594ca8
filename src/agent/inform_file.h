// The INFORM file of an update notice: the whole text optionally in the "Scrambled=01"
// form, then "|"-separated fields (the scrambled token, two ignored fields, the notice
// content). No state. Used by the downloads' token check and by the inform.
#pragma once

#include <string>

namespace kv {

struct InformFileParts {
  std::string token;    // as stored (scrambled); compare with SameToken, never as text
  std::string content;  // everything after the fourth delimiter ("|" allowed inside)
};

// Unscrambles a scrambled text, then drops the text before the first "|" and takes the
// token and the two ignored fields, each up to its next "|". Where no "|" is left the
// field is empty and the rest stays as it is.
InformFileParts SplitInformFile(const std::string& text);

// The notice's web address may be handed to the shell only when it is an http:// or
// https:// address (scheme ignoring case, spaces around trimmed, something after it).
bool IsWebAddress(const std::string& address);

}  // namespace kv
