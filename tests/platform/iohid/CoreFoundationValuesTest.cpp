/*
 * Checks the CoreFoundation string, number, array and dictionary calls, using
 * kelvane_cf_live_objects to show that each create is matched by a release. Strings copy out only
 * into a buffer with room for the terminator. Numbers convert to a 32-bit integer only when the
 * value is exact. Arrays keep their elements alive after the caller lets go. Dictionaries keep
 * string keys, with their values stored as text.
 */
#include <CoreFoundation/CFArray.h>
#include <CoreFoundation/CFDictionary.h>
#include <CoreFoundation/CFNumber.h>
#include <CoreFoundation/CFString.h>
#include <CoreFoundation/kelvane_cf_runtime.hpp>
#include <CoreFoundation/kelvane_cf_test.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

#include <gtest/gtest.h>

namespace {

// Returns a reference the caller owns and must release.
CFStringRef makeString(const char* text) { return CFStringCreateWithCString(kCFAllocatorDefault, text, kCFStringEncodingUTF8); }

TEST(CoreFoundationValues, StringsCopyOutOnlyWhenTheBufferFits) {
    // Counts are compared against this baseline, so objects that live outside this test do not
    // disturb them.
    const std::size_t baseline = kelvane_cf_live_objects();
    CFStringRef text = makeString("PMU tdie1");
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(CFGetTypeID(text), CFStringGetTypeID());
    EXPECT_EQ(CFStringGetLength(text), 9);
    // Nine characters plus the terminating NUL need ten bytes. The nine-byte buffer below is one
    // short, so the copy fails and leaves an empty string rather than a truncated one.
    char exact[10];
    ASSERT_TRUE(CFStringGetCString(text, exact, sizeof exact, kCFStringEncodingUTF8));
    EXPECT_STREQ(exact, "PMU tdie1");
    char small[9] = "xxxxxxxx";
    EXPECT_FALSE(CFStringGetCString(text, small, sizeof small, kCFStringEncodingUTF8));
    EXPECT_STREQ(small, "");
    EXPECT_EQ(CFStringCreateWithCString(kCFAllocatorDefault, nullptr, kCFStringEncodingUTF8), nullptr);
    // Only the one string is live, because the create from null text made no object.
    EXPECT_EQ(kelvane_cf_live_objects(), baseline + 1);
    CFRelease(text);
    EXPECT_EQ(kelvane_cf_live_objects(), baseline);
}

TEST(CoreFoundationValues, NumbersConvertOnlyWhenExact) {
    // 0xFF00 is 65280, which a double holds exactly.
    const int32_t page = 0xFF00;
    CFNumberRef integer = CFNumberCreate(kCFAllocatorDefault, kCFNumberSInt32Type, &page);
    double asDouble = 0;
    ASSERT_TRUE(CFNumberGetValue(integer, kCFNumberDoubleType, &asDouble));
    EXPECT_EQ(asDouble, 65280.0);

    struct Case {
        double value;
        bool fitsInt32;
    };
    // 42.0 is whole and in range. 2.5 has a fraction. NaN and infinity have no integer value. 3e9
    // is above the int32 maximum of 2147483647, and 1e300 is far above it.
    for (const Case c : {Case{42.0, true}, Case{2.5, false}, Case{std::nan(""), false},
                         Case{std::numeric_limits<double>::infinity(), false}, Case{3e9, false}, Case{1e300, false}}) {
        CFNumberRef number = CFNumberCreate(kCFAllocatorDefault, kCFNumberDoubleType, &c.value);
        // Seeded with -1 and compared only when the conversion is expected to succeed.
        int32_t out = -1;
        EXPECT_EQ(static_cast<bool>(CFNumberGetValue(number, kCFNumberSInt32Type, &out)), c.fitsInt32) << c.value;
        if (c.fitsInt32) {
            EXPECT_EQ(out, static_cast<int32_t>(c.value));
        }
        CFRelease(number);
    }
    EXPECT_EQ(CFNumberCreate(kCFAllocatorDefault, kCFNumberSInt32Type, nullptr), nullptr);
    CFRelease(integer);
}

TEST(CoreFoundationValues, ArraysHoldTheirOwnReferences) {
    const std::size_t baseline = kelvane_cf_live_objects();
    CFStringRef a = makeString("a");
    CFStringRef b = makeString("b");
    const void* values[] = {a, b};
    // kCFTypeArrayCallBacks makes the array retain both strings, so the test can release its own
    // references straight away.
    CFArrayRef array = CFArrayCreate(kCFAllocatorDefault, values, 2, &kCFTypeArrayCallBacks);
    CFRelease(a);
    CFRelease(b);
    ASSERT_EQ(CFArrayGetCount(array), 2);
    EXPECT_EQ(CFArrayGetValueAtIndex(array, 1), b) << "still alive inside the array";
    // Indices past either end give null instead of reading outside the array.
    EXPECT_EQ(CFArrayGetValueAtIndex(array, 2), nullptr);
    EXPECT_EQ(CFArrayGetValueAtIndex(array, -1), nullptr);
    // Three live objects: the two strings and the array.
    EXPECT_EQ(kelvane_cf_live_objects(), baseline + 3);
    CFRelease(array);
    EXPECT_EQ(kelvane_cf_live_objects(), baseline);
}

TEST(CoreFoundationValues, DictionariesKeepStringAndNumberValuesAsText) {
    CFMutableDictionaryRef dictionary = CFDictionaryCreateMutable(kCFAllocatorDefault, 0, &kCFTypeDictionaryKeyCallBacks,
                                                                  &kCFTypeDictionaryValueCallBacks);
    CFStringRef page = makeString("PrimaryUsagePage");
    CFStringRef name = makeString("Product");
    const int32_t value = 65280;
    CFNumberRef number = CFNumberCreate(kCFAllocatorDefault, kCFNumberSInt32Type, &value);
    CFDictionarySetValue(dictionary, page, number);
    CFDictionarySetValue(dictionary, name, name);
    CFDictionarySetValue(dictionary, number, name);  // a number is no key
    // The stored properties are a string map, so the number 65280 appears as the text "65280", and
    // the entry keyed by a number is absent.
    const auto* stored = kelvane::cf::asDictionary(dictionary);
    ASSERT_NE(stored, nullptr);
    EXPECT_EQ(stored->properties, (std::map<std::string, std::string>{{"PrimaryUsagePage", "65280"}, {"Product", "Product"}}));
    CFRelease(number);
    CFRelease(name);
    CFRelease(page);
    CFRelease(dictionary);
}

}  // namespace
