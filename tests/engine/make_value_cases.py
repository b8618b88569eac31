#!/usr/bin/env python3
"""Writes the table of value cases for values_test.cpp: random runs of bytes and what
Python's struct and int.from_bytes read them as, an independent reading of the same
bytes. Usage: make_value_cases.py OUTPUT"""
import random
import struct
import sys

rng = random.Random(27)
samples = [bytes(rng.randrange(256) for _ in range(8)) for _ in range(200)]
# Edges: zeros, ones, the sign bits alone, and floats' specials.
samples += [bytes(8), b"\xff" * 8, b"\x80" + bytes(7), bytes(7) + b"\x80",
            struct.pack("<d", float("inf")), struct.pack(">d", -float("inf")),
            struct.pack("<d", 0.1), struct.pack(">d", 1e300), struct.pack("<f", 3.5) * 2,
            struct.pack("<d", 5e-324), struct.pack(">f", -0.0) * 2]

lines = []
for sample in samples:
    hexed = sample.hex()
    for order in "<>":
        for code, width in (("B", 1), ("b", 1), ("H", 2), ("h", 2), ("I", 4), ("i", 4),
                            ("Q", 8), ("q", 8)):
            if width == 1 and order == ">":
                continue
            (value,) = struct.unpack(order + code, sample[:width])
            signed_hex = ("-%X" % -value) if value < 0 else ("%X" % value)
            unsigned_hex = "%0*X" % (2 * width, value & ((1 << (8 * width)) - 1))
            hex_text = signed_hex if code.islower() else unsigned_hex
            lines.append('{"%s", "%s%s", "%d", "%s"},' % (hexed, order, code, value, hex_text))
        for code, width in (("f", 4), ("d", 8)):
            (value,) = struct.unpack(order + code, sample[:width])
            shown = repr(value) if code == "d" else ""
            lines.append('{"%s", "%s%s", "%s", "%s"},' % (hexed, order, code, value.hex(), shown))

# Selections as one number, of 1 to 300 bytes.
numbers = []
for _ in range(60):
    data = bytes(rng.randrange(256) for _ in range(rng.randrange(1, 301)))
    for order in ("big", "little"):
        for signed in (False, True):
            value = int.from_bytes(data, order, signed=signed)
            numbers.append('{"%s", %s, %s, "%d", "%s"},' % (
                data.hex(), "true" if order == "big" else "false",
                "true" if signed else "false", value,
                ("-%X" % -value) if value < 0 else ("%X" % value)))

with open(sys.argv[1], "w") as out:
    out.write("// Made by make_value_cases.py.\n")
    out.write("inline const TPythonCase kPythonCases[] = {\n")
    out.write("\n".join(lines))
    out.write("\n};\ninline const TPythonNumber kPythonNumbers[] = {\n")
    out.write("\n".join(numbers))
    out.write("\n};\n")
