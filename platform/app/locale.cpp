/*
 * Turns the locale name found in the environment into a Windows identifier in two searches: the
 * language picks a table row, then the country picks a sub-language within that row.
 * GetUserDefaultLCID chooses the variable and LcidFromLocaleName does the parsing. Nothing is
 * cached, so each call reads the environment again.
 */
#include "app/locale.h"

#include <cstdlib>
#include <string>

namespace {

struct S_Country {
    const char* code;
    WORD sub;
};

struct S_Language {
    const char* code;
    WORD primary;
    // Unused slots are zero-filled, which gives the null codes. Spanish has 20 countries, so 21
    // slots leave one null; a longer row needs a larger array.
    S_Country countries[21]; // the first is the language's main country; ends at a null code
};

// Windows' primary and sub-language ids of the languages that the program and its users are likely to
// meet; other countries of a known language count as "not the main one".
const S_Language kLanguages[] = {
    {"ar", 0x01, {{"SA", 1}, {"IQ", 2}, {"EG", 3}, {"LY", 4}, {"DZ", 5}, {"MA", 6}, {"TN", 7}}},
    {"bg", 0x02, {{"BG", 1}}},
    {"ca", 0x03, {{"ES", 1}}},
    {"zh", 0x04, {{"TW", 1}, {"CN", 2}, {"HK", 3}, {"SG", 4}, {"MO", 5}}},
    {"cs", 0x05, {{"CZ", 1}}},
    {"da", 0x06, {{"DK", 1}}},
    {"de", 0x07, {{"DE", 1}, {"CH", 2}, {"AT", 3}, {"LU", 4}, {"LI", 5}}},
    {"el", 0x08, {{"GR", 1}}},
    {"en",
     0x09,
     {{"US", 1},
      {"GB", 2},
      {"AU", 3},
      {"CA", 4},
      {"NZ", 5},
      {"IE", 6},
      {"ZA", 7},
      {"JM", 8},
      {"BZ", 10},
      {"TT", 11},
      {"ZW", 12},
      {"PH", 13},
      {"IN", 16},
      {"MY", 17},
      {"SG", 18}}},
    {"es", 0x0A, {{"ES", 3},  {"MX", 2},  {"GT", 4},  {"CR", 5},  {"PA", 6},  {"DO", 7},  {"VE", 8},
                  {"CO", 9},  {"PE", 10}, {"AR", 11}, {"EC", 12}, {"CL", 13}, {"UY", 14}, {"PY", 15},
                  {"BO", 16}, {"SV", 17}, {"HN", 18}, {"NI", 19}, {"PR", 20}, {"US", 21}}},
    {"fi", 0x0B, {{"FI", 1}}},
    {"fr", 0x0C, {{"FR", 1}, {"BE", 2}, {"CA", 3}, {"CH", 4}, {"LU", 5}, {"MC", 6}}},
    {"he", 0x0D, {{"IL", 1}}},
    {"hu", 0x0E, {{"HU", 1}}},
    {"is", 0x0F, {{"IS", 1}}},
    {"it", 0x10, {{"IT", 1}, {"CH", 2}}},
    {"ja", 0x11, {{"JP", 1}}},
    {"ko", 0x12, {{"KR", 1}}},
    {"nl", 0x13, {{"NL", 1}, {"BE", 2}}},
    {"nb", 0x14, {{"NO", 1}}},
    {"no", 0x14, {{"NO", 1}}},
    {"nn", 0x14, {{"NO", 2}}},
    {"pl", 0x15, {{"PL", 1}}},
    {"pt", 0x16, {{"BR", 1}, {"PT", 2}}},
    {"ro", 0x18, {{"RO", 1}}},
    {"ru", 0x19, {{"RU", 1}, {"MD", 2}}},
    {"hr", 0x1A, {{"HR", 1}}},
    {"sk", 0x1B, {{"SK", 1}}},
    {"sv", 0x1D, {{"SE", 1}, {"FI", 2}}},
    {"th", 0x1E, {{"TH", 1}}},
    {"tr", 0x1F, {{"TR", 1}}},
    {"id", 0x21, {{"ID", 1}}},
    {"uk", 0x22, {{"UA", 1}}},
    {"sl", 0x24, {{"SI", 1}}},
    {"et", 0x25, {{"EE", 1}}},
    {"lv", 0x26, {{"LV", 1}}},
    {"lt", 0x27, {{"LT", 1}}},
    {"vi", 0x2A, {{"VN", 1}}},
};

} // namespace

LCID LcidFromLocaleName(std::string_view name) {
    // Cutting the suffix first lets "C.UTF-8" match "C" below, and "de_AT.UTF-8@euro" becomes
    // "de_AT".
    name = name.substr(0, name.find_first_of(".@"));
    if (name.empty() || name == "C" || name == "POSIX") return kLcidUsEnglish;
    const std::size_t underscore = name.find('_');
    const std::string_view language = name.substr(0, underscore);
    // Without an underscore, npos + 1 would wrap to 0 and take the whole name as the country.
    const std::string_view country =
        underscore == std::string_view::npos ? std::string_view() : name.substr(underscore + 1);
    for (const S_Language& l : kLanguages) {
        // The match is exact and case-sensitive: "DE" finds no row and ends as US English.
        if (language != l.code) continue;
        // The main country's sub-language need not be 1: "es" gives (3 << 10) | 0x0A = 0x0C0A.
        if (country.empty()) return MAKELANGID(l.primary, l.countries[0].sub);
        // The loop also visits the unused slots, so the null test must precede the comparison,
        // which would read through the pointer. "de_AT" gives 0x0C07.
        for (const S_Country& c : l.countries)
            if (c.code && country == c.code) return MAKELANGID(l.primary, c.sub);
        // "de_BE" gives 0x0807, the same as "de_CH".
        return MAKELANGID(l.primary, 2);
    }
    return kLcidUsEnglish;
}

LCID GetUserDefaultLCID() {
    for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = std::getenv(variable);
        // An empty variable passes the turn to the next one, but an unknown language does not:
        // LC_ALL=xx gives US English even when LANG=de_DE.
        if (value && *value) return LcidFromLocaleName(value);
    }
    return kLcidUsEnglish;
}
