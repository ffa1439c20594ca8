#include "package/execution_level.h"

#include "system/text.h"

namespace kv {
namespace {

// Put together at run time, so that the stub's own code never holds the whole text
// and only the manifest resource matches.
std::string FieldStart() { return std::string("<requestedExecution") + "Level level=\""; }
const char FieldEnd[] = "uiAccess=";  // the next attribute: the blanks before it are the room

const ExecutionLevel AllLevels[] = {ExecutionLevel::RequireAdministrator,
                                    ExecutionLevel::HighestAvailable, ExecutionLevel::AsInvoker};

// The field from the level's first character to the blank before uiAccess.
bool FindLevelField(const std::string& image, std::size_t& begin, std::size_t& end) {
  const std::string marker = FieldStart();
  const std::size_t start = image.find(marker);
  if (start == std::string::npos) return false;
  begin = start + marker.size();
  // The manifest is short: the next attribute lies within a few dozen bytes.
  const std::size_t next = image.find(FieldEnd, begin);
  if (next == std::string::npos || next - begin > 64) return false;
  end = next;
  const std::size_t quote = image.find('"', begin);
  return quote < end && image[end - 1] == ' ';
}

}  // namespace

const char* ExecutionLevelName(ExecutionLevel level) {
  switch (level) {
    case ExecutionLevel::RequireAdministrator: return "requireAdministrator";
    case ExecutionLevel::HighestAvailable: return "highestAvailable";
    case ExecutionLevel::AsInvoker: return "asInvoker";
  }
  return "requireAdministrator";
}

bool ParseExecutionLevel(const std::string& text, ExecutionLevel& level) {
  for (ExecutionLevel candidate : AllLevels) {
    if (UpperCase(Trim(text)) == UpperCase(ExecutionLevelName(candidate))) {
      level = candidate;
      return true;
    }
  }
  return false;
}

bool ReadExecutionLevel(const std::string& image, ExecutionLevel& level) {
  std::size_t begin = 0, end = 0;
  if (!FindLevelField(image, begin, end)) return false;
  const std::string value = image.substr(begin, image.find('"', begin) - begin);
  for (ExecutionLevel candidate : AllLevels) {
    if (value == ExecutionLevelName(candidate)) {
      level = candidate;
      return true;
    }
  }
  return false;
}

bool WriteExecutionLevel(std::string& image, ExecutionLevel level) {
  std::size_t begin = 0, end = 0;
  if (!FindLevelField(image, begin, end)) return false;
  std::string field = std::string(ExecutionLevelName(level)) + "\"";
  if (field.size() + 1 > end - begin) return false;  // at least one blank before uiAccess
  field.append(end - begin - field.size(), ' ');
  image.replace(begin, field.size(), field);
  return true;
}

}  // namespace kv
