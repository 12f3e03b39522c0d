/* Test access to the CoreFoundation stand-in: lets tests check that every
 * object they caused to be created was released. */
#ifndef KELVANE_CF_TEST_H
#define KELVANE_CF_TEST_H

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Objects created and not yet freed, over the whole process. */
size_t kelvane_cf_live_objects(void);

#ifdef __cplusplus
}
#endif

#endif
