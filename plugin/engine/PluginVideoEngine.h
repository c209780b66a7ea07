#pragma once
// The one processing object of the process: its frame images, its settings
// and the model object that binds the inference backend. It turns a float
// RGB frame into the retouched frame, one frame at a time.

#include <cstdint>
#include <mutex>
#include <string>

#include "AIObject.h"
#include "ImageRecord.h"
#include "platform/EffectHost.h"

namespace shadelift {

// The control values the pipeline reads.
struct EngineSettings {
    double sensitivity = 100.0;
    double warmth = 0.0;
    int32_t portraitScale = 1;    // 0 Close-up, 1 Half-length, 2 Full-length
    int32_t inputColorspace = 0;  // 0 Rec. 709, 1 Log
    int32_t showMask = 0;
    // Retouch all skin of the frame, as before faces were found: for footage whose faces the detector misses.
    bool allSkin = false;
};

class PluginVideoEngine {
public:
    PluginVideoEngine() = default;
    PluginVideoEngine(const PluginVideoEngine&) = delete;
    PluginVideoEngine& operator=(const PluginVideoEngine&) = delete;
    virtual ~PluginVideoEngine();

    // Loads the backend and the embedded network; messages tell the user what failed.
    virtual bool initialize(const void* pluginModule, void* parentWindow);
    virtual void log(std::string text);
    virtual bool prepareFrame(int32_t frameWidth, int32_t frameHeight);
    // The frame pipeline: returns the retouched frame (or the input on failure).
    virtual ImageRecord& process(int32_t frameTime, bool inputChanged);
    virtual ImageRecord& inputImage();
    virtual bool setParameters(host::ParamList parameters);
    virtual bool allocateImages(int32_t frameWidth, int32_t frameHeight);
    virtual bool allocateGpuBuffers(int32_t frameWidth, int32_t frameHeight);
    virtual bool disposeImages();
    virtual bool releaseGpuBuffers();
    // Releases the backend and its network before the library is unloaded:
    // ONNX Runtime's threads cannot end while the system unloads a library.
    // The next initialize loads them again.
    virtual void releaseBackend();
    // Forgets the backend without calling it, for when it can no longer be
    // released safely; its library stays loaded for the life of the process.
    void abandonBackend();

    std::string statusText() const { return statusText_; }

    // The working-scale divisor for a frame: larger frames and closer framing divide more.
    static int32_t computeDownscaleFactor(int32_t scaleBase, int32_t portraitScale, int32_t frameWidth,
                                          int32_t frameHeight);
    // Applies the Log input curve when `colorspace` is 1; otherwise leaves dst alone.
    static void convertLogInput(const float* src, float* dst, int32_t frameWidth, int32_t frameHeight,
                                int32_t colorspace);

protected:
    EngineSettings settings;
    int32_t width = 0;
    int32_t height = 0;
    int32_t preparedWidth = 0;
    int32_t preparedHeight = 0;
    ImageRecord inputBuffer;
    ImageRecord networkInput;
    ImageRecord outputBuffer;
    ImageRecord correctionMap;
    std::mutex frameLock;
    std::mutex processLock;
    std::string statusText_;
    AIObject model;
    // What the correction map was computed from besides the frame's samples: a
    // map made for another colour space or working scale is not reused, and no
    // map is reused after an allocation or a failed inference.
    struct CorrectionMapSource {
        bool valid = false;
        int32_t inputColorspace = 0;
        int32_t downscaleFactor = 1;
        bool allSkin = false;
    };
    CorrectionMapSource mapSource;

private:
    void runInference(float* nnOutput, uint64_t byteCount, float* src, int32_t frameWidth, int32_t frameHeight,
                      int32_t channels, int32_t tileSize, int32_t innerSize, int32_t downscale);
    // The correction map within the faces of the frame whose network input is `src`.
    void retouchFaces(float* src);
    // The network's input for the frame in inputBuffer: inputBuffer itself
    // when its samples need no change, else networkInput.
    float* prepareNetworkInput();
    ImageRecord& passInputThrough();
};

}  // namespace shadelift
