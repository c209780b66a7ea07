#pragma once
// What a fake backend library reports of the calls it received.

#include <string>
#include <vector>

// Exported by every fake backend: one line per call, in order, reading the
// function's name, then the context it got ("ctx" for the fake's own, "null"
// for none, "foreign" for any other), then its other arguments.
using FakeCallsFunction = const std::vector<std::string>* (*)();
constexpr const char* fakeCallsSymbol = "fakeCalls";
