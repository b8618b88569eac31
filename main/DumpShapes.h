// The shapes that the window writes bytes in (Edit, Copy as; File, Export to file,
// Dump...): each with its writer from the formats library, the names the window gives
// it, and how short its text can be for a count of bytes.
#pragma once

#include "formats/Dump.h"

#include <QString>

#include <cstdint>
#include <memory>
#include <span>

namespace quorvel {

struct TDumpShape {
    const char* item;    // the Copy as item's object name after "MenuEditCopyAs"; none: no item
    const char* caption; // the Copy as item's caption, with its accelerator
    const char* name;    // in the status texts: "Hex bytes as %1"
    const char* filter;  // the save dialog's name filter
    std::unique_ptr<formats::TDumpWriter> (*writer)();
    // The text holds at least `perBytes` characters for each `bytes` bytes.
    unsigned perBytes;
    unsigned bytes;
};

// In the order of the save dialog's filters; those with an item, in the order of the menu.
std::span<const TDumpShape> DumpShapes();

// A length that the text of `count` bytes in `shape` is not shorter than, or one past
// `limit` when the text is longer than `limit`.
std::uint64_t LeastDumpLength(const TDumpShape& shape, std::uint64_t count, std::uint64_t limit);

// The translated texts of a shape.
QString ShapeCaption(const TDumpShape& shape);
QString ShapeName(const TDumpShape& shape);
QString ShapeFilter(const TDumpShape& shape);

} // namespace quorvel
