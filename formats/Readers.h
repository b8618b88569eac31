// The readers and writers of each format; Formats.h puts them in one table.
#pragma once

#include "formats/Dump.h"

namespace quorvel::formats {

std::unique_ptr<TDumpReader> MakeXxdReader();
std::unique_ptr<TDumpWriter> MakeXxdWriter();
std::unique_ptr<TDumpReader> MakeXxdBitsReader();
std::unique_ptr<TDumpWriter> MakeXxdBitsWriter();
std::unique_ptr<TDumpReader> MakeXxdPlainReader();
std::unique_ptr<TDumpWriter> MakeXxdPlainWriter();

std::unique_ptr<TDumpReader> MakeHexdumpReader();
std::unique_ptr<TDumpWriter> MakeHexdumpWriter();
std::unique_ptr<TDumpReader> MakeOdReader();
std::unique_ptr<TDumpWriter> MakeOdWriter();
std::unique_ptr<TDumpReader> MakeGdbReader();

std::unique_ptr<TDumpReader> MakeCArrayReader();
// A C array named `name`, with its length.
std::unique_ptr<TDumpWriter> MakeCArrayWriter(std::string name = "data");
std::unique_ptr<TDumpReader> MakeEscapedReader();
// A C string, or with `python` a Python bytes literal.
std::unique_ptr<TDumpWriter> MakeEscapedWriter(bool python = false);

std::unique_ptr<TDumpReader> MakeBase64Reader();
std::unique_ptr<TDumpWriter> MakeBase64Writer();

// Gaps between records are filled with `fill`.
std::unique_ptr<TDumpReader> MakeIhexReader(unsigned char fill = 0xff);
std::unique_ptr<TDumpWriter> MakeIhexWriter();
std::unique_ptr<TDumpReader> MakeSrecReader(unsigned char fill = 0xff);
std::unique_ptr<TDumpWriter> MakeSrecWriter();

} // namespace quorvel::formats
