// Whether the programs and tests of this build run under ThreadSanitizer, whose runtime stands
// between a program and some of what the system does for it (its files, its signals).
#pragma once

namespace testenv {

#if defined(__SANITIZE_THREAD__)
inline constexpr bool kThreadSanitizerBuild = true;
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
inline constexpr bool kThreadSanitizerBuild = true;
#else
inline constexpr bool kThreadSanitizerBuild = false;
#endif
#else
inline constexpr bool kThreadSanitizerBuild = false;
#endif

}  // namespace testenv
