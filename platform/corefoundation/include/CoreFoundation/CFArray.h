/* Immutable arrays of CF objects; the array holds a reference to each. */
#ifndef KELVANE_CF_CFARRAY_H
#define KELVANE_CF_CFARRAY_H

#include <CoreFoundation/CFBase.h>
#include <CoreFoundation/CoreFoundation.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef const struct __CFArray* CFArrayRef;
typedef struct CFArrayCallBacks CFArrayCallBacks;

/* The only callbacks there are: retain on insert, release with the array. */
extern const CFArrayCallBacks kCFTypeArrayCallBacks;

CFTypeID CFArrayGetTypeID(void);
CFArrayRef CFArrayCreate(CFAllocatorRef allocator, const void** values, CFIndex count, const CFArrayCallBacks* callBacks);
CFIndex CFArrayGetCount(CFArrayRef array);
/* NULL for an index out of range. */
const void* CFArrayGetValueAtIndex(CFArrayRef array, CFIndex index);

#ifdef __cplusplus
}
#endif

#endif
