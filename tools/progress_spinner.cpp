/*
 * Draws a progress line on stderr over the previous one and blanks it on destruction. The widest
 * text drawn so far is kept between calls, so that the final blanking covers it.
 */
#include "progress_spinner.h"

#include <cstdio>
#include <iomanip>
#include <iostream>
#include <sstream>
#include <utility>

#if defined(_WIN32)
#include <io.h>
#else
#include <unistd.h>
#endif

namespace tls1 {
namespace tool {

bool standardErrorIsTerminal() {
#if defined(_WIN32)
    return _isatty(_fileno(stderr)) != 0;
#else
    return isatty(STDERR_FILENO) == 1;
#endif
}

ProgressSpinner::ProgressSpinner(std::string label) : m_label(std::move(label)) {}

ProgressSpinner::~ProgressSpinner() {
    // Zero width means nothing was drawn, so stderr is left untouched.
    if (m_width == 0) return;
    std::cerr << "\r" << std::string(m_width, ' ') << "\r" << std::flush;
}

void ProgressSpinner::draw(std::chrono::steady_clock::duration elapsed) {
    static const char kFrames[] = {'|', '/', '-', '\\'};
    const double seconds = std::chrono::duration<double>(elapsed).count();
    std::ostringstream line;
    // The remainder cycles through the four frames: counter 5 at 2.34 s gives "/ label 2.3 s".
    line << kFrames[m_frame++ % sizeof kFrames] << ' ' << m_label << ' ' << std::fixed
         << std::setprecision(1) << seconds << " s";
    const std::string text = line.str();
    if (text.size() > m_width) m_width = text.size();
    std::cerr << "\r" << text << "\r" << std::flush;
}

}  // namespace tool
}  // namespace tls1
