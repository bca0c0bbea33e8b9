// log4cplus' thread pool: its size while no appender needs it, and fork().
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

// log4cplus 2.0 starts its pool with several workers as it loads, in every process that loads
// the component, though only asynchronous appenders give it work. While no appender of the
// default hierarchy appends asynchronously, the pool is cut to one worker, the least log4cplus
// keeps: an asynchronous appender added later still has one, and an application's own
// log4cplus.threadPoolSize, configured later, sets its size again. Nothing once a fork shut the
// pool down, nor on platforms whose log4cplus has no pool.
void keepIdlePoolSmall();

}  // namespace log
}  // namespace tobrisk_1
