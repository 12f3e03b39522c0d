/* Plain C access to the AppleSMC user client: one fixed 80-byte command
 * record per call, no state, no locks, no allocation. The caller owns the
 * connection and serialises calls on it. */
#ifndef KELVANE_CSMC_H
#define KELVANE_CSMC_H

#include <stdint.h>

#include <IOKit/IOKitLib.h>

#ifdef __cplusplus
extern "C" {
#endif

enum {
    CSMC_CMD_READ_KEY = 5,
    CSMC_CMD_WRITE_KEY = 6,
    CSMC_CMD_KEY_AT_INDEX = 8,
    CSMC_CMD_KEY_INFO = 9,
    CSMC_SELECTOR = 2,
    CSMC_RESULT_KEY_NOT_FOUND = 0x84,
    CSMC_MAX_BYTES = 32
};

/* The kernel's record; offsets are fixed (see the static checks in csmc.c). */
typedef struct csmc_command {
    uint32_t key;
    uint8_t reserved0[24];
    uint32_t data_size;
    uint32_t data_type;
    uint8_t attributes;
    uint8_t reserved1[3];
    uint8_t result;
    uint8_t reserved2;
    uint8_t command;
    uint8_t reserved3;
    uint32_t data32;
    uint8_t bytes[32];
} csmc_command;

typedef struct csmc_key_info {
    uint32_t data_size;
    uint32_t data_type;
    uint8_t attributes;
} csmc_key_info;

typedef struct csmc_value {
    uint32_t data_type;
    uint32_t data_size;
    uint8_t attributes;
    uint8_t result;
    uint8_t bytes[32];
} csmc_value;

/* Returns the connection, or 0 when AppleSMC is missing or refuses. */
io_connect_t csmc_open(void);

/* Every function below returns 0 on success, -1 for bad arguments, -2 when the
 * SMC answered with a non-zero result byte, or the kernel status. */
int32_t csmc_close(io_connect_t connection);
int32_t csmc_get_key_info(io_connect_t connection, uint32_t key, csmc_key_info* out, uint8_t* out_result);
int32_t csmc_read_key(io_connect_t connection, uint32_t key, csmc_value* out);
int32_t csmc_write_key(io_connect_t connection, uint32_t key, const uint8_t* data, uint32_t length,
                       uint8_t* out_result);
int32_t csmc_get_key_at_index(io_connect_t connection, uint32_t index, uint32_t* out_key, uint8_t* out_result);

#ifdef __cplusplus
}
#endif

#endif
