// A client process for the device tests: takes one fan into manual control,
// then writes and reads back its target through the C layer, checking every
// result. Exits 0 after the given number of rounds (0: until an error), 1 on
// a wrong value, 2 on a failed call, printing what went wrong. With a start
// file it prints "ready" once in manual control and waits for that file, so
// several clients can be started together.
//   csmc_client <fan> <rounds> [start-file]

#include "csmc/csmc.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <unistd.h>

namespace {

uint32_t fourCC(const std::string& code) {
    return static_cast<uint32_t>(static_cast<uint8_t>(code[0])) << 24 |
           static_cast<uint32_t>(static_cast<uint8_t>(code[1])) << 16 |
           static_cast<uint32_t>(static_cast<uint8_t>(code[2])) << 8 | static_cast<uint8_t>(code[3]);
}

int failedCall(const char* what, const std::string& key, int32_t status, uint8_t result) {
    std::printf("call failed: %s %s status 0x%08x result 0x%02x\n", what, key.c_str(), static_cast<unsigned>(status),
                result);
    return 2;
}

// Encodes a speed in the key's type; false for a type this client does not know.
bool encodeSpeed(uint32_t type, uint32_t size, unsigned rpm, uint8_t* out) {
    if (type == fourCC("flt ") && size == 4) {
        float value = static_cast<float>(rpm);
        std::memcpy(out, &value, 4);
        return true;
    }
    if (type == fourCC("fpe2") && size == 2) {
        unsigned raw = rpm << 2;
        out[0] = static_cast<uint8_t>(raw >> 8);
        out[1] = static_cast<uint8_t>(raw);
        return true;
    }
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3 && argc != 4) {
        std::fprintf(stderr, "usage: csmc_client <fan> <rounds> [start-file]\n");
        return 64;
    }
    const std::string fan = argv[1];
    const long rounds = std::strtol(argv[2], nullptr, 10);
    const std::string modeKey = "F" + fan + "Md";
    const std::string targetKey = "F" + fan + "Tg";

    io_connect_t connection = csmc_open();
    if (connection == 0) {
        std::printf("no device\n");
        return 2;
    }

    uint8_t result = 0;
    const uint8_t manual = 1;
    int32_t status = csmc_write_key(connection, fourCC(modeKey), &manual, 1, &result);
    if (status != 0) return failedCall("write", modeKey, status, result);

    csmc_key_info info{};
    status = csmc_get_key_info(connection, fourCC(targetKey), &info, &result);
    if (status != 0) return failedCall("key info", targetKey, status, result);

    if (argc == 4) {
        std::printf("ready\n");
        std::fflush(stdout);
        for (int waited = 0; ::access(argv[3], F_OK) != 0; ++waited) {
            if (waited == 30000) {
                std::printf("no start\n");
                return 2;
            }
            ::usleep(1000);
        }
    }

    for (long round = 0; rounds == 0 || round < rounds; ++round) {
        // Each fan gets its own speeds, so crossed replies cannot match.
        const unsigned rpm = 2000 + static_cast<unsigned>(std::atoi(fan.c_str())) * 1000 +
                             static_cast<unsigned>(round % 200) * 4;
        uint8_t bytes[32] = {};
        if (!encodeSpeed(info.data_type, info.data_size, rpm, bytes)) {
            std::printf("unknown target type\n");
            return 1;
        }
        status = csmc_write_key(connection, fourCC(targetKey), bytes, info.data_size, &result);
        if (status != 0) return failedCall("write", targetKey, status, result);

        csmc_value value{};
        status = csmc_read_key(connection, fourCC(targetKey), &value);
        if (status != 0) return failedCall("read", targetKey, status, value.result);
        if (value.data_size != info.data_size || value.data_type != info.data_type ||
            std::memcmp(value.bytes, bytes, info.data_size) != 0) {
            std::printf("wrong value in round %ld for %u rpm\n", round, rpm);
            return 1;
        }
        if (round == 0) {
            std::printf("running\n");
            std::fflush(stdout);
        }
    }
    csmc_close(connection);
    std::printf("ok %ld\n", rounds);
    return 0;
}
