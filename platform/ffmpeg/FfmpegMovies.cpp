/*
 * Plays ordinary movie files through the FFmpeg libraries, which are reached through the function
 * table of a TVideoLibraries. TFfmpegMovies::Open uses the injected table or the shared one, and
 * TFfmpegSource::Open admits only local files in the listed containers, opening a decoder for the
 * best video stream and the best sound stream. Each Next call first empties the decoders and reads
 * packets only when both are dry. At the end of input it sends null packets so they drain, and
 * then it reports End. Pictures are scaled into RGB32 at the requested size, sound is resampled to
 * 44100 Hz stereo 16-bit, and every time is counted from the container's start time. Seek
 * positions the demuxer, then Flush clears the decoders, the resampler and the end flags.
 */
#include "platform/ffmpeg/FfmpegMovies.h"

#include <algorithm>

#include "platform/ffmpeg/VideoLibraries.h"

namespace FfmpegMovies {

// Containers of ordinary movies. Playlists, lists of files, image sequences and raw streams that
// name other files are left out on purpose.
const char* const kAllowedContainers =
    "mov,mp4,m4a,3gp,3g2,mj2,matroska,webm,avi,asf,mpeg,mpegts,mpegvideo,m4v,flv,ogg";

}  // namespace FfmpegMovies

namespace {

// Stream time stamps are rescaled into this time base, so every time handed out is in
// microseconds.
constexpr AVRational kMicroseconds{1, 1000000};
// Used both as the resampler's output rate and to time a piece: 1024 frames last 1024 * 1000000 /
// 44100 = 23219 us.
constexpr int kOutRate = 44100;

std::string ErrorText(const TVideoLibraries& L, int code) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    L.av_strerror(code, text, sizeof text);
    return text;
}

// Owns every library object it allocates; the destructor releases them even after a failed Open,
// because TFfmpegMovies::Open then simply drops the source.
class TFfmpegSource final : public IMovieSource {
public:
    explicit TFfmpegSource(const TVideoLibraries& libraries) : L(libraries) {}
    ~TFfmpegSource() override {
        L.sws_freeContext(Scaler);
        L.swr_free(&Resampler);
        L.av_frame_free(&Frame);
        L.av_packet_free(&Packet);
        L.avcodec_free_context(&VideoCodec);
        L.avcodec_free_context(&AudioCodec);
        L.avformat_close_input(&Format);
    }

    bool Open(const std::string& hostPath, std::string& error);

    const TMovieInfo& Info() const override { return Information; }
    // Open calls this with the video's own size, so a movie with sound only (Width 0) gets 1 x 1
    // pictures.
    void SetPictureSize(int32_t width, int32_t height) override {
        OutWidth = std::max(width, 1);
        OutHeight = std::max(height, 1);
    }
    TMovieStep Next(TMoviePicture& picture, TMovieSound& sound) override;
    bool Seek(int64_t timeUs) override;
    std::string Error() const override { return Failure; }

private:
    // On failure the context is freed, codec is left null and error names the decoder or the
    // library's reason.
    bool OpenDecoder(int index, AVCodecContext*& codec, std::string& error);
    // The time of a decoded frame from the movie's start, or the fallback when it has none.
    int64_t FrameTime(int index, int64_t fallback) const;
    bool TakePicture(TMoviePicture& picture);
    bool TakeSound(TMovieSound& sound);
    void Flush();

    const TVideoLibraries& L;
    TMovieInfo Information;
    AVFormatContext* Format = nullptr;
    AVCodecContext* VideoCodec = nullptr;
    AVCodecContext* AudioCodec = nullptr;
    int VideoIndex = -1;
    int AudioIndex = -1;
    AVPacket* Packet = nullptr;
    AVFrame* Frame = nullptr;
    SwsContext* Scaler = nullptr;
    SwrContext* Resampler = nullptr;
    int64_t StartUs = 0;        // the container's first time stamp, which counts as 0
    int64_t PictureStepUs = 0;  // from the stream's frame rate
    int64_t NextPictureUs = 0;  // for pictures without a time stamp
    int64_t NextSoundUs = 0;    // the same for sound
    bool InputDone = false;     // the demuxer is through and the decoders are being drained
    bool VideoDone = false;     // the video decoder has given its last frame
    bool AudioDone = false;
    int32_t OutWidth = 1;
    int32_t OutHeight = 1;
    std::string Failure;
};

// pkt_timebase tells the decoder the unit of the packets' time stamps, which best_effort_timestamp
// is later read in.
bool TFfmpegSource::OpenDecoder(int index, AVCodecContext*& codec, std::string& error) {
    const AVCodecParameters* parameters = Format->streams[index]->codecpar;
    const AVCodec* decoder = L.avcodec_find_decoder(parameters->codec_id);
    if (!decoder) {
        error = std::string("no decoder for ") + L.avcodec_get_name(parameters->codec_id);
        return false;
    }
    codec = L.avcodec_alloc_context3(decoder);
    if (!codec) {
        error = "out of memory";
        return false;
    }
    int r = L.avcodec_parameters_to_context(codec, parameters);
    if (r >= 0) {
        codec->pkt_timebase = Format->streams[index]->time_base;
        r = L.avcodec_open2(codec, decoder, nullptr);
    }
    if (r < 0) {
        error = std::string(decoder->name) + ": " + ErrorText(L, r);
        L.avcodec_free_context(&codec);
        return false;
    }
    return true;
}

// The whitelists limit the demuxer to the file protocol and the containers in kAllowedContainers.
// A stream whose decoder cannot be opened is simply dropped. why keeps the last decoder error and
// is reported only when neither stream is left.
bool TFfmpegSource::Open(const std::string& hostPath, std::string& error) {
    AVDictionary* options = nullptr;
    L.av_dict_set(&options, "protocol_whitelist", "file", 0);
    L.av_dict_set(&options, "format_whitelist", FfmpegMovies::kAllowedContainers, 0);
    // The "file:" prefix keeps a name with a colon from being taken for another protocol.
    const std::string url = "file:" + hostPath;
    int r = L.avformat_open_input(&Format, url.c_str(), nullptr, &options);
    L.av_dict_free(&options);
    if (r < 0) {
        error = hostPath + ": " + ErrorText(L, r);
        return false;
    }
    r = L.avformat_find_stream_info(Format, nullptr);
    if (r < 0) {
        error = hostPath + ": " + ErrorText(L, r);
        return false;
    }
    VideoIndex = L.av_find_best_stream(Format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    AudioIndex = L.av_find_best_stream(Format, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    std::string why;
    if (VideoIndex >= 0 && !OpenDecoder(VideoIndex, VideoCodec, why)) VideoIndex = -1;
    if (AudioIndex >= 0 && !OpenDecoder(AudioIndex, AudioCodec, why)) AudioIndex = -1;
    if (VideoIndex < 0 && AudioIndex < 0) {
        error = hostPath + ": " + (why.empty() ? std::string("no video or sound") : why);
        return false;
    }
    Packet = L.av_packet_alloc();
    Frame = L.av_frame_alloc();
    if (!Packet || !Frame) {
        error = hostPath + ": out of memory";
        return false;
    }
    // The demuxer drops packets of every unused stream rather than handing them to Next.
    for (unsigned i = 0; i < Format->nb_streams; ++i)
        if (static_cast<int>(i) != VideoIndex && static_cast<int>(i) != AudioIndex)
            Format->streams[i]->discard = AVDISCARD_ALL;

    // start_time and duration are in microseconds; with a start of 1400000, a frame stamped at 1.4
    // s gets TimeUs 0.
    StartUs = Format->start_time == AV_NOPTS_VALUE ? 0 : Format->start_time;
    Information.HasVideo = VideoIndex >= 0;
    Information.HasAudio = AudioIndex >= 0;
    if (Format->duration != AV_NOPTS_VALUE && Format->duration > 0) Information.DurationUs = Format->duration;
    if (VideoCodec) {
        Information.Width = VideoCodec->width;
        Information.Height = VideoCodec->height;
        const AVRational rate = L.av_guess_frame_rate(Format, Format->streams[VideoIndex], nullptr);
        // For a rate of 30000/1001, av_rescale(1000000, 1001, 30000) rounds 33366.67 to 33367 us.
        if (rate.num > 0 && rate.den > 0) PictureStepUs = L.av_rescale(1000000, rate.den, rate.num);
    }
    SetPictureSize(Information.Width, Information.Height);
    return true;
}

// With a time base of 1/90000, a stamp of 180000 gives 2000000 us before StartUs is taken off.
int64_t TFfmpegSource::FrameTime(int index, int64_t fallback) const {
    const int64_t pts = Frame->best_effort_timestamp;
    if (pts == AV_NOPTS_VALUE) return fallback;
    return L.av_rescale_q(pts, Format->streams[index]->time_base, kMicroseconds) - StartUs;
}

// A frame without a size or format is passed over. The cached scaler is rebuilt only when the
// source or output parameters change. RGB32 written into uint32_t pixels reads as 0xAARRGGBB, and
// a stride of OutWidth * 4 leaves no row padding.
bool TFfmpegSource::TakePicture(TMoviePicture& picture) {
    if (Frame->width <= 0 || Frame->height <= 0 || Frame->format < 0) return false;
    Scaler = L.sws_getCachedContext(Scaler, Frame->width, Frame->height, static_cast<AVPixelFormat>(Frame->format),
                                    OutWidth, OutHeight, AV_PIX_FMT_RGB32, SWS_BILINEAR, nullptr, nullptr, nullptr);
    if (!Scaler) return false;
    picture.Width = OutWidth;
    picture.Height = OutHeight;
    picture.Pixels.resize(static_cast<size_t>(OutWidth) * static_cast<size_t>(OutHeight));
    uint8_t* planes[4] = {reinterpret_cast<uint8_t*>(picture.Pixels.data()), nullptr, nullptr, nullptr};
    const int strides[4] = {OutWidth * 4, 0, 0, 0};
    L.sws_scale(Scaler, Frame->data, Frame->linesize, 0, Frame->height, planes, strides);
    picture.TimeUs = FrameTime(VideoIndex, NextPictureUs);
    picture.DurationUs = PictureStepUs;
    // Pictures without a stamp follow the previous one at the frame rate's step.
    NextPictureUs = picture.TimeUs + PictureStepUs;
    return true;
}

// The resampler is built from the first sound frame's layout, format and rate. room is an upper
// bound on output frames, so the buffer is sized for it with two samples per frame and cut back to
// what was made. A zero result means the resampler kept the input for now, and Next goes on
// decoding.
bool TFfmpegSource::TakeSound(TMovieSound& sound) {
    if (Frame->nb_samples <= 0 || Frame->sample_rate <= 0) return false;
    if (!Resampler) {
        AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
        if (L.swr_alloc_set_opts2(&Resampler, &stereo, AV_SAMPLE_FMT_S16, kOutRate, &Frame->ch_layout,
                                  static_cast<AVSampleFormat>(Frame->format), Frame->sample_rate, 0, nullptr) < 0 ||
            L.swr_init(Resampler) < 0) {
            L.swr_free(&Resampler);
            return false;
        }
    }
    const int room = L.swr_get_out_samples(Resampler, Frame->nb_samples);
    if (room <= 0) return false;
    sound.Samples.resize(static_cast<size_t>(room) * 2);
    uint8_t* out[1] = {reinterpret_cast<uint8_t*>(sound.Samples.data())};
    const int made =
        L.swr_convert(Resampler, out, room, const_cast<const uint8_t**>(Frame->extended_data), Frame->nb_samples);
    if (made <= 0) return false;
    sound.Samples.resize(static_cast<size_t>(made) * 2);
    sound.TimeUs = FrameTime(AudioIndex, NextSoundUs);
    NextSoundUs = sound.TimeUs + int64_t{made} * 1000000 / kOutRate;
    return true;
}

TMovieStep TFfmpegSource::Next(TMoviePicture& picture, TMovieSound& sound) {
    while (true) {
        // What the decoders hold goes out before more of the file is read.
        if (VideoCodec && !VideoDone) {
            const int r = L.avcodec_receive_frame(VideoCodec, Frame);
            if (r == 0) {
                const bool taken = TakePicture(picture);
                L.av_frame_unref(Frame);
                if (taken) return TMovieStep::Picture;
                continue;
            }
            // EAGAIN (the decoder wants more input) falls through to the other decoder and then to
            // reading the file.
            if (r == AVERROR_EOF) VideoDone = true;
        }
        if (AudioCodec && !AudioDone) {
            const int r = L.avcodec_receive_frame(AudioCodec, Frame);
            if (r == 0) {
                const bool taken = TakeSound(sound);
                L.av_frame_unref(Frame);
                if (taken) return TMovieStep::Sound;
                continue;
            }
            if (r == AVERROR_EOF) AudioDone = true;
        }
        // Once the decoders are being drained, one that gives no frame has nothing more to give.
        if (InputDone) return TMovieStep::End;
        const int r = L.av_read_frame(Format, Packet);
        if (r < 0) {
            // The end of the file is not a failure; any other read error is recorded in Failure
            // but otherwise ends the input the same way.
            if (r != AVERROR_EOF) Failure = ErrorText(L, r);
            InputDone = true;
            // A null packet puts the decoder into draining, so receive_frame gives the frames it
            // held back and then AVERROR_EOF.
            if (VideoCodec) L.avcodec_send_packet(VideoCodec, nullptr);
            if (AudioCodec) L.avcodec_send_packet(AudioCodec, nullptr);
            continue;
        }
        // A damaged packet is skipped; the decoder goes on with the next one.
        if (Packet->stream_index == VideoIndex)
            L.avcodec_send_packet(VideoCodec, Packet);
        else if (Packet->stream_index == AudioIndex)
            L.avcodec_send_packet(AudioCodec, Packet);
        // Packets of streams other than the two decoded ones are released here without being sent.
        L.av_packet_unref(Packet);
    }
}

// Clearing the end flags lets Next run again after End; the next sound frame creates a new
// resampler.
void TFfmpegSource::Flush() {
    if (VideoCodec) L.avcodec_flush_buffers(VideoCodec);
    if (AudioCodec) L.avcodec_flush_buffers(AudioCodec);
    // Sound the resampler still holds belongs to the old position.
    L.swr_free(&Resampler);
    InputDone = VideoDone = AudioDone = false;
}

bool TFfmpegSource::Seek(int64_t timeUs) {
    // With stream index -1 the target is in microseconds of the container, so StartUs is added
    // back. Negative times are clamped to 0.
    const int64_t target = std::max<int64_t>(timeUs, 0) + StartUs;
    int r = L.av_seek_frame(Format, -1, target, AVSEEK_FLAG_BACKWARD);
    // When the backward seek fails, any position from the very start up to the target is accepted.
    if (r < 0) r = L.avformat_seek_file(Format, -1, INT64_MIN, target, target, 0);
    if (r < 0) {
        Failure = ErrorText(L, r);
        return false;
    }
    Flush();
    // Frames without stamps are counted from the requested time.
    NextPictureUs = NextSoundUs = std::max<int64_t>(timeUs, 0);
    return true;
}

}  // namespace

// With no injected Libraries the shared table is used. When it is not loaded, the error carries
// the library table's own reason.
std::unique_ptr<IMovieSource> TFfmpegMovies::Open(const std::string& hostPath, std::string& error) {
    const TVideoLibraries& libraries = Libraries ? *Libraries : VideoLibraries::Shared();
    if (!libraries.Loaded()) {
        error = hostPath + ": " + libraries.Error();
        return nullptr;
    }
    auto source = std::make_unique<TFfmpegSource>(libraries);
    if (!source->Open(hostPath, error)) return nullptr;
    return source;
}
