/*
 * Holds each number as a 64-bit integer or a double and converts on read. CFNumberCreate copies
 * the caller's bytes by type, widening 32-bit input to 64 bits; CFNumberGetValue hands out an
 * integer only when exactInteger finds the value whole and in range, while a double can always be
 * read.
 */
#include <CoreFoundation/CFNumber.h>
#include <CoreFoundation/kelvane_cf_runtime.hpp>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <variant>

struct __CFNumber : kelvane::cf::Object {
    explicit __CFNumber(std::variant<int64_t, double> v) : Object(kelvane::cf::kNumberTypeID), value(v) {}
    std::variant<int64_t, double> value;
};

namespace {

const __CFNumber* asNumber(CFTypeRef ref) {
    kelvane::cf::Object* obj = kelvane::cf::object(ref);
    if (obj == nullptr || obj->typeID() != kelvane::cf::kNumberTypeID) return nullptr;
    return static_cast<const __CFNumber*>(obj);
}

// The value as a whole number when it is one exactly (never converting a
// NaN or an out-of-range double).
template <class Int>
bool exactInteger(const std::variant<int64_t, double>& value, Int& out) {
    if (const auto* i = std::get_if<int64_t>(&value)) {
        // For an int32 target, 2147483648 fails here while -5 passes.
        if (*i < std::numeric_limits<Int>::min() || *i > std::numeric_limits<Int>::max()) return false;
        out = static_cast<Int>(*i);
        return true;
    }
    const double d = std::get<double>(value);
    // 2^63 is exact as a double; anything at or above it does not fit.
    if (!std::isfinite(d) || std::trunc(d) != d || d < -9223372036854775808.0 || d >= 9223372036854775808.0)
        return false;
    // The checks above keep this cast defined: -2^63 passes and converts exactly, 2^63 is refused.
    // For example, 3.0 becomes 3, while 3.5 stops at the trunc test.
    const auto whole = static_cast<int64_t>(d);
    if (whole < std::numeric_limits<Int>::min() || whole > std::numeric_limits<Int>::max()) return false;
    out = static_cast<Int>(whole);
    return true;
}

}  // namespace

extern "C" {

CFTypeID CFNumberGetTypeID(void) { return kelvane::cf::kNumberTypeID; }

CFNumberRef CFNumberCreate(CFAllocatorRef, CFNumberType type, const void* value) {
    if (value == nullptr) return nullptr;
    switch (type) {
        case kCFNumberSInt32Type: {
            int32_t v;
            // memcpy reads the caller's bytes without assuming the pointer is aligned for the
            // type.
            std::memcpy(&v, value, sizeof v);
            return new __CFNumber(int64_t{v});
        }
        case kCFNumberSInt64Type: {
            int64_t v;
            std::memcpy(&v, value, sizeof v);
            return new __CFNumber(v);
        }
        case kCFNumberDoubleType: {
            double v;
            std::memcpy(&v, value, sizeof v);
            return new __CFNumber(v);
        }
        // Any other type code, named in the header or not, yields NULL.
        default: return nullptr;
    }
}

Boolean CFNumberGetValue(CFNumberRef number, CFNumberType type, void* value) {
    const __CFNumber* n = asNumber(number);
    if (n == nullptr || value == nullptr) return 0;
    switch (type) {
        case kCFNumberSInt32Type: {
            int32_t v;
            if (!exactInteger(n->value, v)) return 0;
            std::memcpy(value, &v, sizeof v);
            return 1;
        }
        case kCFNumberSInt64Type: {
            int64_t v;
            if (!exactInteger(n->value, v)) return 0;
            std::memcpy(value, &v, sizeof v);
            return 1;
        }
        case kCFNumberDoubleType: {
            // Never fails for a live number; an integer above 2^53 may round to the nearest
            // double.
            const double v = std::holds_alternative<double>(n->value) ? std::get<double>(n->value)
                                                                      : static_cast<double>(std::get<int64_t>(n->value));
            std::memcpy(value, &v, sizeof v);
            return 1;
        }
        // Unknown type codes write nothing and report false.
        default: return 0;
    }
}

}  // extern "C"
