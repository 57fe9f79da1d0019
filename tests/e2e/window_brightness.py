#!/usr/bin/env python3
"""Captures an X window again and again and prints the mean brightness of
each capture (0 black .. 1 white), one a line, for a given time.

    window_brightness.py WINDOW_ID SECONDS

One process capturing in a loop catches frames that a capture tool started
anew for each picture, at a second or more per start on a busy machine,
misses. Captures that fail (the window not viewable yet) are left out.
"""
import ctypes
import sys
import time

x11 = ctypes.CDLL("libX11.so.6")


class XImage(ctypes.Structure):
    # The leading members of Xlib's XImage, which is all that is read here.
    _fields_ = [("width", ctypes.c_int), ("height", ctypes.c_int), ("xoffset", ctypes.c_int),
                ("format", ctypes.c_int), ("data", ctypes.c_void_p), ("byte_order", ctypes.c_int),
                ("bitmap_unit", ctypes.c_int), ("bitmap_bit_order", ctypes.c_int), ("bitmap_pad", ctypes.c_int),
                ("depth", ctypes.c_int), ("bytes_per_line", ctypes.c_int), ("bits_per_pixel", ctypes.c_int)]


ERROR_HANDLER = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p, ctypes.c_void_p)
ignore_errors = ERROR_HANDLER(lambda display, event: 0)  # BadMatch while unmapped, BadWindow once gone

x11.XOpenDisplay.restype = ctypes.c_void_p
x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
x11.XGetImage.restype = ctypes.POINTER(XImage)
x11.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int, ctypes.c_uint, ctypes.c_uint,
                          ctypes.c_ulong, ctypes.c_int]
x11.XGetGeometry.argtypes = [ctypes.c_void_p, ctypes.c_ulong] + [ctypes.c_void_p] * 7
x11.XDestroyImage.argtypes = [ctypes.POINTER(XImage)]
x11.XSetErrorHandler.argtypes = [ERROR_HANDLER]
x11.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]

Z_PIXMAP = 2
ALL_PLANES = (1 << 64) - 1


def main():
    window = int(sys.argv[1], 0)
    seconds = float(sys.argv[2])
    display = x11.XOpenDisplay(None)
    if not display:
        sys.exit("cannot open the display")
    x11.XSetErrorHandler(ignore_errors)
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        root, x, y = ctypes.c_ulong(), ctypes.c_int(), ctypes.c_int()
        w, h, border, depth = ctypes.c_uint(), ctypes.c_uint(), ctypes.c_uint(), ctypes.c_uint()
        if not x11.XGetGeometry(display, window, *(ctypes.byref(v) for v in (root, x, y, w, h, border, depth))):
            time.sleep(0.01)
            continue
        image = x11.XGetImage(display, window, 0, 0, w.value, h.value, ALL_PLANES, Z_PIXMAP)
        x11.XSync(display, 0)
        if not image:
            time.sleep(0.01)
            continue
        img = image.contents
        if img.bits_per_pixel != 32:
            x11.XDestroyImage(image)
            sys.exit(f"{img.bits_per_pixel} bits a pixel: only 32 are read")
        data = ctypes.string_at(img.data, img.bytes_per_line * img.height)
        x11.XDestroyImage(image)
        # Every 7th pixel's three colour bytes (blue, green, red, unused).
        step = 4 * 7
        blue, green, red = data[0::step], data[1::step], data[2::step]
        print(f"{(sum(blue) + sum(green) + sum(red)) / (3 * 255 * len(blue)):.4f}", flush=True)


main()
