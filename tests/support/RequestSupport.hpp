// A whole request through a request automaton, as the session hands it over.
#pragma once

#include "bridge/CommunicationPushdownAutomaton.hpp"

#include <string>

namespace zultest {

// The request with a 9-character tag; `text` receives the answer block's text (freed here).
// False: the request was refused.
inline bool sendRequest(IPC_ZUL44_::CommunicationPushdownAutomaton& automaton, const std::string& json,
                        std::string* text) {
    char* block = nullptr;
    int length = 0;
    const bool goOn = automaton("123456789" + json, block, length);
    *text = block != nullptr ? std::string(block) : std::string();
    if (block != nullptr)
        GS_free(block);
    return goOn;
}

} // namespace zultest
