/*
 * Turns decoded frames into interleaved signed 16-bit PCM of the format given at construction,
 * appending to the caller's vector. Convert sets up a libswresample context again whenever the
 * frame's sample format, rate, channel count or native channel mask differs from the last one. It
 * then points at the requested sample range and calls Run; Drain calls Run with no input to take
 * what the resampler still holds. Run sizes the output from the resampler's estimate and cuts it
 * to what was produced.
 */
#include "extract_tool/decode/pcm_converter.h"

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/frame.h>
#include <libavutil/samplefmt.h>
#include <libswresample/swresample.h>
}

namespace zv {

namespace {

// The frame's layout, or the usual layout of its channel count when the
// file did not name one (the downmix needs to know which channel is which).
AVChannelLayout InputLayout(const AVFrame* frame) {
  AVChannelLayout layout{};
  if (frame->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC)
    av_channel_layout_default(&layout, frame->ch_layout.nb_channels);
  else
    av_channel_layout_copy(&layout, &frame->ch_layout);
  return layout;
}

}  // namespace

PcmConverter::~PcmConverter() { swr_free(&swr_); }

bool PcmConverter::Configure(const AVFrame* frame) {
  // Only native-order layouts carry a bit mask; any other order compares as 0, so such frames
  // differ only by channel count.
  const std::uint64_t mask = frame->ch_layout.order == AV_CHANNEL_ORDER_NATIVE ? frame->ch_layout.u.mask : 0;
  if (swr_ && frame->format == in_format_ && frame->sample_rate == in_rate_ &&
      frame->ch_layout.nb_channels == in_channels_ && mask == in_mask_)
    return true;
  // A failed setup leaves swr_ null, so the next call cannot match the kept input fields and tries
  // again.
  swr_free(&swr_);
  AVChannelLayout in = InputLayout(frame);
  AVChannelLayout out{};
  av_channel_layout_default(&out, out_.channels);
  int err = swr_alloc_set_opts2(&swr_, &out, AV_SAMPLE_FMT_S16, out_.sample_rate, &in,
                                static_cast<AVSampleFormat>(frame->format), frame->sample_rate, 0, nullptr);
  av_channel_layout_uninit(&in);
  av_channel_layout_uninit(&out);
  if (err < 0 || swr_init(swr_) < 0) {
    swr_free(&swr_);
    return false;
  }
  in_format_ = frame->format;
  in_rate_ = frame->sample_rate;
  in_channels_ = frame->ch_layout.nb_channels;
  in_mask_ = mask;
  return true;
}

DecodeStatus PcmConverter::Convert(const AVFrame* frame, int offset, int count, std::vector<std::int16_t>* out) {
  if (count <= 0) return DecodeStatus::kOk;
  // The range check keeps the plane pointers computed below inside the frame's samples.
  if (offset < 0 || offset + count > frame->nb_samples || !Configure(frame)) return DecodeStatus::kConverterFailed;
  const auto fmt = static_cast<AVSampleFormat>(frame->format);
  const int bytes = av_get_bytes_per_sample(fmt);
  const int channels = frame->ch_layout.nb_channels;
  const bool planar = av_sample_fmt_is_planar(fmt);
  // Planar formats have one plane per channel, packed ones a single plane with all channels;
  // packed stereo float at offset 10 starts 10 * 4 * 2 = 80 bytes in.
  std::vector<const std::uint8_t*> in(planar ? channels : 1);
  for (std::size_t c = 0; c < in.size(); ++c)
    in[c] = frame->extended_data[c] + static_cast<std::size_t>(offset) * bytes * (planar ? 1 : channels);
  return Run(in.data(), count, out);
}

DecodeStatus PcmConverter::Drain(std::vector<std::int16_t>* out) {
  if (!swr_) return DecodeStatus::kOk;
  return Run(nullptr, 0, out);
}

DecodeStatus PcmConverter::Run(const std::uint8_t** in, int count, std::vector<std::int16_t>* out) {
  // The estimate covers the new input and what the resampler holds; 0 means nothing can come out.
  const int room = swr_get_out_samples(swr_, count);
  if (room < 0) return DecodeStatus::kConverterFailed;
  if (room == 0) return DecodeStatus::kOk;
  const std::size_t at = out->size();
  // The vector grows by room frames, is written in place, then cut to got frames; on failure it
  // returns to its old size, so out never keeps unwritten samples.
  out->resize(at + static_cast<std::size_t>(room) * out_.channels);
  auto* dst = reinterpret_cast<std::uint8_t*>(out->data() + at);
  int got = swr_convert(swr_, &dst, room, in, count);
  if (got < 0) {
    out->resize(at);
    return DecodeStatus::kConverterFailed;
  }
  out->resize(at + static_cast<std::size_t>(got) * out_.channels);
  return DecodeStatus::kOk;
}

}  // namespace zv
