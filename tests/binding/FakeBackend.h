#pragma once
// What a fake backend library reports of the calls it received.

#include <string>
#include <vector>

// Exported by every fake backend: one line per call, in order, reading the
// function's name, then the context it got ("ctx" for the fake's own, "null"
// for none, "foreign" for any other), then its other arguments.
using FakeCallsFunction = const std::vector<std::string>* (*)();
constexpr const char* fakeCallsSymbol = "fakeCalls";

// What the fake's tiled prediction does: hand the samples back as its result
// (the default), return a map of one value everywhere, or fail (null).
enum class FakePrediction { echo, uniform, fail };
// Exported by every fake backend: sets what the next predictions do.
using FakeSetPredictionFunction = void (*)(FakePrediction, float value);
constexpr const char* fakeSetPredictionSymbol = "fakeSetPrediction";
// Exported by every fake backend: the samples of the latest tiled prediction.
using FakeReceivedSamplesFunction = const std::vector<float>* (*)();
constexpr const char* fakeReceivedSamplesSymbol = "fakeReceivedSamples";
