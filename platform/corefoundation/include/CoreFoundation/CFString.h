/* Immutable strings, held as UTF-8. Lengths count bytes; the platform counts
 * UTF-16 units, which is the same for the ASCII names passed here. */
#ifndef KELVANE_CF_CFSTRING_H
#define KELVANE_CF_CFSTRING_H

#include <CoreFoundation/CFBase.h>
#include <CoreFoundation/CoreFoundation.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef const struct __CFString* CFStringRef;
typedef unsigned int CFStringEncoding;

enum { kCFStringEncodingUTF8 = 0x08000100 };

CFTypeID CFStringGetTypeID(void);
/* NULL for a NULL text or an encoding other than UTF-8. */
CFStringRef CFStringCreateWithCString(CFAllocatorRef allocator, const char* text, CFStringEncoding encoding);
CFIndex CFStringGetLength(CFStringRef string);
/* Room for `length` characters in the encoding, without the terminator. */
CFIndex CFStringGetMaximumSizeForEncoding(CFIndex length, CFStringEncoding encoding);
/* False (and an empty buffer where possible) when the text and its
 * terminator do not fit in `bufferSize` bytes. */
Boolean CFStringGetCString(CFStringRef string, char* buffer, CFIndex bufferSize, CFStringEncoding encoding);

#ifdef __cplusplus
}
#endif

#endif
