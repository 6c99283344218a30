/*
 * GameCommandLine joins directory and name; outside Windows the name comes from resolving the path
 * on disk and keeping only its last component.
 */
#include "store/module_command.h"

#include <filesystem>

#include "store/files.h"

namespace welk {

std::string GameFileName([[maybe_unused]] const std::string& module_dir) {
#ifdef _WIN32
  return "WELKMO";
#else
  return std::filesystem::path(ResolveFileName(JoinPath(module_dir, "welkmo"))).filename().string();
#endif
}

std::string GameCommandLine(const std::string& module_dir) {
  return WithSeparator(module_dir) + GameFileName(module_dir) + " *";
}

}  // namespace welk
