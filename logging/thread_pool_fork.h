// log4cplus and fork().
#pragma once

namespace tobrisk_1 {
namespace log {

// Once per process: lets a child forked without exec leave through exit(). log4cplus 2.0 starts
// a pool of worker threads when it is first used, and its destructor at exit waits for them;
// a forked child has none of them and would wait for ever. Before each fork, while no appender
// of the default hierarchy appends asynchronously (the pool's only work), the pool is shut
// down; log4cplus cannot start it again. With such an appender the pool is left as it is, and
// the child must exec or leave through _exit. An asynchronous appender added after a fork that
// shut the pool down finds none, and log4cplus crashes on its first line. Nothing on platforms
// without fork.
void registerThreadPoolForkHandler();

}  // namespace log
}  // namespace tobrisk_1
