// What the benchmarks share: timing one operation, the median of a run, and
// the minimal programs' file work that each figure's floor is made of.
#ifndef WELKMORE_BENCH_FLOOR_H_
#define WELKMORE_BENCH_FLOOR_H_

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace welk::bench {

// The time `op` takes, in microseconds.
inline double Micros(const std::function<void()>& op) {
  const auto start = std::chrono::steady_clock::now();
  op();
  return std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count();
}

inline double Median(std::vector<double> values) {
  std::nth_element(values.begin(), values.begin() + values.size() / 2, values.end());
  return values[values.size() / 2];
}

// A file replaced with the fewest system calls: a new file written, flushed
// and renamed over it.
inline void MinimalReplace(const std::string& path, const std::string& bytes) {
  const std::string fresh = path + ".~";
  const int fd = ::open(fresh.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
  (void)!::write(fd, bytes.data(), bytes.size());
  ::fsync(fd);
  ::close(fd);
  ::rename(fresh.c_str(), path.c_str());
}

}  // namespace welk::bench

#endif  // WELKMORE_BENCH_FLOOR_H_
