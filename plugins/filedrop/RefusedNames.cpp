/*
 * Finds and repairs file names that Windows shares or FAT would refuse. Both public functions rest
 * on the same character list and device-name test, so finding and repairing stay in step. Letter
 * case is folded for ASCII only, whatever the locale. The work is on text alone, so a repaired
 * name may equal one already in use.
 */
#include "RefusedNames.h"

#include <algorithm>
#include <array>

namespace quillo::filedrop {
namespace {

constexpr std::string_view kRefusedCharacters = "<>:\"\\|?*";

bool isRefusedCharacter(char c) {
    return kRefusedCharacters.find(c) != std::string_view::npos;
}

char upper(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

// The part before the first dot names the device, whatever follows ("nul.tar.gz").
bool isDeviceName(std::string_view name) {
    const std::string_view base = name.substr(0, name.find('.'));
    std::string text;
    std::transform(base.begin(), base.end(), std::back_inserter(text), upper);
    constexpr std::array<std::string_view, 4> kPlain = {"CON", "PRN", "AUX", "NUL"};
    if (std::find(kPlain.begin(), kPlain.end(), text) != kPlain.end())
        return true;
    // "com1" is folded to "COM1" and matches; "COM0" and "COM10" do not.
    return text.size() == 4 && (text.starts_with("COM") || text.starts_with("LPT")) && text[3] >= '1' &&
           text[3] <= '9';
}

bool endsInDotOrBlank(std::string_view name) {
    return !name.empty() && (name.back() == '.' || name.back() == ' ');
}

} // namespace

bool HoldsRefusedForm(std::string_view name) {
    return std::any_of(name.begin(), name.end(), isRefusedCharacter) || endsInDotOrBlank(name) ||
           isDeviceName(name);
}

std::string WithoutRefusedForms(std::string name) {
    std::replace_if(name.begin(), name.end(), isRefusedCharacter, '_');
    // Works back through the whole trailing run: "a. ." becomes "a___".
    for (size_t end = name.size(); end > 0 && (name[end - 1] == '.' || name[end - 1] == ' '); --end)
        name[end - 1] = '_';
    // Tested after the replacements, which may already have broken up the device name: "CON." is
    // "CON_" by now.
    if (!isDeviceName(name))
        return name;
    // Built anew rather than inserted into: GCC 12 warns about its own inlined insert at -O2.
    const size_t base = std::min(name.find('.'), name.size());
    // Without a dot, base is the full length, so "nul" gives "nul_".
    return name.substr(0, base) + '_' + name.substr(base);
}

} // namespace quillo::filedrop
