// The command LORD runs to start the module, as the module list and the
// away files give it: the module directory, the game program's file name and
// " *" (LORD puts the node number in place of the star). On Linux the name is
// the program file's real spelling in that directory; on DOS and Windows it
// is "WELKMO", as the DOS tools wrote it.
#ifndef WELKMORE_STORE_MODULE_COMMAND_H_
#define WELKMORE_STORE_MODULE_COMMAND_H_

#include <string>

namespace welk {

// The file name of the game program in `module_dir` as it is spelled there
// ("welkmo" when there is none yet).
std::string GameFileName(const std::string& module_dir);

// The command line LORD runs for the module in `module_dir`.
std::string GameCommandLine(const std::string& module_dir);

}  // namespace welk

#endif  // WELKMORE_STORE_MODULE_COMMAND_H_
