/*
 * Keeps each string as a std::string of UTF-8 bytes; lengths are byte counts, and
 * CFStringGetCString copies the whole text or nothing.
 */
#include <CoreFoundation/CFString.h>
#include <CoreFoundation/kelvane_cf_runtime.hpp>

#include <cstring>
#include <string>

struct __CFString : kelvane::cf::Object {
    explicit __CFString(std::string value) : Object(kelvane::cf::kStringTypeID), text(std::move(value)) {}
    std::string text;
};

namespace {

const __CFString* asString(CFTypeRef ref) {
    kelvane::cf::Object* obj = kelvane::cf::object(ref);
    if (obj == nullptr || obj->typeID() != kelvane::cf::kStringTypeID) return nullptr;
    return static_cast<const __CFString*>(obj);
}

}  // namespace

extern "C" {

CFTypeID CFStringGetTypeID(void) { return kelvane::cf::kStringTypeID; }

CFStringRef CFStringCreateWithCString(CFAllocatorRef, const char* text, CFStringEncoding encoding) {
    if (text == nullptr || encoding != kCFStringEncodingUTF8) return nullptr;
    return new __CFString(text);
}

CFIndex CFStringGetLength(CFStringRef string) {
    const __CFString* s = asString(string);
    return s == nullptr ? 0 : static_cast<CFIndex>(s->text.size());
}

// Three bytes per counted unit, so a 7-character name asks for 21 bytes plus the caller's
// terminator.
CFIndex CFStringGetMaximumSizeForEncoding(CFIndex length, CFStringEncoding) { return length < 0 ? 0 : length * 3; }

Boolean CFStringGetCString(CFStringRef string, char* buffer, CFIndex bufferSize, CFStringEncoding encoding) {
    if (buffer == nullptr || bufferSize <= 0) return 0;
    // Cleared first, so every failure after this leaves an empty string in the buffer.
    buffer[0] = '\0';
    const __CFString* s = asString(string);
    if (s == nullptr || encoding != kCFStringEncodingUTF8) return 0;
    // The terminator needs a byte too: "Product" is 7 bytes, so bufferSize must be at least 8.
    if (static_cast<std::size_t>(bufferSize) <= s->text.size()) return 0;
    std::memcpy(buffer, s->text.c_str(), s->text.size() + 1);
    return 1;
}

}  // extern "C"
