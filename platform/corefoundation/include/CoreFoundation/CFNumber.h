/* Numbers: 32- and 64-bit integers and doubles. */
#ifndef KELVANE_CF_CFNUMBER_H
#define KELVANE_CF_CFNUMBER_H

#include <CoreFoundation/CFBase.h>
#include <CoreFoundation/CoreFoundation.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef const struct __CFNumber* CFNumberRef;
typedef CFIndex CFNumberType;

enum { kCFNumberSInt32Type = 3, kCFNumberSInt64Type = 4, kCFNumberDoubleType = 13 };

CFTypeID CFNumberGetTypeID(void);
/* NULL for a NULL value pointer or another number type. */
CFNumberRef CFNumberCreate(CFAllocatorRef allocator, CFNumberType type, const void* value);
/* Converts to `type`; false when the value does not fit exactly. */
Boolean CFNumberGetValue(CFNumberRef number, CFNumberType type, void* value);

#ifdef __cplusplus
}
#endif

#endif
