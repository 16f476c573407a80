// Translations: string tables per language (INI or JSON), compiled in or read from the card, and
// vro::tr(key), which gives the key's text in the console's language (the one that picks the
// fonts), else in its main language ("fr" for "fr-CA"), else in the overlay's default language,
// else the key itself. A key found in none is logged once.
//
//     vro::i18n::load("/config/myoverlay/lang");   // fr.json, de.ini, en-US.ini, ... as there are
//     list->addItem(new vro::elm::ListItem(vro::tr("menu.refresh")));
#pragma once

#include <vireo/cfg.hpp>
#include <vireo/helpers.hpp>
#include <vireo/log.hpp>
#include <vireo/platform.hpp>
#include <vireo/sdcard.hpp>

#include <algorithm>
#include <cstring>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace vro::i18n {

enum class Format { Ini, Json };

/// Key -> text.
using Table = std::map<std::string, std::string>;

/// A string table's file is small; a larger one is not read.
inline constexpr s64 MaxFileSize = 256 * 1024;

/// The framework's own texts (the footer's hints), in English unless a table says otherwise.
inline const Table& builtIn() {
    static const Table table = {{"vireo.back", "Back"}, {"vireo.ok", "OK"}};
    return table;
}

namespace detail {

struct State {
    std::map<std::string, Table> tables;  ///< by language tag
    std::string defaultLanguage = "en-US";
    std::optional<std::string> language;  ///< set by setLanguage; else the console's
    std::set<std::string> reported;       ///< keys found nowhere, logged once
    u64 serial = 1;                       ///< changes with every table or language change
};

inline State& state() {
    static State s;
    return s;
}

inline bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v'; }

inline std::string trimmed(std::string_view s) {
    size_t a = 0, b = s.size();
    while (a < b && isSpace(s[a])) a++;
    while (b > a && isSpace(s[b - 1])) b--;
    return std::string(s.substr(a, b - a));
}

/// "\n", "\t" and "\\" in an INI value.
inline std::string unescaped(const std::string& s) {
    std::string out;
    for (size_t i = 0; i < s.size(); i++) {
        if (s[i] != '\\' || i + 1 == s.size()) {
            out += s[i];
            continue;
        }
        const char c = s[++i];
        out += c == 'n' ? '\n' : c == 't' ? '\t' : c;
    }
    return out;
}

inline void appendUtf8(std::string& out, u32 cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | cp >> 6);
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | cp >> 12);
        out += static_cast<char>(0x80 | (cp >> 6 & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | cp >> 18);
        out += static_cast<char>(0x80 | (cp >> 12 & 0x3F));
        out += static_cast<char>(0x80 | (cp >> 6 & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

/// A JSON reader for string tables: objects of strings and of such objects, nested keys joined
/// with "."; anything else is an error. Depth and size are bounded by the file's limit.
class JsonTable {
public:
    explicit JsonTable(std::string_view text) : m_text(text) {}

    /// False with `error` set on malformed text.
    bool read(Table& out, std::string& error) {
        skip();
        if (!object("", out, 0)) {
            error = m_error + " at byte " + std::to_string(m_pos);
            return false;
        }
        skip();
        if (m_pos != m_text.size()) {
            error = "text after the object at byte " + std::to_string(m_pos);
            return false;
        }
        return true;
    }

private:
    static constexpr int MaxDepth = 16;

    void skip() {
        while (m_pos < m_text.size() && (m_text[m_pos] == ' ' || m_text[m_pos] == '\t' || m_text[m_pos] == '\n' ||
                                         m_text[m_pos] == '\r'))
            m_pos++;
    }
    bool failWith(const char* what) {
        if (m_error.empty()) m_error = what;
        return false;
    }
    bool eat(char c) {
        skip();
        if (m_pos < m_text.size() && m_text[m_pos] == c) {
            m_pos++;
            return true;
        }
        return false;
    }
    bool hex4(u32& v) {
        if (m_pos + 4 > m_text.size()) return false;
        v = 0;
        for (int i = 0; i < 4; i++) {
            const char c = m_text[m_pos++];
            v <<= 4;
            if (c >= '0' && c <= '9') v |= static_cast<u32>(c - '0');
            else if (c >= 'a' && c <= 'f') v |= static_cast<u32>(c - 'a' + 10);
            else if (c >= 'A' && c <= 'F') v |= static_cast<u32>(c - 'A' + 10);
            else return false;
        }
        return true;
    }
    bool string(std::string& out) {
        if (!eat('"')) return failWith("a string expected");
        while (m_pos < m_text.size()) {
            const char c = m_text[m_pos++];
            if (c == '"') return true;
            if (static_cast<unsigned char>(c) < 0x20) return failWith("a control character in a string");
            if (c != '\\') {
                out += c;
                continue;
            }
            if (m_pos == m_text.size()) break;
            const char e = m_text[m_pos++];
            switch (e) {
                case '"': out += '"'; break;
                case '\\': out += '\\'; break;
                case '/': out += '/'; break;
                case 'b': out += '\b'; break;
                case 'f': out += '\f'; break;
                case 'n': out += '\n'; break;
                case 'r': out += '\r'; break;
                case 't': out += '\t'; break;
                case 'u': {
                    u32 cp = 0;
                    if (!hex4(cp)) return failWith("a bad \\u escape");
                    if (cp >= 0xD800 && cp < 0xDC00) {
                        u32 low = 0;
                        if (m_pos + 2 > m_text.size() || m_text[m_pos] != '\\' || m_text[m_pos + 1] != 'u') return failWith("a lone surrogate");
                        m_pos += 2;
                        if (!hex4(low) || low < 0xDC00 || low >= 0xE000) return failWith("a lone surrogate");
                        cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
                    } else if (cp >= 0xDC00 && cp < 0xE000) {
                        return failWith("a lone surrogate");
                    }
                    appendUtf8(out, cp);
                    break;
                }
                default: return failWith("a bad escape");
            }
        }
        return failWith("an unclosed string");
    }
    bool object(const std::string& prefix, Table& out, int depth) {
        if (depth > MaxDepth) return failWith("objects nested too deep");
        if (!eat('{')) return failWith("an object expected");
        if (eat('}')) return true;
        do {
            std::string key;
            if (!string(key)) return false;
            if (!eat(':')) return failWith("':' expected");
            skip();
            const std::string full = prefix.empty() ? key : prefix + "." + key;
            if (m_pos < m_text.size() && m_text[m_pos] == '{') {
                if (!object(full, out, depth + 1)) return false;
            } else {
                std::string value;
                if (!string(value)) return failWith("a string or an object expected");
                out.try_emplace(full, std::move(value));
            }
        } while (eat(','));
        if (!eat('}')) return failWith("',' or '}' expected");
        return true;
    }

    std::string_view m_text;
    size_t m_pos = 0;
    std::string m_error;
};

}  // namespace detail

/// Parses a string table. INI: "key = value" lines, the value's spaces inside kept and "\n" a
/// line break, "[section]" putting "section." before the keys below it, ';' and '#' lines
/// comments. JSON: an object of strings, nested objects' keys joined with ".". Bad lines of an
/// INI table are skipped with a warning naming `origin`; a malformed JSON table, or text that is
/// not text (a NUL byte), gives nothing and a warning.
inline std::optional<Table> parse(std::string_view text, Format format, const char* origin = "strings") {
    if (text.find('\0') != std::string_view::npos) {
        log::warning("%s: not a text file; not used", origin);
        return std::nullopt;
    }
    if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
    Table table;
    if (format == Format::Json) {
        std::string error;
        if (!detail::JsonTable(text).read(table, error)) {
            log::warning("%s: not a JSON string table (%s); not used", origin, error.c_str());
            return std::nullopt;
        }
        return table;
    }
    std::string section;
    int lineNumber = 0, bad = 0;
    for (const std::string& raw : hlp::split(std::string(text), '\n')) {
        lineNumber++;
        const std::string line = detail::trimmed(raw);
        if (line.empty() || line[0] == ';' || line[0] == '#') continue;
        if (line.front() == '[' && line.back() == ']') {
            section = detail::trimmed(std::string_view(line).substr(1, line.size() - 2));
            continue;
        }
        const auto eq = line.find('=');
        const std::string key = eq == std::string::npos ? "" : detail::trimmed(std::string_view(line).substr(0, eq));
        if (key.empty()) {
            if (bad++ < 8) log::warning("%s:%d: not a key = value line; skipped", origin, lineNumber);
            continue;
        }
        table.try_emplace(section.empty() ? key : section + "." + key,
                          detail::unescaped(detail::trimmed(std::string_view(line).substr(eq + 1))));
    }
    if (bad > 8) log::warning("%s: %d more lines skipped", origin, bad - 8);
    return table;
}

/// Adds a compiled-in table for `language` (its keys join what the language has already; the
/// first text of a key wins).
inline void add(const std::string& language, std::string_view text, Format format = Format::Ini) {
    const std::string origin = "built-in " + language + " strings";
    if (auto table = parse(text, format, origin.c_str())) {
        auto& state = detail::state();
        state.tables[language].merge(*table);
        state.serial++;
    }
}

/// The overlay's own language, where a key missing in the console's is looked up (en-US unless set).
inline void setDefaultLanguage(const std::string& language) {
    detail::state().defaultLanguage = language;
    detail::state().serial++;
}

/// The console's system language as a tag ("en-US", "fr", "zh-CN"); "en-US" when it cannot be read.
inline std::string consoleLanguage() {
    u64 code = 0;
    Result rc = 0;
    hlp::doWithSmSession([&] {
        rc = setInitialize();
        if (R_SUCCEEDED(rc)) {
            rc = setGetSystemLanguage(&code);
            setExit();
        }
    });
    if (R_FAILED(rc) || code == 0) return "en-US";
    char tag[9] = {};
    std::memcpy(tag, &code, 8);
    return tag;
}

/// The language tr looks in first: the one given to setLanguage, else the console's (as the
/// fonts read it at start-up, or asked of the settings service before that).
inline const std::string& language() {
    auto& state = detail::state();
    if (!state.language) {
        if (const u64 code = cfg::systemLanguageCode; code != 0) {
            char tag[9] = {};
            std::memcpy(tag, &code, 8);
            state.language = tag;
        } else {
            state.language = consoleLanguage();
        }
    }
    return *state.language;
}

/// Looks texts up in `language` from now on instead of the console's language.
inline void setLanguage(const std::string& language) {
    detail::state().language = language;
    detail::state().serial++;
}

/// Changes whenever a table or a language changes: an element that caches a translated text
/// looks it up again when this differs.
inline u64 serial() { return detail::state().serial; }

/// The languages tr looks in, in order: the chosen one, its main language, the default one.
inline std::vector<std::string> lookupOrder() {
    std::vector<std::string> order;
    const auto push = [&](const std::string& tag) {
        if (!tag.empty() && std::find(order.begin(), order.end(), tag) == order.end()) order.push_back(tag);
    };
    const std::string& chosen = language();
    push(chosen);
    push(chosen.substr(0, chosen.find('-')));
    const std::string& fallback = detail::state().defaultLanguage;
    push(fallback);
    push(fallback.substr(0, fallback.find('-')));
    return order;
}

/// Reads the card folder's tables of the languages tr looks in: for each, "<folder>/<tag>.json"
/// or else "<folder>/<tag>.ini". A missing file is no error; one that is too large, unreadable or
/// malformed is skipped with a warning. Returns how many tables were read.
inline int load(const std::string& folder) {
    int loaded = 0;
    for (const std::string& tag : lookupOrder()) {
        for (const auto& [extension, format] : {std::pair{".json", Format::Json}, std::pair{".ini", Format::Ini}}) {
            const std::string path = folder + "/" + tag + extension;
            std::string text;
            s64 size = 0;
            const hlp::ReadStatus status = hlp::readSdCardFile(path.c_str(), MaxFileSize, text, &size);
            if (status == hlp::ReadStatus::Missing) continue;
            if (status == hlp::ReadStatus::TooLarge)
                log::warning("%s: %lld bytes, over the %lld-byte limit of a string table; not used", path.c_str(),
                             static_cast<long long>(size), static_cast<long long>(MaxFileSize));
            else if (status == hlp::ReadStatus::Failed)
                log::warning("%s: not readable; not used", path.c_str());
            else if (auto table = parse(text, format, path.c_str())) {
                auto& state = detail::state();
                state.tables[tag].merge(*table);
                state.serial++;
                loaded++;
            }
            break;  // the JSON table, when there is one, stands for the language
        }
    }
    return loaded;
}

/// Forgets every table and language choice (tests, an overlay switching its folder).
inline void reset() {
    auto& state = detail::state();
    const u64 serial = state.serial + 1;
    state = detail::State{};
    state.serial = serial;
}

}  // namespace vro::i18n

namespace vro {

/// The text of `key` in the first language of i18n::lookupOrder that has it, else the
/// framework's built-in text, else the key itself (logged once as missing).
inline const std::string& tr(const std::string& key) {
    auto& state = i18n::detail::state();
    if (!state.tables.empty()) for (const std::string& tag : i18n::lookupOrder()) {
        const auto table = state.tables.find(tag);
        if (table == state.tables.end()) continue;
        if (const auto found = table->second.find(key); found != table->second.end()) return found->second;
    }
    if (const auto found = i18n::builtIn().find(key); found != i18n::builtIn().end()) return found->second;
    if (state.reported.insert(key).second) log::warning("no text for \"%s\" in %s", key.c_str(), i18n::language().c_str());
    return *state.reported.find(key);
}

}  // namespace vro
