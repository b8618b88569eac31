// Keeps Qt's console messages of one call from being printed.
#pragma once

#include <functional>
#include <initializer_list>

namespace quorvel {

// Runs `call`; Qt's messages that start with one of `messageStarts` are dropped while
// it runs, every other message goes where it would have gone.
void RunWithoutMessages(std::initializer_list<const char*> messageStarts,
                        const std::function<void()>& call);

} // namespace quorvel
