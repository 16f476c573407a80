#include "menu_settings.hpp"

#include <algorithm>

namespace {

constexpr const char* KeyCombo = "key_combo";
constexpr const char* KeyEntryActions = "entry_actions";
constexpr const char* KeyShowVersions = "show_versions";
constexpr const char* KeySort = "sort";
constexpr const char* KeyTheme = "theme";
constexpr const char* KeyShowHidden = "show_hidden";
constexpr const char* KeyHeaderStatus = "header_status";
constexpr const char* KeyFavourites = "favourites";
constexpr const char* KeyHidden = "hidden";
constexpr const char* KeyCombos = "launch_combos";
constexpr const char* KeyRecent = "recent";
constexpr const char* KeyWallpaper = "wallpaper";

/// File names in a list value are joined by '/', which no file name holds.
constexpr char ListSeparator = '/';
/// Between an entry's combination and its file name in launch_combos ("ZL+ZR:clock.ovl").
constexpr char ComboSeparator = ':';

constexpr u64 DefaultLaunchCombo = HidNpadButton_L | HidNpadButton_Down | HidNpadButton_StickR;

struct SortName {
    SortOrder order;
    const char* name;
};
constexpr SortName SortNames[] = {{SortOrder::FileName, "filename"}, {SortOrder::Name, "name"},
                                  {SortOrder::Recent, "recent"}};

const char* sortName(SortOrder order) {
    for (const SortName& s : SortNames)
        if (s.order == order) return s.name;
    return "filename";
}

/// A file name the menu can list: one path component without control characters.
bool usableFileName(const std::string& name) {
    if (name.empty() || name == "." || name == ".." || name.size() > 255) return false;
    return std::none_of(name.begin(), name.end(), [](char c) {
        return static_cast<unsigned char>(c) < 0x20 || c == 0x7F || c == '/' || c == '\\';
    });
}

/// A picture's path on the card as the settings may name it: from the card's root, without
/// control characters, within the file system's path length.
bool usableCardPath(const std::string& path) {
    if (path.size() < 2 || path.size() > 768 || path.front() != '/' || path.back() == '/') return false;
    return std::none_of(path.begin(), path.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; });
}

std::string lower(std::string s) {
    for (char& c : s) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    return s;
}

std::optional<bool> boolValue(const std::string& text) {
    const std::string s = lower(text);
    if (s == "true" || s == "yes" || s == "on" || s == "1") return true;
    if (s == "false" || s == "no" || s == "off" || s == "0") return false;
    return std::nullopt;
}

/// A value as printable text for a log line: control bytes as '?', cut after 64 bytes.
std::string shown(const std::string& value) {
    std::string out = value.substr(0, 64);
    for (char& c : out)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '?';
    return value.size() > 64 ? out + "..." : out;
}

/// White space taken out, as the framework reads a combination.
u64 comboValue(std::string text) {
    std::erase_if(text, vro::hlp::ini::detail::isIniSpace);
    return vro::hlp::comboStringToKeys(text);
}

bool clashes(u64 a, u64 b) { return (a & b) == a || (a & b) == b; }

template <typename Names>
std::string joined(const Names& names) {
    std::string out;
    for (const std::string& name : names) {
        if (!out.empty()) out += ListSeparator;
        out += name;
    }
    return out;
}

}  // namespace

u64 comboButtons(u64 keys) {
    u64 out = 0;
    for (const auto& info : vro::impl::KEYS_INFO)
        if (keys & info.key) out |= info.key;
    return out;
}

std::string comboText(u64 keys) {
    std::string out;
    for (const auto& info : vro::impl::KEYS_INFO) {
        if ((keys & info.key) != info.key) continue;
        if (!out.empty()) out += '+';
        out += info.name;
    }
    return out;
}

void MenuSettings::reload() {
    reset();
    if (!m_file.reload())
        vro::log::warning("%s cannot be read: the menu's settings are the defaults and are not saved",
                          m_file.path().c_str());
    apply(m_file.document());
}

void MenuSettings::resetOptions() {
    m_entryActions = false;
    m_showVersions = true;
    m_sort = SortOrder::FileName;
    m_theme.clear();
    m_showHidden = false;
    m_headerStatus = false;
    m_recent.clear();
}

void MenuSettings::reset() {
    resetOptions();
    m_favourites.clear();
    m_hidden.clear();
    m_combos.clear();
    m_wallpaper.clear();
    m_launchCombo = DefaultLaunchCombo;
    m_generation++;
}

void MenuSettings::apply(const vro::IniDocument& doc) {
    const auto warn = [](const char* key, const std::string& value, const char* fallback) {
        vro::log::warning("config.ini: %s=%s is not usable; %s", key, shown(value).c_str(), fallback);
    };
    const auto readBool = [&](const char* key, bool& field) {
        const auto text = doc.get(Section, key);
        if (!text) return;
        if (const auto value = boolValue(*text)) {
            field = *value;
        } else {
            warn(key, *text, field ? "using true" : "using false");
        }
    };
    readBool(KeyEntryActions, m_entryActions);
    readBool(KeyShowVersions, m_showVersions);
    readBool(KeyShowHidden, m_showHidden);
    readBool(KeyHeaderStatus, m_headerStatus);

    if (const auto text = doc.get(Section, KeySort)) {
        const std::string name = lower(*text);
        const auto it = std::find_if(std::begin(SortNames), std::end(SortNames),
                                     [&](const SortName& s) { return name == s.name; });
        if (it != std::end(SortNames)) {
            m_sort = it->order;
        } else {
            warn(KeySort, *text, "sorting by file name");
        }
    }
    if (const auto text = doc.get(Section, KeyTheme)) {
        if (text->empty() || usableFileName(*text)) {
            m_theme = *text;
        } else {
            warn(KeyTheme, *text, "using the default theme");
        }
    }

    if (const auto text = doc.get(Section, KeyWallpaper)) {
        if (text->empty() || usableCardPath(*text)) {
            m_wallpaper = *text;
        } else {
            warn(KeyWallpaper, *text, "no wallpaper");
        }
    }

    // The framework's own reading of the same line, so that both agree on what it means: the
    // names it knows, or the default when there is none. A name of no button is warned about.
    const vro::hlp::ini::IniData data = vro::hlp::ini::parseIni(doc.text());
    if (auto section = data.find(Section); section != data.end()) {
        if (auto key = section->second.find(KeyCombo); key != section->second.end()) {
            const u64 keys = vro::hlp::comboStringToKeys(key->second);
            if (keys != 0) m_launchCombo = keys;
            const std::vector<std::string> names = vro::hlp::split(key->second, '+');
            if (keys == 0 || std::any_of(names.begin(), names.end(), [](const std::string& name) {
                    return !name.empty() && vro::hlp::stringToKeyCode(name) == 0;
                }))
                warn(KeyCombo, key->second, ("using " + comboText(m_launchCombo)).c_str());
        }
    }

    const auto readList = [&](const char* key, const auto& add) {
        const auto text = doc.get(Section, key);
        if (!text) return;
        for (const std::string& piece : vro::hlp::split(*text, ListSeparator)) {
            if (piece.empty()) continue;
            if (!add(piece)) warn(key, piece, "that item is left out");
        }
    };
    readList(KeyFavourites, [&](const std::string& file) {
        return usableFileName(file) && (m_favourites.insert(file), true);
    });
    readList(KeyHidden, [&](const std::string& file) { return usableFileName(file) && (m_hidden.insert(file), true); });
    readList(KeyRecent, [&](const std::string& file) {
        if (!usableFileName(file)) return false;
        if (m_recent.size() < RecentLimit && std::find(m_recent.begin(), m_recent.end(), file) == m_recent.end())
            m_recent.push_back(file);
        return true;
    });
    readList(KeyCombos, [&](const std::string& piece) {
        const std::size_t colon = piece.find(ComboSeparator);
        if (colon == std::string::npos) return false;
        const std::string file = piece.substr(colon + 1);
        const u64 keys = comboButtons(comboValue(piece.substr(0, colon)));
        // A clash with the launch combination or an entry read before leaves this one out.
        if (keys == 0 || !usableFileName(file) || m_combos.count(file) != 0 || !clash(keys, file).empty())
            return false;
        m_combos.emplace(file, keys);
        return true;
    });
}

u64 MenuSettings::comboOf(const std::string& file) const {
    const auto it = m_combos.find(file);
    return it == m_combos.end() ? 0 : it->second;
}

std::optional<std::size_t> MenuSettings::recentRank(const std::string& file) const {
    const auto it = std::find(m_recent.begin(), m_recent.end(), file);
    if (it == m_recent.end()) return std::nullopt;
    return static_cast<std::size_t>(it - m_recent.begin());
}

std::string MenuSettings::clash(u64 keys, const std::string& file) const {
    if (keys == 0) return "No buttons were held";
    if (!file.empty() && clashes(keys, m_launchCombo)) return "Clashes with the menu's combination " + comboText(m_launchCombo);
    for (const auto& [other, otherKeys] : m_combos) {
        if (other == file) continue;
        if (clashes(keys, otherKeys)) return "Clashes with " + comboText(otherKeys) + " of " + other;
    }
    return "";
}

void MenuSettings::changed() {
    m_generation++;
    if (!m_file.save()) vro::log::warning("%s could not be written", m_file.path().c_str());
}

void MenuSettings::store(const char* key, const std::string& value) {
    if (m_file.getString(Section, key) == value && m_file.document().get(Section, key)) return;
    m_file.setString(Section, key, value);
    changed();
}

void MenuSettings::storeCombos() {
    std::vector<std::string> pieces;
    for (const auto& [file, keys] : m_combos) pieces.push_back(comboText(keys) + ComboSeparator + file);
    store(KeyCombos, joined(pieces));
}

void MenuSettings::storeBool(const char* key, bool& field, bool on) {
    field = on;
    store(key, on ? "true" : "false");
}

void MenuSettings::setEntryActions(bool on) { storeBool(KeyEntryActions, m_entryActions, on); }
void MenuSettings::setShowVersions(bool on) { storeBool(KeyShowVersions, m_showVersions, on); }
void MenuSettings::setSortOrder(SortOrder order) {
    m_sort = order;
    store(KeySort, sortName(order));
}
void MenuSettings::setTheme(const std::string& name) {
    if (!name.empty() && !usableFileName(name)) return;
    m_theme = name;
    store(KeyTheme, name);
}
void MenuSettings::setShowHidden(bool on) { storeBool(KeyShowHidden, m_showHidden, on); }
void MenuSettings::setHeaderStatus(bool on) { storeBool(KeyHeaderStatus, m_headerStatus, on); }

void MenuSettings::mark(std::set<std::string>& names, const char* key, const std::string& file, bool on) {
    if (!usableFileName(file)) return;
    if (on) {
        names.insert(file);
    } else {
        names.erase(file);
    }
    store(key, joined(names));
}

void MenuSettings::setFavourite(const std::string& file, bool on) { mark(m_favourites, KeyFavourites, file, on); }
void MenuSettings::setHidden(const std::string& file, bool on) { mark(m_hidden, KeyHidden, file, on); }

void MenuSettings::setCombo(const std::string& file, u64 keys) {
    if (!usableFileName(file)) return;
    keys = comboButtons(keys);
    if (keys == 0) {
        m_combos.erase(file);
    } else {
        m_combos[file] = keys;
    }
    storeCombos();
}

void MenuSettings::setLaunchCombo(u64 keys) {
    keys = comboButtons(keys);
    if (keys == 0) return;
    m_launchCombo = keys;
    vro::cfg::launchCombo = keys;
    store(KeyCombo, comboText(keys));
}

void MenuSettings::noteLaunched(const std::string& file) {
    if (m_sort != SortOrder::Recent || !usableFileName(file)) return;
    std::erase(m_recent, file);
    m_recent.insert(m_recent.begin(), file);
    if (m_recent.size() > RecentLimit) m_recent.resize(RecentLimit);
    store(KeyRecent, joined(m_recent));
}

void MenuSettings::resetToDefaults() {
    bool removed = false;
    for (const char* key : {KeyEntryActions, KeyShowVersions, KeySort, KeyTheme, KeyShowHidden, KeyHeaderStatus, KeyRecent})
        removed = m_file.remove(Section, key) || removed;
    resetOptions();
    if (removed) changed();
    if (m_launchCombo != DefaultLaunchCombo || m_file.document().get(Section, KeyCombo)) setLaunchCombo(DefaultLaunchCombo);
    // An entry's combination that the default one now clashes with goes.
    if (std::erase_if(m_combos, [](const auto& c) { return clashes(c.second, DefaultLaunchCombo); }) != 0) storeCombos();
    m_generation++;
}

MenuSettings& menuSettings() {
    static MenuSettings settings;
    return settings;
}
