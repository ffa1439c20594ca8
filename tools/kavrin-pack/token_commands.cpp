// kavrin-pack token and inform: scrambled tokens and INFORM files for the agent.
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>

#include "commands.h"
#include "package/token.h"
#include "system/scramble.h"

namespace kv::pack {

int TokenCommand(const std::string& action, const std::string& text) {
  // Any action other than "encode" is treated as a decode.
  if (action == "encode") {
    std::cout << ScrambleToken(text) << "\n";
    return 0;
  }
  std::string decoded;
  if (!DecodeToken(text, decoded)) {
    std::cerr << "error: \"" << text << "\" is not a valid scrambled token\n";
    return 1;
  }
  std::cout << decoded << "\n";
  return 0;
}

int InformCommand(const InformOptions& options) {
  std::ifstream in(options.content, std::ios::binary);
  if (!in) {
    std::cerr << "error: " << options.content << ": cannot read the notice content\n";
    return 1;
  }
  // '|' separates the fields, so only the content after the last separator may contain it.
  if (options.field2.find('|') != std::string::npos || options.field3.find('|') != std::string::npos) {
    std::cerr << "error: the ignored fields may not contain \"|\"\n";
    return 1;
  }
  std::stringstream content;
  content << in.rdbuf();
  // "|" token "|" field "|" field "|" content: the content may hold "|" itself.
  std::string text = "|" + ScrambleToken(options.token) + "|" + options.field2 + "|" + options.field3 +
                     "|" + content.str();
  // When scrambling is asked for, the whole text is scrambled, including the leading '|'.
  if (options.scrambled) text = ScrambleText(text, true);
  // Writes to a side file first, so a failed write leaves the old output in place.
  const std::string temp = options.output + ".kavrin-part";
  {
    std::ofstream out(temp, std::ios::binary);
    out << text;
    if (!out.flush()) {
      std::remove(temp.c_str());
      std::cerr << "error: " << options.output << ": cannot write\n";
      return 1;
    }
  }
  // The old output is removed before the rename. If the rename then fails, neither the old output
  // nor the side file remains.
  std::remove(options.output.c_str());
  if (std::rename(temp.c_str(), options.output.c_str()) != 0) {
    std::remove(temp.c_str());
    std::cerr << "error: " << options.output << ": cannot write\n";
    return 1;
  }
  std::cout << "wrote " << options.output << (options.scrambled ? " (scrambled)" : "") << "\n";
  return 0;
}

}  // namespace kv::pack
