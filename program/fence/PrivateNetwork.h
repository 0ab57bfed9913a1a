#pragma once
// A network of the test's own, entered first thing in a test binary's main(), before
// any thread exists: a private mount and network namespace (and, when not root, a
// user namespace mapping the user to itself), its loopback up, and /etc/resolv.conf
// naming a resolver the test runs on 127.0.0.1. Whatever the test starts inherits it,
// so nothing it starts can reach the machine's network or resolver.

#include <string>

namespace jh::test {

// Empty when the process now runs in its own network; otherwise why not, in words.
std::string enterPrivateNetwork();

// What main() got from `enterPrivateNetwork`, for the binary's tests to fail with.
std::string& privateNetworkError();

// The interfaces of the network namespace of process `pid` that are up ("lo" and the
// like), read from inside it; `error` says why they could not be read.
std::string interfacesUp(int pid, std::string& error);

}  // namespace jh::test
