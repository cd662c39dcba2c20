// Linked into the programs that a bundle carries: the C++ runtime linked into them (GCC 12's libstdc++.a)
// names arc4random, which glibc has only from 2.36 on, in std::random_device's code. Nothing of ours makes a
// random_device, but the name alone made the programs need glibc 2.36. This definition, which stays inside
// the program (hidden), answers it from getrandom (glibc 2.25), so a bundle runs on glibc 2.34.
#include <sys/random.h>

#include <cerrno>
#include <cstdint>

extern "C" __attribute__((visibility("hidden"))) std::uint32_t arc4random() {
  std::uint32_t value = 0;
  while (getrandom(&value, sizeof(value), 0) != static_cast<ssize_t>(sizeof(value))) {
    if (errno != EINTR) break;  // (only without the kernel's getrandom: the value stays 0)
  }
  return value;
}
