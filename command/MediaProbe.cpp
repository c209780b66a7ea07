#include "MediaProbe.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>
#include <set>
#include <sstream>

#include "CommandFailure.h"
#include "Ffmpeg.h"

namespace shadelift::cli {

namespace {

using Fields = std::map<std::string, std::string>;

// ffprobe's flat output: key=value lines, text values in quotes.
Fields parseFlat(const std::string& text) {
    Fields fields;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        const size_t equals = line.find('=');
        if (equals == std::string::npos) continue;
        std::string value = line.substr(equals + 1);
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);
        fields[line.substr(0, equals)] = value;
    }
    return fields;
}

std::string known(const Fields& fields, const std::string& key) {
    const auto found = fields.find(key);
    if (found == fields.end() || found->second == "unknown" || found->second == "N/A") return {};
    return found->second;
}

double seconds(const Fields& fields, const std::string& key) { return std::atof(known(fields, key).c_str()); }

// "0/0" and the like are no rate.
bool isRate(const std::string& rate) {
    const size_t slash = rate.find('/');
    return slash != std::string::npos && std::atoi(rate.c_str()) > 0 && std::atoi(rate.c_str() + slash + 1) > 0;
}

// The display rotation among a stream's side data, in degrees.
int rotation(const Fields& fields, const std::string& streamPrefix) {
    const std::string sideData = streamPrefix + "side_data_list.side_data.";
    for (auto field = fields.lower_bound(sideData); field != fields.end() && field->first.starts_with(sideData); ++field)
        if (field->first.ends_with(".rotation")) return std::atoi(field->second.c_str());
    return 0;
}

std::vector<std::string> audioCodecs(const Fields& fields) {
    std::vector<std::string> codecs;
    for (int i = 0; fields.count("streams.stream." + std::to_string(i) + ".index"); ++i) {
        const std::string prefix = "streams.stream." + std::to_string(i) + ".";
        if (known(fields, prefix + "codec_type") == "audio") codecs.push_back(known(fields, prefix + "codec_name"));
    }
    return codecs;
}

std::optional<VideoStream> firstVideo(const Fields& fields) {
    for (int i = 0; fields.count("streams.stream." + std::to_string(i) + ".index"); ++i) {
        const std::string prefix = "streams.stream." + std::to_string(i) + ".";
        auto field = [&](const std::string& name) { return known(fields, prefix + name); };
        if (field("codec_type") != "video" || field("disposition.attached_pic") == "1") continue;
        VideoStream video;
        video.index = std::atoi(field("index").c_str());
        video.width = std::atoi(field("width").c_str());
        video.height = std::atoi(field("height").c_str());
        // The decoder turns the frames upright.
        if (std::abs(rotation(fields, prefix)) % 180 == 90) std::swap(video.width, video.height);
        const std::string rate = field("r_frame_rate");
        video.frameRate = isRate(rate) ? rate : field("avg_frame_rate");
        video.timeBase = field("time_base");
        video.startOffset = seconds(fields, prefix + "start_time") - seconds(fields, "format.start_time");
        video.pixelFormat = field("pix_fmt");
        const std::string aspect = field("sample_aspect_ratio");
        if (aspect != "0:1") video.sampleAspectRatio = aspect;
        video.colourSpace = field("color_space");
        video.colourPrimaries = field("color_primaries");
        video.colourTransfer = field("color_transfer");
        video.colourRange = field("color_range");
        video.audioCodecs = audioCodecs(fields);
        return video;
    }
    return std::nullopt;
}

// "30000/1001" as a number.
long double ratio(const std::string& rate) {
    return std::strtold(rate.c_str(), nullptr) / std::strtold(rate.c_str() + rate.find('/') + 1, nullptr);
}

std::optional<int64_t> storedTime(const std::string& text) {
    char* end = nullptr;
    const long long value = std::strtoll(text.c_str(), &end, 10);
    if (end == text.c_str()) return std::nullopt;
    return value;
}

// A video packet as ffprobe lists it, in decoding order.
struct Packet {
    std::optional<int64_t> time, decodingTime;
    bool key = false;
    bool discard = false;  // the container tells the player to drop it: an edit list's cut
};

std::vector<Packet> readPackets(const std::string& path, const VideoStream& video) {
    const auto probe = startFfmpeg({"ffprobe", "-v", "error", "-select_streams", std::to_string(video.index),
                                    "-show_entries", "packet=pts,dts,flags", "-of", "csv=p=0", "-i",
                                    ffmpegFileName(path)},
                                   platform::ChildStream::none, platform::ChildStream::collected);
    if (probe->wait() != 0)
        throw fileFailure(path, "is not an image or video that shadelift can read (" + ffmpegProblem(*probe) + ")");
    std::istringstream lines(probe->collectedOutput());
    std::vector<Packet> packets;
    for (std::string line; std::getline(lines, line);) {
        // "1024,512,K_": the times, then the flags, a letter each ("N/A" for a time not stored).
        std::istringstream fields(line);
        std::string time, decodingTime, flags;
        if (!std::getline(fields, time, ',') || !std::getline(fields, decodingTime, ',') ||
            !std::getline(fields, flags, ','))
            continue;
        packets.push_back({storedTime(time), storedTime(decodingTime), flags.find('K') != std::string::npos,
                           flags.find('D') != std::string::npos});
    }
    return packets;
}

// Whether the decoder shows every packet (but those the container drops): the
// stream starts on a key frame, and no frame is shown before it.
bool startsOnAKeyFrame(const std::vector<Packet>& packets) {
    if (packets.empty()) return true;
    if (!packets.front().key) return false;
    return std::none_of(packets.begin(), packets.end(), [&](const Packet& packet) {
        return packet.time && packets.front().time && *packet.time < *packets.front().time;
    });
}

// The times of the frames that ffmpeg's decoder shows of the first `count`
// packets, in the order it shows them; throws CommandFailure with the
// decoder's reason when it shows none.
std::vector<std::optional<int64_t>> decodedTimes(const std::string& path, const VideoStream& video, size_t count) {
    const auto probe =
        startFfmpeg({"ffprobe", "-v", "error", "-select_streams", std::to_string(video.index), "-read_intervals",
                     "%+#" + std::to_string(count), "-show_entries", "frame=best_effort_timestamp", "-of", "csv=p=0",
                     "-i", ffmpegFileName(path)},
                    platform::ChildStream::none, platform::ChildStream::collected);
    if (probe->wait() != 0)
        throw fileFailure(path, "is not an image or video that shadelift can read (" + ffmpegProblem(*probe) + ")");
    std::istringstream lines(probe->collectedOutput());
    std::vector<std::optional<int64_t>> times;
    // A frame with side data ends its line with a comma and an empty line.
    for (std::string line; std::getline(lines, line);)
        if (!line.empty()) times.push_back(storedTime(line));
    if (times.empty()) throw fileFailure(path, "cannot be decoded (" + ffmpegProblem(*probe) + ")");
    return times;
}

// The frames that the decoder shows, counted and their presentation times read.
// Each packet is a frame, but those that the container tells the player to
// drop; where the stream starts between key frames (a capture cut anywhere) or
// with frames shown before its first key frame, the packets before the second
// key frame are decoded (and no more: from a key frame on, every packet is
// shown). Times that stray by more than a tick from an even grid at the frame
// rate make the rate variable, and each frame keeps its time.
void readFrameTimes(const std::string& path, VideoStream& video, double fileStart) {
    const std::vector<Packet> packets = readPackets(path, video);
    size_t head = 0;
    if (!startsOnAKeyFrame(packets)) {
        const auto firstKey = std::find_if(packets.begin(), packets.end(), [](const Packet& p) { return p.key; });
        const auto secondKey = firstKey == packets.end() ? firstKey
                                                          : std::find_if(firstKey + 1, packets.end(),
                                                                         [](const Packet& p) { return p.key; });
        head = size_t(secondKey - packets.begin());
    }
    std::vector<std::optional<int64_t>> shown = head ? decodedTimes(path, video, head) : decltype(shown){};
    for (size_t i = head; i < packets.size(); ++i)
        if (!packets[i].discard) shown.push_back(packets[i].time);
    video.frameCount = int(shown.size());
    const bool timed = std::all_of(shown.begin(), shown.end(), [](const auto& time) { return time.has_value(); });
    if (!timed || shown.empty() || !isRate(video.timeBase)) return;
    std::vector<int64_t> ticks;
    for (const auto& time : shown) ticks.push_back(*time);
    std::sort(ticks.begin(), ticks.end());  // packets come in decoding order
    const long double tick = ratio(video.timeBase), period = 1 / ratio(video.frameRate) / tick;
    for (size_t i = 0; i < ticks.size() && !video.variableFrameRate; ++i)
        video.variableFrameRate = std::fabs((long double)(ticks[i] - ticks[0]) - i * period) > 1;
    video.firstFrameTime = static_cast<double>(ticks[0] * tick);
    // The picture keeps its place against the sound: from its first frame shown, not its first packet.
    video.startOffset = video.firstFrameTime - fileStart;
    auto sinceFirst = [&](int64_t time) { return std::llroundl((time - ticks[0]) * tick * 1e9L); };
    for (const int64_t time : ticks) video.frameTimes.push_back(sinceFirst(time));
    for (size_t i = 0; i < packets.size(); ++i) {
        if (!packets[i].key || !packets[i].time) continue;
        const std::optional<int64_t> own = packets[i].decodingTime,
                                     before = i > 0 ? packets[i - 1].decodingTime : std::nullopt;
        const long double decoding = own && before ? (*own + *before) / 2.0L : own.value_or(*packets[i].time);
        video.keyFrames.push_back({sinceFirst(*packets[i].time), static_cast<double>(decoding * tick)});
    }
}

}  // namespace

bool MediaProbe::isStillPicture() const {
    return formatName == "image2" || formatName.ends_with("_pipe");
}

bool MediaProbe::isMovie() const {
    static const std::set<std::string> movieContainers{"mov,mp4,m4a,3gp,3g2,mj2", "matroska,webm", "avi"};
    return video && video->frameCount != 1 && movieContainers.count(formatName) != 0;
}

MediaProbe probeMedia(const std::string& path) {
    const auto probe = startFfmpeg(
        {"ffprobe", "-v", "error", "-show_entries",
         "stream=index,codec_type,codec_name,width,height,r_frame_rate,avg_frame_rate,time_base,start_time,pix_fmt,"
         "sample_aspect_ratio,color_space,color_primaries,color_transfer,color_range:stream_disposition=attached_pic:"
         "stream_side_data=rotation:format=format_name,start_time",
         "-of", "flat", "-i", ffmpegFileName(path)},
        platform::ChildStream::none, platform::ChildStream::collected);
    if (probe->wait() != 0)
        throw fileFailure(path, "is not an image or video that shadelift can read (" + ffmpegProblem(*probe) + ")");
    const Fields fields = parseFlat(probe->collectedOutput());
    MediaProbe media;
    media.formatName = known(fields, "format.format_name");
    media.video = firstVideo(fields);
    if (media.video && !isRate(media.video->frameRate))
        throw fileFailure(path, "has a video stream without a frame rate");
    if (media.video) readFrameTimes(path, *media.video, seconds(fields, "format.start_time"));
    return media;
}

}  // namespace shadelift::cli
