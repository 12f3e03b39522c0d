#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "state/LoginItemService.hpp"

namespace kelvane {

// Launch at login as an XDG autostart entry: the desktop session starts every
// application that has an entry in the user's "autostart" configuration
// folder. Registering writes the entry, unregistering deletes it, and the
// status is whether an entry is there that the session will start.
class AutostartLoginItem final : public LoginItemService {
public:
    // The entry "<configHome>/autostart/<name>.desktop", starting `executablePath`.
    AutostartLoginItem(std::filesystem::path configHome, std::string executablePath, std::string name = defaultName());

    // This user's entry for the running program.
    static AutostartLoginItem forThisApplication();
    // $XDG_CONFIG_HOME when it is an absolute path, else ~/.config; empty
    // when there is no home folder either.
    static std::filesystem::path userConfigHome();
    // The application's identifier, "app.vantrel.kelvane".
    static std::string defaultName();

    // Writes the entry (atomically, replacing an old or hidden one), creating
    // the folders it needs. Throws LoginItemError.
    void register_() override;
    // Deletes the entry; no entry is not an error. Throws LoginItemError.
    void unregister() override;
    // enabled when the entry is a readable file that neither hides itself
    // (Hidden=true) nor is switched off (X-GNOME-Autostart-enabled=false).
    Status status() const override;

    const std::filesystem::path& entryPath() const { return entryPath_; }
    // The entry's full text. Throws LoginItemError (EINVAL) when the
    // executable's path is not UTF-8 or holds a control character, as a
    // desktop entry cannot carry it.
    std::string entryText() const;
    // `path` as one quoted argument of an Exec value.
    static std::string execArgument(std::string_view path);

private:
    std::filesystem::path configHome_;
    std::string executablePath_;
    std::filesystem::path entryPath_;
};

}  // namespace kelvane
