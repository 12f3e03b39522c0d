/*
 * Implements immutable CF arrays as a vector of references: creation retains each element,
 * destruction releases each, and lookups hand out borrowed pointers. asArray guards every reader,
 * so a NULL or non-array ref reads as an empty array.
 */
#include <CoreFoundation/CFArray.h>
#include <CoreFoundation/kelvane_cf_runtime.hpp>

#include <vector>

struct CFArrayCallBacks {
    int version;
};

struct __CFArray : kelvane::cf::Object {
    __CFArray() : Object(kelvane::cf::kArrayTypeID) {}
    ~__CFArray() override {
        // Runs when the last reference goes; CFRelease does nothing for a NULL element, which
        // CFArrayCreate may have stored.
        for (CFTypeRef value : values) CFRelease(value);
    }
    std::vector<CFTypeRef> values;
};

namespace {

const __CFArray* asArray(CFTypeRef ref) {
    kelvane::cf::Object* obj = kelvane::cf::object(ref);
    if (obj == nullptr || obj->typeID() != kelvane::cf::kArrayTypeID) return nullptr;
    return static_cast<const __CFArray*>(obj);
}

}  // namespace

extern "C" {

const CFArrayCallBacks kCFTypeArrayCallBacks = {0};

CFTypeID CFArrayGetTypeID(void) { return kelvane::cf::kArrayTypeID; }

CFArrayRef CFArrayCreate(CFAllocatorRef, const void** values, CFIndex count, const CFArrayCallBacks*) {
    // A negative count, or a positive count with no values, yields NULL; count 0 with NULL values
    // gives an empty array.
    if (count < 0 || (count > 0 && values == nullptr)) return nullptr;
    auto* array = new __CFArray();
    array->values.reserve(static_cast<std::size_t>(count));
    for (CFIndex i = 0; i < count; ++i) array->values.push_back(CFRetain(values[i]));
    return array;
}

CFIndex CFArrayGetCount(CFArrayRef array) {
    const __CFArray* a = asArray(array);
    return a == nullptr ? 0 : static_cast<CFIndex>(a->values.size());
}

const void* CFArrayGetValueAtIndex(CFArrayRef array, CFIndex index) {
    const __CFArray* a = asArray(array);
    if (a == nullptr || index < 0 || static_cast<std::size_t>(index) >= a->values.size()) return nullptr;
    // Borrowed, with no retain, so the pointer stays valid only while the array holds it.
    return a->values[static_cast<std::size_t>(index)];
}

}  // extern "C"
