/*
 * Formats progress as one line of text and redraws it in place on a terminal. Show passes
 * formatted text to ShowText, which skips the write when nothing changed. m_shown remembers what
 * is on screen, so ShowText and Clear know how many characters they must overwrite.
 */
#include "cli/progress_line.h"

#include "base/file_io.h"

#include <algorithm>
#include <cstdio>

#include <utility>

namespace parcelock::cli {

namespace {

constexpr int kBarWidth = 24;
constexpr double kMebibyte = 1024.0 * 1024.0;

} // namespace

std::string FormatProgressLine(std::uint64_t done, std::uint64_t total)
{
    // The limit keeps percent at 100 or less, and so the count of dots below from going negative.
    if (done > total) {
        done = total;
    }
    // An empty source is all done from the start.
    const std::uint64_t percent = total == 0 ? 100 : done * 100 / total;
    // Rounds down: 42 percent gives 42 * 24 / 100 = 10 marks, and the bar is full only at 100.
    const int filled = static_cast<int>(percent * kBarWidth / 100);
    std::string bar(static_cast<std::size_t>(filled), '#');
    bar.append(static_cast<std::size_t>(kBarWidth - filled), '.');

    char text[96];
    std::snprintf(text, sizeof text, "%3u%% [%s] %6.1f/%.1f MiB", static_cast<unsigned>(percent),
                  bar.c_str(), static_cast<double>(done) / kMebibyte,
                  static_cast<double>(total) / kMebibyte);
    return text;
}

std::string FormatBatchProgressLine(std::uint64_t filesDone, std::uint64_t filesTotal,
                                    std::uint64_t done, std::uint64_t total)
{
    return FormatProgressLine(done, total) + "  " +
           std::to_string(std::min(filesDone, filesTotal)) + "/" + std::to_string(filesTotal) +
           " files";
}

void ProgressLine::Show(std::uint64_t done, std::uint64_t total)
{
    ShowText(FormatProgressLine(done, total));
}

void ProgressLine::ShowText(std::string line)
{
    if (line == m_shown) {
        return;
    }
    // A shorter line must cover the end of the longer one before it.
    const std::size_t shownLength = m_shown.size();
    std::string text = "\r" + line;
    if (line.size() < shownLength) {
        text.append(shownLength - line.size(), ' ');
    }
    Write(text);
    m_shown = std::move(line);
}

void ProgressLine::Clear()
{
    if (m_shown.empty()) {
        return;
    }
    // Blanks the line and returns the cursor to its start. Emptying m_shown afterwards makes a
    // second call, such as the destructor's, write nothing.
    Write("\r" + std::string(m_shown.size(), ' ') + "\r");
    m_shown.clear();
}

void ProgressLine::Write(const std::string& text) const
{
    // A display that cannot be drawn is no reason to stop.
    (void)WriteAll(m_fd, text);
}

} // namespace parcelock::cli
