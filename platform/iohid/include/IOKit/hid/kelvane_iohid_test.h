/* Test access to the IOHID stand-in. */
#ifndef KELVANE_IOHID_TEST_H
#define KELVANE_IOHID_TEST_H

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

/* CF objects that this library created and that are not yet freed. The
 * library carries its own copy of the CoreFoundation stand-in, so these are
 * not part of kelvane_cf_live_objects() of the program that loads it. */
size_t kelvane_iohid_live_objects(void);

#ifdef __cplusplus
}
#endif

#endif
