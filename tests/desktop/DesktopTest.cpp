// The shipped programs on a real X server with a window manager, for what
// only a window system shows: stacking, window states and drawn colours.
#include "DesktopSession.h"
#include "tests/common/SmallDisk.h"

#include <cstring>
#include <map>
#include <set>

#include <poll.h>
#include <sys/inotify.h>

namespace {

using desktop::Image;
using desktop::Rect;
using desktop::Session;
using desktop::WaitFor;

// The frame's selection colour.
constexpr uint32_t kHighlight = 0x1979CA;

namespace fs = std::filesystem;

// Tests may run a program built elsewhere, to see a fault in it.
std::string Program(const char *name)
{
    const char *dir = std::getenv("KESTRANE_DESKTOP_BIN");
    return std::string(dir ? dir : KESTRANE_BIN_DIR) + "/" + name;
}

std::string ShippedSampleFolder()
{
    const char *dir = std::getenv("KESTRANE_DESKTOP_BIN");
    return std::string(dir ? dir : KESTRANE_BIN_DIR)
           + "/CommonFiles/Halvornex/Tavmoren V10/Documents/Projects/MHJF/Sample";
}

// A copy of the shipped sample project in the session's home.
std::string CopySample(const Session &session, const std::string &folder)
{
    const std::string to = session.Home() + "/" + folder;
    fs::create_directories(to);
    fs::copy(ShippedSampleFolder(), to,
             fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    return to;
}

double SameFraction(const Image &a, const Image &b)
{
    if (a.pixels.size() != b.pixels.size() || a.pixels.empty())
        return 0.0;
    size_t same = 0;
    for (size_t i = 0; i < a.pixels.size(); ++i)
        same += a.pixels[i] == b.pixels[i];
    return double(same) / double(a.pixels.size());
}

// A drawn scene has many colours; a cleared or dead view has a few.
bool LooksDrawn(const Image &image)
{
    std::set<uint32_t> colours;
    for (size_t i = 0; i < image.pixels.size() && colours.size() < 200; i += 7)
        colours.insert(image.pixels[i]);
    return colours.size() >= 200;
}

// A window the window manager has just made larger shows its old picture in
// a corner and the X server's black in the rest until its program paints it
// afresh; a drawn scene has next to no pure black.
bool PaintedWhole(const Image &image)
{
    const size_t black = size_t(std::count(image.pixels.begin(), image.pixels.end(), 0u));
    return !image.pixels.empty() && black * 20 < image.pixels.size();
}

// The captions at the right end of the ribbon's tab row, from the right:
// the classic menu's button is one of them.
Rect TabRowCaption(const Session &session, Window frame, int fromRight)
{
    const Rect client = session.ClientRect(frame);
    const Image row = session.Grab({client.x, client.y, client.w, 28});
    std::vector<bool> ink(size_t(row.area.w), false);
    for (int x = 0; x < row.area.w; ++x)
        for (int y = 3; y < row.area.h - 3; ++y)
            if (Image::luma(row.at(x, y)) < 110)
                ink[size_t(x)] = true;
    // Words of one caption lie closer than captions do.
    std::vector<Rect> captions;
    int right = -1;
    int left = -1;
    for (int x = row.area.w - 1; x >= -1; --x) {
        if (x >= 0 && ink[size_t(x)]) {
            if (right < 0)
                right = x;
            left = x;
        } else if (right >= 0 && (x < 0 || left - x > 7)) {
            captions.push_back({row.area.x + left, row.area.y, right - left + 1, row.area.h});
            right = -1;
        }
    }
    return fromRight < int(captions.size()) ? captions[size_t(fromRight)] : Rect{};
}

// The pixels where two screens differ, with their bounding box.
struct Change
{
    std::vector<bool> mask;
    Rect box;
    size_t count = 0;
};

Change Difference(const Image &a, const Image &b)
{
    Change change;
    change.mask.assign(a.pixels.size(), false);
    int left = a.area.w, top = a.area.h, right = -1, bottom = -1;
    for (int y = 0; y < a.area.h; ++y)
        for (int x = 0; x < a.area.w; ++x) {
            const size_t i = size_t(y) * size_t(a.area.w) + size_t(x);
            if (a.pixels[i] == b.pixels[i])
                continue;
            change.mask[i] = true;
            ++change.count;
            left = std::min(left, x);
            right = std::max(right, x);
            top = std::min(top, y);
            bottom = std::max(bottom, y);
        }
    if (right >= 0)
        change.box = {left, top, right - left + 1, bottom - top + 1};
    return change;
}

// Opens the classic menu from its tab-row button and types the keys.
bool UseMenu(Session &session, Window frame, int captionFromRight,
             const std::vector<std::string> &keys)
{
    // The tab row is drawn late on a busy machine: wait until its captions are there.
    Rect button;
    if (!WaitFor([&] { return !(button = TabRowCaption(session, frame, captionFromRight)).empty(); },
                 20000))
        return false;
    const Rect below{button.x, button.bottom() + 4, 120, 80};
    const Image before = session.Grab(below);
    if (!session.Click(button.x + button.w / 2, button.y + button.h / 2))
        return false;
    // The popup's background may be the ribbon's: its texts and edges show it.
    if (!WaitFor([&] { return Difference(before, session.Grab(below)).count > 100; }, 20000))
        return false;
    // A key that opens a submenu is taken by the submenu only once it is up:
    // on a busy machine the next key would reach the menu below it. Each key
    // waits for the last one to show on the screen.
    for (size_t i = 0; i < keys.size(); ++i) {
        const Image shown = session.GrabScreen();
        if (!session.Keys({keys[i]}))
            return false;
        if (i + 1 < keys.size())
            WaitFor([&] { return Difference(shown, session.GrabScreen()).count > 100; }, 5000);
    }
    return true;
}

// The main window, not the start's "Please wait" box: it covers most of
// the screen.
Window WaitForMainWindow(const Session &session, pid_t pid)
{
    Window frame = 0;
    const Rect screen = session.Screen();
    WaitFor(
        [&] {
            frame = session.MainWindowOf(pid);
            const Rect r = frame ? session.ClientRect(frame) : Rect{};
            return long(r.w) * r.h * 4 > long(screen.w) * screen.h;
        },
        120000);
    return frame;
}

// The largest native window inside the frame: the 3D view.
Window ViewOf(const Session &session, Window frame)
{
    Window best = 0;
    long area = 0;
    for (Window w : session.Descendants(frame)) {
        const Rect r = session.ClientRect(w);
        if (session.Viewable(w) && long(r.w) * r.h > area) {
            area = long(r.w) * r.h;
            best = w;
        }
    }
    return best;
}

// Screens that stay the same once the program is idle.
Image SettledScreen(const Session &session)
{
    Image last = session.GrabScreen();
    WaitFor(
        [&] {
            Image now = session.GrabScreen();
            const bool same = now.pixels == last.pixels;
            last = std::move(now);
            return same;
        },
        30000);
    return last;
}

// The bounding box of the largest connected part of a change: one window,
// without the captions and buttons that change with it elsewhere. Parts
// lower than leastHeight are left out: a wide window's caption bar that
// changes colour with the focus can outnumber the window looked for.
Rect LargestPart(const Change &change, int width, int leastHeight = 0)
{
    std::vector<bool> seen(change.mask.size(), false);
    Rect best;
    size_t bestCount = 0;
    const int height = width ? int(change.mask.size()) / width : 0;
    for (size_t start = 0; start < change.mask.size(); ++start) {
        if (!change.mask[start] || seen[start])
            continue;
        std::vector<size_t> todo{start};
        seen[start] = true;
        size_t count = 0;
        int left = width, top = height, right = -1, bottom = -1;
        while (!todo.empty()) {
            const size_t i = todo.back();
            todo.pop_back();
            ++count;
            const int x = int(i % size_t(width));
            const int y = int(i / size_t(width));
            left = std::min(left, x);
            right = std::max(right, x);
            top = std::min(top, y);
            bottom = std::max(bottom, y);
            // Neighbours a few pixels apart still belong together: a
            // window's unchanged white areas lie between its changed parts.
            for (int dy = -4; dy <= 4; ++dy)
                for (int dx = -4; dx <= 4; ++dx) {
                    const int nx = x + dx, ny = y + dy;
                    if (nx < 0 || ny < 0 || nx >= width || ny >= height)
                        continue;
                    const size_t n = size_t(ny) * size_t(width) + size_t(nx);
                    if (change.mask[n] && !seen[n]) {
                        seen[n] = true;
                        todo.push_back(n);
                    }
                }
        }
        if (count > bestCount && bottom - top + 1 >= leastHeight) {
            bestCount = count;
            best = {left, top, right - left + 1, bottom - top + 1};
        }
    }
    return best;
}

class Desktop : public ::testing::Test
{
protected:
    void SetUp() override
    {
        std::string why;
        ASSERT_TRUE(session.Start(&why)) << why;
    }
    void TearDown() override
    {
        if (!HasFailure())
            return;
        session.SaveScreen(::testing::UnitTest::GetInstance()->current_test_info()->name());
        // What the programs said on their way.
        std::ifstream log(session.Home() + "/output.log");
        std::cerr << log.rdbuf();
    }

    Session session;
};

TEST_F(Desktop, AlwaysOnTopKeepsTheCellViewDrawingAndTheFrameAnswering)
{
    const std::string cell = CopySample(session, "Cell") + "/Sample.3DC";
    const pid_t tolvander = session.Launch(Program("tolvander"), {cell});
    ASSERT_GT(tolvander, 0);
    Window frame = WaitForMainWindow(session, tolvander);
    ASSERT_NE(frame, 0u) << "tolvander shows no window";

    Rect view;
    Image scene;
    ASSERT_TRUE(WaitFor([&] {
        const Window w = ViewOf(session, frame);
        view = w ? session.ClientRect(w) : Rect{};
        scene = session.Grab(view);
        return !view.empty() && LooksDrawn(scene);
    })) << "the cell's 3D view never drew";
    // The reference is taken once the window manager has placed the frame
    // for good: under load its last move can come after the first picture.
    // Two equal screens do not show that the view has painted its new size
    // yet: a busy program can paint it later than that.
    SettledScreen(session);
    Image last;
    ASSERT_TRUE(WaitFor([&] {
        view = session.ClientRect(ViewOf(session, frame));
        Image now = session.Grab(view);
        const bool settled =
            now.pixels == last.pixels && LooksDrawn(now) && PaintedWhole(now);
        last = std::move(now);
        return settled;
    })) << "the cell's 3D view never painted its whole area";
    scene = std::move(last);

    // Menu > View > Always on top, the last item of the popup.
    ASSERT_TRUE(UseMenu(session, frame, 2, {"v", "Up", "Return"}));
    ASSERT_TRUE(WaitFor([&] {
        frame = session.MainWindowOf(tolvander);
        return frame && session.HasState(frame, "_NET_WM_STATE_ABOVE");
    })) << "the window manager was not asked to keep the frame on top";

    // The scene is still there, where it was.
    const auto sceneShown = [&] {
        double same = 0;
        const bool shown = WaitFor(
            [&] {
                frame = session.MainWindowOf(tolvander);
                const Window w = frame ? ViewOf(session, frame) : 0;
                const Image now = w ? session.Grab(session.ClientRect(w)) : Image{};
                // A view the window manager resized meanwhile can only be
                // judged as drawn or not; a dead one is grey either way.
                same = now.pixels.size() == scene.pixels.size() ? SameFraction(scene, now)
                       : LooksDrawn(now)                        ? 1.0
                                                                : 0.0;
                return same > 0.9;
            },
            30000);
        EXPECT_TRUE(shown) << "the 3D view no longer shows the scene: " << same * 100
                           << "% of it is as it was";
        return shown;
    };
    sceneShown();

    // The frame still answers: its New Object dialog comes, above the frame.
    ASSERT_TRUE(UseMenu(session, frame, 2, {"e", "Return"}));
    Window dialog = 0;
    EXPECT_TRUE(WaitFor([&] {
        for (Window w : session.WindowsOf(tolvander))
            if (w != frame && session.Viewable(w))
                dialog = w;
        return dialog != 0;
    })) << "the menu's New Object command brought no dialog";
    if (dialog) {
        const auto stack = session.Stacking();
        const auto at = [&](Window w) { return std::find(stack.begin(), stack.end(), w); };
        EXPECT_TRUE(at(dialog) > at(frame)) << "the dialog lies under the topmost frame";
        session.Keys({"Escape"});
    }

    // Turned off again, the view keeps drawing too.
    ASSERT_TRUE(UseMenu(session, frame, 2, {"v", "Up", "Return"}));
    ASSERT_TRUE(WaitFor([&] {
        frame = session.MainWindowOf(tolvander);
        return frame && !session.HasState(frame, "_NET_WM_STATE_ABOVE");
    })) << "the frame stays on top";
    sceneShown();
}

TEST_F(Desktop, ASecondStartRestoresTheMinimisedMainWindowAsItWas)
{
    const pid_t kestrane = session.Launch(Program("kestrane"), {});
    ASSERT_GT(kestrane, 0);
    Window frame = WaitForMainWindow(session, kestrane);
    ASSERT_NE(frame, 0u) << "kestrane shows no window";
    const auto maximised = [&] {
        return session.HasState(frame, "_NET_WM_STATE_MAXIMIZED_VERT")
               && session.HasState(frame, "_NET_WM_STATE_MAXIMIZED_HORZ");
    };
    ASSERT_TRUE(WaitFor(maximised)) << "kestrane starts maximised";
    // Its start done and drawn, as a user finds it.
    SettledScreen(session);

    // /E restores; a start without switches brings the running one forward.
    for (const std::vector<std::string> &second :
         {std::vector<std::string>{"/E"}, std::vector<std::string>{}}) {
        SCOPED_TRACE(second.empty() ? "no switch" : second.front());
        ASSERT_EQ(session.Run(Program("kestrane"), {"/M"}), 0);
        ASSERT_TRUE(WaitFor([&] { return !session.Viewable(frame); }))
            << "/M did not minimise the running program";
        ASSERT_EQ(session.Run(Program("kestrane"), second), 0);
        ASSERT_TRUE(WaitFor([&] { return session.Viewable(frame); }))
            << "the second start did not restore the window";
        const Rect screen = session.Screen();
        Rect outer;
        EXPECT_TRUE(WaitFor(
            [&] {
                outer = session.FrameRect(frame);
                return maximised() && outer.y >= 0 && outer.x >= 0 && outer.right() <= screen.w
                       && outer.bottom() <= screen.h;
            },
            20000))
            << "restored as " << (maximised() ? "maximised" : "not maximised") << " at " << outer
            << ", caption " << (outer.y < 0 ? "above the screen" : "on the screen");
    }
}

// The shipped sample with its closing remark turned into a line printed to
// the Messages window: the same text, one byte apart.
std::string PrintingSample(const Session &session)
{
    const std::string folder = CopySample(session, "Printing");
    const std::string program = folder + "/Sample.KRP";
    std::ifstream in(program, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    in.close();
    const std::string text = "Done: three rounds";
    // Command word, one field, its length with the terminating zero.
    const std::string remark =
        std::string("\x2C\x00\x01\x00\x01", 5) + char(text.size() + 1) + text;
    const size_t at = bytes.find(remark);
    if (at == std::string::npos)
        return {};
    bytes[at] = char(66); // print to the Messages window
    std::ofstream(program, std::ios::binary | std::ios::trunc) << bytes;
    return folder + "/Sample.WS";
}

// Runs the project, whose program prints: the printed line comes selected,
// in the highlight colour, in a Messages window that opens at the left of
// the client area, over the project's tree and left of the Program window,
// whose selected line has the same colour. Once nothing moves on the
// screen (the prints are done, the run waits), the window is compared
// with the same window shown on top of all by View > Messages: below its
// caption, its drawing (its grid, its texts, its edges: what is not white)
// was on the screen `when` as well.
void ExpectMessagesAbove(Session &session, const std::string &project, const char *lines,
                         const char *when)
{
    const pid_t kestrane = session.Launch(Program("kestrane"), {"/R:" + project});
    ASSERT_GT(kestrane, 0);
    const Window frame = WaitForMainWindow(session, kestrane);
    ASSERT_NE(frame, 0u) << "kestrane shows no window";
    const Rect client = session.ClientRect(frame);
    const Rect left{client.x, client.y + 140, client.w / 6, client.h / 2};
    ASSERT_TRUE(WaitFor(
        [&] {
            const Image part = session.Grab(left);
            return std::count(part.pixels.begin(), part.pixels.end(), kHighlight) > 500;
        },
        120000))
        << "the run's print " << lines << " never showed the Messages window";
    const Image first = SettledScreen(session);

    // View > Messages hides it; again, it is shown on top of all.
    ASSERT_TRUE(UseMenu(session, frame, 3, {"v", "m"}));
    const Image hidden = SettledScreen(session);
    ASSERT_TRUE(UseMenu(session, frame, 3, {"v", "m"}));
    const Image onTop = SettledScreen(session);
    // The Program window's caption changes with the focus as well; the
    // Messages window is taller than a caption.
    const Rect window = LargestPart(Difference(hidden, onTop), onTop.area.w, 60);
    ASSERT_GT(window.w * window.h, 20000) << "View > Messages did not show the window";

    size_t inside = 0;
    size_t same = 0;
    for (int y = window.y + 30; y < window.bottom(); ++y)
        for (int x = window.x; x < window.right(); ++x) {
            if (onTop.at(x, y) == 0xFFFFFF)
                continue;
            ++inside;
            same += first.at(x, y) == onTop.at(x, y);
        }
    EXPECT_GT(double(same) / double(inside), 0.9)
        << inside - same << " of " << inside << " pixels of the Messages window at " << window
        << " were covered " << when;
}

TEST_F(Desktop, TheMessagesWindowComesAboveTheProgramWindowAtItsFirstLine)
{
    const std::string project = PrintingSample(session);
    ASSERT_FALSE(project.empty()) << "the shipped sample's program changed";
    ExpectMessagesAbove(session, project, "line", "at its first line");
}

// kestrane started on a fresh copy of the sample in folder, its switches
// before the /L: of the copy: the project, the process and the main window
// (0 when it shows none).
struct SampleStart
{
    std::string project;
    pid_t pid = -1;
    Window frame = 0;
};

SampleStart StartOnSampleCopy(Session &session, const std::string &folder,
                              std::vector<std::string> switches)
{
    SampleStart start;
    start.project = CopySample(session, folder) + "/Sample.WS";
    switches.push_back("/L:" + start.project);
    start.pid = session.Launch(Program("kestrane"), switches);
    if (start.pid > 0)
        start.frame = WaitForMainWindow(session, start.pid);
    return start;
}

// One line of a program file: its length, a reserved word, the command, the
// active flag, the parameters each with its length, and the record mark.
std::string ProgramRecord(uint16_t code, const std::vector<std::string> &parameters)
{
    size_t length = 11;
    for (const std::string &p : parameters)
        length += p.size() + 2;
    std::string out;
    const auto word = [&out](size_t v) {
        out += char(v & 0xFF);
        out += char((v >> 8) & 0xFF);
    };
    word(length);
    word(0);
    word(code);
    word(1);
    out += char(parameters.size());
    for (const std::string &p : parameters) {
        out += char(p.size() + 1);
        out += p;
        out += '\0';
    }
    out += "\xE2\xF1";
    return out;
}

// The shipped sample with a program of its own lines in the sample's file.
std::string SampleWithProgram(const Session &session, const std::string &folderName,
                              const std::vector<std::string> &records)
{
    const std::string folder = CopySample(session, folderName);
    const std::string program = folder + "/Sample.KRP";
    std::ifstream in(program, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    in.close();
    constexpr size_t kHeader = 101; // [bytes], the line count at 83
    if (bytes.size() < kHeader)
        return {};
    std::string out = bytes.substr(0, kHeader);
    out[83] = char(records.size() & 0xFF);
    out[84] = char(records.size() >> 8);
    for (const std::string &r : records)
        out += r;
    out += std::string("\0\0", 2);
    std::ofstream(program, std::ios::binary | std::ios::trunc) << out;
    return folder + "/Sample.WS";
}

// Runs the program and, once its prints are done and it waits, compares
// the Messages window with the same window shown on top by View > Messages.
void ExpectMessagesAboveWhileWaiting(Session &session, const std::string &folder,
                                     const std::vector<std::string> &records)
{
    const std::string project = SampleWithProgram(session, folder, records);
    ASSERT_FALSE(project.empty());
    ExpectMessagesAbove(session, project, "lines", "while the run waited");
}

std::vector<std::string> NinePrintsAndAWait()
{
    std::vector<std::string> records;
    for (int i = 1; i <= 9; ++i)
        records.push_back(ProgramRecord(66, {"Printed line " + std::to_string(i)}));
    // The longest wait a line may ask for: the run must still wait when the
    // test compares, however slowly a sanitizer's build gets there. [0.1 s]
    records.push_back(ProgramRecord(42, {"36000"}));
    return records;
}

// More lines than the Messages window shows, then a long wait: the window
// stays above the Program window, its last lines in view, while the run goes on.
TEST_F(Desktop, TheMessagesWindowStaysAboveTheProgramWindowWhileItsListScrolls)
{
    ExpectMessagesAboveWhileWaiting(session, "Nine", NinePrintsAndAWait());
}

// Un-maximised through the window manager, the main window lies on the
// screen, its caption included, so that it can be dragged.
TEST_F(Desktop, UnMaximisedTheMainWindowLiesOnTheScreen)
{
    const pid_t kestrane = session.Launch(Program("kestrane"), {"/S"});
    ASSERT_GT(kestrane, 0);
    Window frame = WaitForMainWindow(session, kestrane);
    ASSERT_NE(frame, 0u) << "kestrane shows no window";
    const auto maximised = [&] {
        return session.HasState(frame, "_NET_WM_STATE_MAXIMIZED_VERT")
               || session.HasState(frame, "_NET_WM_STATE_MAXIMIZED_HORZ");
    };
    ASSERT_TRUE(WaitFor(maximised)) << "kestrane starts maximised";
    SettledScreen(session);

    session.ChangeStates(frame, false, "_NET_WM_STATE_MAXIMIZED_VERT",
                         "_NET_WM_STATE_MAXIMIZED_HORZ");
    ASSERT_TRUE(WaitFor([&] { return !maximised(); })) << "the window manager kept it maximised";
    const Rect screen = session.Screen();
    Rect outer;
    EXPECT_TRUE(WaitFor(
        [&] {
            outer = session.FrameRect(frame);
            return outer.y >= 0 && outer.x >= 0 && outer.right() <= screen.w
                   && outer.bottom() <= screen.h && outer.w > 400 && outer.h > 300;
        },
        20000))
        << "un-maximised at " << outer << ", caption "
        << (outer.y < 0 ? "above the screen" : "on the screen");
}

// The shipped sample opens with the Teach Panel, whose Peripherals box is
// disabled on a robot without peripheral axes.
TEST_F(Desktop, ADisabledControlIsDrawnInTheDisabledColour)
{
    const auto [project, kestrane, frame] = StartOnSampleCopy(session, "Sample", {});
    ASSERT_GT(kestrane, 0);
    ASSERT_NE(frame, 0u) << "kestrane shows no window";

    // The panel is what View > Teach Positions hides and brings back as it
    // was (the 3D view draws anew, captions change with the active window).
    Rect panel;
    ASSERT_TRUE(WaitFor(
        [&] {
            const Image with = SettledScreen(session);
            if (!UseMenu(session, frame, 3, {"v", "t", "Return"}))
                return false;
            const Image without = SettledScreen(session);
            if (!UseMenu(session, frame, 3, {"v", "t", "Return"}))
                return false;
            const Image again = SettledScreen(session);
            Change gone = Difference(with, without);
            for (size_t i = 0; i < gone.mask.size(); ++i)
                gone.mask[i] = gone.mask[i] && with.pixels[i] == again.pixels[i];
            panel = LargestPart(gone, with.area.w);
            return panel.w > 300 && panel.h > 100;
        },
        120000))
        << "the Teach Panel never showed";
    const Image shot = session.Grab(panel);

    // Words of the panel: runs of ink, the gaps between letters closed.
    std::vector<bool> ink(shot.pixels.size(), false);
    for (size_t i = 0; i < shot.pixels.size(); ++i)
        ink[i] = Image::luma(shot.pixels[i]) < 225;
    std::vector<int> word(shot.pixels.size(), -1);
    struct Word
    {
        int left, top, right, bottom, darkest;
    };
    std::vector<Word> words;
    const int w = shot.area.w, h = shot.area.h;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const size_t i = size_t(y) * size_t(w) + size_t(x);
            if (!ink[i] || word[i] >= 0)
                continue;
            Word found{x, y, x, y, 255};
            const int id = int(words.size());
            std::vector<std::pair<int, int>> todo{{x, y}};
            word[i] = id;
            while (!todo.empty()) {
                const auto [px, py] = todo.back();
                todo.pop_back();
                const size_t pi = size_t(py) * size_t(w) + size_t(px);
                found.left = std::min(found.left, px);
                found.right = std::max(found.right, px);
                found.top = std::min(found.top, py);
                found.bottom = std::max(found.bottom, py);
                found.darkest = std::min(found.darkest, Image::luma(shot.pixels[pi]));
                for (int dy = -1; dy <= 1; ++dy)
                    for (int dx = -3; dx <= 3; ++dx) {
                        const int nx = px + dx, ny = py + dy;
                        if (nx < 0 || ny < 0 || nx >= w || ny >= h)
                            continue;
                        const size_t ni = size_t(ny) * size_t(w) + size_t(nx);
                        if (ink[ni] && word[ni] < 0) {
                            word[ni] = id;
                            todo.push_back({nx, ny});
                        }
                    }
            }
            words.push_back(found);
        }
    // Text: wider than tall, a line high. Disabled text is a mid grey.
    int labels = 0;
    int greyed = 0;
    for (const Word &found : words) {
        const int width = found.right - found.left + 1;
        const int height = found.bottom - found.top + 1;
        if (width < 30 || height < 7 || height > 16)
            continue;
        ++labels;
        if (found.darkest >= 170 && found.darkest <= 215)
            ++greyed;
    }
    ASSERT_GT(labels, 5) << "the panel's labels were not found in " << panel;
    EXPECT_GE(greyed, 1) << "all " << labels << " labels of the Teach Panel at " << panel
                         << " are drawn as enabled text";
}

} // namespace

// The cell-setup programs' main windows on the screen: their captions end in
// the program's name.
static std::vector<Window> CellSetupWindows(const Session &session)
{
    const std::string name = " - Tolvander V10";
    std::vector<Window> out;
    for (Window w : session.Stacking()) {
        const std::string title = session.Title(w);
        if (session.Viewable(w) && title.size() > name.size()
            && title.compare(title.size() - name.size(), name.size(), name) == 0)
            out.push_back(w);
    }
    return out;
}

// The processes running a program file on one display: other test runs on the
// machine may run the same program at the same time on displays of their own.
static std::vector<pid_t> ProcessesOn(const std::string &display, const std::string &program)
{
    std::error_code ec;
    const fs::path wanted = fs::canonical(program, ec);
    const std::string entry = "DISPLAY=" + display;
    std::vector<pid_t> out;
    for (const auto &dir : fs::directory_iterator("/proc", ec)) {
        const std::string name = dir.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos)
            continue;
        std::error_code gone;
        if (fs::read_symlink(dir.path() / "exe", gone) != wanted || gone)
            continue;
        std::ifstream environ(dir.path() / "environ", std::ios::binary);
        std::string variable;
        while (std::getline(environ, variable, '\0'))
            if (variable == entry) {
                out.push_back(pid_t(std::stol(name)));
                break;
            }
    }
    return out;
}

namespace {

// At the end of a test, every cell-setup program on its display: kestrane
// started them, not the session, so they are ended here by process id.
struct EndCellSetups
{
    const Session &session;
    ~EndCellSetups()
    {
        for (pid_t pid : ProcessesOn(session.DisplayName(), Program("tolvander")))
            ::kill(pid, SIGKILL);
    }
};

} // namespace

// Menu > File > Edit 3D Model in kestrane's frame: the one cell-setup program
// window it brings up (0 when none came), and that program's process.
static Window EditCellInSetup(Session &session, Window frame, pid_t &pid)
{
    pid = 0;
    if (!UseMenu(session, frame, 3, {"f", "e"}))
        return 0;
    Window setup = 0;
    const bool came = WaitFor(
        [&] {
            const std::vector<Window> windows = CellSetupWindows(session);
            setup = windows.size() == 1 ? windows[0] : 0;
            return setup != 0;
        },
        120000);
    const std::vector<pid_t> pids = ProcessesOn(session.DisplayName(), Program("tolvander"));
    if (!came || pids.size() != 1)
        return 0;
    pid = pids[0];
    return setup;
}

TEST_F(Desktop, EditingTheCellAgainBringsTheRunningCellSetupProgramForward)
{
    const auto [project, kestrane, frame] = StartOnSampleCopy(session, "Sample", {});
    ASSERT_GT(kestrane, 0);
    ASSERT_NE(frame, 0u) << "kestrane shows no window";
    SettledScreen(session);

    pid_t started = 0;
    const Window setup = EditCellInSetup(session, frame, started);
    ASSERT_NE(setup, 0u) << "Edit 3D Model showed no one cell-setup program";
    const long setupPid = started;
    // The cell-setup program was started by kestrane, not by this session:
    // it is ended here, by its process id.
    struct EndSetup
    {
        long pid;
        ~EndSetup() { ::kill(pid_t(pid), SIGKILL); }
    } endSetup{setupPid};
    SettledScreen(session);

    // Back in kestrane, as a user clicks into it, and Edit 3D Model again.
    ASSERT_TRUE(session.Xdo({"windowactivate", "--sync", std::to_string(frame)}));
    ASSERT_TRUE(WaitFor([&] { return session.Stacking().back() == frame; }))
        << "kestrane did not come in front of the cell-setup program";
    SettledScreen(session);
    ASSERT_TRUE(UseMenu(session, frame, 3, {"f", "e"}));
    EXPECT_TRUE(WaitFor([&] { return session.Stacking().back() == setup; }, 30000))
        << "the running cell-setup program did not come forward";
    SettledScreen(session);
    EXPECT_EQ(CellSetupWindows(session), std::vector<Window>{setup})
        << "a second cell-setup program was started";
    EXPECT_EQ(ProcessesOn(session.DisplayName(), Program("tolvander")),
              std::vector<pid_t>{started});
}

// The lines of the box journal.
static std::vector<std::string> JournalLines(const Session &session)
{
    std::ifstream in(session.BoxJournal());
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

static bool JournalHas(const Session &session, const std::string &part)
{
    for (const std::string &line : JournalLines(session))
        if (line.find(part) != std::string::npos)
            return true;
    return false;
}

// Ends a launched program with a second start's /C and waits for its end.
static bool CloseProgram(Session &session, pid_t pid)
{
    if (session.Run(Program("kestrane"), {"/C"}) != 0)
        return false;
    int status = 0;
    return WaitFor([&] { return ::waitpid(pid, &status, WNOHANG) == pid; }, 60000);
}

// How a program ended, for a message.
static std::string Ending(int status)
{
    return WIFSIGNALED(status) ? "killed by signal " + std::to_string(WTERMSIG(status))
                               : "ended with " + std::to_string(WEXITSTATUS(status));
}

// The user's cache folder on a full file system: each program draws its cell
// in 3D (the start's warm-up compiles the shaders, the view draws with them),
// lives on and ends cleanly when closed; the GL driver's shader cache, which
// maps its index from that folder, never kills it.
TEST_F(Desktop, ACacheFolderOnAFullDiskKillsNeitherProgram)
{
    SmallDisk disk(256);
    ASSERT_EQ(disk.Problem(), "");
    const fs::path cache = disk.Path() / "cache";
    fs::create_directories(cache);
    ASSERT_TRUE(disk.LeaveFree(0));
    session.AddEnvironment("XDG_CACHE_HOME=" + cache.string());
    const std::string folder = CopySample(session, "Sample");
    struct Case
    {
        const char *program;
        std::vector<std::string> args;
    } cases[] = {
        {"kestrane", {"/S", "/L:" + folder + "/Sample.WS"}},
        {"tolvander", {folder + "/Sample.3DC"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.program);
        const pid_t pid = session.Launch(Program(c.program), c.args);
        ASSERT_GT(pid, 0);
        int status = 0;
        bool gone = false;
        const auto ended = [&] {
            return gone || (gone = ::waitpid(pid, &status, WNOHANG) == pid);
        };
        Window frame = 0;
        ASSERT_TRUE(WaitFor(
            [&] {
                if (ended())
                    return true;
                frame = session.MainWindowOf(pid);
                const Window view = frame ? ViewOf(session, frame) : 0;
                return view && LooksDrawn(session.Grab(session.ClientRect(view)));
            },
            120000))
            << "the cell's 3D view never drew";
        ASSERT_FALSE(ended()) << "the program died before its cell was drawn: " << Ending(status);
        SettledScreen(session);
        if (std::string(c.program) == "kestrane") {
            ASSERT_EQ(session.Run(Program("kestrane"), {"/C"}), 0);
        } else {
            // The window manager's close, as its title bar's close button
            // asks: Alt+F4 typed through the test's X server was lost now
            // and then under load before the window manager saw it, while
            // this request always reached the program.
            session.AskClose(frame);
        }
        if (!WaitFor(ended, 60000)) {
            std::string windows;
            for (Window w : session.WindowsOf(pid))
                windows += " [" + session.Title(w) + "]";
            std::string journal;
            for (const std::string &line : JournalLines(session))
                journal += " {" + line + "}";
            FAIL() << "the program did not end when closed; its windows:" << windows
                   << ", boxes:" << journal;
        }
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << Ending(status);
    }
}

// A user's settings as a first start lays them out, the start-up's time
// limit shortened to 2 s.
static void FirstStartWithShortTimeLimit(Session &session)
{
    const pid_t first = session.Launch(Program("kestrane"), {"/S"});
    ASSERT_GT(first, 0);
    ASSERT_NE(WaitForMainWindow(session, first), 0u) << "kestrane shows no window";
    ASSERT_TRUE(CloseProgram(session, first)) << "the first start did not close";
    fs::path ini;
    for (const auto &entry : fs::recursive_directory_iterator(session.Home() + "/data"))
        if (entry.path().filename() == "KSTR.INI")
            ini = entry.path();
    ASSERT_FALSE(ini.empty()) << "no KSTR.INI in the user's data";
    std::ifstream in(ini, std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    in.close();
    const size_t at = text.find("TimeInit=15");
    ASSERT_NE(at, std::string::npos);
    text.replace(at, 11, "TimeInit=2");
    std::ofstream(ini, std::ios::binary | std::ios::trunc) << text;
}

// The sample's program replaced by other bytes: "Cannot read program file"
// comes while the program starts with it. Left open past the start-up's time
// limit, then a second start with /C: no time-out box comes, the program
// stays with its box until the box is answered, and then it ends cleanly.
TEST_F(Desktop, ACloseWhileTheStartUpsBoxIsOpenWaitsForTheBox)
{
    FirstStartWithShortTimeLimit(session);
    const std::string folder = CopySample(session, "Damaged");
    {
        std::string bytes(4096, '\0');
        uint32_t state = 69;
        for (char &c : bytes) {
            state = state * 1103515245u + 12345u;
            c = char(state >> 16);
        }
        std::ofstream(folder + "/Sample.KRP", std::ios::binary | std::ios::trunc) << bytes;
    }
    fs::remove(session.BoxJournal());
    const pid_t kestrane =
        session.Launch(Program("kestrane"), {"/S", "/L:" + folder + "/Sample.WS"});
    ASSERT_GT(kestrane, 0);
    ASSERT_TRUE(WaitFor([&] { return JournalHas(session, "Cannot read program file"); }, 120000))
        << "no box for the program file";
    Window box = 0;
    ASSERT_TRUE(WaitFor([&] {
        for (Window w : session.WindowsOf(kestrane))
            if (session.Viewable(w) && session.Title(w) == "Tavmoren V10"
                && session.ClientRect(w).w < 900)
                box = w;
        return box != 0;
    })) << "the box is not on the screen";

    // Three times the time limit: the box still waits alone.
    EXPECT_FALSE(WaitFor([&] { return JournalLines(session).size() > 1; }, 6000))
        << ::testing::PrintToString(JournalLines(session));
    ASSERT_EQ(session.Run(Program("kestrane"), {"/C"}), 0);
    int status = 0;
    EXPECT_FALSE(WaitFor([&] { return ::waitpid(kestrane, &status, WNOHANG) == kestrane; }, 5000))
        << "the program ended under its box, "
        << (WIFSIGNALED(status) ? "signal " + std::to_string(WTERMSIG(status)) : "cleanly");
    if (::kill(kestrane, 0) != 0)
        return;
    EXPECT_TRUE(session.Viewable(box));

    // OK: the close that waited is carried out.
    ASSERT_TRUE(session.Xdo({"windowactivate", "--sync", std::to_string(box)}));
    ASSERT_TRUE(session.Keys({"Return"}));
    ASSERT_TRUE(WaitFor([&] { return ::waitpid(kestrane, &status, WNOHANG) == kestrane; }, 60000))
        << "the close was lost: " << ::testing::PrintToString(JournalLines(session));
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
        << (WIFSIGNALED(status) ? "signal " + std::to_string(WTERMSIG(status)) : "exit code");
    EXPECT_EQ(JournalLines(session).size(), 1u) << ::testing::PrintToString(JournalLines(session));
}

// A second start with /L: while the user's Open Project dialog is open: the
// sample opens only once the dialog has closed, never under it.
// kestrane in simulation with no project, and the user's Open Project dialog
// open in it (Menu > File > Open Project).
struct OpenProjectDialog
{
    Window frame = 0;
    Window dialog = 0;
};
static void StartWithOpenProjectDialog(Session &session, OpenProjectDialog &open)
{
    const pid_t kestrane = session.Launch(Program("kestrane"), {"/S"});
    ASSERT_GT(kestrane, 0);
    open.frame = WaitForMainWindow(session, kestrane);
    ASSERT_NE(open.frame, 0u) << "kestrane shows no window";
    SettledScreen(session);
    ASSERT_EQ(session.Title(open.frame).find("Sample"), std::string::npos)
        << session.Title(open.frame);
    ASSERT_TRUE(UseMenu(session, open.frame, 3, {"f", "o"}));
    ASSERT_TRUE(WaitFor([&] {
        for (Window w : session.WindowsOf(kestrane))
            // By its title: a slow start can show other windows of its own first.
            if (w != open.frame && session.Viewable(w)
                && session.Title(w).find("Load Project") != std::string::npos)
                open.dialog = w;
        return open.dialog != 0;
    })) << "Open Project showed no dialog";
}

TEST_F(Desktop, AHandOverWaitsForTheOpenModalDialog)
{
    const std::string project = CopySample(session, "Sample") + "/Sample.WS";
    OpenProjectDialog open;
    ASSERT_NO_FATAL_FAILURE(StartWithOpenProjectDialog(session, open));
    const Window frame = open.frame;
    const Window dialog = open.dialog;
    const auto projectShown = [&] {
        return session.Title(frame).find("Sample") != std::string::npos;
    };

    ASSERT_EQ(session.Run(Program("kestrane"), {"/L:" + project}), 0);
    EXPECT_FALSE(WaitFor(projectShown, 5000)) << "the sample opened under the dialog";

    ASSERT_TRUE(session.Xdo({"windowactivate", "--sync", std::to_string(dialog)}));
    ASSERT_TRUE(session.Keys({"Escape"}));
    EXPECT_TRUE(WaitFor(projectShown, 120000)) << "the hand-over was lost: "
                                               << session.Title(frame);
    EXPECT_EQ(JournalLines(session), std::vector<std::string>{});
}

// The same, with the program minimised while the dialog is open (a second
// start with /M; the window manager minimises the dialog with it) and restored:
// a minimise closes no dialog, so the hand-over still waits for the dialog.
TEST_F(Desktop, AMinimiseDoesNotReleaseAHandOverHeldForTheOpenDialog)
{
    const std::string project = CopySample(session, "Sample") + "/Sample.WS";
    OpenProjectDialog open;
    ASSERT_NO_FATAL_FAILURE(StartWithOpenProjectDialog(session, open));
    const Window frame = open.frame;
    const Window dialog = open.dialog;
    const auto projectShown = [&] {
        return session.Title(frame).find("Sample") != std::string::npos;
    };
    ASSERT_EQ(session.Run(Program("kestrane"), {"/L:" + project}), 0);

    ASSERT_EQ(session.Run(Program("kestrane"), {"/M"}), 0);
    ASSERT_TRUE(WaitFor([&] { return session.HasState(frame, "_NET_WM_STATE_HIDDEN"); }))
        << "the program was not minimised";
    EXPECT_FALSE(WaitFor(projectShown, 5000)) << "the sample opened under the minimised dialog";
    ASSERT_EQ(session.Run(Program("kestrane"), {"/E"}), 0);
    ASSERT_TRUE(WaitFor([&] { return session.Viewable(frame) && session.Viewable(dialog); }))
        << "the program was not restored with its dialog";
    EXPECT_FALSE(WaitFor(projectShown, 2000)) << "the sample opened under the dialog";

    ASSERT_TRUE(session.Xdo({"windowactivate", "--sync", std::to_string(dialog)}));
    ASSERT_TRUE(session.Keys({"Escape"}));
    EXPECT_TRUE(WaitFor(projectShown, 120000)) << "the hand-over was lost: "
                                               << session.Title(frame);
    EXPECT_EQ(JournalLines(session), std::vector<std::string>{});
}

// The windows of a program besides its main window: its boxes.
// The program's boxes and dialogs on the screen; the start-up's wait notice,
// a tool window, is not one.
static std::vector<Window> BoxesOf(const Session &session, pid_t pid, Window frame)
{
    std::vector<Window> out;
    for (Window w : session.WindowsOf(pid))
        if (w != frame && session.Viewable(w) && session.IsDialog(w))
            out.push_back(w);
    return out;
}

// With the cell-setup program open on project A's cell, project B is opened
// (a second start hands it over) and Edit 3D Model starts one on B's cell;
// Exit then says that a cell-setup program is still open, and OK closes.
TEST_F(Desktop, EditingAnotherProjectsCellStartsItsOwnCellSetupProgramAndExitSaysSo)
{
    const std::string projectA = CopySample(session, "A") + "/Sample.WS";
    const std::string projectB = CopySample(session, "B") + "/Sample.WS";
    const pid_t kestrane = session.Launch(Program("kestrane"), {"/L:" + projectA});
    ASSERT_GT(kestrane, 0);
    const Window frame = WaitForMainWindow(session, kestrane);
    ASSERT_NE(frame, 0u) << "kestrane shows no window";
    SettledScreen(session);
    const EndCellSetups endSetups{session};

    ASSERT_TRUE(UseMenu(session, frame, 3, {"f", "e"}));
    ASSERT_TRUE(WaitFor([&] { return CellSetupWindows(session).size() == 1; }, 120000))
        << "Edit 3D Model showed no cell-setup program";
    SettledScreen(session);

    ASSERT_EQ(session.Run(Program("kestrane"), {"/L:" + projectB}), 0);
    ASSERT_TRUE(session.Xdo({"windowactivate", "--sync", std::to_string(frame)}));
    ASSERT_TRUE(WaitFor([&] { return session.Stacking().back() == frame; }));
    SettledScreen(session);
    ASSERT_TRUE(UseMenu(session, frame, 3, {"f", "e"}));
    EXPECT_TRUE(WaitFor([&] { return CellSetupWindows(session).size() == 2; }, 120000))
        << "Edit 3D Model in project B brought A's cell-setup program forward";
    EXPECT_EQ(ProcessesOn(session.DisplayName(), Program("tolvander")).size(), 2u);
    SettledScreen(session);

    // Exit: a box says a cell-setup program is still open; OK closes.
    ASSERT_EQ(session.Run(Program("kestrane"), {"/C"}), 0);
    Window box = 0;
    EXPECT_TRUE(WaitFor([&] {
        const auto boxes = BoxesOf(session, kestrane, frame);
        box = boxes.empty() ? 0 : boxes.back();
        return box != 0;
    })) << "Exit said nothing of the open cell-setup program";
    if (box) {
        ASSERT_TRUE(session.Xdo({"windowactivate", "--sync", std::to_string(box)}));
        session.Keys({"Return"});
    }
    // Then the project's save question, if any, with its default.
    int status = 0;
    EXPECT_TRUE(WaitFor([&] {
        if (::waitpid(kestrane, &status, WNOHANG) == kestrane)
            return true;
        const auto boxes = BoxesOf(session, kestrane, frame);
        if (!boxes.empty() && boxes.back() != box) {
            box = boxes.back();
            session.Xdo({"windowactivate", "--sync", std::to_string(box)});
            session.Keys({"Return"});
        }
        return false;
    })) << "kestrane did not close";
}

// Edit 3D Model, and in the cell-setup program File > Save As under another
// name beside the project's cell, then Exit: the project keeps its cell as it
// was, and the main window says that the saved cell was not taken.
TEST_F(Desktop, ACellSavedUnderAnotherNameInTheCellSetupProgramIsNotTakenAndSaidSo)
{
    const auto [project, kestrane, frame] = StartOnSampleCopy(session, "R", {"/S"});
    ASSERT_GT(kestrane, 0);
    ASSERT_NE(frame, 0u) << "kestrane shows no window";
    const EndCellSetups endSetups{session};
    const std::string folder = fs::path(project).parent_path().string();
    const std::string cell = folder + "/Sample.3DC";
    const std::string other = folder + "/Other.3DC";
    const auto bytes = [](const std::string &path) {
        std::ifstream in(path, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    };
    const std::string before = bytes(cell);
    SettledScreen(session);
    fs::remove(session.BoxJournal());

    pid_t setupPid = 0;
    ASSERT_NE(EditCellInSetup(session, frame, setupPid), 0u)
        << "Edit 3D Model showed no one cell-setup program";
    Window setup = WaitForMainWindow(session, setupPid);
    ASSERT_NE(setup, 0u);
    SettledScreen(session);
    // As a user clicks into it: started by another program, it may come up
    // without the focus, and a menu opened then closes again.
    ASSERT_TRUE(session.Xdo({"windowactivate", "--sync", std::to_string(setup)}));
    SettledScreen(session);

    // Its Menu > File > Save as..., the other name typed in.
    ASSERT_TRUE(UseMenu(session, setup, 2, {"f", "a"}));
    Window dialog = 0;
    ASSERT_TRUE(WaitFor([&] {
        for (Window w : session.WindowsOf(setupPid))
            if (w != setup && session.Viewable(w) && session.IsDialog(w))
                dialog = w;
        return dialog != 0;
    })) << "Save as showed no dialog";
    ASSERT_TRUE(session.Xdo({"windowactivate", "--sync", std::to_string(dialog)}));
    ASSERT_TRUE(session.Xdo({"type", "--delay", "20", other}));
    ASSERT_TRUE(session.Keys({"Return"}));
    // A Return that a slow program took before the typed name reached the
    // field is pressed again now and then, while the dialog stays. The
    // dialog itself must keep hearing keys: on a busy machine it once went
    // deaf for good after the name field's list of completions came and went.
    auto pressed = std::chrono::steady_clock::now();
    ASSERT_TRUE(WaitFor(
        [&] {
            if (fs::exists(other))
                return true;
            if (std::chrono::steady_clock::now() - pressed > std::chrono::seconds(3)
                && session.Viewable(dialog)) {
                session.Xdo({"windowactivate", "--sync", std::to_string(dialog)});
                session.Keys({"Return"});
                pressed = std::chrono::steady_clock::now();
            }
            return false;
        },
        60000))
        << "nothing was saved";
    SettledScreen(session);

    // Menu > File > Exit: the program reports the cell it saved.
    ASSERT_TRUE(session.Xdo({"windowactivate", "--sync", std::to_string(setup)}));
    ASSERT_TRUE(UseMenu(session, setup, 2, {"f", "x"}));
    ASSERT_TRUE(WaitFor([&] { return JournalHas(session, "not the project's cell"); }, 60000))
        << "kestrane said nothing: " << ::testing::PrintToString(JournalLines(session));
    EXPECT_TRUE(JournalHas(session, other));
    Window box = 0;
    EXPECT_TRUE(WaitFor([&] {
        const auto boxes = BoxesOf(session, kestrane, frame);
        box = boxes.empty() ? 0 : boxes.back();
        return box != 0;
    })) << "the box is not on the screen";
    EXPECT_EQ(bytes(cell), before) << "the project's cell changed";
    if (box) {
        ASSERT_TRUE(session.Xdo({"windowactivate", "--sync", std::to_string(box)}));
        ASSERT_TRUE(session.Keys({"Return"}));
        EXPECT_TRUE(WaitFor([&] { return !session.Viewable(box); }, 20000));
    }
}

// A damaged settings file: one box, then a program that a /C closes.
TEST_F(Desktop, ADamagedSettingsFileGivesOneBoxAndTheProgramCloses)
{
    // A first start makes the user's settings; then they are damaged.
    const pid_t first = session.Launch(Program("kestrane"), {"/S"});
    ASSERT_GT(first, 0);
    ASSERT_NE(WaitForMainWindow(session, first), 0u) << "kestrane shows no window";
    ASSERT_EQ(session.Run(Program("kestrane"), {"/C"}), 0);
    int status = 0;
    ASSERT_TRUE(WaitFor([&] { return ::waitpid(first, &status, WNOHANG) == first; }));
    const std::string settings = session.Home() + "/data/Halvornex/Tavmoren V10/KSTR.INI";
    ASSERT_TRUE(fs::exists(settings));
    std::ofstream(settings, std::ios::binary | std::ios::trunc).flush();

    const pid_t kestrane = session.Launch(Program("kestrane"), {});
    ASSERT_GT(kestrane, 0);
    const Window frame = WaitForMainWindow(session, kestrane);
    ASSERT_NE(frame, 0u) << "kestrane shows no window";
    // Each box the user answers as it comes, until the window is idle.
    int boxes = 0;
    Window last = 0;
    const auto answerBoxes = [&] {
        const auto open = BoxesOf(session, kestrane, frame);
        if (!open.empty() && open.back() != last) {
            last = open.back();
            ++boxes;
            session.Xdo({"windowactivate", "--sync", std::to_string(last)});
            session.Keys({"Return"});
        }
        return open.empty() && boxes > 0;
    };
    ASSERT_TRUE(WaitFor(answerBoxes, 120000)) << "no box named the damaged file";
    SettledScreen(session);
    answerBoxes();

    ASSERT_EQ(session.Run(Program("kestrane"), {"/C"}), 0);
    EXPECT_TRUE(WaitFor([&] {
        answerBoxes();
        return ::waitpid(kestrane, &status, WNOHANG) == kestrane;
    })) << "the program did not close";
    EXPECT_EQ(boxes, 1) << ::testing::PrintToString(JournalLines(session));
}

namespace {

// A second start hands over another project while the Position List's
// right-click menu is open: the program neither dies nor swaps the project
// under the menu; closed, the menu leaves it to open the project handed over.
TEST_F(Desktop, AHandOverUnderThePositionListsMenuWaitsForTheMenu)
{
    const std::string projectA = CopySample(session, "A") + "/Sample.WS";
    const std::string projectB = CopySample(session, "B") + "/Sample.WS";
    const pid_t kestrane = session.Launch(Program("kestrane"), {"/S", "/L:" + projectA});
    ASSERT_GT(kestrane, 0);
    const Window frame = WaitForMainWindow(session, kestrane);
    ASSERT_NE(frame, 0u) << "kestrane shows no window";
    ASSERT_TRUE(WaitFor([&] { return session.Title(frame).find("Sample") != std::string::npos; },
                        120000));
    const Image before = SettledScreen(session);
    // Menu > View > Position List.
    ASSERT_TRUE(UseMenu(session, frame, 3, {"v", "p"}));
    const Image after = SettledScreen(session);
    const Change change = Difference(before, after);
    const Rect list = LargestPart(change, before.area.w);
    ASSERT_GT(list.w, 150) << "no Position List came: " << list;
    ASSERT_GT(list.h, 150) << "no Position List came: " << list;
    // A row of position 1, below the caption and the header.
    const int x = list.x + 300;
    const int y = list.y + 80;
    ASSERT_TRUE(session.Xdo({"mousemove", "--sync", std::to_string(x), std::to_string(y),
                             "click", "3"}));
    const Image menuShown = SettledScreen(session);
    ASSERT_GT(Difference(after, menuShown).count, 100u) << "the right-click menu did not open";

    ASSERT_EQ(session.Run(Program("kestrane"), {"/L:" + projectB}), 0);
    int status = 0;
    const auto ended = [&] { return ::waitpid(kestrane, &status, WNOHANG) == kestrane; };
    EXPECT_FALSE(WaitFor(ended, 3000)) << "the program died under the menu";
    ASSERT_TRUE(session.Keys({"Escape"}));
    EXPECT_FALSE(WaitFor(ended, 5000))
        << "the program died after the menu: "
        << (WIFSIGNALED(status) ? "signal " + std::to_string(WTERMSIG(status)) : "exit");
    if (::kill(kestrane, 0) != 0)
        return;
    // The project handed over was opened: the close keeps it as the last one.
    ASSERT_TRUE(CloseProgram(session, kestrane));
    EXPECT_EQ(JournalLines(session), std::vector<std::string>{});
    fs::path ini;
    for (const auto &entry : fs::recursive_directory_iterator(session.Home() + "/data"))
        if (entry.path().filename() == "KSTR.INI")
            ini = entry.path();
    std::ifstream in(ini, std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find("LastProject=" + projectB), std::string::npos) << text;
}

// On-line with no controller there: the start-up's box that says so stays on
// the screen until the user answers it, though the start-up's "Please wait"
// notice goes meanwhile.
TEST_F(Desktop, TheBoxThatNoControllerAnsweredStaysUntilAnswered)
{
    fs::remove(session.BoxJournal());
    const pid_t kestrane = session.Launch(Program("kestrane"), {"/O"});
    ASSERT_GT(kestrane, 0);
    ASSERT_TRUE(WaitFor([&] { return JournalHas(session, "(605)"); }, 120000))
        << ::testing::PrintToString(JournalLines(session));
    Window box = 0;
    const auto boxShown = [&] {
        box = 0;
        for (Window w : session.WindowsOf(kestrane))
            if (session.Viewable(w) && session.IsDialog(w) && session.ClientRect(w).w < 900)
                box = w;
        return box != 0;
    };
    ASSERT_TRUE(WaitFor(boxShown, 20000)) << "the box never came on the screen";
    // Unanswered, it stays.
    EXPECT_FALSE(WaitFor([&] { return !boxShown(); }, 4000)) << "the box went unanswered";
    if (!boxShown())
        return;
    ASSERT_TRUE(session.Xdo({"windowactivate", "--sync", std::to_string(box)}));
    ASSERT_TRUE(session.Keys({"Return"}));
    EXPECT_TRUE(WaitFor([&] { return !session.Viewable(box); }, 20000));
}

// File > Properties is kept above the program's windows. A box that comes
// while it is open, from the main window (a hand-over's project that is not
// there), comes above it: under it, its text would be covered and neither
// window could be closed.
TEST_F(Desktop, ABoxComesAboveThePropertiesWindow)
{
    fs::remove(session.BoxJournal());
    const pid_t kestrane = session.Launch(Program("kestrane"), {"/S"});
    ASSERT_GT(kestrane, 0);
    const Window frame = WaitForMainWindow(session, kestrane);
    ASSERT_NE(frame, 0u) << "kestrane shows no window";
    SettledScreen(session);
    const auto titled = [&](const std::string &title) {
        for (Window w : session.WindowsOf(kestrane))
            if (session.Viewable(w) && session.Title(w) == title)
                return w;
        return Window(0);
    };
    // The File button's menu (Alt+F), its last item but Exit.
    ASSERT_TRUE(session.Xdo({"windowactivate", "--sync", std::to_string(frame)}));
    const Rect client = session.ClientRect(frame);
    const Rect menu{client.x, client.y, 300, 500};
    const Image before = session.Grab(menu);
    ASSERT_TRUE(session.Keys({"alt+f"}));
    ASSERT_TRUE(WaitFor([&] { return Difference(before, session.Grab(menu)).count > 100; }, 20000))
        << "the File menu did not open";
    ASSERT_TRUE(session.Keys({"Up", "Up", "Return"}));
    Window properties = 0;
    ASSERT_TRUE(WaitFor([&] { return (properties = titled("Tavmoren Properties")) != 0; }, 20000))
        << "no Properties window";
    SettledScreen(session);

    // Back in the main window, as a user clicks into it; then the hand-over.
    ASSERT_TRUE(session.Xdo({"windowactivate", "--sync", std::to_string(frame)}));
    ASSERT_EQ(session.Run(Program("kestrane"), {"/L:" + session.Home() + "/Gone/Gone.WS"}), 0);
    ASSERT_TRUE(WaitFor([&] { return !JournalLines(session).empty(); }, 60000));
    Window box = 0;
    const auto boxShown = [&] {
        box = 0;
        for (Window w : session.WindowsOf(kestrane))
            if (w != properties && session.Viewable(w) && session.IsDialog(w))
                box = w;
        return box != 0;
    };
    ASSERT_TRUE(WaitFor(boxShown, 20000))
        << "the box never came: " << ::testing::PrintToString(JournalLines(session));
    const auto above = [&] {
        const std::vector<Window> stack = session.Stacking();
        const auto at = [&](Window w) { return std::find(stack.begin(), stack.end(), w); };
        return at(box) != stack.end() && at(properties) != stack.end() && at(box) > at(properties);
    };
    EXPECT_TRUE(WaitFor(above, 10000)) << "the box lies under the Properties window";
    // Answered, it goes; Properties stays.
    ASSERT_TRUE(session.Xdo({"windowactivate", "--sync", std::to_string(box)}));
    ASSERT_TRUE(session.Keys({"Return"}));
    EXPECT_TRUE(WaitFor([&] { return !session.Viewable(box); }, 20000));
    EXPECT_TRUE(session.Viewable(properties));
}

// A logout or a shutdown sends SIGTERM: the program closes as Exit does,
// asking nothing, and writes its settings (the project it had open).
TEST_F(Desktop, ALogoutClosesTheProgramAsExitDoesWithoutAsking)
{
    const auto [project, kestrane, frame] = StartOnSampleCopy(session, "Sample", {"/S"});
    ASSERT_GT(kestrane, 0);
    ASSERT_NE(frame, 0u) << "kestrane shows no window";
    ASSERT_TRUE(WaitFor([&] { return session.Title(frame).find("Sample") != std::string::npos; },
                        120000));
    SettledScreen(session);
    fs::remove(session.BoxJournal());
    ASSERT_EQ(::kill(kestrane, SIGTERM), 0);
    int status = 0;
    ASSERT_TRUE(WaitFor([&] { return ::waitpid(kestrane, &status, WNOHANG) == kestrane; }, 60000))
        << "the program did not end";
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
        << (WIFSIGNALED(status) ? "signal " + std::to_string(WTERMSIG(status)) : "exit code");
    EXPECT_EQ(JournalLines(session), std::vector<std::string>{});
    fs::path ini;
    for (const auto &entry : fs::recursive_directory_iterator(session.Home() + "/data"))
        if (entry.path().filename() == "KSTR.INI")
            ini = entry.path();
    ASSERT_FALSE(ini.empty()) << "no settings written";
    std::ifstream in(ini, std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find("LastProject=" + project), std::string::npos) << text;
}

} // namespace
// Every file of a folder, hidden ones too, with its bytes.
static std::map<std::string, std::string> FilesIn(const std::string &folder)
{
    std::map<std::string, std::string> files;
    for (const auto &entry : fs::directory_iterator(folder)) {
        std::ifstream in(entry.path(), std::ios::binary);
        files[entry.path().filename().string()] =
            std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }
    return files;
}

// Save As over project Other beside the sample, Yes to both questions, and
// the program killed at the 1st, 2nd, 3rd ... change of the folder that the
// save makes. After the next start, Other is its old files or the new ones,
// all four alike; every other file is as it was, and nothing the save made
// on its way is left, beside the project or in the user's data.
TEST_F(Desktop, ASaveAsOverAnotherProjectKilledHalfWayIsAllOrNothingAfterTheNextStart)
{
    const std::string projects = session.Home() + "/Projects";
    const std::string data = session.Home() + "/data";
    const char *const parts[] = {".WS", ".KRP", ".PNT", ".3DC"};
    bool finished = false;
    std::set<std::string> outcomes;
    for (int changes = 1; !finished; changes += std::max(1, changes / 2)) {
        SCOPED_TRACE("killed at change " + std::to_string(changes));
        std::error_code ec;
        fs::remove_all(projects, ec);
        const std::string folder = CopySample(session, "Projects");
        // Other's files: the sample's under its name, with bytes no save writes.
        for (const char *part : parts) {
            std::ifstream in(folder + "/Sample" + part, std::ios::binary);
            std::string bytes((std::istreambuf_iterator<char>(in)),
                              std::istreambuf_iterator<char>());
            for (size_t at = 0; (at = bytes.find("Sample.", at)) != std::string::npos;)
                bytes.replace(at, 6, "Other");
            std::ofstream(folder + "/Other" + part, std::ios::binary)
                << bytes << "\r\n; Other's own\r\n";
        }
        const auto before = FilesIn(folder);

        const pid_t kestrane =
            session.Launch(Program("kestrane"), {"/L:" + folder + "/Sample.WS"});
        ASSERT_GT(kestrane, 0);
        const Window frame = WaitForMainWindow(session, kestrane);
        ASSERT_NE(frame, 0u) << "kestrane shows no window";
        ASSERT_TRUE(WaitFor([&] { return session.Title(frame).find("Sample") != std::string::npos; },
                            120000))
            << session.Title(frame);
        SettledScreen(session);
        fs::remove(session.BoxJournal(), ec);

        // Menu > File > Save As, the other project's name typed in.
        ASSERT_TRUE(UseMenu(session, frame, 3, {"f", "a"}));
        const auto newestBox = [&](Window not1, Window not2, int limitMs = 60000) {
            Window found = 0;
            WaitFor(
                [&] {
                    for (Window w : BoxesOf(session, kestrane, frame))
                        if (w != not1 && w != not2)
                            found = w;
                    return found != 0;
                },
                limitMs);
            return found;
        };
        // Another item shares the letter: the first press only selects it.
        Window dialog = newestBox(0, 0, 3000);
        if (!dialog) {
            ASSERT_TRUE(session.Keys({"Return"}));
            dialog = newestBox(0, 0);
        }
        ASSERT_NE(dialog, 0u) << "Save As showed no dialog";
        ASSERT_TRUE(session.Xdo({"windowactivate", "--sync", std::to_string(dialog)}));
        ASSERT_TRUE(session.Xdo({"type", "--delay", "20", folder + "/Other.WS"}));
        ASSERT_TRUE(session.Keys({"Return"}));
        // The file dialog's question: replace Other.WS?
        const Window replace = newestBox(dialog, 0);
        ASSERT_NE(replace, 0u) << "no question for the existing project file";
        ASSERT_TRUE(session.Xdo({"windowactivate", "--sync", std::to_string(replace)}));
        ASSERT_TRUE(session.Keys({"alt+y"}));
        // The program's own: replace the other project's files?
        ASSERT_TRUE(WaitFor([&] { return JournalHas(session, "Other.KRP"); }))
            << ::testing::PrintToString(JournalLines(session));
        const Window others = newestBox(dialog, replace);
        ASSERT_NE(others, 0u) << "the question for the other project's files is not shown";

        const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        ASSERT_GE(watch, 0);
        ASSERT_GE(::inotify_add_watch(watch, folder.c_str(),
                                      IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO
                                          | IN_CLOSE_WRITE),
                  0);
        ASSERT_TRUE(session.Xdo({"windowactivate", "--sync", std::to_string(others)}));
        ASSERT_TRUE(session.Keys({"alt+y"}));
        int seen = 0;
        auto quietSince = std::chrono::steady_clock::now();
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(120);
        while (seen < changes && std::chrono::steady_clock::now() < limit) {
            pollfd p{watch, POLLIN, 0};
            if (::poll(&p, 1, 100) > 0) {
                alignas(inotify_event) char buffer[8192];
                const ssize_t n = ::read(watch, buffer, sizeof buffer);
                for (ssize_t at = 0; at < n && seen < changes;) {
                    const auto *event = reinterpret_cast<const inotify_event *>(buffer + at);
                    ++seen;
                    at += ssize_t(sizeof(inotify_event) + event->len);
                }
                quietSince = std::chrono::steady_clock::now();
            } else if (session.Title(frame).find("Other") != std::string::npos
                       && std::chrono::steady_clock::now() - quietSince
                              > std::chrono::seconds(2)) {
                finished = true; // the save was over before this many changes
                break;
            }
        }
        ::kill(-kestrane, SIGKILL);
        ::kill(kestrane, SIGKILL);
        ::waitpid(kestrane, nullptr, 0);
        ::close(watch);
        ASSERT_TRUE(finished || seen == changes) << "the save made no change for long";

        // The next start puts things right before its window is up.
        const pid_t next = session.Launch(Program("kestrane"), {"/S"});
        ASSERT_GT(next, 0);
        // Its window, or the box that says what it undid, which comes first.
        ASSERT_TRUE(WaitFor(
            [&] {
                const Window frame = session.MainWindowOf(next);
                const Rect r = frame ? session.ClientRect(frame) : Rect{};
                const Rect screen = session.Screen();
                return long(r.w) * r.h * 4 > long(screen.w) * screen.h
                       || !BoxesOf(session, next, 0).empty();
            },
            120000))
            << "the next start shows no window";
        const auto after = FilesIn(folder);
        std::vector<std::string> changed;
        for (const auto &[name, bytes] : after) {
            const auto old = before.find(name);
            if (old == before.end())
                ADD_FAILURE() << name << " was left";
            else if (old->second != bytes)
                changed.push_back(name);
        }
        for (const auto &[name, bytes] : before)
            EXPECT_TRUE(after.count(name)) << name << " was removed";
        const std::vector<std::string> all{"Other.3DC", "Other.KRP", "Other.PNT", "Other.WS"};
        EXPECT_TRUE(changed.empty() || changed == all)
            << "a mixed project: " << ::testing::PrintToString(changed);
        outcomes.insert(changed.empty() ? "old" : "new");
        for (const auto &entry : fs::recursive_directory_iterator(data))
            EXPECT_EQ(entry.path().filename().string().rfind(".SaveAs-", 0), std::string::npos)
                << entry.path() << " was left";
        // The start says one thing only: that it undid a save which had put
        // some of its files in place; the user answers that box.
        const auto said = JournalLines(session);
        const bool undone = said.size() == 2
                            && said[1].find("| warning | A save cut short was undone:")
                                   != std::string::npos;
        EXPECT_TRUE(said.size() == 1 || (undone && changed.empty()))
            << "the start said something else: " << ::testing::PrintToString(said);
        if (undone) {
            // The box comes before the main window.
            Window box = 0;
            ASSERT_TRUE(WaitFor([&] {
                const auto boxes = BoxesOf(session, next, 0);
                box = boxes.empty() ? 0 : boxes.front();
                return box != 0;
            })) << "the start's box is not on the screen";
            ASSERT_TRUE(session.Xdo({"windowactivate", "--sync", std::to_string(box)}));
            ASSERT_TRUE(session.Keys({"Return"}));
            ASSERT_TRUE(WaitFor([&] {
                const auto boxes = BoxesOf(session, next, 0);
                return std::find(boxes.begin(), boxes.end(), box) == boxes.end();
            })) << "the start's box did not go";
            ASSERT_NE(WaitForMainWindow(session, next), 0u) << "no window after the box";
        }
        ASSERT_TRUE(CloseProgram(session, next));
        if (HasFailure())
            return;
    }
    // Kills early and late: both ends were met.
    EXPECT_EQ(outcomes, (std::set<std::string>{"new", "old"}));
}

namespace {

// A copy of the sample whose program file has the end marker of its ninth
// record cleared: the records before it (two moves and a call of a
// subroutine that is not read) are read, and the program opens for repair.
std::string SampleReadInPart(const Session &session)
{
    const std::string folder = CopySample(session, "Damaged");
    const std::string program = folder + "/Sample.KRP";
    std::ifstream in(program, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    in.close();
    size_t at = 101; // the file's header
    for (int record = 0; record < 9 && at + 1 < bytes.size(); ++record)
        at += size_t(uint8_t(bytes[at])) | size_t(uint8_t(bytes[at + 1])) << 8;
    if (at < 2 || at > bytes.size())
        return {};
    bytes[at - 2] = 'X';
    std::ofstream(program, std::ios::binary | std::ios::trunc) << bytes;
    return folder + "/Sample.WS";
}

// Its box read and answered OK: nothing runs after it. A run would stop at
// the call of the subroutine that was not read, with a box of its own.
void ExpectOnlyTheNotRunBox(Session &session, pid_t kestrane, const std::string &project)
{
    ASSERT_TRUE(WaitFor([&] { return JournalHas(session, "The program was not run."); }, 120000))
        << "no box for the program read in part: "
        << ::testing::PrintToString(JournalLines(session));
    Window box = 0;
    ASSERT_TRUE(WaitFor([&] {
        for (Window w : session.WindowsOf(kestrane))
            if (session.Viewable(w) && session.Title(w) == "Tavmoren V10"
                && session.ClientRect(w).w < 900)
                box = w;
        return box != 0;
    })) << "the box is not on the screen";
    ASSERT_TRUE(session.Xdo({"windowactivate", "--sync", std::to_string(box)}));
    ASSERT_TRUE(session.Keys({"Return"}));
    EXPECT_FALSE(WaitFor([&] { return JournalLines(session).size() > 1; }, 8000))
        << "the program read in part ran: " << ::testing::PrintToString(JournalLines(session));
    ASSERT_TRUE(CloseProgram(session, kestrane));
    const std::vector<std::string> lines = JournalLines(session);
    ASSERT_EQ(lines.size(), 1u) << ::testing::PrintToString(lines);
    EXPECT_NE(lines[0].find(project.substr(0, project.size() - 3) + ".KRP"), std::string::npos)
        << lines[0];
}

} // namespace

// kestrane /S, then a second start /R: of the sample read in part.
TEST_F(Desktop, AProgramReadInPartHandedOverToRunDoesNotRun)
{
    const std::string project = SampleReadInPart(session);
    ASSERT_FALSE(project.empty());
    fs::remove(session.BoxJournal());
    const pid_t kestrane = session.Launch(Program("kestrane"), {"/S"});
    ASSERT_GT(kestrane, 0);
    ASSERT_NE(WaitForMainWindow(session, kestrane), 0u) << "kestrane shows no window";
    SettledScreen(session);
    ASSERT_EQ(session.Run(Program("kestrane"), {"/R:" + project}), 0);
    ExpectOnlyTheNotRunBox(session, kestrane, project);
}

// The same as the first start: kestrane /S /R: of it.
TEST_F(Desktop, AProgramReadInPartAskedToRunAtTheStartDoesNotRun)
{
    const std::string project = SampleReadInPart(session);
    ASSERT_FALSE(project.empty());
    fs::remove(session.BoxJournal());
    const pid_t kestrane = session.Launch(Program("kestrane"), {"/S", "/R:" + project});
    ASSERT_GT(kestrane, 0);
    ExpectOnlyTheNotRunBox(session, kestrane, project);
}

// The same second start while another project is open: kestrane /S /L:A.
TEST_F(Desktop, AProgramReadInPartHandedOverOverAnotherProjectDoesNotRun)
{
    const std::string other = CopySample(session, "A") + "/Sample.WS";
    const std::string project = SampleReadInPart(session);
    ASSERT_FALSE(project.empty());
    fs::remove(session.BoxJournal());
    const pid_t kestrane = session.Launch(Program("kestrane"), {"/S", "/L:" + other});
    ASSERT_GT(kestrane, 0);
    const Window frame = WaitForMainWindow(session, kestrane);
    ASSERT_NE(frame, 0u) << "kestrane shows no window";
    ASSERT_TRUE(WaitFor([&] { return session.Title(frame).find("Sample") != std::string::npos; },
                        120000));
    SettledScreen(session);
    ASSERT_EQ(session.Run(Program("kestrane"), {"/R:" + project}), 0);
    ExpectOnlyTheNotRunBox(session, kestrane, project);
}
