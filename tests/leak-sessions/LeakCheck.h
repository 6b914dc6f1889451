// A leak check at a point of a test, when the build runs LeakSanitizer: everything the
// session allocated and let go of unreachable is reported there (suppressions apply).
#pragma once

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

namespace leaksessions {

// True when the build has LeakSanitizer and it found unreachable memory.
inline bool leaksFound() {
#if defined(__SANITIZE_ADDRESS__)
    return __lsan_do_recoverable_leak_check() != 0;
#else
    return false;
#endif
}

} // namespace leaksessions
