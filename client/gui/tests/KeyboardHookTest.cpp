// The keyboard lock-down against a real X server: an Xvfb of the test's own,
// another X client's window with the focus, and real key events from xdotool.
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <X11/keysym.h>
#include <xcb/xcb.h>

#include <gtest/gtest.h>

#include "client/gui/CKeyboardHook.h"
#include "tests/support/TestDir.h"

// Tests CKeyboardHook against a private Xvfb server. XvfbServer spawns one server per suite and
// learns its display number through -displayfd. FocusedWindow opens a separate xcb connection
// whose window holds the input focus and records which key presses reach it. Each test sends real
// key events through xdotool, and Send appends F12 to every command so PressesUntilMarker knows
// when all earlier events have arrived. SetUp points DISPLAY at the server so xdotool and the hook
// use the same display; when Xvfb or xdotool is missing, every fixture test is skipped with the
// reason kept in why_.
extern char** environ;

namespace vm {
namespace {

// Tries each PATH entry in order and returns the first executable file named name; with no PATH it
// falls back to /usr/bin:/bin. The loop runs while start <= size so a trailing empty entry is
// tried too, giving "/name". Example: PATH "/a:/b" tries "/a/Xvfb" and then "/b/Xvfb".
std::optional<std::string> FindProgram(const std::string& name) {
    const char* path = std::getenv("PATH");
    std::string dirs = path ? path : "/usr/bin:/bin";
    size_t start = 0;
    while (start <= dirs.size()) {
        size_t end = dirs.find(':', start);
        if (end == std::string::npos) end = dirs.size();
        const std::string candidate = dirs.substr(start, end - start) + "/" + name;
        if (access(candidate.c_str(), X_OK) == 0) return candidate;
        start = end + 1;
    }
    return std::nullopt;
}

// An Xvfb on the first free display number (chosen by the server itself).
class XvfbServer {
public:
    // Returns nullptr with why set on every failure path. Xvfb gets the number of the pipe's write
    // end through -displayfd and writes its display number and a newline there once it accepts
    // clients.
    static std::unique_ptr<XvfbServer> Start(std::string& why) {
        const auto xvfb = FindProgram("Xvfb");
        if (!xvfb) {
            why = "Xvfb is not installed";
            return nullptr;
        }
        int fds[2];
        if (pipe(fds) != 0) {
            why = "pipe failed";
            return nullptr;
        }
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // The child closes the read end, and its stdout and stderr go to /dev/null so server
        // chatter stays out of test output.
        posix_spawn_file_actions_addclose(&actions, fds[0]);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        const std::string fd = std::to_string(fds[1]);
        // -noreset: the server would otherwise restart (and refuse connections
        // for a moment) whenever its last client leaves, between two tests.
        std::vector<std::string> args = {*xvfb, "-displayfd", fd, "-nolisten", "tcp", "-noreset",
                                         "-screen", "0", "640x480x24"};
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        pid_t pid = -1;
        const int rc = posix_spawn(&pid, xvfb->c_str(), &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        // The parent closes its own copy of the write end, so if Xvfb dies without writing, read
        // sees end of file instead of waiting for the timeout.
        close(fds[1]);
        if (rc != 0) {
            close(fds[0]);
            why = "Xvfb could not be started";
            return nullptr;
        }
        // The object exists before the number is read, so on the failure return below its
        // destructor still kills and reaps the spawned process.
        auto server = std::unique_ptr<XvfbServer>(new XvfbServer(pid));
        std::string number;
        pollfd p{fds[0], POLLIN, 0};
        // Reads until a newline arrives, end of file, or 20 seconds pass without data; the wait
        // restarts after each chunk.
        while (number.find('\n') == std::string::npos && poll(&p, 1, 20000) > 0) {
            char buf[16];
            const ssize_t n = read(fds[0], buf, sizeof buf);
            if (n <= 0) break;
            number.append(buf, size_t(n));
        }
        close(fds[0]);
        if (number.find('\n') == std::string::npos) {
            why = "Xvfb did not report a display";
            return nullptr;
        }
        // Example: Xvfb writes "1\n", so the display becomes ":1".
        server->display_ = ":" + number.substr(0, number.find('\n'));
        return server;
    }

    ~XvfbServer() {
        // SIGTERM followed by a blocking waitpid, so no zombie stays behind once the suite ends.
        kill(pid_, SIGTERM);
        waitpid(pid_, nullptr, 0);
    }

    const std::string& Display() const { return display_; }

private:
    explicit XvfbServer(pid_t pid) : pid_(pid) {}
    pid_t pid_;
    std::string display_;
};

// Another program's window that has the keyboard focus; reports which keys
// reach it.
class FocusedWindow {
public:
    // On a failed connection it returns early with map_ still null, so Ok() reports false; the
    // destructor still disconnects.
    explicit FocusedWindow(const std::string& display) {
        c_ = xcb_connect(display.c_str(), nullptr);
        if (xcb_connection_has_error(c_)) return;
        xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c_)).data;
        root_ = screen->root;
        window_ = xcb_generate_id(c_);
        const uint32_t mask = XCB_EVENT_MASK_KEY_PRESS | XCB_EVENT_MASK_KEY_RELEASE;
        xcb_create_window(c_, XCB_COPY_FROM_PARENT, window_, root_, 0, 0, 300, 200, 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, XCB_CW_EVENT_MASK, &mask);
        xcb_map_window(c_, window_);
        xcb_set_input_focus(c_, XCB_INPUT_FOCUS_POINTER_ROOT, window_, XCB_CURRENT_TIME);
        // The get_input_focus round trip makes the server process the map and focus requests
        // before the constructor returns, so the first keystrokes of a test already go to this
        // window.
        free(xcb_get_input_focus_reply(c_, xcb_get_input_focus(c_), nullptr));
        const xcb_setup_t* setup = xcb_get_setup(c_);
        minKey_ = setup->min_keycode;
        // Fetches the whole keycode range in one request: the count is max - min + 1, so 8..255
        // gives 248 keycodes.
        map_ = xcb_get_keyboard_mapping_reply(
            c_, xcb_get_keyboard_mapping(c_, minKey_, uint8_t(setup->max_keycode - minKey_ + 1)), nullptr);
    }
    ~FocusedWindow() {
        free(map_);
        xcb_disconnect(c_);
    }
    bool Ok() const { return !xcb_connection_has_error(c_) && map_; }

    // Reads only the first keysym column, the unshifted symbol, so a key pressed with Shift still
    // reports its plain symbol. Example: with 7 keysyms per keycode, keycode minKey_ + 2 reads
    // index 14.
    xcb_keysym_t SymOf(xcb_keycode_t key) const {
        return xcb_get_keyboard_mapping_keysyms(map_)[(key - minKey_) * map_->keysyms_per_keycode];
    }
    // Linear scan over every keycode in the mapping; returns 0 when no key has sym in its first
    // column, and 0 is never a valid X keycode because they start at 8.
    xcb_keycode_t KeyOf(xcb_keysym_t sym) const {
        const int count = xcb_get_keyboard_mapping_keysyms_length(map_) / map_->keysyms_per_keycode;
        for (int i = 0; i < count; ++i)
            if (SymOf(xcb_keycode_t(minKey_ + i)) == sym) return xcb_keycode_t(minKey_ + i);
        return 0;
    }

    // Key presses (unshifted symbols) that reach the window up to the release
    // of F12, which each xdotool command below ends with. The events of one
    // X client arrive in order, so everything sent before F12 has arrived.
    std::vector<xcb_keysym_t> PressesUntilMarker() {
        std::vector<xcb_keysym_t> presses;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        for (;;) {
            // Non-blocking; when the queue is empty it waits up to 100 ms on the socket and checks
            // again, until the 10-second deadline.
            xcb_generic_event_t* ev = xcb_poll_for_event(c_);
            if (!ev) {
                if (xcb_connection_has_error(c_) || std::chrono::steady_clock::now() > deadline) {
                    ADD_FAILURE() << "the marker key never reached the window";
                    return presses;
                }
                pollfd p{xcb_get_file_descriptor(c_), POLLIN, 0};
                poll(&p, 1, 100);
                continue;
            }
            // Masking the top bit, which marks events delivered through SendEvent, lets those
            // count the same as real key events.
            const uint8_t type = ev->response_type & 0x7f;
            if (type == XCB_KEY_PRESS || type == XCB_KEY_RELEASE) {
                const xcb_keysym_t sym = SymOf(reinterpret_cast<xcb_key_press_event_t*>(ev)->detail);
                free(ev);
                // The F12 press is skipped and only its release ends collection, so the marker
                // never appears among the returned presses.
                if (sym == XK_F12) {
                    if (type == XCB_KEY_RELEASE) return presses;
                    continue;
                }
                // Releases of other keys are dropped; only presses are recorded.
                if (type == XCB_KEY_PRESS) presses.push_back(sym);
                continue;
            }
            free(ev);
        }
    }

    xcb_connection_t* Connection() const { return c_; }
    xcb_window_t Root() const { return root_; }

private:
    xcb_connection_t* c_ = nullptr;
    xcb_window_t root_ = 0, window_ = 0;
    xcb_keycode_t minKey_ = 0;
    xcb_get_keyboard_mapping_reply_t* map_ = nullptr;
};

// One xdotool key argument and the keysym whose press decides whether the combination got through;
// for "ctrl+shift+super" only Super_L is looked for, not the modifiers.
struct Combo {
    const char* keys;     // xdotool key names
    xcb_keysym_t key;     // the key the combination is about
};

// Blocked by the lock-down.
const Combo kBlocked[] = {
    {"super", XK_Super_L},          {"Super_R", XK_Super_R},
    {"ctrl+shift+super", XK_Super_L},
    {"alt+Tab", XK_Tab},            {"shift+alt+Tab", XK_Tab},
    {"alt+Escape", XK_Escape},      {"ctrl+Escape", XK_Escape},
    {"ctrl+shift+Escape", XK_Escape}, {"alt+grave", XK_grave},
    {"ctrl+alt+Delete", XK_Delete}, {"ctrl+alt+KP_Delete", XK_KP_Delete},
};

// Never blocked.
const Combo kPassing[] = {
    {"Tab", XK_Tab},         {"a", XK_a},           {"b", XK_b},
    {"Alt_L", XK_Alt_L},     {"alt+F4", XK_F4},     {"Escape", XK_Escape},
    {"ctrl+Tab", XK_Tab},    {"Delete", XK_Delete}, {"ctrl+Delete", XK_Delete},
    {"alt+Delete", XK_Delete}, {"grave", XK_grave},
};

class KeyboardHookTest : public test::TestDir {
protected:
    // One Xvfb is shared by every test in the suite. why_ also records a missing xdotool, in which
    // case server_ stays alive until TearDownTestSuite but each test is skipped.
    static void SetUpTestSuite() {
        server_ = XvfbServer::Start(why_);
        if (server_ && !FindProgram("xdotool")) why_ = "xdotool is not installed";
    }
    static void TearDownTestSuite() { server_.reset(); }

    void SetUp() override {
        TestDir::SetUp();
        // A skip in SetUp leaves window_ null; TearDown's reset handles that.
        if (!server_ || !why_.empty()) GTEST_SKIP() << why_;
        // DISPLAY is set for the whole process, so both the xdotool children and any CKeyboardHook
        // built in the test connect to this server.
        setenv("DISPLAY", server_->Display().c_str(), 1);
        window_ = std::make_unique<FocusedWindow>(server_->Display());
        ASSERT_TRUE(window_->Ok());
    }
    void TearDown() override {
        window_.reset();
        TestDir::TearDown();
    }

    // Sends the keys, then the marker; returns the presses that reached the window.
    std::vector<xcb_keysym_t> Send(const std::string& keys) {
        // Keys go 1 ms apart, and F12 comes last as the marker. keys passes through the shell
        // unquoted, so spaces separate several xdotool key arguments, as in "Num_Lock Caps_Lock".
        const std::string command = "xdotool key --delay 1 " + keys + " F12";
        EXPECT_EQ(std::system(command.c_str()), 0) << command;
        // Even when xdotool fails, the window still waits for the marker, which then times out and
        // adds its own failure.
        return window_->PressesUntilMarker();
    }
    bool Reaches(const Combo& c) {
        const auto presses = Send(c.keys);
        // True if the combination's key was pressed at the window at least once; modifiers that
        // arrived are ignored.
        return std::find(presses.begin(), presses.end(), c.key) != presses.end();
    }
    // Checks both halves together: the blocked table is swallowed, while near-misses such as
    // ctrl+Tab, alt+Delete or a plain Escape still arrive.
    void ExpectLockedDown() {
        for (const Combo& c : kBlocked) EXPECT_FALSE(Reaches(c)) << c.keys << " reached the window";
        for (const Combo& c : kPassing) EXPECT_TRUE(Reaches(c)) << c.keys << " did not reach the window";
    }
    void ExpectEveryKeyReaches() {
        for (const Combo& c : kBlocked) EXPECT_TRUE(Reaches(c)) << c.keys << " did not reach the window";
        for (const Combo& c : kPassing) EXPECT_TRUE(Reaches(c)) << c.keys << " did not reach the window";
    }

    // Shared by all tests of the suite and defined inline, so no separate out-of-class definition
    // is needed.
    static inline std::unique_ptr<XvfbServer> server_;
    static inline std::string why_;
    std::unique_ptr<FocusedWindow> window_;
};

TEST_F(KeyboardHookTest, SwallowsTheTableWhileInstalledAndNothingAfterRemoval) {
    ExpectEveryKeyReaches();  // before the exam window exists
    {
        CKeyboardHook hook;
        ASSERT_TRUE(hook.Installed());
        ExpectLockedDown();
    }
    // Once the hook's scope ends, its destructor must have released every combination in the
    // table.
    ExpectEveryKeyReaches();
    EXPECT_TRUE(messages.Messages().empty());
}

TEST_F(KeyboardHookTest, HoldsWithNumLockAndCapsLockOn) {
    CKeyboardHook hook;
    ASSERT_TRUE(hook.Installed());
    // Turns NumLock and CapsLock on. X key grabs match the modifier state exactly, so these extra
    // lock bits must not let any blocked combination through.
    Send("Num_Lock Caps_Lock");
    for (const Combo& c : kBlocked) EXPECT_FALSE(Reaches(c)) << c.keys << " reached the window";
    EXPECT_TRUE(Reaches({"Tab", XK_Tab}));
    EXPECT_TRUE(Reaches({"alt+F4", XK_F4}));
    // Pressing both keys again turns the locks back off, so the state does not carry into later
    // tests on the shared server.
    Send("Num_Lock Caps_Lock");
}

// Two hook objects at once: destroying the first must leave the lock-down of the second in place,
// and only destroying both brings the keys back.
TEST_F(KeyboardHookTest, EachObjectRemovesOnlyItsOwnClaim) {
    auto first = std::make_unique<CKeyboardHook>();
    auto second = std::make_unique<CKeyboardHook>();  // a second exam window object
    ASSERT_TRUE(first->Installed());
    ASSERT_TRUE(second->Installed());
    first.reset();
    EXPECT_FALSE(Reaches({"alt+Tab", XK_Tab}));
    EXPECT_FALSE(Reaches({"super", XK_Super_L}));
    second.reset();
    EXPECT_TRUE(Reaches({"alt+Tab", XK_Tab}));
    EXPECT_TRUE(Reaches({"super", XK_Super_L}));
    EXPECT_TRUE(messages.Messages().empty());
}

TEST_F(KeyboardHookTest, DisplayThatRefusesAGrabGivesTheMessageAndNoLockDown) {
    // Another client already holds Alt+Tab.
    xcb_connection_t* other = window_->Connection();
    const xcb_keycode_t tab = window_->KeyOf(XK_Tab);
    ASSERT_NE(tab, 0);
    // xcb_request_check waits for the server's answer, so the grab is known to be in place before
    // the hook is created.
    xcb_generic_error_t* error = xcb_request_check(
        other, xcb_grab_key_checked(other, 0, window_->Root(), XCB_MOD_MASK_1, tab, XCB_GRAB_MODE_ASYNC,
                                    XCB_GRAB_MODE_ASYNC));
    ASSERT_EQ(error, nullptr);

    // The failure message's caption follows the program name at the time it is shown; the name is
    // set back afterwards for later tests.
    SetProgramName("Client");
    {
        CKeyboardHook hook;
        EXPECT_FALSE(hook.Installed());
    }
    SetProgramName("Velmora");
    ASSERT_EQ(messages.Messages().size(), 1u);
    EXPECT_EQ(messages.Messages()[0].text, "安装钩子失败!");
    EXPECT_EQ(messages.Messages()[0].caption, "Client");
    // Nothing of the failed attempt stays behind.
    EXPECT_TRUE(Reaches({"super", XK_Super_L}));
    EXPECT_TRUE(Reaches({"ctrl+Escape", XK_Escape}));
}

// Needs no server: both an unset DISPLAY and a display number on which no server is expected to
// run must fail to install and show the message once. The fixture is not used, so the test also
// runs when Xvfb is missing.
TEST(KeyboardHookWithoutDisplayTest, NoDisplayGivesTheMessageAndTheExamGoesOn) {
    for (const char* display : {"", ":4999"}) {
        SCOPED_TRACE(display);
        // The message shown in each round is collected in sink while scope lives, and the
        // assertions below read it.
        RecordingSink sink;
        ScopedMessageSink scope(&sink);
        if (*display) setenv("DISPLAY", display, 1); else unsetenv("DISPLAY");
        CKeyboardHook hook;
        EXPECT_FALSE(hook.Installed());
        ASSERT_EQ(sink.Messages().size(), 1u);
        EXPECT_EQ(sink.Messages()[0].text, "安装钩子失败!");
    }
}

}  // namespace
}  // namespace vm
