/*
 * Synthesises interleaved 16-bit samples and encodes them either as Ogg Vorbis, through libvorbis
 * and libogg, or as a plain RIFF wave. EncodeOgg sets up the encoder and writes the three header
 * packets on their own flushed pages. It then feeds the samples in blocks of up to 1024 frames
 * until the end-of-stream page is out. The RIFF path builds little-endian fields with Put16 and
 * Put32: FmtPayload and SampleBytes become payloads of RiffChunk, and EncodeRiff wraps those
 * chunks in the outer "RIFF"/"WAVE" header.
 */
#include "writers/SoundWriter.h"

#include <vorbis/vorbisenc.h>

#include <algorithm>
#include <cmath>

namespace SoundWriter {

// The clamp is symmetric at ±32767, so 1.0 gives 32767 and -1.0 gives -32767; -32768 is never
// produced.
int16_t ToSample(double v) {
    const double s = std::nearbyint(v * 32767.0);
    return static_cast<int16_t>(s > 32767 ? 32767 : (s < -32767 ? -32767 : s));
}

TSamples Sine(int32_t rate, int32_t channels, int64_t frames, double frequency, double amplitude) {
    TSamples s;
    s.reserve(static_cast<size_t>(frames * channels));
    // step is the phase advance per frame in radians: 441 Hz at a rate of 44100 gives 2π/100, so
    // one cycle spans 100 frames.
    const double step = 2 * 3.14159265358979323846 * frequency / rate;
    for (int64_t f = 0; f < frames; ++f)
        for (int32_t c = 0; c < channels; ++c)
            s.push_back(ToSample(amplitude * std::sin(step * static_cast<double>(f) + c * 1.5707963267948966)));
    return s;
}

std::string LoopComment(const std::vector<std::string>& lines) {
    // The result always starts with "COMMENT=": {"a=1","b=2"} becomes "COMMENT=a=1\r\nb=2", and an
    // empty list gives just "COMMENT=".
    std::string text = "COMMENT=";
    for (size_t i = 0; i < lines.size(); ++i) {
        if (i) text += "\r\n";
        text += lines[i];
    }
    return text;
}

std::string EncodeOgg(const TSamples& samples, int32_t rate, int32_t channels, const std::vector<std::string>& comments,
                      float quality, std::string* error) {
    std::string out;
    vorbis_info vi;
    vorbis_info_init(&vi);
    // The channel and rate checks run before the encoder is asked; on any refusal vi is cleared
    // and an empty string is returned.
    if (channels < 1 || rate < 1 || vorbis_encode_init_vbr(&vi, channels, rate, quality) != 0) {
        vorbis_info_clear(&vi);
        if (error)
            *error = "the encoder has no mode for " + std::to_string(rate) + " Hz, " + std::to_string(channels) +
                     " channels";
        return out;
    }
    vorbis_comment vc;
    vorbis_comment_init(&vc);
    for (const std::string& c : comments)
        vorbis_comment_add(&vc, c.c_str());
    vorbis_dsp_state vd;
    vorbis_block vb;
    vorbis_analysis_init(&vd, &vi);
    vorbis_block_init(&vd, &vb);
    ogg_stream_state os;
    ogg_stream_init(&os, 0x4B454C31);
    ogg_packet header, headerComment, headerCode;
    vorbis_analysis_headerout(&vd, &vc, &header, &headerComment, &headerCode);
    ogg_stream_packetin(&os, &header);
    ogg_stream_packetin(&os, &headerComment);
    ogg_stream_packetin(&os, &headerCode);
    ogg_page og;
    auto put = [&] {
        out.append(reinterpret_cast<const char*>(og.header), static_cast<size_t>(og.header_len))
            .append(reinterpret_cast<const char*>(og.body), static_cast<size_t>(og.body_len));
    };
    // Flushing here forces the header packets onto pages of their own, ahead of any audio page.
    while (ogg_stream_flush(&os, &og) != 0)
        put();

    // Integer division drops trailing samples that do not fill a whole frame.
    const int64_t frames = static_cast<int64_t>(samples.size()) / channels;
    int64_t done = 0;
    bool eos = false;
    while (!eos) {
        // Once every frame has been submitted, n is 0 and the else branch passes 0 to
        // vorbis_analysis_wrote, which tells the encoder the input has ended so that it emits its
        // final blocks.
        const int64_t n = std::min<int64_t>(1024, frames - done);
        if (n > 0) {
            float** buffer = vorbis_analysis_buffer(&vd, static_cast<int>(n));
            for (int64_t f = 0; f < n; ++f)
                for (int32_t c = 0; c < channels; ++c)
                    buffer[c][f] =
                        static_cast<float>(samples[static_cast<size_t>((done + f) * channels + c)]) / 32768.0f;
            vorbis_analysis_wrote(&vd, static_cast<int>(n));
            done += n;
        } else {
            vorbis_analysis_wrote(&vd, 0);
        }
        // Each ready block is analysed and passed through the bitrate manager, and each packet
        // that results goes into the stream. Complete pages are appended as they appear, and
        // appending stops at the page flagged end-of-stream.
        while (vorbis_analysis_blockout(&vd, &vb) == 1) {
            vorbis_analysis(&vb, nullptr);
            vorbis_bitrate_addblock(&vb);
            ogg_packet op;
            while (vorbis_bitrate_flushpacket(&vd, &op)) {
                ogg_stream_packetin(&os, &op);
                while (!eos && ogg_stream_pageout(&os, &og) != 0) {
                    put();
                    if (ogg_page_eos(&og)) eos = true;
                }
            }
        }
        if (n <= 0 && !eos) {
            // Everything is written: whatever is left in the stream goes out as the last pages.
            while (ogg_stream_flush(&os, &og) != 0)
                put();
            eos = true;
        }
    }
    // Everything set up above is released in the reverse order of its initialisation.
    ogg_stream_clear(&os);
    vorbis_block_clear(&vb);
    vorbis_dsp_clear(&vd);
    vorbis_comment_clear(&vc);
    vorbis_info_clear(&vi);
    return out;
}

void Put16(std::string& s, uint16_t v) {
    s.push_back(static_cast<char>(v & 0xFF));
    s.push_back(static_cast<char>(v >> 8));
}

void Put32(std::string& s, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        s.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

std::string RiffChunk(std::string_view id, std::string_view payload) {
    std::string s(id.substr(0, 4));
    s.resize(4, '\0');
    Put32(s, static_cast<uint32_t>(payload.size()));
    s.append(payload);
    return s;
}

std::string FmtPayload(uint16_t tag, uint16_t channels, uint32_t rate, uint16_t bits) {
    std::string s;
    // align is the number of bytes per frame: 2 channels at 16 bits give 4, so the byte rate at
    // 44100 Hz is 176400.
    const uint16_t align = static_cast<uint16_t>(channels * bits / 8);
    Put16(s, tag);
    Put16(s, channels);
    Put32(s, rate);
    Put32(s, rate * align);
    Put16(s, align);
    Put16(s, bits);
    return s;
}

std::string SampleBytes(const TSamples& samples) {
    std::string s;
    s.reserve(samples.size() * 2);
    for (int16_t v : samples)
        Put16(s, static_cast<uint16_t>(v));
    return s;
}

std::string EncodeRiff(const TSamples& samples, int32_t rate, int32_t channels) {
    const std::string body =
        RiffChunk("fmt ", FmtPayload(1, static_cast<uint16_t>(channels), static_cast<uint32_t>(rate), 16)) +
        RiffChunk("data", SampleBytes(samples));
    std::string s = "RIFF";
    // The size counts "WAVE" and the chunks but not "RIFF" or the size field itself. For 100 mono
    // frames the body is 24 + 208 = 232 bytes, so the size written is 236.
    Put32(s, static_cast<uint32_t>(4 + body.size()));
    return s + "WAVE" + body;
}

}  // namespace SoundWriter
