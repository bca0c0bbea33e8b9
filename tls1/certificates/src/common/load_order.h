// The order in which the library's units make their static objects while it loads. Without it
// the linker's order of the object files would decide: ELF runs the units' set-up in that order,
// PE (the Windows DLL) in reverse. Lower priorities run first, all before unmarked objects.
#pragma once

#if defined(__GNUC__)  // GCC and clang, mingw-w64 included
// certificate.cpp: the component log's handle, then the tracing name handle and domain.
#define TLS1_MADE_FIRST __attribute__((init_priority(200)))
// system_info.cpp: its handle of the component log.
#define TLS1_MADE_SECOND __attribute__((init_priority(201)))
// certificate.cpp: the mark of the library's objects standing, destroyed before all of them.
#define TLS1_MADE_LAST __attribute__((init_priority(202)))
#else
#error \
    "No way is known to order static set-up with this compiler; the load order would be the linker's"
#endif
