#include "tracing_hooks.h"

// Placeholder until the collector loader lands: no collector is ever found.
namespace tls1 {
namespace tracing {

Domain* createDomain(const char*) { return nullptr; }
NameHandle* createNameHandle(const char*) { return nullptr; }
void taskBegin(const Domain*, const TaskId*, const TaskId*, const NameHandle*) {}
void taskEnd(const Domain*) {}

}  // namespace tracing
}  // namespace tls1
