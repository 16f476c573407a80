// The menu's own settings in /config/vireo/config.ini, section [vireo], next to the launch
// combination the framework reads: what the settings screen changes, the favourite and hidden
// entries and their launch combinations. Read once, written through the framework's settings
// (atomic, every other line kept) whenever something changes, and only then. A key whose value
// cannot be used falls back to its default with a warning in the log, leaving the others alone.
#pragma once

#include <vireo.hpp>

#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

enum class SortOrder { FileName, Name, Recent };

class MenuSettings {
public:
    static constexpr const char* Folder = "vireo";
    static constexpr const char* FileName = "config.ini";
    static constexpr const char* Section = "vireo";
    /// The launch history keeps this many file names.
    static constexpr std::size_t RecentLimit = 64;

    /// Reads the file; `readFile` false leaves the defaults, for apply() alone.
    explicit MenuSettings(bool readFile = true) : m_file(Folder, readFile ? FileName : "") {
        reset();
        if (readFile) reload();
    }

    /// Reads the file again.
    void reload();
    /// Takes the settings from `doc` over the defaults, key by key.
    void apply(const vro::IniDocument& doc);

    bool entryActions() const { return m_entryActions; }
    bool showVersions() const { return m_showVersions; }
    SortOrder sortOrder() const { return m_sort; }
    const std::string& theme() const { return m_theme; }
    /// The picture drawn behind the list, a path on the card ("/config/vireo/wallpaper.png");
    /// empty: none. Not an option of the settings screen, so its reset keeps it.
    const std::string& wallpaper() const { return m_wallpaper; }
    bool showHidden() const { return m_showHidden; }
    bool headerStatus() const { return m_headerStatus; }
    /// The launch combination as the framework reads it from the same file.
    u64 launchCombo() const { return m_launchCombo; }

    bool isFavourite(const std::string& file) const { return m_favourites.count(file) != 0; }
    bool isHidden(const std::string& file) const { return m_hidden.count(file) != 0; }
    /// The entry's own launch combination; 0 without one.
    u64 comboOf(const std::string& file) const;
    const std::set<std::string>& hiddenFiles() const { return m_hidden; }
    const std::map<std::string, u64>& combos() const { return m_combos; }
    /// The place of `file` in the launch history, most recent first; none when not in it.
    std::optional<std::size_t> recentRank(const std::string& file) const;

    void setEntryActions(bool on);
    void setShowVersions(bool on);
    void setSortOrder(SortOrder order);
    void setTheme(const std::string& name);
    void setShowHidden(bool on);
    void setHeaderStatus(bool on);
    void setFavourite(const std::string& file, bool on);
    void setHidden(const std::string& file, bool on);
    /// Gives `file` its own launch combination; 0 removes it. Check clash() first.
    void setCombo(const std::string& file, u64 keys);
    /// Makes `keys` the launch combination, in the file and at once for the poller.
    void setLaunchCombo(u64 keys);
    /// Puts `file` first in the launch history; kept only while the order is "recently launched".
    void noteLaunched(const std::string& file);
    /// The settings screen's options back to their defaults; the entries' marks and combinations stay.
    void resetToDefaults();

    /// Why `keys` cannot be the combination of `file` (empty file: the launch combination): it
    /// equals, contains or is contained in the launch combination or another entry's; empty
    /// when it can.
    std::string clash(u64 keys, const std::string& file) const;

    /// Changes with every change, so that screens built from the settings know to rebuild.
    u64 generation() const { return m_generation; }

private:
    void store(const char* key, const std::string& value);
    void storeBool(const char* key, bool& field, bool on);
    void mark(std::set<std::string>& names, const char* key, const std::string& file, bool on);
    void storeCombos();
    void changed();
    /// The defaults, before a file is read.
    void reset();
    /// The settings screen's options (and the launch history) to their defaults.
    void resetOptions();

    vro::Settings m_file;
    bool m_entryActions = false;
    bool m_showVersions = true;
    SortOrder m_sort = SortOrder::FileName;
    std::string m_theme;
    std::string m_wallpaper;
    bool m_showHidden = false;
    bool m_headerStatus = false;
    u64 m_launchCombo = 0;
    std::set<std::string> m_favourites, m_hidden;
    std::map<std::string, u64> m_combos;
    std::vector<std::string> m_recent;
    u64 m_generation = 1;
};

/// The menu's settings, read at the first use.
MenuSettings& menuSettings();

/// Button names joined with "+", as the settings file writes a combination ("L+DDOWN+RS").
std::string comboText(u64 keys);
/// The buttons of `keys` that a combination can name, each name's bits complete.
u64 comboButtons(u64 keys);
