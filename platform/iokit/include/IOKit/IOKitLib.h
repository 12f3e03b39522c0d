/* The subset of IOKit and Mach that the SMC command layer calls, declared
 * with the platform's own names and types so that layer reads as it would on
 * macOS. On this system the "AppleSMC" service is the virtual SMC device. */
#ifndef KELVANE_IOKIT_IOKITLIB_H
#define KELVANE_IOKIT_IOKITLIB_H

#include <stddef.h>
#include <stdint.h>

#include <CoreFoundation/CoreFoundation.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef int kern_return_t;
typedef unsigned int mach_port_t;
typedef mach_port_t task_port_t;
typedef mach_port_t io_object_t;
typedef io_object_t io_service_t;
typedef io_object_t io_connect_t;

#define KERN_SUCCESS 0
#define MACH_PORT_NULL ((mach_port_t)0)
#define IO_OBJECT_NULL ((io_object_t)0)

/* IOReturn values used by the stand-in (the platform's own numbers). */
#define kIOReturnSuccess 0
#define kIOReturnError ((kern_return_t)0xe00002bc)
#define kIOReturnNoMemory ((kern_return_t)0xe00002bd)
#define kIOReturnBadArgument ((kern_return_t)0xe00002c2)
#define kIOReturnNotFound ((kern_return_t)0xe00002f0)
#define kIOReturnNotOpen ((kern_return_t)0xe00002cd)
#define kIOReturnNotResponding ((kern_return_t)0xe00002ed)
#define kIOReturnNoDevice ((kern_return_t)0xe00002c0)

extern const mach_port_t kIOMainPortDefault;
extern mach_port_t mach_task_self_;

CFMutableDictionaryRef IOServiceMatching(const char* name);
/* Consumes one reference of `matching`. */
io_service_t IOServiceGetMatchingService(mach_port_t mainPort, CFDictionaryRef matching);
kern_return_t IOServiceOpen(io_service_t service, task_port_t owningTask, uint32_t type, io_connect_t* connect);
kern_return_t IOServiceClose(io_connect_t connect);
kern_return_t IOObjectRelease(io_object_t object);
kern_return_t IOConnectCallStructMethod(mach_port_t connection, uint32_t selector, const void* inputStruct,
                                        size_t inputStructCnt, void* outputStruct, size_t* outputStructCnt);

#ifdef __cplusplus
}
#endif

#endif
