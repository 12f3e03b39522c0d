/* Allocators and Boolean: the reader always passes the default allocator. */
#ifndef KELVANE_CF_CFBASE_H
#define KELVANE_CF_CFBASE_H

#include <CoreFoundation/CoreFoundation.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef unsigned char Boolean;
typedef const struct __CFAllocator* CFAllocatorRef;

/* NULL, as on the platform. */
extern const CFAllocatorRef kCFAllocatorDefault;

#ifdef __cplusplus
}
#endif

#endif
