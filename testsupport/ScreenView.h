// What the user sees of a program's window on the display, asked of the X
// server rather than of Wine: under a window manager Wine's own idea of the
// z-order and of a window's place may differ from the screen's. A window is
// seen when its frame (the window manager's, or the window itself where none
// manages it) lies on the screen and no window stacked above that frame
// covers the points the user looks at or clicks: a grid over the window and
// the middle of the manager's title bar, which the user drags it by.
//
//   EXPECT_EQ("", testsupport::UserSees(dialog));
//
// Tests that use it hold a desktop (vistelle_desktop_tests); the host runs
// python3 and xwininfo (scripts/setup.sh installs them).
#pragma once

#include <windows.h>

#include <cstdio>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "testsupport/TestFolders.h"
#include "testsupport/UnixShell.h"

namespace testsupport {

// Prints, for the X window argv[1] and the screen points after it: the frame
// (the window's ancestor that is a child of the root) as "frame L T R B
// viewable|unmapped", the root as "screen W H", and for each point that a
// viewable window stacked above the frame contains, "covered X Y by ID".
// xwininfo lists a window's children from the top of the stack down.
const char kScreenViewScript[] = R"PY(
import ctypes, subprocess, sys

# A shaped window (Wine's colour-keyed pop-ups) covers only its shape.
class XRectangle(ctypes.Structure):
    _fields_ = [('x', ctypes.c_short), ('y', ctypes.c_short), ('width', ctypes.c_ushort), ('height', ctypes.c_ushort)]
try:
    x11 = ctypes.cdll.LoadLibrary('libX11.so.6')
    xext = ctypes.cdll.LoadLibrary('libXext.so.6')
    x11.XOpenDisplay.restype = ctypes.c_void_p
    x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
    xext.XShapeGetRectangles.restype = ctypes.POINTER(XRectangle)
    xext.XShapeGetRectangles.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int,
                                         ctypes.POINTER(ctypes.c_int), ctypes.POINTER(ctypes.c_int)]
    display = x11.XOpenDisplay(None)
except OSError:
    display = None

def in_shape(window, x, y):
    if not display:
        return True
    count, ordering = ctypes.c_int(0), ctypes.c_int(0)
    # The bounding shape (0): where the window shows.
    rects = xext.XShapeGetRectangles(display, window, 0, ctypes.byref(count), ctypes.byref(ordering))
    if not rects:
        return True
    inside = any(r.x <= x < r.x + r.width and r.y <= y < r.y + r.height for r in rects[:count.value])
    x11.XFree(rects)
    return inside

def xwininfo(*args):
    return subprocess.run(['xwininfo'] + list(args), capture_output=True, text=True).stdout

def geometry(window, cache={}):
    if window not in cache:
        found = {}
        for line in xwininfo('-id', window).splitlines():
            key, _, value = line.strip().partition(': ')
            found[key] = value.strip()
        x, y = int(found.get('Absolute upper-left X', 0)), int(found.get('Absolute upper-left Y', 0))
        cache[window] = (x, y, x + int(found.get('Width', 0)), y + int(found.get('Height', 0)),
                         found.get('Map State') == 'IsViewable')
    return cache[window]

def parent(window):
    for line in xwininfo('-id', window, '-tree').splitlines():
        if 'Parent window id:' in line:
            return int(line.split()[3], 16)
    return 0

root = int(xwininfo('-root').split('Window id: ')[1].split()[0], 16)
frame = int(sys.argv[1], 0)
while True:
    up = parent(hex(frame))
    if up in (0, root):
        break
    frame = up
left, top, right, bottom, viewable = geometry(hex(frame))
print('frame', left, top, right, bottom, 'viewable' if viewable else 'unmapped')
r = geometry(hex(root))
print('screen', r[2] - r[0], r[3] - r[1])
above = []
for line in xwininfo('-root', '-children').splitlines():
    words = line.split()
    if words and words[0].startswith('0x'):
        if int(words[0], 16) == frame:
            break
        above.append(words[0])
points = [int(v) for v in sys.argv[2:]]
for x, y in zip(points[0::2], points[1::2]):
    for window in above:
        l, t, rr, b, shown = geometry(window)
        if shown and l <= x < rr and t <= y < b and in_shape(int(window, 16), x - l, y - t):
            print('covered', x, y, 'by', window)
            break
)PY";

struct ScreenView {
    bool known = false;  // the display answered
    RECT frame = {};
    bool viewable = false;
    SIZE screen = {};
    std::vector<std::string> covered;  // "x,y by window"
};

// What the display shows of the window's frame at the screen points.
inline ScreenView ViewOnScreen(HWND window, const std::vector<POINT>& points)
{
    ScreenView view;
    HWND top = GetAncestor(window, GA_ROOT);
    const ULONG_PTR xid = reinterpret_cast<ULONG_PTR>(GetPropW(top, L"__wine_x11_whole_window"));
    if (xid == 0)
        return view;
    const std::wstring tag = std::to_wstring(GetCurrentProcessId()) + L"-" + std::to_wstring(GetTickCount());
    const std::wstring script = TempPath(L"screenview-" + tag + L".py");
    const std::wstring output = TempPath(L"screenview-" + tag + L".txt");
    if (!WriteBytes(script, kScreenViewScript))
        return view;
    std::string command = "python3 '" + UnixPath(script) + "' " + std::to_string(xid);
    for (const POINT& p : points)
        command += " " + std::to_string(p.x) + " " + std::to_string(p.y);
    command += " > '" + UnixPath(output) + "'";
    const int code = RunUnixCommand(command, TempPath(L"screenview-" + tag + L".rc"), 30000);
    std::istringstream lines(ReadBytes(output));
    DeleteFileW(script.c_str());
    DeleteFileW(output.c_str());
    if (code != 0)
        return view;
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream words(line);
        std::string kind;
        words >> kind;
        if (kind == "frame") {
            std::string state;
            words >> view.frame.left >> view.frame.top >> view.frame.right >> view.frame.bottom >> state;
            view.viewable = state == "viewable";
            view.known = true;
        } else if (kind == "screen") {
            words >> view.screen.cx >> view.screen.cy;
        } else if (kind == "covered") {
            std::string x, y, by, other;
            words >> x >> y >> by >> other;
            view.covered.push_back(x + "," + y + " by " + other);
        }
    }
    return view;
}

// Empty when the user sees the window whole: its frame shown and on the
// screen, and neither the window (a grid of points inside it) nor the
// middle of the window manager's title bar above it covered by another
// window. Otherwise what is wrong, for a test's message.
inline std::string UserSees(HWND window)
{
    RECT rect = {};
    if (window == nullptr || !GetWindowRect(window, &rect) || rect.right <= rect.left || rect.bottom <= rect.top)
        return "the window is gone or has no size";
    std::vector<POINT> points;
    for (int i = 1; i <= 3; ++i)
        for (int j = 1; j <= 3; ++j)
            points.push_back(POINT{rect.left + (rect.right - rect.left) * i / 4 - (i == 3 ? 1 : 0),
                                   rect.top + (rect.bottom - rect.top) * j / 4 - (j == 3 ? 1 : 0)});
    ScreenView view = ViewOnScreen(window, {});
    if (!view.known)
        return "the display gave no answer about the window";
    const bool titleAbove = view.frame.top < rect.top;
    if (titleAbove)
        points.push_back(POINT{(view.frame.left + view.frame.right) / 2, (view.frame.top + rect.top) / 2});
    view = ViewOnScreen(window, points);
    std::ostringstream trouble;
    if (!view.viewable)
        trouble << "not shown; ";
    if (view.frame.left < 0 || view.frame.top < 0 || view.frame.right > view.screen.cx ||
        view.frame.bottom > view.screen.cy)
        trouble << "frame " << view.frame.left << "," << view.frame.top << "-" << view.frame.right << ","
                << view.frame.bottom << " off the screen of " << view.screen.cx << "x" << view.screen.cy << "; ";
    for (const std::string& covered : view.covered)
        trouble << "covered at " << covered << "; ";
    return trouble.str();
}

}  // namespace testsupport
