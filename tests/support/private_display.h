#pragma once

// A private X display for the window and screen tests: Xvfb picks a free display number
// (-displayfd) and openbox manages it, since without a window manager full screen, placement and
// activation never happen. Plain POSIX: it starts before the application object exists. Both
// servers go with the test program, even when it crashes.
//
// A test can hold the window manager still for a while (WindowManagerPause): the requests it makes
// meanwhile reach the window manager together, late, as on a busy desktop.

#include <xcb/xcb.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>

namespace oxlen::test {

class PrivateDisplay {
public:
    PrivateDisplay() = default;
    PrivateDisplay(const PrivateDisplay&) = delete;
    PrivateDisplay& operator=(const PrivateDisplay&) = delete;
    ~PrivateDisplay() { stop(); }

    // True once the display is up and its window manager runs.
    bool start() {
        int fds[2];
        if (::pipe(fds) != 0) return false;
        xvfb_ = ::fork();
        if (xvfb_ == 0) {
            ::close(fds[0]);
            quiet();
            const std::string fd = std::to_string(fds[1]);
            ::execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1920x1080x24", "-nolisten", "tcp",
                     "-nocursor", static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::close(fds[1]);
        if (xvfb_ < 0) {
            ::close(fds[0]);
            return false;
        }
        std::string number;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (std::chrono::steady_clock::now() < deadline) {
            pollfd p{fds[0], POLLIN, 0};
            if (::poll(&p, 1, 200) <= 0) continue;
            char c = 0;
            if (::read(fds[0], &c, 1) != 1) break;
            if (c == '\n') break;
            number.push_back(c);
        }
        ::close(fds[0]);
        if (number.empty()) return false;
        name_ = ":" + number;
        ::setenv("DISPLAY", name_.c_str(), 1);

        openbox_ = ::fork();
        if (openbox_ == 0) {
            quiet();
            // A window manager held still ignores SIGTERM until it goes on: killed outright instead.
            ::prctl(PR_SET_PDEATHSIG, SIGKILL);
            ::execlp("openbox", "openbox", "--sm-disable", static_cast<char*>(nullptr));
            ::_exit(127);
        }
        if (openbox_ <= 0 || !waitForWindowManager(deadline)) return false;
        running_ = this;
        return true;
    }

    const std::string& name() const { return name_; }

    // The display this program started, if any.
    static PrivateDisplay* running() { return running_; }

    // Holds the window manager still (SIGSTOP) or lets it go on (SIGCONT); false without one.
    bool holdWindowManager(bool hold) const { return openbox_ > 0 && ::kill(openbox_, hold ? SIGSTOP : SIGCONT) == 0; }

    void stop() {
        if (running_ == this) running_ = nullptr;
        if (openbox_ > 0) ::kill(openbox_, SIGCONT);
        for (pid_t* pid : {&openbox_, &xvfb_}) {
            if (*pid > 0) {
                ::kill(*pid, SIGTERM);
                ::waitpid(*pid, nullptr, 0);
                *pid = -1;
            }
        }
    }

private:
    // In the child: gone with the test program, silent, and without the program's preloads (the
    // sanitizers are no part of the servers).
    static void quiet() {
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
        ::unsetenv("LD_PRELOAD");
        const int null = ::open("/dev/null", O_RDWR);
        if (null >= 0) {
            ::dup2(null, 1);
            ::dup2(null, 2);
        }
    }

    // The window manager owns the screen's selection and has announced itself on the root window.
    bool waitForWindowManager(std::chrono::steady_clock::time_point deadline) const {
        int screen = 0;
        xcb_connection_t* connection = xcb_connect(name_.c_str(), &screen);
        if (!connection || xcb_connection_has_error(connection)) {
            if (connection) xcb_disconnect(connection);
            return false;
        }
        auto atom = [&](const char* name) {
            auto reply = xcb_intern_atom_reply(
                connection, xcb_intern_atom(connection, 0, uint16_t(std::strlen(name)), name), nullptr);
            const xcb_atom_t value = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
            std::free(reply);
            return value;
        };
        const xcb_atom_t selection = atom("WM_S0");
        const xcb_atom_t check = atom("_NET_SUPPORTING_WM_CHECK");
        const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
        bool managed = false;
        while (!managed && std::chrono::steady_clock::now() < deadline) {
            auto owner =
                xcb_get_selection_owner_reply(connection, xcb_get_selection_owner(connection, selection), nullptr);
            auto announced = xcb_get_property_reply(
                connection, xcb_get_property(connection, 0, root, check, XCB_ATOM_WINDOW, 0, 1), nullptr);
            managed =
                owner && owner->owner != XCB_WINDOW_NONE && announced && xcb_get_property_value_length(announced) == 4;
            std::free(owner);
            std::free(announced);
            if (!managed) std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        xcb_disconnect(connection);
        return managed;
    }

    std::string name_;
    pid_t xvfb_ = -1;
    pid_t openbox_ = -1;
    static inline PrivateDisplay* running_ = nullptr;
};

// Holds the private display's window manager still from construction until resume() or the end of
// the scope: what the program asks meanwhile reaches it late, all at once.
class WindowManagerPause {
public:
    WindowManagerPause() : display_(PrivateDisplay::running()) {
        held_ = display_ && display_->holdWindowManager(true);
    }
    WindowManagerPause(const WindowManagerPause&) = delete;
    WindowManagerPause& operator=(const WindowManagerPause&) = delete;
    ~WindowManagerPause() { resume(); }

    // False when there is no window manager to hold (no private display).
    bool held() const { return held_; }

    void resume() {
        if (held_) display_->holdWindowManager(false);
        held_ = false;
    }

private:
    PrivateDisplay* display_;
    bool held_ = false;
};

}  // namespace oxlen::test
