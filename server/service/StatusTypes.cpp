/*
 * Maps each connection status code to its row's status word; kConnAnswered, kConnNew and unknown
 * codes yield the empty word.
 */
#include "server/service/StatusTypes.h"

#include "common/db/Tables.h"

namespace vm {

const char* StatusWordOf(ConnectionStatus code) {
    switch (code) {
        case kConnPaperSent: return kStatusLoggedIn;
        case kConnAnswering: return kStatusAnswering;
        case kConnHandedIn: return kStatusDone;
        case kConnLost: return kStatusDisconnected;
        default: return "";
    }
}

}  // namespace vm
