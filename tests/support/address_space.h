// The process's address space limited to what it maps now plus some headroom, so that a large
// allocation (a texture the driver cannot hold) really fails in a test, and lifted again when
// the limit goes out of scope, whatever the test asserted in between.
#pragma once

#include <sys/resource.h>

#include <cstddef>
#include <cstdio>
#include <string>

namespace zultest {

#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool kAddressSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
inline constexpr bool kAddressSanitizer = true;
#else
inline constexpr bool kAddressSanitizer = false;
#endif
#else
inline constexpr bool kAddressSanitizer = false;
#endif
// AddressSanitizer reserves far more address space than the process uses: skip such tests.
inline constexpr char kAddressSanitizerSkip[] =
    "AddressSanitizer reserves the address space this test limits";

class AddressSpaceLimit {
 public:
  explicit AddressSpaceLimit(size_t headroomBytes) {
    if (getrlimit(RLIMIT_AS, &saved_) != 0) {
      error_ = "getrlimit failed";
      return;
    }
    long pages = 0;
    std::FILE* f = std::fopen("/proc/self/statm", "r");
    const bool read = f != nullptr && std::fscanf(f, "%ld", &pages) == 1;
    if (f != nullptr) std::fclose(f);
    if (!read) {
      error_ = "/proc/self/statm is unreadable";
      return;
    }
    rlimit tight = saved_;
    tight.rlim_cur = static_cast<rlim_t>(pages) * 4096 + static_cast<rlim_t>(headroomBytes);
    if (setrlimit(RLIMIT_AS, &tight) != 0) {
      error_ = "setrlimit failed";
      return;
    }
    active_ = true;
  }
  ~AddressSpaceLimit() { Lift(); }
  AddressSpaceLimit(const AddressSpaceLimit&) = delete;
  AddressSpaceLimit& operator=(const AddressSpaceLimit&) = delete;

  // Whether the limit is in place; why not when it is not.
  bool active() const { return active_; }
  const std::string& error() const { return error_; }
  // Back to the limit before; false when that fails.
  bool Lift() {
    if (!active_) return true;
    active_ = false;
    return setrlimit(RLIMIT_AS, &saved_) == 0;
  }

 private:
  rlimit saved_{};
  bool active_ = false;
  std::string error_;
};

}  // namespace zultest
