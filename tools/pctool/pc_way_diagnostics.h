// Who serves which way of the channel for PC tools: what a tool adds to its error when the
// simulator's share or window of its way is not there.
#pragma once

#include <string>

// Why no simulator serves a way, after the share or window that is not there: `name` is the
// way's request share or window without the name prefix, `window` its request window (for a
// window way the same), `share` whether the way is a share way. A simulator that runs under
// this tool's name prefix serves other ways (the port or address was given wrong): those are
// named. Else none runs, or it is restarting, and the prefixes under which one serves the way
// are named.
std::string PcWayNotServed(const std::string& name, const std::string& window, bool share);
