/*
 * Defines the default allocator as NULL; every create function here ignores its allocator
 * argument.
 */
#include <CoreFoundation/CFBase.h>

extern "C" const CFAllocatorRef kCFAllocatorDefault = nullptr;
