// velmora-cli settings: where the settings file is, and changing the
// administrator login and the database password. New passwords are read from
// the terminal without echo (or one line from standard input), never from the
// command line, so they stay out of shell histories and process lists.
#include <iostream>
#include <optional>
#include <termios.h>
#include <unistd.h>

#include "common/settings/Settings.h"
#include "common/ui/Messages.h"
#include "tools/velmora-cli/Commands.h"

namespace vm::cli {
namespace {

// On a terminal the prompt goes to stderr so stdout stays free, and echo is off during the read.
// The saved mode is restored afterwards, and the newline on stderr stands in for the Enter that
// was not echoed. At end of input nothing is returned; a trailing carriage return is dropped.
std::optional<std::string> ReadLine(const std::string& prompt, bool terminal) {
    termios saved{};
    if (terminal) {
        std::cerr << prompt << std::flush;
        tcgetattr(STDIN_FILENO, &saved);
        termios quiet = saved;
        // Only ECHO is cleared; line input stays on, so getline still receives a whole line.
        quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        // TCSAFLUSH also discards input typed before the prompt, so it cannot become the password.
        tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
    }
    std::string line;
    const bool got = static_cast<bool>(std::getline(std::cin, line));
    if (terminal) {
        // The saved mode is restored before the read result is checked, so echo returns even at
        // end of input.
        tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved);
        std::cerr << std::endl;
    }
    if (!got) return std::nullopt;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return line;
}

// The new password: typed twice on a terminal, or one line of standard input.
std::optional<std::string> ReadNewPassword(const std::string& what) {
    // Whether stdin is a terminal decides both the prompting and whether the entry must be typed
    // twice.
    const bool terminal = isatty(STDIN_FILENO);
    auto first = ReadLine("New " + what + ": ", terminal);
    if (!first) {
        ShowMessage("No " + what + " was given; nothing was changed.", "");
        return std::nullopt;
    }
    if (terminal) {
        auto second = ReadLine("Repeat the new " + what + ": ", terminal);
        // End of input at the second prompt counts like a mismatch, and nothing is changed.
        if (!second || *second != *first) {
            ShowMessage("The two entries differ; nothing was changed.", "");
            return std::nullopt;
        }
    }
    return first;
}

const CommandRegistrar registrar(90, [](CLI::App& app) {
    auto* settings = app.add_subcommand(
        "settings", "Show where the settings file is, or change the administrator login or "
                    "the database password.");
    // settings does nothing alone; exactly one of its subcommands must be named.
    settings->require_subcommand(1);

    settings->add_subcommand("path", "Print the location of the settings file.")
        ->callback([] {
            std::cout << SettingsFilePath().string() << std::endl;
            SetExitCode(0);
        });

    // The name lives in a shared_ptr because the callback runs after this lambda has returned.
    auto userName = std::make_shared<std::string>();
    auto* user = settings->add_subcommand("admin-user", "Set the administrator's user name.");
    user->add_option("NAME", *userName, "The new user name")->required();
    user->callback([userName] { SetExitCode(SetAdminUserName(*userName) ? 0 : 1); });

    settings
        ->add_subcommand("admin-password",
                         "Set the administrator's password (read from the terminal without "
                         "echo, or as one line of standard input).")
        ->callback([] {
            auto password = ReadNewPassword("administrator password");
            // The setter runs only when a password was read; a missing or mismatched entry exits
            // with 1.
            SetExitCode(password && SetAdminPassword(*password) ? 0 : 1);
        });

    settings
        ->add_subcommand("database-password",
                         "Set the database password (read like admin-password). Database files "
                         "made with the old password are refused afterwards; every machine must "
                         "use the same value as the files it opens.")
        ->callback([] {
            auto password = ReadNewPassword("database password");
            SetExitCode(password && SetDatabasePassword(*password) ? 0 : 1);
        });
});

}  // namespace
}  // namespace vm::cli
