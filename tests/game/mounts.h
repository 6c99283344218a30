// File systems a test mounts for a fault the disk gives (a full disk, a
// read-only file), in a mount namespace of the test process's own: they go
// with the process whatever happens, and no other process sees them.
#ifndef WELKMORE_TESTS_GAME_MOUNTS_H_
#define WELKMORE_TESTS_GAME_MOUNTS_H_

#include <sched.h>
#include <sys/mount.h>

#include <cerrno>
#include <cstring>
#include <string>

namespace welk::testing {

// Gives the process its own mounts; "" on success, else why not (the
// account may not), for the test's skip.
inline std::string OwnMountNamespace() {
  if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
    return std::string("no mount namespace for this account: ") + std::strerror(errno);
  }
  return "";
}

// Makes the file `path` read-only where it lies (a bind mount of itself);
// "" on success, else why not.
inline std::string MakeReadOnly(const std::string& path) {
  if (::mount(path.c_str(), path.c_str(), nullptr, MS_BIND, nullptr) != 0 ||
      ::mount(nullptr, path.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) != 0) {
    return std::string("cannot make ") + path + " read-only: " + std::strerror(errno);
  }
  return "";
}

}  // namespace welk::testing

#endif  // WELKMORE_TESTS_GAME_MOUNTS_H_
