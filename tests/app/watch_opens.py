#!/usr/bin/python3
"""Prints the name of every file opened in FOLDER, one per line, until it is ended.

Usage: watch_opens.py FOLDER OUT. Linux inotify through ctypes: it sees opens by any process,
so a test can tell which of its files a program read without asking the program."""
import ctypes
import os
import struct
import sys

IN_OPEN = 0x20
libc = ctypes.CDLL("libc.so.6", use_errno=True)
fd = libc.inotify_init()
if fd < 0 or libc.inotify_add_watch(fd, sys.argv[1].encode(), IN_OPEN) < 0:
    sys.exit("inotify: " + os.strerror(ctypes.get_errno()))
with open(sys.argv[2], "w", buffering=1) as out:
    out.write("watching\n")
    while True:
        data = os.read(fd, 65536)
        at = 0
        while at + 16 <= len(data):
            _wd, _mask, _cookie, length = struct.unpack_from("iIII", data, at)
            name = data[at + 16:at + 16 + length].rstrip(b"\0").decode(errors="replace")
            at += 16 + length
            if name:
                out.write(name + "\n")
