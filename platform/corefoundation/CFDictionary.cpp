/*
 * Builds the text-only dictionary: CFDictionarySetValue turns a string key and a string or number
 * value into UTF-8 text and stores it in the dictionary's properties map, replacing any earlier
 * value for that key. The callback structs exist only so callers can pass their addresses; their
 * contents are never read.
 */
#include <CoreFoundation/CFDictionary.h>
#include <CoreFoundation/CFNumber.h>
#include <CoreFoundation/CFString.h>
#include <CoreFoundation/kelvane_cf_runtime.hpp>

#include <string>

struct CFDictionaryKeyCallBacks {
    int version;
};
struct CFDictionaryValueCallBacks {
    int version;
};

namespace {

// Sizes the buffer at three bytes per counted character plus a terminator, then trims at the first
// NUL; on false, out is left untouched.
bool textOf(CFStringRef string, std::string& out) {
    const CFIndex size = CFStringGetMaximumSizeForEncoding(CFStringGetLength(string), kCFStringEncodingUTF8) + 1;
    std::string buffer(static_cast<std::size_t>(size), '\0');
    if (!CFStringGetCString(string, buffer.data(), size, kCFStringEncodingUTF8)) return false;
    buffer.resize(buffer.find('\0'));
    out = std::move(buffer);
    return true;
}

}  // namespace

extern "C" {

const CFDictionaryKeyCallBacks kCFTypeDictionaryKeyCallBacks = {0};
const CFDictionaryValueCallBacks kCFTypeDictionaryValueCallBacks = {0};

CFMutableDictionaryRef CFDictionaryCreateMutable(CFAllocatorRef, CFIndex, const CFDictionaryKeyCallBacks*,
                                                 const CFDictionaryValueCallBacks*) {
    return kelvane::cf::createDictionary();
}

void CFDictionarySetValue(CFMutableDictionaryRef dictionary, const void* key, const void* value) {
    if (kelvane::cf::asDictionary(dictionary) == nullptr || CFGetTypeID(key) != CFStringGetTypeID()) return;
    std::string name;
    if (!textOf(static_cast<CFStringRef>(key), name)) return;
    std::string text;
    if (CFGetTypeID(value) == CFStringGetTypeID()) {
        if (!textOf(static_cast<CFStringRef>(value), text)) return;
    } else if (CFGetTypeID(value) == CFNumberGetTypeID()) {
        int64_t whole;
        double real;
        // Whole values, even one held as a double such as 65280.0, come out of the int64 read as
        // "65280"; only a fractional value reaches std::to_string, so 85.5 becomes "85.500000".
        if (CFNumberGetValue(static_cast<CFNumberRef>(value), kCFNumberSInt64Type, &whole)) text = std::to_string(whole);
        else if (CFNumberGetValue(static_cast<CFNumberRef>(value), kCFNumberDoubleType, &real)) text = std::to_string(real);
        else return;
    } else {
        return;
    }
    // Every failure above returns before this line, so a bad key or value never changes the map.
    dictionary->properties[name] = text;
}

}  // extern "C"
