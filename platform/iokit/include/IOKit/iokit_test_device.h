/* An in-process SMC device for tests of the command layer and anything above
 * it: while one is installed, "AppleSMC" matches, IOServiceOpen needs no
 * socket, and every struct call goes to the device function. */
#ifndef KELVANE_IOKIT_TEST_DEVICE_H
#define KELVANE_IOKIT_TEST_DEVICE_H

#include <stddef.h>
#include <stdint.h>

#include <IOKit/IOKitLib.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Answers one 80-byte command; the return value is the kernel status. Calls
 * come one at a time, whichever connection and thread they come from; fn must
 * not call back into IOKit. */
typedef kern_return_t (*kelvane_iokit_device_fn)(void* context, const uint8_t input[80], uint8_t output[80]);

/* Installs the device (NULL removes it). Returns once no call is running in
 * the previous device, so its context may be destroyed afterwards. */
void kelvane_iokit_install_device(kelvane_iokit_device_fn fn, void* context);

/* Services and connections handed out and not yet released or closed. */
size_t kelvane_iokit_open_objects(void);

#ifdef __cplusplus
}
#endif

#endif
