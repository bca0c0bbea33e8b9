// The key searches running in this process, across all generations: a generation's searches
// beyond its own are started only while the count stays within the CPUs the process may use.
#pragma once

namespace tls1 {

// One running key search, counted for as long as the object holds its slot.
class KeySearchSlot {
  public:
    KeySearchSlot();  // always taken: a generation's own search
    // A further search: taken only while fewer than `cpus` searches run.
    explicit KeySearchSlot(unsigned cpus);
    ~KeySearchSlot();
    KeySearchSlot(const KeySearchSlot&) = delete;
    KeySearchSlot& operator=(const KeySearchSlot&) = delete;

    bool taken() const noexcept { return m_taken; }
    void release() noexcept;
    // Gives the slot back when more than `cpus` searches run, which happens when another
    // generation began its own search after this one was started: that search gets the CPU.
    // True when given back; one slot is given back for each search over the CPUs.
    bool yieldIfOver(unsigned cpus) noexcept;

    static unsigned running() noexcept;

  private:
    bool m_taken;
};

// Makes a child forked from this process start with no running search, as it has none of the
// threads that ran them (POSIX; nothing to do on Windows). Called once, before the first search.
void forgetKeySearchesInForkedChildren() noexcept;

// Sets the count to zero; only for a forked child, where no search runs.
void resetKeySearchCount() noexcept;

}  // namespace tls1
