/* The part of CoreFoundation that the platform stand-ins pass across their
 * interfaces, declared with the platform's own names. Every object shares one
 * reference-counted base, so CFRetain and CFRelease work on any of them. */
#ifndef KELVANE_COREFOUNDATION_H
#define KELVANE_COREFOUNDATION_H

#ifdef __cplusplus
extern "C" {
#endif

typedef signed long CFIndex;
typedef unsigned long CFTypeID;
typedef const void* CFTypeRef;

typedef const struct __CFDictionary* CFDictionaryRef;
typedef struct __CFDictionary* CFMutableDictionaryRef;

/* Both accept NULL and then do nothing (CFRetain returns NULL). */
CFTypeRef CFRetain(CFTypeRef cf);
void CFRelease(CFTypeRef cf);

/* 0 for NULL. */
CFTypeID CFGetTypeID(CFTypeRef cf);
CFTypeID CFDictionaryGetTypeID(void);

#ifdef __cplusplus
}
#endif

#endif
