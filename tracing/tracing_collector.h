/* What a tracing collector library offers the tls1 tracing hooks: functions with C linkage,
 * found by these names. Every one is optional; a hook whose function the collector does not
 * export does nothing. The hooks call them while a lock of theirs is held for creation, and
 * from any thread for tasks; a collector must not call back into the hooks. */
#ifndef TLS1_TRACING_COLLECTOR_H
#define TLS1_TRACING_COLLECTOR_H

#if defined(_WIN32)
#define TLS1_TRACING_COLLECTOR_EXPORT __declspec(dllexport)
#else
#define TLS1_TRACING_COLLECTOR_EXPORT __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Taken from every collector: called once for each new domain. Returns non-zero when the collector
 * traces the domain; *domainData may be set to the collector's own handle, handed back with its
 * tasks. */
typedef int (*tls1_tracing_domain_created_fn)(const char* domain, void** domainData);
#define TLS1_TRACING_DOMAIN_CREATED "tls1_tracing_domain_created"

/* Taken from every collector: called once for each new task name; returns the collector's own
 * handle for it (may be null), handed back with the tasks of that name. */
typedef void* (*tls1_tracing_name_created_fn)(const char* name);
#define TLS1_TRACING_NAME_CREATED "tls1_tracing_name_created"

/* Group "tasks", taken only together with the end: a task begins on the calling thread. The
 * identifiers may be null; the name and its handle are null for a task without a name. */
typedef void (*tls1_tracing_task_begin_fn)(const char* domain, void* domainData, const void* id,
                                           const void* parentId, const char* name, void* nameData);
#define TLS1_TRACING_TASK_BEGIN "tls1_tracing_task_begin"

/* Group "tasks": the task last begun on the calling thread in that domain ends. */
typedef void (*tls1_tracing_task_end_fn)(const char* domain, void* domainData);
#define TLS1_TRACING_TASK_END "tls1_tracing_task_end"

#ifdef __cplusplus
}
#endif

#endif /* TLS1_TRACING_COLLECTOR_H */
