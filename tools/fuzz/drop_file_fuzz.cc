// Fuzzes the node control file and drop file parsers with any text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "kit/control_file.h"
#include "kit/drop_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  std::vector<std::string> lines;
  size_t start = 0;
  while (start <= text.size()) {
    const size_t end = text.find('\n', start);
    lines.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  const welk::ControlFile control = welk::ParseControlFile(lines);
  if (control.type == welk::DropFileType::kMissing && !control.type_text.empty()) std::abort();
  // Only DOOR32.SYS names a handle, and only with comm type 0 (WWIV hands
  // over the caller's socket so) or 2.
  const welk::DropFile door32 = welk::ParseDoor32(lines);
  if (door32.comm != welk::CommKind::kSocket && door32.comm != welk::CommKind::kStandard && door32.handle != -1) {
    std::abort();
  }
  for (const welk::DropFile& drop : {door32, welk::ParseDoorSys(lines), welk::ParseDorinfo(lines)}) {
    if (drop.minutes_left < -1) std::abort();
  }
  for (const welk::DropFile& drop : {welk::ParseDoorSys(lines), welk::ParseDorinfo(lines)}) {
    if (drop.handle != -1) std::abort();
  }
  if (welk::ParseInfoMinutes(lines) < -1) std::abort();
  return 0;
}
