"""The X display driven as a user drives it, through the XTest extension:
pointer moves and clicks, key presses, and the captions of the windows on
screen. Opens the display of DISPLAY when imported."""
import ctypes
import time

x11 = ctypes.CDLL("libX11.so.6")
xtst = ctypes.CDLL("libXtst.so.6")
x11.XOpenDisplay.restype = ctypes.c_void_p
x11.XStringToKeysym.restype = ctypes.c_ulong
x11.XDefaultRootWindow.restype = ctypes.c_ulong
x11.XInternAtom.restype = ctypes.c_ulong
display = ctypes.c_void_p(x11.XOpenDisplay(None))


def move(x, y):
    xtst.XTestFakeMotionEvent(display, -1, x, y, 0)
    x11.XSync(display, 0)


def click(x, y):
    move(x, y)
    time.sleep(0.2)
    xtst.XTestFakeButtonEvent(display, 1, 1, 0)
    x11.XSync(display, 0)
    time.sleep(0.1)
    xtst.XTestFakeButtonEvent(display, 1, 0, 0)
    x11.XSync(display, 0)
    time.sleep(0.5)


def key(*names):
    """Presses the keys in order (b"Control_L", b"c") and lets them go."""
    codes = [x11.XKeysymToKeycode(display, ctypes.c_ulong(x11.XStringToKeysym(n))) for n in names]
    for c in codes:
        xtst.XTestFakeKeyEvent(display, c, 1, 0)
    for c in reversed(codes):
        xtst.XTestFakeKeyEvent(display, c, 0, 0)
    x11.XSync(display, 0)
    time.sleep(0.8)


def captions():
    """The captions of the top-level windows, one a line, as the window
    manager shows them: _NET_WM_NAME, in UTF-8."""
    root = ctypes.c_ulong(x11.XDefaultRootWindow(display))
    ret_root, ret_parent = ctypes.c_ulong(), ctypes.c_ulong()
    children, count = ctypes.POINTER(ctypes.c_ulong)(), ctypes.c_uint()
    x11.XQueryTree(display, root, ctypes.byref(ret_root), ctypes.byref(ret_parent),
                   ctypes.byref(children), ctypes.byref(count))
    net_wm_name = ctypes.c_ulong(x11.XInternAtom(display, b"_NET_WM_NAME", 0))
    names = []
    for i in range(count.value):
        kind, fmt = ctypes.c_ulong(), ctypes.c_int()
        items, after = ctypes.c_ulong(), ctypes.c_ulong()
        data = ctypes.POINTER(ctypes.c_ubyte)()
        if x11.XGetWindowProperty(display, ctypes.c_ulong(children[i]), net_wm_name,
                                  ctypes.c_long(0), ctypes.c_long(1024), 0, ctypes.c_ulong(0),
                                  ctypes.byref(kind), ctypes.byref(fmt), ctypes.byref(items),
                                  ctypes.byref(after), ctypes.byref(data)) == 0 and items.value:
            names.append(bytes(data[:items.value]).decode("utf-8", "replace"))
    return "".join(n + "\n" for n in names)
