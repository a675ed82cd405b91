// The settings file's text layer, fed arbitrary files and writes. The input is
// "section\nkey\nvalue\n" followed by the file's text. Setting the key must read
// back the value, setting it again must change nothing, and every other key of
// the file must read as before.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "fuzz_check.h"
#include "settings/ini_text.h"

namespace {

namespace ini = parcelock::ini;

constexpr std::size_t kMaxSections = 8;
constexpr std::size_t kMaxKeys = 16;

std::optional<std::string_view> TakeLine(std::string_view& rest)
{
    const std::size_t lf = rest.find('\n');
    if (lf == std::string_view::npos) {
        return std::nullopt;
    }
    const std::string_view line = rest.substr(0, lf);
    rest.remove_prefix(lf + 1);
    return line;
}

bool SameName(std::string_view a, std::string_view b)
{
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        const auto fold = [](char c) {
            return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
        };
        return fold(x) == fold(y);
    });
}

void AddOnce(std::vector<std::string_view>& names, std::string_view name, std::size_t limit)
{
    if (names.size() < limit && std::find(names.begin(), names.end(), name) == names.end()) {
        names.push_back(name);
    }
}

// Section and key names that the file's lines look like they hold: the keys to
// check afterwards. Any name will do as a probe; these are the ones that matter.
std::pair<std::vector<std::string_view>, std::vector<std::string_view>>
Probes(std::string_view content)
{
    std::vector<std::string_view> sections;
    std::vector<std::string_view> keys;
    while (!content.empty()) {
        const std::size_t lf = content.find('\n');
        std::string_view line = content.substr(0, lf);
        content.remove_prefix(lf == std::string_view::npos ? content.size() : lf + 1);
        line = ini::TrimBlanks(line);
        const std::size_t close = line.rfind(']');
        if (!line.empty() && line.front() == '[' && close != std::string_view::npos && close > 0) {
            AddOnce(sections, ini::TrimBlanks(line.substr(1, close - 1)), kMaxSections);
        } else if (const std::size_t equals = line.find('='); equals != std::string_view::npos) {
            AddOnce(keys, ini::TrimBlanks(line.substr(0, equals)), kMaxKeys);
        }
    }
    return {sections, keys};
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::string_view rest(reinterpret_cast<const char*>(data), size);
    const auto sectionLine = TakeLine(rest);
    const auto keyLine = sectionLine ? TakeLine(rest) : std::nullopt;
    const auto value = keyLine ? TakeLine(rest) : std::nullopt;
    if (!value) {
        return 0;
    }
    const std::string_view content = rest;
    // Names as the profile functions pass them on: trimmed, and only valid ones.
    const std::string_view section = ini::TrimBlanks(*sectionLine);
    const std::string_view key = ini::TrimBlanks(*keyLine);
    if (!ini::IsValidSectionName(section) || !ini::IsValidKeyName(key) ||
        ini::HasLineBreakOrNul(*value)) {
        return 0;
    }

    const std::string updated = ini::WithValue(content, section, key, *value);

    // What is written reads back. Blanks around a value may be dropped, as the
    // reading trims them, but nothing else may change.
    const auto readBack = ini::FindValue(updated, section, key);
    FUZZ_REQUIRE(readBack.has_value());
    FUZZ_REQUIRE(*readBack == *value || *readBack == ini::TrimBlanks(*value));

    // Writing the same value again leaves the file as it is.
    FUZZ_REQUIRE(ini::WithValue(updated, section, key, *value) == updated);

    // Every other key reads as before.
    auto [sections, keys] = Probes(content);
    AddOnce(sections, section, kMaxSections + 1);
    AddOnce(keys, key, kMaxKeys + 1);
    for (const std::string_view otherSection : sections) {
        for (const std::string_view otherKey : keys) {
            if (SameName(otherSection, section) && SameName(otherKey, key)) {
                continue;
            }
            FUZZ_REQUIRE(ini::FindValue(content, otherSection, otherKey) ==
                         ini::FindValue(updated, otherSection, otherKey));
        }
    }
    return 0;
}
