/* Building a matching dictionary: CFString keys with CFString or CFNumber
 * values, kept as the dictionary's text properties (numbers in decimal). */
#ifndef KELVANE_CF_CFDICTIONARY_H
#define KELVANE_CF_CFDICTIONARY_H

#include <CoreFoundation/CFBase.h>
#include <CoreFoundation/CoreFoundation.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct CFDictionaryKeyCallBacks CFDictionaryKeyCallBacks;
typedef struct CFDictionaryValueCallBacks CFDictionaryValueCallBacks;

extern const CFDictionaryKeyCallBacks kCFTypeDictionaryKeyCallBacks;
extern const CFDictionaryValueCallBacks kCFTypeDictionaryValueCallBacks;

CFMutableDictionaryRef CFDictionaryCreateMutable(CFAllocatorRef allocator, CFIndex capacity,
                                                 const CFDictionaryKeyCallBacks* keyCallBacks,
                                                 const CFDictionaryValueCallBacks* valueCallBacks);
/* Ignores keys that are not strings and values that are neither strings nor
 * numbers. */
void CFDictionarySetValue(CFMutableDictionaryRef dictionary, const void* key, const void* value);
#ifdef __cplusplus
}
#endif

#endif
