#!/usr/bin/env python3
"""Writes the token stream fuzzer's seed inputs into tests/sql/tds/data/token-seeds.

Each seed is one response message, preceded by the fuzzer's packet-split header: a byte n
(0..7) and n packet sizes (see tokenstream_fuzz.cpp). Run it again after changing a seed."""

import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, "..", "data", "token-seeds")


def u8(v): return struct.pack("<B", v)
def u16(v): return struct.pack("<H", v)
def u32(v): return struct.pack("<I", v)
def i32(v): return struct.pack("<i", v)
def u64(v): return struct.pack("<Q", v)
def utf16(s): return s.encode("utf-16-le")
def b_varchar(s): return u8(len(s)) + utf16(s)
def us_varchar(s): return u16(len(s)) + utf16(s)


COLLATION = bytes([0x09, 0x04, 0xD0, 0x00, 0x34])  # Latin1_General_CI_AS


def done(token=0xFD, status=0x10, command=0xC1, rows=1):
    return u8(token) + u16(status) + u16(command) + u64(rows)


def column(type_info, name):
    return u32(0) + u16(1) + type_info + b_varchar(name)


def plp(data, chunks):
    out = u64(len(data))
    step = max(1, len(data) // chunks)
    for i in range(0, len(data), step):
        piece = data[i:i + step]
        out += u32(len(piece)) + piece
    return out + u32(0)


def result_set():
    cols = [
        (bytes([0x26, 4]), "i"),                                     # int
        (bytes([0xE7]) + u16(20) + COLLATION, "s"),                  # nvarchar(10)
        (bytes([0x6A, 17, 10, 2]), "d"),                             # decimal(10,2)
        (bytes([0xE7]) + u16(0xFFFF) + COLLATION, "m"),              # nvarchar(max)
        (bytes([0xA5]) + u16(0xFFFF), "b"),                          # varbinary(max)
        (bytes([0x24, 16]), "g"),                                    # uniqueidentifier
        (bytes([0x6F, 8]), "t"),                                     # datetime
        (bytes([0x2B, 3]), "o"),                                     # datetimeoffset(3)
        (bytes([0x68, 1]), "f"),                                     # bit
        (bytes([0x6D, 8]), "r"),                                     # float
    ]
    meta = u8(0x81) + u16(len(cols)) + b"".join(column(t, n) for t, n in cols)
    text = utf16("split me across chunks")
    row = (u8(0xD1)
           + u8(4) + i32(7)
           + u16(10) + utf16("héllo")
           + u8(5) + u8(0) + u32(325)
           + plp(text, 3)
           + u64(0xFFFFFFFFFFFFFFFF)
           + u8(16) + bytes(range(16))
           + u8(8) + i32(45000) + u32(300 * 3600)
           + u8(9) + u32(0x00563412) + bytes([0x01, 0x02, 0x03]) + struct.pack("<h", -150)
           + u8(1) + u8(1)
           + u8(8) + struct.pack("<d", 2.5))
    nulls = u8(0xD2) + bytes([0xFF, 0x03])
    return meta + row + nulls + done(rows=2)


def login_response():
    env = u8(1) + b_varchar("test") + b_varchar("master")
    packet = u8(4) + b_varchar("8000") + b_varchar("4096")
    ack = u8(1) + bytes([0x74, 0x00, 0x00, 0x04]) + b_varchar("server") + bytes([16, 0, 0x10, 0x00])
    info = i32(5701) + u8(2) + u8(0) + us_varchar("Changed database context.") + b_varchar("srv") + b_varchar("") + i32(1)
    feature = u8(0x02) + u32(1) + b"\x01" + u8(0xFF)
    return (u8(0xE3) + u16(len(env)) + env + u8(0xAB) + u16(len(info)) + info
            + u8(0xAD) + u16(len(ack)) + ack + u8(0xE3) + u16(len(packet)) + packet
            + u8(0xAE) + feature + done(status=0, command=0, rows=0))


def error_response():
    err = i32(208) + u8(1) + u8(16) + us_varchar("Invalid object name 'x'.") + b_varchar("srv") + b_varchar("p") + i32(3)
    return u8(0xAA) + u16(len(err)) + err + done(status=0x02, rows=0)


def procedure_response():
    value = (u8(0xAC) + u16(1) + b_varchar("@out") + u8(1) + u32(0) + u16(0)
             + bytes([0xE7]) + u16(8) + COLLATION + u16(4) + utf16("ok"))
    return value + u8(0x79) + i32(0) + done(token=0xFE, status=0, command=0xE0, rows=0)


def write(name, message, pieces=()):
    with open(os.path.join(OUT, name), "wb") as f:
        f.write(u8(len(pieces)) + bytes(pieces) + message)


os.makedirs(OUT, exist_ok=True)
write("result-set", result_set())
write("result-set-split", result_set(), (1, 3, 7))
write("login", login_response())
write("login-split", login_response(), (5, 2))
write("error", error_response(), (4,))
write("procedure", procedure_response())
