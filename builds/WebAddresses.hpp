// The web pages that the add-on opens: the catalog's start page and the seven tool pages
// of the maker's online tools. The same in every build.
#pragma once

#include <cstddef>

namespace Web {

// The catalog's start page; the launch line appends its query.
inline constexpr const char* CatalogStartPage = "https://katalog.velmaro.example.com/";

// The tool pages, numbered from 1.
inline constexpr const char* ToolPages[] = {
    "https://nastroje.velmaro.example.com/?tool=material-consumption",
    "https://nastroje.velmaro.example.com/?tool=thermal-protection",
    "https://nastroje.velmaro.example.com/?tool=condensation",
    "https://nastroje.velmaro.example.com/?tool=acoustics",
    "https://nastroje.velmaro.example.com/?tool=fire-resistance",
    "https://nastroje.velmaro.example.com/?tool=anchoring",
    "https://nastroje.velmaro.example.com/?tool=load",
};
inline constexpr int ToolPageCount = static_cast<int>(sizeof ToolPages / sizeof ToolPages[0]);

// Tool page `number` (1..ToolPageCount), or null.
constexpr const char* ToolPage(int number) {
    return number >= 1 && number <= ToolPageCount ? ToolPages[number - 1] : nullptr;
}

// The addresses go to the shell as they stand: only characters that no shell treats
// specially, and a secure scheme.
constexpr bool IsShellSafeAddress(const char* address) {
    const char scheme[] = "https://";
    for (size_t i = 0; i + 1 < sizeof scheme; ++i) {
        if (address[i] != scheme[i])
            return false;
    }
    for (const char* p = address; *p != '\0'; ++p) {
        const char c = *p;
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                           c == '-' || c == '.' || c == '_' || c == '/' || c == ':' || c == '?' || c == '=';
        if (!plain)
            return false;
    }
    return true;
}

constexpr bool AllShellSafe() {
    if (!IsShellSafeAddress(CatalogStartPage))
        return false;
    for (const char* page : ToolPages) {
        if (!IsShellSafeAddress(page))
            return false;
    }
    return true;
}

static_assert(AllShellSafe(), "every web address goes to the shell unquoted");
static_assert(ToolPageCount == 7, "seven tool pages");

} // namespace Web
