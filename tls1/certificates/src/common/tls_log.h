// The component log "tls": the set-up of each source unit's handle of it, and the one log
// statement of the library, a caught failure written as one ERROR line.
#pragma once

#include <stdexcept>

#include <log4cplus/logger.h>
#include <log4cplus/loglevel.h>
#include <log4cplus/tstring.h>

namespace tls1 {

// Name of the component log, the same in every source unit.
#define TLS1_COMPONENT_NAME LOG4CPLUS_TEXT("tls")

// Sets the component log up through the logging component, then returns a handle of it; each
// source unit keeps one, made while the library loads.
log4cplus::Logger setUpComponentLogger();

// Writes "<what()>, at file: <file>:<line>" at ERROR when the logger is enabled for ERROR;
// composes nothing otherwise. Not guarded: an exception while writing reaches the caller. On a
// generation's thread the line is a call out of the library (running_generations.h); nothing
// is written once the library's objects have begun to go (library_lifetime.h).
void logFailure(const log4cplus::Logger& logger, const std::runtime_error& error, const char* file,
                int line);

// Used inside a failure boundary's handler, so the location is the handler's own.
#define TLS1_LOG_FAILURE(logger, error) ::tls1::logFailure((logger), (error), __FILE__, __LINE__)

}  // namespace tls1
