/* The IOHID event-system functions that the temperature reader looks up at
 * run time, with the platform's own names. On this system the temperature
 * services are the virtual SMC device's HID services. */
#ifndef KELVANE_IOHID_IOHIDEVENTSYSTEMCLIENT_H
#define KELVANE_IOHID_IOHIDEVENTSYSTEMCLIENT_H

#include <stdint.h>

#include <CoreFoundation/CFArray.h>
#include <CoreFoundation/CFBase.h>
#include <CoreFoundation/CFString.h>
#include <CoreFoundation/CoreFoundation.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct __IOHIDEventSystemClient* IOHIDEventSystemClientRef;
typedef struct __IOHIDServiceClient* IOHIDServiceClientRef;
typedef struct __IOHIDEvent* IOHIDEventRef;

enum {
    kIOHIDEventTypeTemperature = 15,
    /* The temperature level field: the event type in the high 16 bits. */
    kIOHIDEventFieldTemperatureLevel = kIOHIDEventTypeTemperature << 16
};

/* NULL when the device that serves the services cannot be reached. */
IOHIDEventSystemClientRef IOHIDEventSystemClientCreate(CFAllocatorRef allocator);
/* Keeps "PrimaryUsagePage" and "PrimaryUsage": from then on only services of
 * that usage are copied (temperature sensors are 0xFF00, 5). */
void IOHIDEventSystemClientSetMatching(IOHIDEventSystemClientRef client, CFDictionaryRef matching);
/* The services as the device reports them now, or NULL when it is gone. */
CFArrayRef IOHIDEventSystemClientCopyServices(IOHIDEventSystemClientRef client);
/* "Product" only: a CFString, or whatever the device gives in its place. */
CFTypeRef IOHIDServiceClientCopyProperty(IOHIDServiceClientRef service, CFStringRef key);
/* A temperature event, or NULL when the service has none or another type is asked for. */
IOHIDEventRef IOHIDServiceClientCopyEvent(IOHIDServiceClientRef service, int64_t type, int32_t options,
                                          int64_t timestamp);
double IOHIDEventGetFloatValue(IOHIDEventRef event, int32_t field);

#ifdef __cplusplus
}
#endif

#endif
