#pragma once
// Network play from a page: through a room server, over a WebSocket.
#include "base/host.h"
#include "host/options.h"

namespace zax {

// Creates, joins or watches the room the options name (--online URL with
// --create, --room or --watch) and plays the match on `host`; the exit status.
int playOnline(Host& host, Options options);

} // namespace zax
