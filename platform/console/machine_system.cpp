// What a script changes besides the controllers: the card's files (card write, card remove) and
// what the power, temperature, clock and time services report (battery, temperature, clock,
// timezone).
#include "machine.hpp"

#include <filesystem>
#include <fstream>

namespace vireo::host {

namespace fs = std::filesystem;

namespace {

/// Whether `p` (made canonical as far as it exists) lies inside the folder `root`.
bool inside(const fs::path& root, const fs::path& p) {
    std::error_code ec;
    const fs::path r = fs::weakly_canonical(root, ec);
    if (ec) return false;
    const fs::path c = fs::weakly_canonical(p, ec);
    if (ec) return false;
    auto ri = r.begin(), ci = c.begin();
    for (; ri != r.end(); ++ri, ++ci)
        if (ci == c.end() || *ri != *ci) return false;
    return ci != c.end();  // the card itself is not inside it
}

}  // namespace

SystemInfo Machine::systemInfo() {
    std::lock_guard lock(m_mutex);
    return m_system;
}

void Machine::setSystem(const ScriptCommand& cmd) {
    std::string error;  // the script's parser has checked the words
    if (!setSystemInfo(m_system, cmd.text, cmd.args, error)) return;
    LogFields args = LogFields::array();
    for (const auto& a : cmd.args) args.push_back(a);
    m_log.write(m_now, "system", {{"what", cmd.text}, {"args", args}});
}

std::string Machine::editCard(const ScriptCommand& cmd) {
    const fs::path root = m_config.sdRoot, target = root / cmd.text.substr(1);
    // The path has no "..": only a link on the card can lead outside it.
    if (!inside(root, target)) return "it outside the card (a link leads out of it)";
    std::error_code ec;
    if (cmd.kind == ScriptCommand::Kind::CardRemove) {
        if (fs::symlink_status(target, ec).type() == fs::file_type::not_found) return "no such file";
        fs::remove_all(target, ec);
        if (ec) return ec.message();
        m_log.write(m_now, "card_remove", {{"path", cmd.text}});
        return "";
    }
    fs::create_directories(target.parent_path(), ec);
    if (ec) return "its folder cannot be made: " + ec.message();
    if (fs::is_directory(target, ec)) return "a folder there";
    // append adds a line: a file of lines (a list the overlay reads again) is written one at a time.
    const bool append = cmd.kind == ScriptCommand::Kind::CardAppend;
    {
        std::ofstream out(target, std::ios::binary | (append ? std::ios::app : std::ios::trunc));
        out << cmd.value;
        if (append) out << '\n';
        if (!out.flush()) return "it cannot be written";
    }
    m_log.write(m_now, append ? "card_append" : "card_write", {{"path", cmd.text}, {"bytes", cmd.value.size() + append}});
    return "";
}

}  // namespace vireo::host
