#include "engine/media_facts.h"

extern "C" {
#include <libavformat/avformat.h>
}

namespace zv {

AudioFacts ReadAudioFacts(const std::string& path, std::int64_t duration_us) {
  AudioFacts facts;
  AVFormatContext* fmt = nullptr;
  std::int64_t bit_rate = 0;
  if (avformat_open_input(&fmt, path.c_str(), nullptr, nullptr) == 0) {
    // The headers alone (Xing/VBRI frame, ASF header) give the rate of the
    // usual files; reading the stream info is not worth a second decode.
    bit_rate = fmt->bit_rate;
    for (unsigned i = 0; bit_rate <= 0 && i < fmt->nb_streams; ++i) {
      if (fmt->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_AUDIO)
        bit_rate = fmt->streams[i]->codecpar->bit_rate;
    }
    if (duration_us < 0 && fmt->duration != AV_NOPTS_VALUE) duration_us = fmt->duration;
    if (bit_rate <= 0 && duration_us > 0 && fmt->pb) {
      std::int64_t size = avio_size(fmt->pb);
      if (size > 0) bit_rate = size * 8 * 1000000 / duration_us;
    }
    avformat_close_input(&fmt);
  }
  if (bit_rate > 0) facts.kbps = static_cast<int>((bit_rate + 500) / 1000);
  if (duration_us > 0) facts.length_s = static_cast<unsigned>((duration_us + 500000) / 1000000);
  return facts;
}

}  // namespace zv
