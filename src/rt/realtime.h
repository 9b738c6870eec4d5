// Marks functions that run on the audio thread for clang's function-effect checks.
#pragma once

// `[[clang::nonblocking]]` on a function type: under -fsanitize=realtime every call of such a
// function is a real-time section, so RealtimeSanitizer reports any allocation, free, lock,
// wait or system call reached from it. Other compilers see nothing. Place it after `noexcept`
// on the declaration.
#if defined(__clang__) && defined(__has_cpp_attribute)
#if __has_cpp_attribute(clang::nonblocking)
#define TESSAPHON_NONBLOCKING [[clang::nonblocking]]
#endif
#endif
#ifndef TESSAPHON_NONBLOCKING
#define TESSAPHON_NONBLOCKING
#endif
