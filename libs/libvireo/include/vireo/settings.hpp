// Settings an overlay keeps on the SD card: an INI document that keeps every line it read
// (unknown sections and keys, comments, order), typed get/set with defaults, and saving that
// never leaves half a file behind.
#pragma once

#include <vireo/sdcard.hpp>
#include <vireo/platform.hpp>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vro {

/// An INI text as lines: "[section]" headers, "key = value" entries (white space around key and
/// value dropped; the first of two equal keys counts), and everything else (comments starting
/// with ';' or '#', blank and unreadable lines) kept as it is. Entries before the first header
/// belong to the section "". Changing an entry rewrites only its value; a new entry goes after
/// the last entry of its section, a new section at the end.
class IniDocument {
public:
    IniDocument() = default;

    static IniDocument parse(std::string_view text) {
        IniDocument doc;
        // A UTF-8 byte-order mark, as some editors write, is kept but no part of the first line.
        if (text.substr(0, Bom.size()) == Bom) {
            doc.m_bom = true;
            text.remove_prefix(Bom.size());
        }
        std::string section;
        std::size_t start = 0;
        while (start <= text.size()) {
            std::size_t end = text.find('\n', start);
            if (end == std::string_view::npos) end = text.size();
            if (end == text.size() && start == end) break;  // nothing after the last newline
            doc.m_lines.push_back(readLine(std::string(text.substr(start, end - start)), section));
            start = end + 1;
        }
        doc.m_endsWithNewline = !text.empty() && text.back() == '\n';
        return doc;
    }

    std::string text() const {
        std::string out(m_bom ? Bom : std::string_view());
        for (std::size_t i = 0; i < m_lines.size(); ++i) {
            out += m_lines[i].raw;
            if (i + 1 < m_lines.size() || m_endsWithNewline) out += '\n';
        }
        return out;
    }

    std::optional<std::string> get(std::string_view section, std::string_view key) const {
        for (const Line& line : m_lines)
            if (line.kind == Kind::Entry && line.section == section && line.key == key) return line.value;
        return std::nullopt;
    }

    /// False, changing nothing, for a section or key the file could not hold (a line break or a
    /// NUL, a ']' in a section, '=' or a leading '[', ';' or '#' in a key, an empty key) or a
    /// value with a line break or a NUL.
    bool set(std::string_view section, std::string_view key, std::string_view value) {
        if (!usableName(key) || key.find('=') != std::string_view::npos || key.front() == '[' ||
            key.front() == ';' || key.front() == '#' || section.find(']') != std::string_view::npos ||
            !singleLine(section) || !singleLine(value) || trim(section) != section || trim(value) != value)
            return false;
        std::optional<std::size_t> lastOfSection;
        for (std::size_t i = 0; i < m_lines.size(); ++i) {
            Line& line = m_lines[i];
            if (line.section != section || line.kind == Kind::Other) continue;
            if (line.kind == Kind::Entry && line.key == key) {
                line.raw = line.raw.substr(0, line.valueStart) + std::string(value) + (line.crlf ? "\r" : "");
                line.value = value;
                return true;
            }
            lastOfSection = i;
        }
        Line entry;
        entry.kind = Kind::Entry;
        entry.section = section;
        entry.key = key;
        entry.value = value;
        entry.raw = std::string(key) + "=" + std::string(value);
        entry.valueStart = key.size() + 1;
        if (lastOfSection) {
            m_lines.insert(m_lines.begin() + static_cast<std::ptrdiff_t>(*lastOfSection + 1), entry);
        } else if (section.empty()) {
            m_lines.insert(m_lines.begin(), entry);  // above the first header, where "" lives
        } else {
            if (!m_lines.empty() && !trim(m_lines.back().raw).empty()) m_lines.push_back(Line{});
            Line header;
            header.kind = Kind::Section;
            header.section = section;
            header.raw = "[" + std::string(section) + "]";
            m_lines.push_back(header);
            m_lines.push_back(entry);
            m_endsWithNewline = true;
        }
        return true;
    }

    /// Removes the entry; true when there was one.
    bool remove(std::string_view section, std::string_view key) {
        for (auto it = m_lines.begin(); it != m_lines.end(); ++it) {
            if (it->kind == Kind::Entry && it->section == section && it->key == key) {
                m_lines.erase(it);
                return true;
            }
        }
        return false;
    }

private:
    enum class Kind { Other, Section, Entry };
    struct Line {
        std::string raw;  ///< the line as read, without its '\n'
        Kind kind = Kind::Other;
        std::string section, key, value;
        std::size_t valueStart = 0;  ///< where the value begins in raw
        bool crlf = false;
    };

    static constexpr bool isSpace(char c) {
        return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f';
    }
    static std::string_view trim(std::string_view s) {
        while (!s.empty() && isSpace(s.front())) s.remove_prefix(1);
        while (!s.empty() && isSpace(s.back())) s.remove_suffix(1);
        return s;
    }
    static bool singleLine(std::string_view s) { return s.find_first_of(std::string_view("\r\n\0", 3)) == std::string_view::npos; }
    static bool usableName(std::string_view s) { return !s.empty() && singleLine(s) && trim(s) == s; }

    static Line readLine(std::string raw, std::string& section) {
        Line line;
        line.crlf = !raw.empty() && raw.back() == '\r';
        line.section = section;
        const std::string_view t = trim(raw);
        if (!t.empty() && t.front() == '[' && t.back() == ']') {
            section = std::string(trim(t.substr(1, t.size() - 2)));
            line.kind = Kind::Section;
            line.section = section;
        } else if (!t.empty() && t.front() != ';' && t.front() != '#') {
            const std::size_t eq = raw.find('=');
            if (eq != std::string::npos && !trim(std::string_view(raw).substr(0, eq)).empty()) {
                line.kind = Kind::Entry;
                line.key = trim(std::string_view(raw).substr(0, eq));
                std::size_t v = eq + 1;
                while (v < raw.size() && isSpace(raw[v]) && raw[v] != '\r') ++v;
                line.valueStart = v;
                line.value = trim(std::string_view(raw).substr(v));
            }
        }
        line.raw = std::move(raw);
        return line;
    }

    static constexpr std::string_view Bom = "\xEF\xBB\xBF";

    std::vector<Line> m_lines;
    bool m_endsWithNewline = false;
    bool m_bom = false;
};

/// The settings of one overlay, in /config/<name>/settings.ini on the SD card (or another file
/// name in that folder). Read at the first use (a getter, a setter, save() or document()), so
/// that one may be made anywhere, also at namespace scope before main, when the card's file
/// system is not up yet: a use before it is up finds no file (getters give their defaults,
/// save() fails) and the next use reads it. Changed in memory by the setters; written by save().
/// The getters return the default for a missing key or one whose text is not of the asked type
/// (or holds a NUL).
///
///     vro::Settings settings("myclock");
///     bool seconds = settings.getBool("clock", "seconds", true);
///     settings.setBool("clock", "seconds", !seconds);
///     settings.save();
class Settings {
public:
    /// Files larger than this are not read (nor overwritten).
    static constexpr s64 MaxFileSize = 256 * 1024;

    explicit Settings(std::string overlayName, std::string fileName = "settings.ini")
        : m_name(std::move(overlayName)), m_fileName(std::move(fileName)) {
        m_usable = usableName(m_name) && usableName(m_fileName);
    }

    /// The folder and file, paths on the SD card.
    std::string folder() const { return "/config/" + m_name; }
    std::string path() const { return folder() + "/" + m_fileName; }

    /// Reads the file again, dropping unsaved changes. A missing file gives empty settings;
    /// false when the file is there but cannot be read, and save() then refuses to replace it.
    bool reload() { return read(); }

    /// Writes the settings; false when the card cannot be written, the name is not a folder
    /// name, or the file that was there could not be read (so as not to lose what it held).
    bool save() {
        load();
        if (!m_usable || !m_readable) return false;
        if (!hlp::makeSdCardFolders(folder())) return false;
        return hlp::writeSdCardFileReplacing(path(), m_doc.text());
    }

    std::string getString(std::string_view section, std::string_view key, std::string_view fallback = "") const {
        auto v = value(section, key);
        return v ? *v : std::string(fallback);
    }
    s64 getInt(std::string_view section, std::string_view key, s64 fallback) const {
        auto v = value(section, key);
        if (!v || v->empty()) return fallback;
        errno = 0;
        char* end = nullptr;
        const long long n = std::strtoll(v->c_str(), &end, 10);
        return errno == 0 && end == v->c_str() + v->size() ? static_cast<s64>(n) : fallback;
    }
    double getFloat(std::string_view section, std::string_view key, double fallback) const {
        auto v = value(section, key);
        if (!v || v->empty()) return fallback;
        errno = 0;
        char* end = nullptr;
        const double d = std::strtod(v->c_str(), &end);
        return errno == 0 && end == v->c_str() + v->size() ? d : fallback;
    }
    /// true/false, yes/no, on/off, 1/0 in any letter case.
    bool getBool(std::string_view section, std::string_view key, bool fallback) const {
        auto v = value(section, key);
        if (!v) return fallback;
        std::string s = *v;
        for (char& c : s) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
        if (s == "true" || s == "yes" || s == "on" || s == "1") return true;
        if (s == "false" || s == "no" || s == "off" || s == "0") return false;
        return fallback;
    }

    /// False, changing nothing, for a section, key or value the file cannot hold.
    bool setString(std::string_view section, std::string_view key, std::string_view value) {
        load();
        return m_doc.set(section, key, value);
    }
    bool setInt(std::string_view section, std::string_view key, s64 value) {
        load();
        return m_doc.set(section, key, std::to_string(value));
    }
    bool setFloat(std::string_view section, std::string_view key, double value) {
        char text[32];
        std::snprintf(text, sizeof text, "%.17g", value);
        load();
        return m_doc.set(section, key, text);
    }
    bool setBool(std::string_view section, std::string_view key, bool value) {
        load();
        return m_doc.set(section, key, value ? "true" : "false");
    }
    bool remove(std::string_view section, std::string_view key) {
        load();
        return m_doc.remove(section, key);
    }

    const IniDocument& document() const {
        load();
        return m_doc;
    }

private:
    /// One path component that names neither the folder itself nor its parent.
    static bool usableName(const std::string& name) {
        return !name.empty() && name != "." && name != ".." && name.find_first_of("/\\:\r\n") == std::string::npos &&
               name.find('\0') == std::string::npos;
    }

    /// Reads the file at the first use.
    void load() const {
        if (!m_loaded) read();
    }

    bool read() const {
        m_doc = IniDocument();
        m_readable = false;
        m_loaded = true;
        if (!m_usable) return false;
        std::string text;
        const hlp::ReadStatus status = hlp::readSdCardFileReplaced(path(), MaxFileSize, text);
        // Before the file system is up there is nothing to read yet: the next use tries again.
        if (status == hlp::ReadStatus::NoFileSystem) m_loaded = false;
        if (status != hlp::ReadStatus::Ok && status != hlp::ReadStatus::Missing) return false;
        m_doc = IniDocument::parse(text);
        m_readable = true;
        return true;
    }

    /// The entry's text; none for a value with a NUL byte, which no setter writes.
    std::optional<std::string> value(std::string_view section, std::string_view key) const {
        load();
        auto v = m_doc.get(section, key);
        if (v && v->find('\0') != std::string::npos) return std::nullopt;
        return v;
    }

    std::string m_name, m_fileName;
    bool m_usable = false;
    // What was read, kept from the first use on: getters read the card too.
    mutable bool m_loaded = false;
    mutable bool m_readable = false;
    mutable IniDocument m_doc;
};

}  // namespace vro
