// Shows that a long step is working: a spinner with the elapsed seconds on stderr, drawn only
// when stderr is a terminal so that logs and pipes stay clean.
#pragma once

#include <chrono>
#include <future>
#include <string>

namespace tls1 {
namespace tool {

bool standardErrorIsTerminal();

// Draws one line and keeps the cursor at its start, so that anything else written to stderr
// meanwhile (a log line) overwrites it instead of being glued to its end. Clears it when done.
class ProgressSpinner {
  public:
    explicit ProgressSpinner(std::string label);
    ~ProgressSpinner();
    ProgressSpinner(const ProgressSpinner&) = delete;
    ProgressSpinner& operator=(const ProgressSpinner&) = delete;

    void draw(std::chrono::steady_clock::duration elapsed);

  private:
    std::string m_label;
    unsigned m_frame = 0;
    std::size_t m_width = 0;
};

// Waits until the future is ready, with a spinner when stderr is a terminal.
template <typename T>
void waitShowingProgress(const std::future<T>& future, const std::string& label) {
    using namespace std::chrono_literals;
    if (!standardErrorIsTerminal()) {
        future.wait();
        return;
    }
    ProgressSpinner spinner(label);
    const auto start = std::chrono::steady_clock::now();
    for (;;) {
        const std::future_status status = future.wait_for(100ms);
        if (status == std::future_status::ready) return;
        if (status == std::future_status::deferred) {
            // A deferred task runs only when waited for; nothing would turn the spinner.
            future.wait();
            return;
        }
        spinner.draw(std::chrono::steady_clock::now() - start);
    }
}

}  // namespace tool
}  // namespace tls1
