#pragma once

// The object model behind the CoreFoundation stand-in, for the other
// stand-ins that create or inspect CF objects. Each CF type is a class derived
// from Object; new types take the next type id.

#include <CoreFoundation/CoreFoundation.h>

#include <atomic>
#include <map>
#include <string>

namespace kelvane::cf {

// Every CF type id of the stand-in, in one place so that no two types share one.
enum : CFTypeID {
    kDictionaryTypeID = 1,
    kStringTypeID = 2,
    kNumberTypeID = 3,
    kArrayTypeID = 4,
};

class Object {
public:
    explicit Object(CFTypeID type);
    virtual ~Object();
    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;

    CFTypeID typeID() const { return type_; }
    void retain();
    // Drops one reference; true when it was the last one.
    bool release();

private:
    std::atomic<long> references_{1};
    const CFTypeID type_;
};

// The object behind a CF reference (nullptr for NULL).
Object* object(CFTypeRef ref);

}  // namespace kelvane::cf

// A dictionary of text properties: enough for the IOKit matching dictionary,
// which names the service it asks for.
struct __CFDictionary : kelvane::cf::Object {
    __CFDictionary() : Object(kelvane::cf::kDictionaryTypeID) {}
    std::map<std::string, std::string> properties;
};

namespace kelvane::cf {

// A new dictionary holding one reference, owned by the caller.
CFMutableDictionaryRef createDictionary();

// The dictionary behind `ref`, or nullptr when it is NULL or another type.
const __CFDictionary* asDictionary(CFTypeRef ref);

}  // namespace kelvane::cf
