#pragma once

// An in-process SMC device that records every command record it receives and
// answers from a small key table. It decodes records by their byte offsets,
// independently of the C layer's struct.

#include <IOKit/iokit_test_device.h>

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <vector>

namespace kelvane::test {

using Record = std::array<uint8_t, 80>;

uint32_t fourCC(const char (&code)[5]);
uint32_t get32(const Record& record, size_t offset);

struct DeviceKey {
    uint32_t size = 0;
    uint32_t type = 0;
    uint8_t attributes = 0;
    std::vector<uint8_t> value;  // up to `size` bytes, answered for reads
    uint8_t readResult = 0;      // non-zero: reads of this key fail with it
    uint8_t writeResult = 0;     // non-zero: writes of this key fail with it
};

class RecordingDevice {
public:
    RecordingDevice();  // installs itself
    ~RecordingDevice();
    RecordingDevice(const RecordingDevice&) = delete;
    RecordingDevice& operator=(const RecordingDevice&) = delete;

    std::map<uint32_t, DeviceKey> keys;
    std::vector<Record> received;
    std::vector<Record> written;  // accepted write commands, as sent

    // Makes call number `index` (0-based) return `status` after filling its
    // reply as usual with the result byte `result`.
    void failCall(size_t index, kern_return_t status, uint8_t result) {
        failIndex_ = index;
        failStatus_ = status;
        failResult_ = result;
    }
    // Reads answer with this in the reply's data_size instead of the key's size.
    uint32_t readReplySize = 0xdead;

private:
    static kern_return_t answer(void* context, const uint8_t input[80], uint8_t output[80]);
    kern_return_t answer(const Record& input, Record& output);

    std::optional<size_t> failIndex_;
    kern_return_t failStatus_ = 0;
    uint8_t failResult_ = 0;
};

}  // namespace kelvane::test
