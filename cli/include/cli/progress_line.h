#pragma once
// The one-line progress display of parcelock-encrypt on a terminal.

#include <cstdint>
#include <string>

namespace parcelock::cli {

// The text of the line for done of total bytes, e.g.
// " 42% [########............]  26.9/64.0 MiB". Without a carriage return.
std::string FormatProgressLine(std::uint64_t done, std::uint64_t total);
// The batch's line: the bytes of all files as above, then the files finished
// (done or failed) of all, e.g. " 42% [...]   26.9/64.0 MiB  2/5 files".
std::string FormatBatchProgressLine(std::uint64_t filesDone, std::uint64_t filesTotal,
                                    std::uint64_t done, std::uint64_t total);

// Redraws the line in place on one file descriptor (a terminal) and wipes it
// at the end, so later messages start on a clean line.
class ProgressLine {
public:
    explicit ProgressLine(int fd) : m_fd(fd) {}
    ProgressLine(const ProgressLine&) = delete;
    ProgressLine& operator=(const ProgressLine&) = delete;
    ~ProgressLine() { Clear(); }

    void Show(std::uint64_t done, std::uint64_t total);
    // Shows a line of any text (one line, no carriage return or line feed).
    void ShowText(std::string line);
    void Clear();

private:
    void Write(const std::string& text) const;

    int m_fd;
    std::string m_shown; // the line now on screen, empty when none
};

} // namespace parcelock::cli
