#pragma once
// A real X server with a window manager, the shipped programs started on it,
// driven with xdotool and looked at through the window manager's lists and
// the screen's pixels, as a user sees them.
#include "tests/common/VirtualDisplay.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <csignal>
#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

// Last: its macros (None, Bool, Status) would break the headers above.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace desktop {

struct Rect
{
    int x = 0;
    int y = 0;
    int w = 0;
    int h = 0;
    int right() const { return x + w; }
    int bottom() const { return y + h; }
    bool empty() const { return w <= 0 || h <= 0; }
};

inline std::ostream &operator<<(std::ostream &out, const Rect &r)
{
    return out << r.w << "x" << r.h << "+" << r.x << "+" << r.y;
}

// Pixels of a part of the screen as 0xRRGGBB.
struct Image
{
    Rect area;
    std::vector<uint32_t> pixels;
    uint32_t at(int x, int y) const { return pixels[size_t(y) * size_t(area.w) + size_t(x)]; }
    static int red(uint32_t p) { return int(p >> 16) & 0xFF; }
    static int green(uint32_t p) { return int(p >> 8) & 0xFF; }
    static int blue(uint32_t p) { return int(p) & 0xFF; }
    static int luma(uint32_t p) { return (red(p) * 299 + green(p) * 587 + blue(p) * 114) / 1000; }
};

// A sanitizer build runs the programs several times slower.
#ifndef DESKTOP_WAIT_SCALE
#define DESKTOP_WAIT_SCALE 1
#endif

// Waits for a condition; the limit only ends a test that fails.
inline bool WaitFor(const std::function<bool()> &done, int limitMs = 60000)
{
    const auto end = std::chrono::steady_clock::now()
                     + std::chrono::milliseconds(int64_t(limitMs) * DESKTOP_WAIT_SCALE);
    while (!done()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

// Windows vanish while they are looked at: that is no reason to end the test.
inline int IgnoreXErrors(::Display *, XErrorEvent *) { return 0; }

class Session
{
public:
    Session()
    {
        char tmpl[] = "/tmp/kdesktop.XXXXXX";
        if (const char *made = ::mkdtemp(tmpl))
            m_home = made;
    }
    Session(const Session &) = delete;
    Session &operator=(const Session &) = delete;
    ~Session()
    {
        // Programs first, then the window manager, then the server.
        for (auto it = m_children.rbegin(); it != m_children.rend(); ++it)
            Kill(*it);
        if (m_x)
            XCloseDisplay(m_x);
        m_server.Stop();
        std::error_code ec;
        if (!m_home.empty())
            std::filesystem::remove_all(m_home, ec);
    }

    // Xvfb at the size users have, openbox on it; false when one is missing.
    bool Start(std::string *why)
    {
        if (m_home.empty()) {
            *why = "no temporary folder";
            return false;
        }
        for (const char *folder : {"data", "config", "Documents", "run"})
            std::filesystem::create_directories(m_home + "/" + folder);
        std::filesystem::permissions(m_home + "/run", std::filesystem::perms::owner_all);
        if (!m_server.Start("1600x1000x24")) {
            *why = "Xvfb did not start (scripts/install-deps.sh installs it)";
            return false;
        }
        XSetErrorHandler(IgnoreXErrors);
        m_x = XOpenDisplay(m_server.Name().c_str());
        if (!m_x) {
            *why = "cannot open " + m_server.Name();
            return false;
        }
        if (Launch("openbox", {}) <= 0) {
            *why = "openbox did not start (scripts/install-deps.sh installs it)";
            return false;
        }
        if (!WaitFor([this] { return HasWindowManager(); }, 30000)) {
            *why = "openbox did not take the screen";
            return false;
        }
        return true;
    }

    const std::string &Home() const { return m_home; }
    // "NAME=value" for every program started from now on.
    void AddEnvironment(const std::string &entry) { m_environment.push_back(entry); }
    // Every box the programs show, one "title | icon | text" line each.
    std::string BoxJournal() const { return m_home + "/boxes.journal"; }
    ::Display *X() const { return m_x; }
    std::string DisplayName() const { return m_server.Name(); }
    Rect Screen() const
    {
        return {0, 0, DisplayWidth(m_x, DefaultScreen(m_x)),
                DisplayHeight(m_x, DefaultScreen(m_x))};
    }

    // Starts a program in a process group of its own, with this session's
    // display and a fresh home; it dies with the test process.
    pid_t Launch(const std::string &program, const std::vector<std::string> &args)
    {
        const pid_t pid = Spawn(program, args);
        if (pid > 0)
            m_children.push_back(pid);
        return pid;
    }

    // Runs a program to its end (a second start hands over and ends).
    int Run(const std::string &program, const std::vector<std::string> &args, int limitMs = 60000)
    {
        const pid_t pid = Spawn(program, args);
        if (pid <= 0)
            return -1;
        int status = 0;
        const bool ended =
            WaitFor([&] { return ::waitpid(pid, &status, WNOHANG) == pid; }, limitMs);
        if (!ended) {
            Kill(pid);
            return -1;
        }
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    bool Xdo(const std::vector<std::string> &args) { return Run("xdotool", args) == 0; }
    bool Click(int x, int y)
    {
        return Xdo({"mousemove", "--sync", std::to_string(x), std::to_string(y), "click", "1"});
    }
    bool Keys(const std::vector<std::string> &keys)
    {
        std::vector<std::string> args{"key", "--delay", "50"};
        args.insert(args.end(), keys.begin(), keys.end());
        return Xdo(args);
    }

    // --- Windows, as the window manager lists them ------------------------

    // Managed windows from the bottom of the stack to its top.
    std::vector<Window> Stacking() const
    {
        return WindowList(DefaultRootWindow(m_x), "_NET_CLIENT_LIST_STACKING");
    }
    // The window the window manager gives the keyboard to (0 when none).
    Window Active() const
    {
        const auto active = WindowList(DefaultRootWindow(m_x), "_NET_ACTIVE_WINDOW");
        return active.empty() ? 0 : active.front();
    }
    std::vector<Window> WindowsOf(pid_t pid) const
    {
        std::vector<Window> out;
        for (Window w : Stacking())
            if (Cardinal(w, "_NET_WM_PID") == long(pid))
                out.push_back(w);
        return out;
    }
    // The program's largest window that is on the screen: its main window.
    Window MainWindowOf(pid_t pid) const
    {
        Window best = 0;
        long area = 0;
        for (Window w : WindowsOf(pid)) {
            const Rect r = ClientRect(w);
            if (Viewable(w) && long(r.w) * r.h > area) {
                area = long(r.w) * r.h;
                best = w;
            }
        }
        return best;
    }
    bool Viewable(Window w) const
    {
        XWindowAttributes a{};
        XSync(m_x, False);
        return XGetWindowAttributes(m_x, w, &a) && a.map_state == IsViewable;
    }
    std::vector<std::string> States(Window w) const
    {
        std::vector<std::string> out;
        for (Atom a : AtomList(w, "_NET_WM_STATE")) {
            char *name = XGetAtomName(m_x, a);
            if (name) {
                out.emplace_back(name);
                XFree(name);
            }
        }
        return out;
    }
    // Asks the window manager to add or remove window states, as its own
    // buttons do (the maximise button: both MAXIMIZED states).
    void ChangeStates(Window w, bool add, const std::string &first, const std::string &second)
    {
        XEvent e{};
        e.xclient.type = ClientMessage;
        e.xclient.window = w;
        e.xclient.message_type = XInternAtom(m_x, "_NET_WM_STATE", False);
        e.xclient.format = 32;
        e.xclient.data.l[0] = add ? 1 : 0;
        e.xclient.data.l[1] = long(XInternAtom(m_x, first.c_str(), False));
        e.xclient.data.l[2] = second.empty() ? 0 : long(XInternAtom(m_x, second.c_str(), False));
        e.xclient.data.l[3] = 1; // from an application, as a pager or a user
        XSendEvent(m_x, DefaultRootWindow(m_x), False,
                   SubstructureRedirectMask | SubstructureNotifyMask, &e);
        XFlush(m_x);
    }
    // Asks the window manager to close a window, as its title bar's close
    // button does: the program hears a close request.
    void AskClose(Window w)
    {
        XEvent e{};
        e.xclient.type = ClientMessage;
        e.xclient.window = w;
        e.xclient.message_type = XInternAtom(m_x, "_NET_CLOSE_WINDOW", False);
        e.xclient.format = 32;
        e.xclient.data.l[0] = CurrentTime;
        e.xclient.data.l[1] = 2; // from a pager or the user
        XSendEvent(m_x, DefaultRootWindow(m_x), False,
                   SubstructureRedirectMask | SubstructureNotifyMask, &e);
        XFlush(m_x);
    }
    bool HasState(Window w, const std::string &state) const
    {
        const auto states = States(w);
        return std::find(states.begin(), states.end(), state) != states.end();
    }
    // A dialog or a box, as the window manager sees it: not a notice or a
    // tool window of the same program.
    bool IsDialog(Window w) const
    {
        const Atom dialog = XInternAtom(m_x, "_NET_WM_WINDOW_TYPE_DIALOG", False);
        const std::vector<Atom> types = AtomList(w, "_NET_WM_WINDOW_TYPE");
        return std::find(types.begin(), types.end(), dialog) != types.end();
    }
    std::string Title(Window w) const
    {
        const Atom utf8 = XInternAtom(m_x, "UTF8_STRING", False);
        return Property(w, "_NET_WM_NAME", utf8);
    }
    // The window's inside on the root.
    Rect ClientRect(Window w) const
    {
        XWindowAttributes a{};
        XSync(m_x, False);
        if (!XGetWindowAttributes(m_x, w, &a))
            return {};
        int x = 0;
        int y = 0;
        Window child = 0;
        XTranslateCoordinates(m_x, w, DefaultRootWindow(m_x), 0, 0, &x, &y, &child);
        return {x, y, a.width, a.height};
    }
    // With the decoration the window manager puts around it.
    Rect FrameRect(Window w) const
    {
        const Rect r = ClientRect(w);
        const std::vector<long> e = Cardinals(w, "_NET_FRAME_EXTENTS");
        if (e.size() != 4)
            return r;
        return {r.x - int(e[0]), r.y - int(e[2]), r.w + int(e[0] + e[1]), r.h + int(e[2] + e[3])};
    }
    // Native windows inside a window (an OpenGL view is one), depth first.
    std::vector<Window> Descendants(Window w) const
    {
        std::vector<Window> out;
        Window root = 0;
        Window parent = 0;
        Window *children = nullptr;
        unsigned count = 0;
        if (!XQueryTree(m_x, w, &root, &parent, &children, &count))
            return out;
        for (unsigned i = 0; i < count; ++i) {
            out.push_back(children[i]);
            const auto below = Descendants(children[i]);
            out.insert(out.end(), below.begin(), below.end());
        }
        if (children)
            XFree(children);
        return out;
    }

    // --- Pixels ------------------------------------------------------------

    Image Grab(const Rect &wanted) const
    {
        Image image;
        const Rect s = Screen();
        Rect r = wanted;
        r.w = std::min(r.right(), s.w) - std::max(r.x, 0);
        r.h = std::min(r.bottom(), s.h) - std::max(r.y, 0);
        r.x = std::max(r.x, 0);
        r.y = std::max(r.y, 0);
        if (r.empty())
            return image;
        XSync(m_x, False);
        XImage *shot = XGetImage(m_x, DefaultRootWindow(m_x), r.x, r.y, unsigned(r.w),
                                 unsigned(r.h), AllPlanes, ZPixmap);
        if (!shot)
            return image;
        image.area = r;
        image.pixels.resize(size_t(r.w) * size_t(r.h));
        for (int y = 0; y < r.h; ++y)
            for (int x = 0; x < r.w; ++x)
                image.pixels[size_t(y) * size_t(r.w) + size_t(x)] =
                    uint32_t(XGetPixel(shot, x, y)) & 0xFFFFFFu;
        XDestroyImage(shot);
        return image;
    }
    Image GrabScreen() const { return Grab(Screen()); }

    // Kept for a look when a test fails: the screen as a PPM picture.
    void SaveScreen(const std::string &name) const
    {
        const Image shot = GrabScreen();
        const char *dir = std::getenv("KESTRANE_DESKTOP_SHOTS");
        const std::string path = std::string(dir ? dir : "/tmp") + "/" + name + ".ppm";
        std::ofstream out(path, std::ios::binary);
        out << "P6\n" << shot.area.w << " " << shot.area.h << "\n255\n";
        for (uint32_t p : shot.pixels) {
            const char rgb[3] = {char(Image::red(p)), char(Image::green(p)), char(Image::blue(p))};
            out.write(rgb, 3);
        }
        std::cerr << "screen saved to " << path << "\n";
    }

private:
    bool HasWindowManager() const
    {
        const auto check = WindowList(DefaultRootWindow(m_x), "_NET_SUPPORTING_WM_CHECK");
        return !check.empty();
    }

    pid_t Spawn(const std::string &program, const std::vector<std::string> &args) const
    {
        std::vector<std::string> env{"HOME=" + m_home,
                                     "XDG_DATA_HOME=" + m_home + "/data",
                                     "XDG_CONFIG_HOME=" + m_home + "/config",
                                     "XDG_DOCUMENTS_DIR=" + m_home + "/Documents",
                                     "XDG_RUNTIME_DIR=" + m_home + "/run",
                                     "DISPLAY=" + m_server.Name(),
                                     "QT_QPA_PLATFORM=xcb",
                                     std::string("DBUS_SESSION_BUS_ADDRESS=")
                                         + VirtualDisplay::kNoSessionBus,
                                     "LANG=C.UTF-8",
                                     "KESTRANE_BOX_JOURNAL=" + BoxJournal()};
        env.insert(env.end(), m_environment.begin(), m_environment.end());
        for (const char *keep : {"PATH", "LD_LIBRARY_PATH", "ASAN_OPTIONS", "TSAN_OPTIONS",
                                 "UBSAN_OPTIONS", "LSAN_OPTIONS"})
            if (const char *value = std::getenv(keep))
                env.push_back(std::string(keep) + "=" + value);
        std::vector<char *> argv{const_cast<char *>(program.c_str())};
        for (const std::string &a : args)
            argv.push_back(const_cast<char *>(a.c_str()));
        argv.push_back(nullptr);
        std::vector<char *> envp;
        for (const std::string &e : env)
            envp.push_back(const_cast<char *>(e.c_str()));
        envp.push_back(nullptr);
        const std::string log = m_home + "/output.log";
        const pid_t parent = ::getpid();
        const pid_t pid = ::fork();
        if (pid == 0) {
            ::setpgid(0, 0);
            ::prctl(PR_SET_PDEATHSIG, SIGKILL);
            if (::getppid() != parent)
                ::_exit(127);
            const int out = ::open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
            if (out >= 0) {
                ::dup2(out, 1);
                ::dup2(out, 2);
            }
            if (::chdir(m_home.c_str()) != 0)
                ::_exit(127);
            ::execvpe(argv[0], argv.data(), envp.data());
            ::_exit(127);
        }
        if (pid > 0)
            ::setpgid(pid, pid); // also here: the group exists before anyone signals it
        return pid;
    }

    // The whole group: a program's own helpers go with it.
    static void Kill(pid_t pid)
    {
        ::kill(-pid, SIGKILL);
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
    }

    std::vector<unsigned char> Raw(Window w, const char *name, Atom type, int *format,
                                   unsigned long *count) const
    {
        std::vector<unsigned char> out;
        Atom actual = 0;
        unsigned long after = 0;
        unsigned char *data = nullptr;
        *count = 0;
        const Atom property = XInternAtom(m_x, name, False);
        if (XGetWindowProperty(m_x, w, property, 0, 65536, False, type, &actual, format, count,
                               &after, &data)
                != Success
            || !data)
            return out;
        const size_t unit = *format == 32 ? sizeof(long) : size_t(*format / 8);
        out.assign(data, data + *count * unit);
        XFree(data);
        return out;
    }
    std::vector<long> Cardinals(Window w, const char *name) const
    {
        int format = 0;
        unsigned long count = 0;
        const auto raw = Raw(w, name, XA_CARDINAL, &format, &count);
        std::vector<long> out(count);
        if (format == 32 && count)
            std::copy_n(reinterpret_cast<const long *>(raw.data()), count, out.begin());
        return out;
    }
    long Cardinal(Window w, const char *name) const
    {
        const auto values = Cardinals(w, name);
        return values.empty() ? -1 : values.front();
    }
    std::vector<Window> WindowList(Window w, const char *name) const
    {
        int format = 0;
        unsigned long count = 0;
        const auto raw = Raw(w, name, XA_WINDOW, &format, &count);
        std::vector<Window> out(count);
        if (format == 32 && count)
            std::copy_n(reinterpret_cast<const long *>(raw.data()), count, out.begin());
        return out;
    }
    std::vector<Atom> AtomList(Window w, const char *name) const
    {
        int format = 0;
        unsigned long count = 0;
        const auto raw = Raw(w, name, XA_ATOM, &format, &count);
        std::vector<Atom> out(count);
        if (format == 32 && count)
            std::copy_n(reinterpret_cast<const long *>(raw.data()), count, out.begin());
        return out;
    }
    std::string Property(Window w, const char *name, Atom type) const
    {
        int format = 0;
        unsigned long count = 0;
        const auto raw = Raw(w, name, type, &format, &count);
        return std::string(raw.begin(), raw.end());
    }

    std::string m_home;
    VirtualDisplay m_server;
    ::Display *m_x = nullptr;
    std::vector<pid_t> m_children;
    std::vector<std::string> m_environment;
};

} // namespace desktop
