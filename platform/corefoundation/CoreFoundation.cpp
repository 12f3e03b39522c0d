/*
 * Supplies the shared object base: a reference count starting at one, a type id, and a
 * process-wide count of live objects that tests read. CFRetain and CFRelease work on any derived
 * object, and the last release deletes it through the virtual destructor, so subclass cleanup
 * runs, such as an array releasing its elements.
 */
#include <CoreFoundation/CoreFoundation.h>
#include <CoreFoundation/kelvane_cf_runtime.hpp>
#include <CoreFoundation/kelvane_cf_test.h>

#include <cstddef>

namespace kelvane::cf {
namespace {

std::atomic<std::size_t> liveObjects{0};

}  // namespace

Object::Object(CFTypeID type) : type_(type) { liveObjects.fetch_add(1, std::memory_order_relaxed); }

Object::~Object() { liveObjects.fetch_sub(1, std::memory_order_relaxed); }

void Object::retain() { references_.fetch_add(1, std::memory_order_relaxed); }

// acq_rel ordering lets the thread that drops the last reference see every other thread's writes
// before it deletes.
bool Object::release() { return references_.fetch_sub(1, std::memory_order_acq_rel) == 1; }

// A plain cast: a ref must come from one of these create functions, and callers check typeID
// before downcasting.
Object* object(CFTypeRef ref) { return static_cast<Object*>(const_cast<void*>(ref)); }

CFMutableDictionaryRef createDictionary() { return new __CFDictionary(); }

const __CFDictionary* asDictionary(CFTypeRef ref) {
    Object* obj = object(ref);
    if (obj == nullptr || obj->typeID() != kDictionaryTypeID) return nullptr;
    return static_cast<const __CFDictionary*>(obj);
}

}  // namespace kelvane::cf

extern "C" {

CFTypeRef CFRetain(CFTypeRef cf) {
    if (kelvane::cf::Object* obj = kelvane::cf::object(cf)) obj->retain();
    return cf;
}

void CFRelease(CFTypeRef cf) {
    kelvane::cf::Object* obj = kelvane::cf::object(cf);
    if (obj != nullptr && obj->release()) delete obj;
}

CFTypeID CFGetTypeID(CFTypeRef cf) {
    const kelvane::cf::Object* obj = kelvane::cf::object(cf);
    return obj == nullptr ? 0 : obj->typeID();
}

CFTypeID CFDictionaryGetTypeID(void) { return kelvane::cf::kDictionaryTypeID; }

size_t kelvane_cf_live_objects(void) { return kelvane::cf::liveObjects.load(std::memory_order_relaxed); }

}  // extern "C"
