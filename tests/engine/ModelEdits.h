// Random edits of a text of pieces and of a plain string alike, for the tests that
// read the two against each other after each edit.
#pragma once

#include "engine/TextPieces.h"

#include <algorithm>
#include <cstddef>
#include <random>
#include <string>

namespace quorvel::test {

// One edit at a random place of at most `most` characters removed: when `move` and
// there is a range, that range moved elsewhere by its pieces (as undo puts text back);
// otherwise the range replaced with `inserted()`.
template <class Inserted>
void EditBoth(TPieceText& text, std::string& model, TAddedText& added, std::mt19937& random,
              std::size_t most, bool move, Inserted&& inserted) {
    const std::size_t pos = random() % (model.size() + 1);
    const std::size_t removed = std::min<std::size_t>(random() % most, model.size() - pos);
    if (move && removed > 0) {
        const TPieceList moved = text.Pieces(pos, removed);
        const std::string movedText = model.substr(pos, removed);
        text.Replace(pos, removed, {});
        model.erase(pos, removed);
        const std::size_t to = random() % (model.size() + 1);
        text.Replace(to, 0, moved);
        model.insert(to, movedText);
    } else {
        const std::string insertedText = inserted();
        text.Replace(pos, removed, added.Add(insertedText));
        model.replace(pos, removed, insertedText);
    }
}

} // namespace quorvel::test
