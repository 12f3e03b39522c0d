/*
 * Implements the in-process test device. The constructor registers a static entry point with the
 * IOKit test shim. Each incoming 80-byte record is copied into a Record, appended to `received`
 * and answered from the `keys` map by the member `answer`. Fields sit at fixed little-endian
 * offsets: key at 0, data size at 28, type at 32, attributes at 36, result byte at 40, command at
 * 42, a 32-bit argument at 44 and data from 48. `failCall` picks one call by its position in
 * `received` and overrides both its result byte and its returned status.
 */
#include "RecordingDevice.hpp"

#include <algorithm>
#include <cstring>

namespace kelvane::test {
namespace {

// Writes the lowest byte first. There is no bounds check, so offset + 3 must stay below 80.
void put32(Record& record, size_t offset, uint32_t value) {
    for (size_t i = 0; i < 4; ++i) record[offset + i] = static_cast<uint8_t>(value >> (8 * i));
}

}  // namespace

// Packs the first character into the top byte, so "F0Tg" becomes 0x46305467. The terminating null
// is ignored.
uint32_t fourCC(const char (&code)[5]) {
    return static_cast<uint32_t>(static_cast<uint8_t>(code[0])) << 24 |
           static_cast<uint32_t>(static_cast<uint8_t>(code[1])) << 16 |
           static_cast<uint32_t>(static_cast<uint8_t>(code[2])) << 8 | static_cast<uint8_t>(code[3]);
}

// Reads four little-endian bytes, the inverse of put32.
uint32_t get32(const Record& record, size_t offset) {
    uint32_t value = 0;
    for (size_t i = 0; i < 4; ++i) value |= static_cast<uint32_t>(record[offset + i]) << (8 * i);
    return value;
}

RecordingDevice::RecordingDevice() { kelvane_iokit_install_device(&RecordingDevice::answer, this); }

// Installs a null handler and context, so no handler refers to this object after it is gone.
RecordingDevice::~RecordingDevice() { kelvane_iokit_install_device(nullptr, nullptr); }

// The context is the `this` passed at install. The output is copied in as well as out, although
// the member overwrites it with zeros first.
kern_return_t RecordingDevice::answer(void* context, const uint8_t input[80], uint8_t output[80]) {
    Record in;
    Record out;
    std::memcpy(in.data(), input, in.size());
    std::memcpy(out.data(), output, out.size());
    kern_return_t status = static_cast<RecordingDevice*>(context)->answer(in, out);
    std::memcpy(output, out.data(), out.size());
    return status;
}

kern_return_t RecordingDevice::answer(const Record& input, Record& output) {
    // The call number that `failCall` matches. It is taken before the push, so the first call
    // after a clear of `received` is number 0.
    const size_t index = received.size();
    received.push_back(input);
    // Starting every reply from zeros means any field a command does not set reads as 0.
    output.fill(0);
    const uint32_t key = get32(input, 0);
    const uint8_t command = input[42];
    auto found = keys.find(key);
    uint8_t result = 0;
    switch (command) {
        // Key info: the reply carries key, size, type and attributes. An unknown key gets result
        // 0x84 and an otherwise empty reply.
        case 9:
            if (found == keys.end()) {
                result = 0x84;
                break;
            }
            put32(output, 0, key);
            put32(output, 28, found->second.size);
            put32(output, 32, found->second.type);
            output[36] = found->second.attributes;
            break;
        // Read: a key's non-zero readResult wins. The reply's data size is readReplySize, not the
        // key's size, so a client that trusts it is caught. At most 32 value bytes go from offset
        // 48.
        case 5:
            if (found == keys.end()) result = 0x84;
            else if (found->second.readResult != 0) result = found->second.readResult;
            else {
                put32(output, 0, key);
                put32(output, 28, readReplySize);
                std::copy_n(found->second.value.begin(), std::min<size_t>(found->second.value.size(), 32),
                            output.begin() + 48);
            }
            break;
        // Write: only an accepted write is kept in `written`. The reply stays all zero apart from
        // the result byte.
        case 6:
            if (found == keys.end()) result = 0x84;
            else if (found->second.writeResult != 0) result = found->second.writeResult;
            else written.push_back(input);
            break;
        // Index lookup walks the map in ascending numeric key order. With F0Tg, "FS! " and LONG,
        // index 1 gives "FS! " because 0x30 < 0x53, and index 3 gives 0x84.
        case 8: {
            const uint32_t wanted = get32(input, 44);
            if (wanted >= keys.size()) {
                result = 0x84;
                break;
            }
            put32(output, 0, std::next(keys.begin(), wanted)->first);
            break;
        }
        default:
            result = 0x85;
    }
    output[40] = result;
    // The forced result and status replace the normal ones only after the reply has been built.
    // The caller therefore sees a filled reply together with the chosen kernel status.
    if (failIndex_ && *failIndex_ == index) {
        output[40] = failResult_;
        return failStatus_;
    }
    return 0;
}

}  // namespace kelvane::test
