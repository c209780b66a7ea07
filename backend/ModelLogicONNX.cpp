/*
 * Runs an ONNX network through the ONNX Runtime C API. The constructor makes the environment and
 * registers a shared CPU arena; loadModelEx stores the model's details, and createSession builds a
 * session with DirectML options where they can be set up, else CPU options, then
 * readModelSignature caches input and output names and shapes. runSession wraps caller buffers as
 * tensors of those shapes and, when output 0 has a fixed float shape, lets the run write straight
 * into an output record; getModelOutput turns a result tensor into an image record. Failures raise
 * errorCount and join a process-wide error text.
 */
#include "ModelLogicONNX.h"

#include <algorithm>
#include <cmath>
#include <iostream>
#include <iterator>
#include <new>

#include "BackendImages.h"
#include "RuntimeLibraries.h"
#include "platform/Graphics.h"
#include "platform/Processors.h"

namespace synaplex {

namespace {

// Failures of every runner in the process, appended and never cleared. Only
// the newest are kept, so that a failure repeated on every frame neither grows
// without end nor pushes the current reason out of the caller's buffer.
std::string runnerErrorText;
constexpr size_t runnerErrorTextLimit = 768;

// With a text of 800 characters, excess is 32 and the search starts at index 31; a newline at,
// say, 40 means 41 characters go and 759 stay. Erasing through the first newline at or after index
// excess - 1 always removes at least the excess.
void appendRunnerError(const std::string& message) {
    runnerErrorText += message + "\n";
    if (runnerErrorText.size() <= runnerErrorTextLimit) return;
    // Drop the oldest whole lines; a single message longer than the limit keeps its beginning.
    const size_t excess = runnerErrorText.size() - runnerErrorTextLimit;
    const size_t lineEnd = runnerErrorText.find('\n', excess - 1);
    // A newline is always found, since the text has just ended with one. When only that final
    // newline is found, the new message alone exceeds the limit and is cut to 767 characters plus
    // its newline.
    if (lineEnd + 1 < runnerErrorText.size()) runnerErrorText.erase(0, lineEnd + 1);
    else runnerErrorText.assign(message, 0, runnerErrorTextLimit - 1).push_back('\n');
}

int64_t elementCount(const std::vector<int64_t>& shape) {
    int64_t count = 1;
    for (int64_t dimension : shape) count *= dimension;
    return count;
}

struct OutputShape {
    int64_t width, height, channels;
};

// How an output tensor's dimensions read as an image.
OutputShape mapOutputShape(const std::vector<int64_t>& d, int32_t outputLayout) {
    // Each result is width, height, channels. A rank-4 [1, 3, 256, 256] under layout 0 reads as
    // 256 x 256 x 3, and [1, 256, 256, 3] under layout 1 reads the same; any other layout gives
    // d[0] x 1 x 4. Other ranks become a row of d[0] pixels with one channel per dimension, so
    // [10, 5] is 10 x 1 x 2.
    const auto rank = static_cast<int64_t>(d.size());
    // A rank-1 [n] reads as a column 1 wide and n high with one channel.
    if (rank == 1) return {1, d[0], 1};
    if (rank == 4 && outputLayout == 0) return {d[2], d[3], d[1]};
    if (rank == 4 && outputLayout == 1) return {d[1], d[2], d[3]};
    if (rank == 4) return {d[0], 1, 4};
    return {rank == 0 ? 1 : d[0], 1, rank};
}

}  // namespace

// check throws on a failed status, so a failing step ends construction with that exception.
ModelLogicONNX::ModelLogicONNX() {
    const OrtApi& api = ort();
    environment = makeOwned<OrtEnv>([&](OrtEnv** out) {
        return api.CreateEnvWithGlobalThreadPools(ORT_LOGGING_LEVEL_WARNING, "", nullptr, out);
    });
    // Windows builds send their events through the system's event tracing,
    // which the process's opt-out variable does not reach.
    check(api.DisableTelemetryEvents(environment.get()));
    check(api.SetLanguageProjection(environment.get(), ORT_PROJECTION_CPLUSPLUS));
    shareCpuArena();
    sessionOptions = makeOwned<OrtSessionOptions>(api.CreateSessionOptions);
}

ModelLogicONNX::~ModelLogicONNX() {
    std::cout << "Dealloc ModelLogicONNX" << std::endl;
    // The two alternating output records are freed here; the owner objects release the session,
    // options and environment.
    for (ImageRecord& output : outputs) image::release(output);
}

void ModelLogicONNX::shareCpuArena() {
    // Chunks above the largest block that Linux's allocator would keep in a
    // thread's heap (32 MiB), so that the tensors' memory comes from the system
    // and goes back to it when the session ends.
    constexpr size_t chunkBytes = size_t{64} << 20;
    // The first chunk and each growth chunk are both 64 MiB (67108864 bytes); keys and values pair
    // up by position.
    const char* keys[] = {"initial_chunk_size_bytes", "initial_growth_chunk_size_bytes"};
    const size_t values[] = {chunkBytes, chunkBytes};
    const OrtApi& api = ort();
    OrtOwner<OrtArenaCfg> arena = makeOwned<OrtArenaCfg>(
        [&](OrtArenaCfg** out) { return api.CreateArenaCfgV2(keys, values, std::size(keys), out); });
    OrtOwner<OrtMemoryInfo> memoryInfo = makeOwned<OrtMemoryInfo>(
        [&](OrtMemoryInfo** out) { return api.CreateCpuMemoryInfo(OrtArenaAllocator, OrtMemTypeDefault, out); });
    // The environment is one per process; each runner registers the arena anew,
    // and sessions made before keep the one they took.
    check(api.CreateAndRegisterAllocator(environment.get(), memoryInfo.get(), arena.get()));
}

bool ModelLogicONNX::loadModel(const void* modelBytes, int32_t size, const std::string& newInputName,
                               const std::string& newOutputName) {
    return loadModelEx(modelBytes, size, newInputName, newOutputName, 1, 1);
}

bool ModelLogicONNX::loadModelEx(const void* modelBytes, int32_t size, const std::string& newInputName,
                                 const std::string& newOutputName, int32_t newExtraLoadValue,
                                 int32_t newOutputLayout) {
    // The arguments are stored before the session is tried, so they hold even when the load fails;
    // modelData only points at the caller's bytes.
    modelData = modelBytes;
    modelSize = size;
    inputName = newInputName;
    outputName = newOutputName;
    extraLoadValue = newExtraLoadValue;
    outputLayout = newOutputLayout;
    // The GPU is always requested; createSession falls back to the CPU where the GPU cannot be
    // configured.
    return createSession(modelBytes, static_cast<uint32_t>(size), newInputName, newOutputName, true);
}

int32_t ModelLogicONNX::releaseModel() {
    // The environment stays until destruction, so a later load still works.
    outputValues.clear();
    session.reset();
    loaded = false;
    return 0;
}

void ModelLogicONNX::reportError(const std::string& message) {
    ++errorCount;
    appendRunnerError(message);
}

bool ModelLogicONNX::configureGpu() {
    const OrtApi& api = ort();
    // Fresh options for each attempt, so nothing from a previous load carries over.
    sessionOptions = makeOwned<OrtSessionOptions>(api.CreateSessionOptions);

    char** providers = nullptr;
    int providerCount = 0;
    check(api.GetAvailableProviders(&providers, &providerCount));
    const std::vector<std::string> names(providers, providers + providerCount);
    ignore(api.ReleaseAvailableProviders(providers, providerCount));
    // Without the DirectML provider in this runtime, the load goes on with the CPU.
    if (std::find(names.begin(), names.end(), "DmlExecutionProvider") == names.end()) return false;

    // The session options keep their own references to the devices.
    platform::GpuDevices devices;
    platform::createGpuDevices(runtimeLibraries().directMl, devices);
    if (!devices.dmlDevice) return false;
    const void* dmlApi = nullptr;
    ignore(api.GetExecutionProviderApi("DML", ortApiVersion, &dmlApi));
    // Without the provider table, or when the provider cannot be appended, the
    // session would run on the CPU provider without the CPU settings: the GPU
    // counts as not configured and the CPU configuration takes over.
    const platform::DirectMlAppendFunction append = platform::directMlAppendFunction(dmlApi);
    if (!append) return false;
    check(api.SetSessionExecutionMode(sessionOptions.get(), ORT_SEQUENTIAL));
    ignore(api.AddSessionConfigEntry(sessionOptions.get(), "ep.dml.disable_graph_fusion", "1"));
    // A non-null status is the failure; it is printed and released. By then the options already
    // hold the GPU settings, which is why configureCpu starts from new ones.
    if (OrtStatus* status = append(sessionOptions.get(), devices.dmlDevice, devices.commandQueue)) {
        std::cout << "DirectML provider not appended: " << api.GetErrorMessage(status) << std::endl;
        api.ReleaseStatus(status);
        return false;
    }
    return true;
}

void ModelLogicONNX::configureCpu() {
    const OrtApi& api = ort();
    sessionOptions = makeOwned<OrtSessionOptions>(api.CreateSessionOptions);
    check(api.SetSessionLogSeverityLevel(sessionOptions.get(), 0));
    // Five threads each, or one per processor the process may run on when it
    // has fewer: threads beyond those only take turns on the same cores.
    const int threads = static_cast<int>(std::min(platform::usableProcessorCount(), 5u));
    // With 16 usable processors threads is 5; with 2 it is 2. The same count is used within and
    // across operators.
    check(api.SetIntraOpNumThreads(sessionOptions.get(), threads));
    check(api.SetInterOpNumThreads(sessionOptions.get(), threads));
    // Makes the session take the 64 MiB-chunk arena that shareCpuArena registered on the
    // environment.
    check(api.AddSessionConfigEntry(sessionOptions.get(), "session.use_env_allocators", "1"));
    // Idle workers sleep instead of spinning, so the tile work between runs
    // keeps the cores when there are fewer of them than workers.
    check(api.AddSessionConfigEntry(sessionOptions.get(), "session.intra_op.allow_spinning", "0"));
    check(api.AddSessionConfigEntry(sessionOptions.get(), "session.inter_op.allow_spinning", "0"));
}

bool ModelLogicONNX::createSession(const void* data, uint32_t size, const std::string& newInputName,
                                   const std::string& newOutputName, bool gpuRequested) {
    // Cleared at each load, so getErrorCount counts the failures of this load and of the runs
    // after it.
    errorCount = 0;
    bool gpuConfigured = false;
    // A GPU set-up that returns false falls through to the CPU; one that throws ends the load.
    if (gpuRequested) {
        try {
            gpuConfigured = configureGpu();
        } catch (const std::exception& error) {
            // A failed GPU set-up keeps the previous session and `loaded` as they were.
            std::cout << "GPU ERROR: " << error.what() << std::endl;
            reportError(error.what());
            return false;
        }
    }
    try {
        if (!gpuConfigured) configureCpu();
        const OrtApi& api = ort();
        session = makeOwned<OrtSession>([&](OrtSession** out) {
            return api.CreateSessionFromArray(environment.get(), data, size, sessionOptions.get(), out);
        });
        // A signature that cannot be read fails the load with loaded false, even though the
        // session has already been replaced.
        readModelSignature();
        loaded = true;
        // Empty names keep the stored ones; these names are printed, but runs use the names read
        // from the signature.
        if (!newInputName.empty()) inputName = newInputName;
        if (!newOutputName.empty()) outputName = newOutputName;
        std::cout << "Input Name: " << inputName << std::endl;
        std::cout << "Output Name: " << outputName << std::endl;
        return true;
    } catch (const std::exception& error) {
        loaded = false;
        reportError(error.what());
        return false;
    }
}

void ModelLogicONNX::readModelSignature() {
    const OrtApi& api = ort();
    OrtAllocator* allocator = nullptr;
    check(api.GetAllocatorWithDefaultOptions(&allocator));

    // One description per side lets inputs and outputs share the loop; names and shapes are
    // references to this runner's members.
    struct Side {
        const char* label;
        decltype(api.SessionGetInputCount) count;
        decltype(api.SessionGetInputName) name;
        decltype(api.SessionGetInputTypeInfo) typeInfo;
        std::vector<std::string>& names;
        std::vector<std::vector<int64_t>>& shapes;
        bool printType;
    };
    const Side sides[] = {
        {"Input ", api.SessionGetInputCount, api.SessionGetInputName, api.SessionGetInputTypeInfo, inputNames,
         inputShapes, true},
        {"Output ", api.SessionGetOutputCount, api.SessionGetOutputName, api.SessionGetOutputTypeInfo,
         outputNames, outputShapes, false},
    };
    for (const Side& side : sides) {
        size_t count = 0;
        check(side.count(session.get(), &count));
        side.names.clear();
        side.shapes.clear();
        // Reset before output 0 is reached, so a network with no outputs leaves it false.
        if (!side.printType) firstOutputFixed = false;
        std::cout << "Number of " << (side.printType ? "inputs" : "outputs") << " = " << count << std::endl;
        for (size_t i = 0; i < count; ++i) {
            char* name = nullptr;
            check(side.name(session.get(), i, allocator, &name));
            side.names.emplace_back(name);
            // The runtime's copy of the name goes back to its allocator once it is in the vector.
            ignore(api.AllocatorFree(allocator, name));
            std::cout << side.label << i << " : name =" << side.names.back() << std::endl;

            auto typeInfo =
                makeOwned<OrtTypeInfo>([&](OrtTypeInfo** out) { return side.typeInfo(session.get(), i, out); });
            const OrtTensorTypeAndShapeInfo* tensorInfo = nullptr;
            check(api.CastTypeInfoToTensorInfo(typeInfo.get(), &tensorInfo));
            // A non-tensor input or output throws, which createSession turns into a failed load.
            if (!tensorInfo) throw std::runtime_error(side.label + side.names.back() + " is not a tensor");
            ONNXTensorElementDataType type{};
            check(api.GetTensorElementType(tensorInfo, &type));
            if (side.printType) std::cout << side.label << i << " : type = " << type << std::endl;
            size_t rank = 0;
            check(api.GetDimensionsCount(tensorInfo, &rank));
            std::vector<int64_t> shape(rank);
            check(api.GetDimensions(tensorInfo, shape.data(), rank));
            std::cout << side.label << i << " : num_dims = " << rank << std::endl;
            // Only output 0 decides: it must be float with every dimension known and positive,
            // checked before symbolic ones become 1. [1, 3, 512, 512] qualifies; [-1, 3, 512, 512]
            // does not.
            if (!side.printType && i == 0)
                firstOutputFixed = type == ONNX_TENSOR_ELEMENT_DATA_TYPE_FLOAT &&
                                   std::all_of(shape.begin(), shape.end(), [](int64_t d) { return d > 0; });
            // A symbolic dimension (-1) reads as 1.
            for (size_t j = 0; j < rank; ++j) {
                // So [-1, 3, 512, 512] is stored as [1, 3, 512, 512], and inputElementCount gives
                // 786432.
                shape[j] = std::abs(shape[j]);
                std::cout << side.label << i << " : dim[" << j << "] =" << shape[j] << std::endl;
            }
            side.shapes.push_back(std::move(shape));
        }
    }
}

int64_t ModelLogicONNX::inputElementCount(int32_t index) {
    if (!loaded || index < 0 || static_cast<size_t>(index) >= inputShapes.size()) return -1;
    return elementCount(inputShapes[index]);
}

bool ModelLogicONNX::runSession(const std::vector<RunInput>& inputs, ImageRecord* firstOutput) {
    // Exactly one buffer per network input is required; a mismatch returns false without an error
    // entry.
    if (!loaded || inputs.size() != inputNames.size()) return false;
    const OrtApi& api = ort();
    auto memoryInfo = makeOwned<OrtMemoryInfo>(
        [&](OrtMemoryInfo** out) { return api.CreateCpuMemoryInfo(OrtDeviceAllocator, OrtMemTypeCPU, out); });

    // The tensors wrap the callers' buffers with the network's own shapes.
    std::vector<OrtOwner<OrtValue>> inputValues;
    for (size_t i = 0; i < inputs.size(); ++i) {
        const std::vector<int64_t>& shape = inputShapes[i];
        const int64_t count = elementCount(shape);
        // A buffer may be longer than the network reads, and only the first count floats are
        // wrapped; a shorter or null one is reported and returns false.
        if (!inputs[i].data || inputs[i].sampleCount < count) {
            reportError("Error: input " + std::to_string(i) + " holds " + std::to_string(inputs[i].sampleCount) +
                        " samples, the network reads " + std::to_string(count) + "!");
            return false;
        }
        // The tensor wraps the caller's floats without copying, so the buffer must stay valid
        // until Run returns, which happens within this call.
        inputValues.push_back(makeOwned<OrtValue>([&](OrtValue** out) {
            return api.CreateTensorWithDataAsOrtValue(memoryInfo.get(), const_cast<float*>(inputs[i].data),
                                                      static_cast<size_t>(count) * sizeof(float), shape.data(),
                                                      shape.size(), ONNX_TENSOR_ELEMENT_DATA_TYPE_FLOAT, out);
        }));
    }

    std::vector<const char*> inputNamePointers, outputNamePointers;
    std::vector<const OrtValue*> inputPointers;
    for (size_t i = 0; i < inputs.size(); ++i) {
        inputNamePointers.push_back(inputNames[i].c_str());
        inputPointers.push_back(inputValues[i].get());
    }
    for (const std::string& name : outputNames) outputNamePointers.push_back(name.c_str());
    // Null entries ask the runtime to allocate those outputs; a preset entry is written in place.
    std::vector<OrtValue*> results(outputNames.size(), nullptr);
    // Saves copying each run's result out of a tensor of ONNX Runtime's own.
    OrtOwner<OrtValue> boundOutput;
    if (firstOutput && firstOutputFixed) {
        const std::vector<int64_t>& shape = outputShapes[0];
        const OutputShape image = mapOutputShape(shape, outputLayout);
        const int64_t count = elementCount(shape);
        // Binding needs the image reading to cover the whole tensor and fit 32 bits: [1, 256, 256,
        // 3] under layout 1 is 256 x 256 x 3 = 196608, the element count. Otherwise, or if the
        // record cannot take that shape, the runtime allocates as usual.
        if (count > 0 && image.width * image.height * image.channels == count && image.width <= INT32_MAX &&
            image.height <= INT32_MAX && image.channels <= INT32_MAX &&
            image::allocate(*firstOutput, static_cast<int32_t>(image.width), static_cast<int32_t>(image.height),
                            static_cast<int32_t>(image.channels))) {
            boundOutput = makeOwned<OrtValue>([&](OrtValue** out) {
                return api.CreateTensorWithDataAsOrtValue(memoryInfo.get(), firstOutput->data,
                                                          static_cast<size_t>(count) * sizeof(float), shape.data(),
                                                          shape.size(), ONNX_TENSOR_ELEMENT_DATA_TYPE_FLOAT, out);
            });
            results[0] = boundOutput.get();
        }
    }
    // The status is checked only after the results have owners, so the tensors are freed on
    // failure too.
    OrtStatus* status = api.Run(session.get(), nullptr, inputNamePointers.data(), inputPointers.data(),
                                inputPointers.size(), outputNamePointers.data(), outputNamePointers.size(),
                                results.data());
    std::vector<OrtOwner<OrtValue>> produced;
    for (OrtValue* value : results) {
        // The bound output's owner is moved over instead of wrapping the same value a second time,
        // which would release it twice.
        if (boundOutput && value == boundOutput.get())
            produced.push_back(std::move(boundOutput));
        else
            produced.emplace_back(value);
    }
    try {
        check(status);
    } catch (const OrtStatusError& error) {
        // Callers report the failure in their own words; ONNX Runtime's reason is kept here.
        reportError(error.what());
        // The exception goes on to the caller instead of a false return, and the previous results
        // stay in outputValues.
        throw;
    }
    outputValues = std::move(produced);
    return true;
}

int32_t ModelLogicONNX::getModelOutput(ImageRecord& record, size_t index) {
    // A network with no outputs, or an index past them, is reported and returns 0.
    if (index >= outputValues.size()) {
        reportError("Error: output tensors < output index!");
        return 0;
    }
    const OrtApi& api = ort();
    OrtValue* value = outputValues[index].get();
    auto info = makeOwned<OrtTensorTypeAndShapeInfo>(
        [&](OrtTensorTypeAndShapeInfo** out) { return api.GetTensorTypeAndShape(value, out); });
    ONNXTensorElementDataType type{};
    check(api.GetTensorElementType(info.get(), &type));
    size_t rank = 0;
    check(api.GetDimensionsCount(info.get(), &rank));
    std::vector<int64_t> dimensions(rank);
    check(api.GetDimensions(info.get(), dimensions.data(), rank));
    float* samples = nullptr;
    check(api.GetTensorMutableData(value, reinterpret_cast<void**>(&samples)));

    const OutputShape shape = mapOutputShape(dimensions, outputLayout);
    // For example, an output [1, 1, 1, 1] under layout 2 reads as 1 x 1 x 4 = 4 samples from a
    // tensor of 1, and is rejected.
    const int64_t count = shape.width * shape.height * shape.channels;
    // Some layouts name more samples than a small tensor holds; never read past
    // it. An output without samples is no image either.
    if (type != ONNX_TENSOR_ELEMENT_DATA_TYPE_FLOAT || count == 0 || count > elementCount(dimensions) ||
        shape.width > INT32_MAX || shape.height > INT32_MAX || shape.channels > INT32_MAX) {
        // On rejection the record is emptied, so callers get no image rather than the previous
        // one.
        image::release(record);
        reportError("Error: output tensor is not a float image!");
        return 0;
    }
    if (!image::allocate(record, static_cast<int32_t>(shape.width), static_cast<int32_t>(shape.height),
                      static_cast<int32_t>(shape.channels))) {
        reportError("Error: Not enough memory!");
        return 0;
    }
    // A bound output is in the record already.
    if (samples != record.data) std::copy_n(samples, count, record.data);
    // The sample count is the result, and 0 always means failure, since an accepted image has a
    // count above 0.
    return static_cast<int32_t>(std::min<int64_t>(count, INT32_MAX));
}

ImageRecord& ModelLogicONNX::nextOutputImage() {
    // Alternates between the two records: runs A, B and C use records 0, 1 and 0, so A's samples
    // stay intact through B and are overwritten by C.
    ImageRecord& output = outputs[nextOutput];
    nextOutput = 1 - nextOutput;
    return output;
}

ImageRecord ModelLogicONNX::runModel(const float* data, int32_t width, int32_t height, int32_t channels) {
    std::cout << "runModel " << width << " " << height << " " << channels << std::endl;
    ImageRecord& output = nextOutputImage();
    // The count is formed in 64 bits: 50000 x 50000 x 3 is 7.5 billion, beyond int32_t.
    if (!runSession({{data, int64_t{width} * height * channels}}, &output)) return {};
    // The return value is ignored; a non-float or non-image output empties the record, and that
    // empty record is what is returned.
    getModelOutput(output, 0);
    std::cout << " check upd " << std::endl;
    std::cout << "getModelOutput " << output.width << " " << output.height << " " << output.numChannels << std::endl;
    // The returned copy shares the runner's samples, which stay valid until the run after the
    // next.
    return output;
}

float* ModelLogicONNX::runModel2Inputs(const float* first, const float* second, int32_t width, int32_t height,
                                       int32_t channels, int32_t* outputCount) {
    const int64_t count = int64_t{width} * height * channels;
    ImageRecord& output = nextOutputImage();
    // Both inputs are taken to hold the same width x height x channels; outputCount receives the
    // number of network outputs, not samples.
    if (!runSession({{first, count}, {second, count}}, &output)) return nullptr;
    getModelOutput(output, 0);
    if (outputCount) *outputCount = static_cast<int32_t>(outputValues.size());
    return output.data;
}

float* ModelLogicONNX::runModel3Inputs(const ImageRecord& first, const ImageRecord& second,
                                       const ImageRecord& third, int32_t* outputCount) {
    auto input = [](const ImageRecord& image) {
        // Each input's count comes from its own record, so the three may differ in shape.
        return RunInput{image.data, int64_t{image.width} * image.height * image.numChannels};
    };
    ImageRecord& output = nextOutputImage();
    if (!runSession({input(first), input(second), input(third)}, &output)) return nullptr;
    getModelOutput(output, 0);
    if (outputCount) *outputCount = static_cast<int32_t>(outputValues.size());
    return output.data;
}

uint8_t* ModelLogicONNX::predictBytes(const float* data, int32_t width, int32_t height, int32_t channels,
                                      int32_t* channelCount, bool argmax, float scale) {
    // No output record is passed, so nothing is bound; the runtime allocates, and the result is
    // copied into a local image that is freed on return.
    if (!runSession({{data, int64_t{width} * height * channels}})) return nullptr;
    OwnedImage result;
    const int64_t count = getModelOutput(result.record(), 0);
    if (count == 0) return nullptr;
    const ImageRecord& values = result.record();
    if (channelCount) *channelCount = values.numChannels;
    // Sized for what is written: one byte per pixel with argmax, else one per sample.
    const int64_t pixels = int64_t{values.width} * values.height;
    // For a 256 x 256 x 4 output this is 65536 bytes with argmax and 262144 without.
    uint8_t* bytes = new (std::nothrow) uint8_t[argmax ? pixels : count];
    if (!bytes) return nullptr;
    if (argmax) {
        argmaxChannels(values.data, bytes, count, values.numChannels);
    } else {
        for (int64_t i = 0; i < count; ++i) {
            // Truncation toward zero, then clamping; NaN becomes 0.
            const float scaled = values.data[i] * scale;
            // With scale 255: 0.5 gives 127.5, stored as 127; 1.2 gives 255; 0.003 gives 0.765,
            // which is below 1, so 0; -0.2 gives 0.
            bytes[i] = scaled >= 255.0f ? 255 : scaled >= 1.0f ? static_cast<uint8_t>(scaled) : 0;
        }
    }
    std::cout << " ------------------ check runModel ---------------- " << std::endl;
    return bytes;
}

std::string ModelLogicONNX::getRunnerErrorText() {
    // Reading the text resets only this runner's count; the shared text keeps every runner's
    // messages, trimmed to the newest.
    errorCount = 0;
    return runnerErrorText;
}

void argmaxChannels(const float* values, uint8_t* bytes, int64_t count, int32_t channels) {
    // A zero channel count would divide by zero below, and a null target is skipped.
    if (!bytes || channels == 0) return;
    const int64_t pixels = count / channels;
    for (int64_t p = 0; p < pixels; ++p) {
        const float* pixel = values + p * channels;
        int32_t best = 0;
        for (int32_t c = 1; c < channels; ++c)
            if (pixel[c] > pixel[best]) best = c;
        bytes[p] = static_cast<uint8_t>(best);
    }
}

}  // namespace synaplex
