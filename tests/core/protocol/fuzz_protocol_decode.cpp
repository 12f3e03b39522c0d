// Outside bytes through both decoders: no crash, no undefined behaviour, and
// whatever decodes must survive its own encoding unchanged.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "protocol/HelperRequest.hpp"
#include "protocol/HelperResponse.hpp"
#include "protocol/WireJSON.hpp"

namespace {

template <class Record>
void roundTrip(std::string_view bytes) {
    try {
        const Record record = Record::decode(bytes);
        if (!(Record::decode(record.encode()) == record)) __builtin_trap();
    } catch (const kelvane::ProtocolDecodingError&) {
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    roundTrip<kelvane::HelperRequest>(bytes);
    roundTrip<kelvane::HelperResponse>(bytes);
    return 0;
}
