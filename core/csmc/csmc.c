/*
 * Implements the AppleSMC calls declared in csmc.h by filling one zeroed command record, sending
 * it through IOConnectCallStructMethod and copying fields out of the reply record. Reads and
 * writes first ask for the key's info, so each makes two kernel calls, and the key's reported
 * size, not the caller's, is what travels. The result byte of the last reply reaches the caller
 * even when a call fails, so the caller can compare it with CSMC_RESULT_KEY_NOT_FOUND.
 */
#include "csmc/csmc.h"

#include <stddef.h>
#include <string.h>

/* The record is the kernel's format: any drift in layout breaks every call. */
_Static_assert(sizeof(csmc_command) == 80, "csmc_command must be 80 bytes");
_Static_assert(offsetof(csmc_command, key) == 0, "key at 0");
_Static_assert(offsetof(csmc_command, reserved0) == 4, "reserved0 at 4");
_Static_assert(offsetof(csmc_command, data_size) == 28, "data_size at 28");
_Static_assert(offsetof(csmc_command, data_type) == 32, "data_type at 32");
_Static_assert(offsetof(csmc_command, attributes) == 36, "attributes at 36");
_Static_assert(offsetof(csmc_command, result) == 40, "result at 40");
_Static_assert(offsetof(csmc_command, command) == 42, "command at 42");
_Static_assert(offsetof(csmc_command, data32) == 44, "data32 at 44");
_Static_assert(offsetof(csmc_command, bytes) == 48, "bytes at 48");
/* Reads and writes copy at most CSMC_MAX_BYTES into or out of this array, so its size must match
   that constant. */
_Static_assert(sizeof(((csmc_command*)0)->bytes) == CSMC_MAX_BYTES, "32 value bytes");

/* A command record with every byte zero but the key and the command code. */
static void csmc_prepare(csmc_command* input, uint32_t key, uint8_t command) {
    /* Zeroing the whole record first keeps the reserved fields and leftover stack bytes of the
       local record from reaching the kernel. */
    memset(input, 0, sizeof *input);
    input->key = key;
    input->command = command;
}

/* One struct call. The reply's result byte goes through `out_result` (when
 * given) whatever happened; returns the kernel status, else -2 for a non-zero
 * result byte, else 0. */
static int32_t csmc_exchange(io_connect_t connection, const csmc_command* input, csmc_command* output,
                             uint8_t* out_result) {
    size_t output_size = sizeof *output;
    /* Cleared before the call so that a reply filling less than the record leaves zeros, not stack
       bytes, in the fields read afterwards. */
    memset(output, 0, sizeof *output);
    kern_return_t kr =
        IOConnectCallStructMethod(connection, CSMC_SELECTOR, input, sizeof *input, output, &output_size);
    /* Written before the status checks so a failed call still reports its result byte; after a
       kernel error it may be the zero left by the memset. */
    if (out_result != NULL) *out_result = output->result;
    if (kr != KERN_SUCCESS) return (int32_t)kr;
    if (output->result != 0) return -2;
    return 0;
}

io_connect_t csmc_open(void) {
    io_service_t service = IOServiceGetMatchingService(kIOMainPortDefault, IOServiceMatching("AppleSMC"));
    /* 0 is the failure value here, and every other function refuses a 0 connection with -1. */
    if (service == IO_OBJECT_NULL) return 0;
    io_connect_t connection = 0;
    kern_return_t kr = IOServiceOpen(service, mach_task_self_, 0, &connection);
    IOObjectRelease(service);
    return kr == KERN_SUCCESS ? connection : 0;
}

int32_t csmc_close(io_connect_t connection) {
    /* Closing a 0 connection reports success, so the result of a failed csmc_open can be closed
       without a check. */
    if (connection == 0) return 0;
    return (int32_t)IOServiceClose(connection);
}

int32_t csmc_get_key_info(io_connect_t connection, uint32_t key, csmc_key_info* out, uint8_t* out_result) {
    if (connection == 0 || out == NULL) return -1;
    csmc_command input;
    csmc_command output;
    csmc_prepare(&input, key, CSMC_CMD_KEY_INFO);
    int32_t status = csmc_exchange(connection, &input, &output, out_result);
    if (status != 0) return status;
    out->data_size = output.data_size;
    out->data_type = output.data_type;
    out->attributes = output.attributes;
    return 0;
}

int32_t csmc_read_key(io_connect_t connection, uint32_t key, csmc_value* out) {
    if (connection == 0 || out == NULL) return -1;
    memset(out, 0, sizeof *out);
    csmc_key_info info;
    /* The info call's result byte lands in out->result, so a key the SMC does not know fails here,
       before any read is sent. */
    int32_t status = csmc_get_key_info(connection, key, &info, &out->result);
    if (status != 0) return status;

    csmc_command input;
    csmc_command output;
    csmc_prepare(&input, key, CSMC_CMD_READ_KEY);
    /* The read asks for exactly the size the key reported. */
    input.data_size = info.data_size;
    status = csmc_exchange(connection, &input, &output, &out->result);
    if (status != 0) return status;
    out->data_type = info.data_type;
    out->data_size = info.data_size;
    out->attributes = info.attributes;
    /* Clamped to the 32-byte buffer: a key reporting 40 bytes yields only its first 32, while
       data_size still says 40. */
    size_t count = info.data_size < CSMC_MAX_BYTES ? info.data_size : CSMC_MAX_BYTES;
    memcpy(out->bytes, output.bytes, count);
    return 0;
}

int32_t csmc_write_key(io_connect_t connection, uint32_t key, const uint8_t* data, uint32_t length,
                       uint8_t* out_result) {
    /* The length must be 1 to 32 before the key's info is even fetched. */
    if (connection == 0 || data == NULL || length < 1 || length > CSMC_MAX_BYTES) return -1;
    csmc_key_info info;
    int32_t status = csmc_get_key_info(connection, key, &info, out_result);
    if (status != 0) return status;

    /* The key's own size travels; a shorter write is zero-filled up to it. */
    csmc_command input;
    csmc_command output;
    csmc_prepare(&input, key, CSMC_CMD_WRITE_KEY);
    input.data_size = info.data_size;
    /* Copies the smaller of the two lengths, so caller bytes past the key's size are dropped: 4
       bytes written to a 2-byte key send only the first 2. */
    memcpy(input.bytes, data, length < info.data_size ? length : info.data_size);
    return csmc_exchange(connection, &input, &output, out_result);
}

int32_t csmc_get_key_at_index(io_connect_t connection, uint32_t index, uint32_t* out_key, uint8_t* out_result) {
    if (connection == 0 || out_key == NULL) return -1;
    csmc_command input;
    csmc_command output;
    csmc_prepare(&input, 0, CSMC_CMD_KEY_AT_INDEX);
    /* The index travels in data32 with a zero key; the key found comes back in the reply's key
       field. */
    input.data32 = index;
    int32_t status = csmc_exchange(connection, &input, &output, out_result);
    if (status != 0) return status;
    *out_key = output.key;
    return 0;
}
