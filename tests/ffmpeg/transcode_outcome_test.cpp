// How a transcoding task ends and what it refuses: a stop leaves finished, readable files; a full disk
// fails the task with the system's reason; joined inputs keep every picture in order; copies refuse
// what needs decoded frames; forced key frames by expression; text subtitles re-encoded with their styles.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "ffmpeg/ff_load.h"
#include "ffmpeg/ff_log.h"
#include "platform/graphics.h"
#include "platform/message_queue.h"
#include "tests/ffmpeg/clip_fixture.h"
#include "tests/ffmpeg/engine_test_base.h"
#include "tests/ffmpeg/transcode_config.h"

namespace zv {
namespace {

using testclips::Clip;
using testtranscode::TStreamMap;
using testtranscode::TTaskConfig;

std::string TempPath(const std::string& Name) { return std::string(ZV_TEST_TMP) + "/outcome_" + Name; }

// What a file holds, read back through FFmpeg directly: its first video stream decoded (counter numbers
// and presentation times in output order), every packet's decoding time and key flag, and the text of
// its subtitle packets.
struct TReadBack {
  bool Opened = false;
  std::vector<int> Numbers;
  std::vector<int64_t> FramePts;  // best-effort times, stream time base
  std::vector<int64_t> VideoDts;
  std::vector<bool> Keys;
  std::string SubtitleHeader;  // the subtitle stream's extra data
  std::vector<std::string> SubtitleTexts;
};

TReadBack ReadBack(const std::string& Path) {
  TReadBack result;
  AVFormatContext* in = nullptr;
  if (::avformat_open_input(&in, Path.c_str(), nullptr, nullptr) != 0) return result;
  if (::avformat_find_stream_info(in, nullptr) < 0) {
    ::avformat_close_input(&in);
    return result;
  }
  result.Opened = true;
  const int video = ::av_find_best_stream(in, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
  int subtitle = -1;
  for (unsigned i = 0; i < in->nb_streams; ++i)
    if (in->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_SUBTITLE) subtitle = int(i);
  if (subtitle >= 0) {
    const AVCodecParameters* par = in->streams[subtitle]->codecpar;
    if (par->extradata) result.SubtitleHeader.assign(reinterpret_cast<const char*>(par->extradata), size_t(par->extradata_size));
  }
  AVCodecContext* dec = nullptr;
  if (video >= 0) {
    const AVCodec* codec = ::avcodec_find_decoder(in->streams[video]->codecpar->codec_id);
    dec = ::avcodec_alloc_context3(codec);
    ::avcodec_parameters_to_context(dec, in->streams[video]->codecpar);
    dec->pkt_timebase = in->streams[video]->time_base;
    if (::avcodec_open2(dec, codec, nullptr) < 0) ::avcodec_free_context(&dec);
  }
  AVPacket* packet = ::av_packet_alloc();
  AVFrame* frame = ::av_frame_alloc();
  const auto receive = [&] {
    while (::avcodec_receive_frame(dec, frame) >= 0) {
      result.Numbers.push_back(testclips::FrameNumberFromLuma(frame->data[0], frame->linesize[0]));
      result.FramePts.push_back(frame->best_effort_timestamp);
      ::av_frame_unref(frame);
    }
  };
  while (::av_read_frame(in, packet) >= 0) {
    if (packet->stream_index == video) {
      result.VideoDts.push_back(packet->dts);
      result.Keys.push_back(packet->flags & AV_PKT_FLAG_KEY);
      if (dec && ::avcodec_send_packet(dec, packet) >= 0) receive();
    } else if (packet->stream_index == subtitle) {
      result.SubtitleTexts.emplace_back(reinterpret_cast<const char*>(packet->data), size_t(packet->size));
    }
    ::av_packet_unref(packet);
  }
  if (dec) {
    ::avcodec_send_packet(dec, nullptr);
    receive();
  }
  ::av_frame_free(&frame);
  ::av_packet_free(&packet);
  ::avcodec_free_context(&dec);
  ::avformat_close_input(&in);
  return result;
}

std::vector<int> Counting(int From, int Count) {
  std::vector<int> numbers;
  for (int i = 0; i < Count; ++i) numbers.push_back(From + i);
  return numbers;
}

// "" when each value is set and later than the one before.
std::string FirstNotIncreasing(const std::vector<int64_t>& Values) {
  for (size_t i = 0; i < Values.size(); ++i)
    if (Values[i] == AV_NOPTS_VALUE || (i > 0 && Values[i] <= Values[i - 1]))
      return "#" + std::to_string(i) + ": " + std::to_string(Values[i]) + " after " + (i ? std::to_string(Values[i - 1]) : "-");
  return "";
}

class TranscodeOutcomeTest : public testtranscode::EngineTest {
protected:
  static void SetUpTestSuite() { testclips::NavigationClips(); }
  void SetUp() override {
    SetMainThreadId(GetCurrentThreadId());
    EngineTest::SetUp();
  }
  // The 75-frame MPEG-4 AVI clip into Name, its video re-encoded by Encoder or copied.
  static TTaskConfig Video(const std::string& Name, const std::string& Encoder, const std::string& Input = "mpeg4_25.avi") {
    TTaskConfig config;
    config.Input = Clip(Input).Path;
    config.Output = TempPath(Name);
    TStreamMap video;
    video.Encoder = Encoder;
    if (Encoder == "mpeg4") video.Options = {{"flags", "+qscale"}, {"global_quality", "354"}};
    if (Encoder == "libvpx") video.Options = {{"deadline", "realtime"}, {"cpu-used", "8"}, {"b", "400k"}};
    config.Streams = {video};
    std::filesystem::remove(config.Output);
    return config;
  }
};

// A stop asked at 30 % and at 90 % of the run: the task says it was stopped, and the file is finished
// and holds every picture transcoded before the stop, in order.
TEST_F(TranscodeOutcomeTest, StopLeavesAFinishedFileWithEveryPictureBeforeIt) {
  struct Case {
    const char* name;
    const char* encoder;
  };
  const Case cases[] = {
      {"stop.mp4", "mpeg4"}, {"stop.mkv", "mpeg4"}, {"stop.avi", "mpeg4"},
      {"stop.webm", "libvpx"}, {"stop_copy.mkv", "copy"},
  };
  for (const Case& c : cases) {
    for (const int percent : {30, 90}) {
      SCOPED_TRACE(std::string(c.name) + " at " + std::to_string(percent) + " %");
      const TTaskConfig config = Video(c.name, c.encoder);
      const int stopAt = 75 * percent / 100;
      int32_t framesAtStop = -1;
      {
        TCustomFFmpeg task;
        testtranscode::Configure(task, config);
        task.ProgressInterval = 0;
        task.OnProgress = [&](TCustomFFmpeg* Sender, int32_t, int64_t, int64_t, int64_t, float, float, int32_t, int32_t Frame) {
          if (framesAtStop < 0 && Frame >= stopAt) {
            framesAtStop = Frame;
            Sender->Stop(false);
          }
        };
        task.Start(false);
        EXPECT_TRUE(task.Stopped());
        EXPECT_FALSE(task.Completed());
        EXPECT_FALSE(task.ExceptionRaised()) << task.ExceptionMessage();
      }
      ASSERT_GE(framesAtStop, stopAt);
      const TReadBack back = ReadBack(config.Output);
      ASSERT_TRUE(back.Opened) << config.Output;
      // What the decoders and encoders held at the stop is written too: near the end that may be all.
      ASSERT_GE(back.Numbers.size(), size_t(framesAtStop));
      if (percent == 30) {
        ASSERT_LT(back.Numbers.size(), 75u);
      }
      EXPECT_EQ(back.Numbers, Counting(0, int(back.Numbers.size())));
      EXPECT_EQ(FirstNotIncreasing(back.FramePts), "");
    }
  }
}

// A handler on the worker's thread that stops the task with waiting must not wait for itself.
TEST_F(TranscodeOutcomeTest, StopWithWaitFromTheWorkersOwnHandlerReturns) {
  const TTaskConfig config = Video("stop_self.mkv", "mpeg4");
  TCustomFFmpeg task;
  testtranscode::Configure(task, config);
  task.ProgressInterval = 0;
  std::atomic<bool> returned{false};
  task.OnProgress = [&](TCustomFFmpeg* Sender, int32_t, int64_t, int64_t, int64_t, float, float, int32_t, int32_t Frame) {
    if (Frame >= 10 && !returned) {
      Sender->Stop(true);
      returned = true;
    }
  };
  task.StartThread(tpNormal);
  // The worker ends by itself when the stop does not block it; give up after a minute.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
  while (!task.Finished.load() && std::chrono::steady_clock::now() < deadline) CheckSynchronize(10);
  ASSERT_TRUE(task.Finished.load()) << "the worker waits for itself";
  task.Stop(true);
  EXPECT_TRUE(returned.load());
  EXPECT_TRUE(task.Stopped());
  const TReadBack back = ReadBack(config.Output);
  EXPECT_GE(back.Numbers.size(), 10u);
  EXPECT_EQ(back.Numbers, Counting(0, int(back.Numbers.size())));
}

// A disk that takes no byte: the task fails with the system's reason, whether the failure comes with
// the packets or only when the trailer is written.
TEST_F(TranscodeOutcomeTest, FullDiskFailsTheTaskWithTheSystemsReason) {
  if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  for (const char* format : {"mp4", "matroska", "avi"}) {
    SCOPED_TRACE(format);
    TTaskConfig config = Video("unused", "mpeg4");
    config.Output = "/dev/full";
    config.Format = format;
    TCustomFFmpeg task;
    testtranscode::Configure(task, config);
    task.Start(false);
    EXPECT_FALSE(task.Completed());
    EXPECT_FALSE(task.Stopped());
    EXPECT_TRUE(task.ExceptionRaised());
    EXPECT_THAT(task.ExceptionMessage(), ::testing::HasSubstr("No space left on device"));
  }
  EXPECT_TRUE(std::filesystem::exists("/dev/full"));  // a device is never taken for an empty output
}

// A copied stream is never decoded: a task that would hook or preview its frames is refused.
TEST_F(TranscodeOutcomeTest, CopiesRefuseWhatNeedsDecodedFrames) {
  struct Case {
    const char* name;
    std::function<void(TCustomFFmpeg&)> set;
    const char* message;
  };
  const auto video = [](TCustomFFmpeg*, TBitmap*, bool&, bool&, int64_t, int32_t) { ADD_FAILURE() << "video hook"; };
  const auto frame = [](TCustomFFmpeg*, TAVPicture*, int64_t, int32_t, int32_t, int32_t, int32_t) { ADD_FAILURE() << "frame hook"; };
  const auto audio = [](TCustomFFmpeg*, const uint8_t*, int32_t, int32_t, int32_t, int32_t, int64_t) { ADD_FAILURE() << "audio hook"; };
  const Case cases[] = {
      {"video input hook", [&](TCustomFFmpeg& T) { T.OnVideoInputHook = video; },
       "-vcodec copy and VideoHook are incompatible (frames are not decoded)"},
      {"video output hook", [&](TCustomFFmpeg& T) { T.OnVideoOutputHook = video; },
       "-vcodec copy and VideoHook are incompatible (frames are not decoded)"},
      {"frame input hook", [&](TCustomFFmpeg& T) { T.OnFrameInputHook = frame; },
       "-vcodec copy and FrameHook are incompatible (frames are not decoded)"},
      {"frame output hook", [&](TCustomFFmpeg& T) { T.OnFrameOutputHook = frame; },
       "-vcodec copy and FrameHook are incompatible (frames are not decoded)"},
      {"hook library", [](TCustomFFmpeg& T) { T.HasFrameHooks = true; },
       "-vcodec copy and -vhook are incompatible (frames are not decoded)"},
      {"preview window", [](TCustomFFmpeg& T) { T.SetPreviewFlags(1); },
       "-vcodec copy and PostHooks are incompatible (frames are not decoded)"},
      {"preview bitmaps", [](TCustomFFmpeg& T) { T.SetPreviewFlags(2); },
       "-vcodec copy and PostHooks are incompatible (frames are not decoded)"},
      {"video hook before preview", [&](TCustomFFmpeg& T) { T.SetPreviewFlags(1); T.OnVideoOutputHook = video; },
       "-vcodec copy and VideoHook are incompatible (frames are not decoded)"},
      {"audio input hook", [&](TCustomFFmpeg& T) { T.OnAudioInputHook = audio; },
       "-acodec copy and AudioHook are incompatible (frames are not decoded)"},
      {"audio output hook", [&](TCustomFFmpeg& T) { T.OnAudioOutputHook = audio; },
       "-acodec copy and AudioHook are incompatible (frames are not decoded)"},
      {"volume before audio hook", [&](TCustomFFmpeg& T) { T.AudioVolume = 512; T.OnAudioInputHook = audio; },
       "-acodec copy and -vol are incompatible (frames are not decoded)"},
  };
  const testclips::TClipInfo& clip = Clip("h264_audio_25.mp4");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const bool audioCase = std::strstr(c.message, "-acodec") != nullptr;
    TTaskConfig config;
    config.Input = clip.Path;
    config.Output = TempPath("refused.mkv");
    std::filesystem::remove(config.Output);
    TStreamMap stream;
    stream.InputStream = audioCase ? 1 : 0;
    config.Streams = {stream};
    {
      std::lock_guard<std::mutex> guard(Lock);
      Lines.clear();
    }
    TCustomFFmpeg task;
    testtranscode::Configure(task, config);
    ASSERT_EQ(task.InputStreams[1]->Stream->codecpar->codec_type, AVMEDIA_TYPE_AUDIO);
    c.set(task);
    task.Start(false);
    EXPECT_FALSE(task.Completed());
    EXPECT_TRUE(task.ExceptionRaised());
    EXPECT_EQ(task.ExceptionMessage(), c.message);
    std::lock_guard<std::mutex> guard(Lock);
    EXPECT_THAT(Lines, ::testing::Contains("Stream mapping:"));
  }
}

// Key frames forced where an expression says (here: one a second, whatever the group size asked);
// a malformed expression ends the task with a message that names it.
TEST_F(TranscodeOutcomeTest, KeyFramesForcedByExpression) {
  const TTaskConfig config = Video("forced.mkv", "mpeg4");
  {
    TCustomFFmpeg task;
    testtranscode::Configure(task, config);
    av_dict_set(&task.OutputStreams[0]->EncoderOptions, "g", "1000", 0);
    task.OutputStreams[0]->ForcedKeyframes = av_strdup("expr:gte(t,n_forced*1)");
    task.Start(false);
    ASSERT_TRUE(task.Completed()) << task.ExceptionMessage();
  }
  const TReadBack back = ReadBack(config.Output);
  ASSERT_EQ(back.Keys.size(), 75u);
  std::vector<int> keys;
  for (size_t i = 0; i < back.Keys.size(); ++i)
    if (back.Keys[i]) keys.push_back(int(i));
  EXPECT_EQ(keys, (std::vector<int>{0, 25, 50}));

  TCustomFFmpeg task;
  testtranscode::Configure(task, Video("forced_bad.mkv", "mpeg4"));
  task.OutputStreams[0]->ForcedKeyframes = av_strdup("expr:gte(t,,");
  task.Start(false);
  EXPECT_TRUE(task.ExceptionRaised());
  EXPECT_EQ(task.ExceptionMessage(), "Invalid force_key_frames expression \"gte(t,,\"");
}

// A Matroska file of three text subtitles (SubRip or ASS with one named style), made at test time.
std::string TextSubtitleClip(bool Ass) {
  const std::string path = TempPath(Ass ? "subtitles_in.ass.mkv" : "subtitles_in.srt.mkv");
  static const char header[] =
      "[Script Info]\r\nScriptType: v4.00+\r\nPlayResX: 320\r\nPlayResY: 240\r\n\r\n[V4+ Styles]\r\n"
      "Format: Name, Fontname, Fontsize, PrimaryColour, SecondaryColour, OutlineColour, BackColour, Bold, Italic, "
      "Underline, StrikeOut, ScaleX, ScaleY, Spacing, Angle, BorderStyle, Outline, Shadow, Alignment, MarginL, MarginR, "
      "MarginV, Encoding\r\n"
      "Style: Fancy,Serif,28,&H0000FFFF,&H000000FF,&H00000000,&H00000000,1,0,0,0,100,100,0,0,1,2,0,2,10,10,10,1\r\n\r\n"
      "[Events]\r\nFormat: Layer, Start, End, Style, Name, MarginL, MarginR, MarginV, Effect, Text\r\n";
  AVFormatContext* oc = nullptr;
  EXPECT_GE(::avformat_alloc_output_context2(&oc, nullptr, "matroska", path.c_str()), 0);
  AVStream* st = ::avformat_new_stream(oc, nullptr);
  st->codecpar->codec_type = AVMEDIA_TYPE_SUBTITLE;
  st->codecpar->codec_id = Ass ? AV_CODEC_ID_ASS : AV_CODEC_ID_SUBRIP;
  st->time_base = {1, 1000};
  if (Ass) {
    st->codecpar->extradata = static_cast<uint8_t*>(::av_mallocz(sizeof header + AV_INPUT_BUFFER_PADDING_SIZE));
    std::memcpy(st->codecpar->extradata, header, sizeof header - 1);
    st->codecpar->extradata_size = int(sizeof header - 1);
  }
  EXPECT_GE(::avio_open(&oc->pb, path.c_str(), AVIO_FLAG_WRITE), 0);
  EXPECT_GE(::avformat_write_header(oc, nullptr), 0);
  for (int i = 0; i < 3; ++i) {
    const std::string text = Ass ? std::to_string(i) + ",0,Fancy,,0,0,0,,Line " + std::to_string(i) : "Line " + std::to_string(i);
    AVPacket* packet = ::av_packet_alloc();
    ::av_new_packet(packet, int(text.size()));
    std::memcpy(packet->data, text.data(), text.size());
    packet->pts = packet->dts = ::av_rescale_q(1000 * i + 200, AVRational{1, 1000}, st->time_base);
    packet->duration = ::av_rescale_q(500, AVRational{1, 1000}, st->time_base);
    packet->flags = AV_PKT_FLAG_KEY;
    EXPECT_GE(::av_interleaved_write_frame(oc, packet), 0);
    ::av_packet_free(&packet);
  }
  ::av_write_trailer(oc);
  ::avio_closep(&oc->pb);
  ::avformat_free_context(oc);
  return path;
}

// Text subtitles re-encoded: the encoders start from the decoder's header, so SubRip opens and ASS
// keeps its styles.
TEST_F(TranscodeOutcomeTest, TextSubtitlesReencodeWithTheirHeader) {
  struct Case {
    bool ass;
    const char* encoder;
    const char* output;
    const char* firstText;
    bool join = false;  // the clip twice: the encoder opened again for the second keeps the header
  };
  const Case cases[] = {
      {false, "srt", "subtitles.srt.mkv", "Line 0"},
      {false, "srt", "subtitles_joined.srt.mkv", "Line 0", true},
      // The style named by the line comes from the header.
      {true, "srt", "subtitles_from_ass.srt.mkv", "<font face=\"Serif\" size=\"28\" color=\"#ffff00\"><b>Line 0</b></font>"},
      {true, "ass", "subtitles.ass.mkv", "0,0,Fancy,,0,0,0,,Line 0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.output);
    TTaskConfig config;
    config.Input = TextSubtitleClip(c.ass);
    config.Output = TempPath(c.output);
    std::filesystem::remove(config.Output);
    TStreamMap subtitles;
    subtitles.Encoder = c.encoder;
    config.Streams = {subtitles};
    if (c.join) config.JoinInputs = {config.Input};
    {
      TCustomFFmpeg task;
      testtranscode::Configure(task, config);
      task.Start(false);
      ASSERT_TRUE(task.Completed()) << task.ExceptionMessage();
    }
    const TReadBack back = ReadBack(config.Output);
    ASSERT_EQ(back.SubtitleTexts.size(), c.join ? 6u : 3u);
    if (c.join) {
      EXPECT_EQ(back.SubtitleTexts[3], c.firstText);
    }
    EXPECT_EQ(back.SubtitleTexts[0], c.firstText);
    if (std::string(c.encoder) == "ass") {
      EXPECT_THAT(back.SubtitleHeader, ::testing::HasSubstr("Style: Fancy,Serif,28,"));
    }
  }
}

// Joined inputs re-encoded with B-frames, and inputs of different rates: every picture of each input
// in order, presentation times increasing in output order, decoding times increasing.
TEST_F(TranscodeOutcomeTest, JoinKeepsEveryPictureInOrder) {
  struct Case {
    const char* output;
    const char* first;
    const char* second;
    std::vector<std::pair<std::string, std::string>> options;
  };
  const Case cases[] = {
      {"join_bframes.mp4", "mpeg4_25.avi", "mpeg4_25.avi", {{"bf", "2"}}},
      {"join_bframes.mkv", "mpeg4_25.avi", "mpeg4_25.avi", {{"bf", "2"}}},
      {"join_rates.mp4", "mpeg4_30000_1001.avi", "mpeg4_25.avi", {}},
      {"join_rates.avi", "mpeg4_30000_1001.avi", "mpeg4_25.avi", {}},
      {"join_rates_slower_first.mkv", "mpeg4_25.avi", "mpeg4_30000_1001.avi", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.output);
    TTaskConfig config = Video(c.output, "mpeg4", c.first);
    config.JoinInputs = {Clip(c.second).Path};
    for (const auto& option : c.options) config.Streams[0].Options.push_back(option);
    {
      TCustomFFmpeg task;
      testtranscode::Configure(task, config);
      task.Start(false);
      ASSERT_TRUE(task.Completed()) << task.ExceptionMessage();
    }
    const testclips::TClipInfo& firstClip = Clip(c.first);
    const testclips::TClipInfo& secondClip = Clip(c.second);
    const TReadBack back = ReadBack(config.Output);
    ASSERT_GE(back.Numbers.size(), size_t(firstClip.FrameCount + secondClip.FrameCount));
    // The second input starts where the numbers fall back.
    size_t split = 1;
    while (split < back.Numbers.size() && back.Numbers[split] >= back.Numbers[split - 1]) ++split;
    std::vector<int> first(back.Numbers.begin(), back.Numbers.begin() + std::ptrdiff_t(split));
    std::vector<int> second(back.Numbers.begin() + std::ptrdiff_t(split), back.Numbers.end());
    // The input at the output's rate is written picture for picture; a slower one may have pictures
    // repeated, none left out.
    const bool firstFaster = av_cmp_q(AVRational{firstClip.FrameRateNum, firstClip.FrameRateDen},
                                      AVRational{secondClip.FrameRateNum, secondClip.FrameRateDen}) >= 0;
    if (firstFaster) {
      EXPECT_EQ(first, Counting(0, firstClip.FrameCount));
    } else {
      EXPECT_EQ(second, Counting(0, secondClip.FrameCount));
    }
    first.erase(std::unique(first.begin(), first.end()), first.end());
    second.erase(std::unique(second.begin(), second.end()), second.end());
    EXPECT_EQ(first, Counting(0, firstClip.FrameCount));
    EXPECT_EQ(second, Counting(0, secondClip.FrameCount));
    EXPECT_EQ(FirstNotIncreasing(back.FramePts), "");
    // Matroska keeps no decoding times for reordered pictures.
    if (std::string(c.output).find(".mkv") == std::string::npos) {
      EXPECT_EQ(FirstNotIncreasing(back.VideoDts), "");
    }
  }
}


// The statistics file has a line for every packet, those drained at the end included; an encoder that
// measures no error (x264) gives no PSNR, neither there nor in the final report.
TEST_F(TranscodeOutcomeTest, StatisticsLinePerPacketAndOnlyMeasuredPsnr) {
  for (const char* encoder : {"libx264", "mpeg4"}) {
    SCOPED_TRACE(encoder);
    const std::string stats = TempPath(std::string("stats_") + encoder + ".log");
    std::filesystem::remove(stats);
    TTaskConfig config = Video(std::string("stats_") + encoder + ".mkv", encoder, "h264_25.mp4");
    config.Streams[0].Options.push_back({"flags", "+psnr"});
    std::string lastLine;
    {
      TCustomFFmpeg task;
      testtranscode::Configure(task, config);
      task.StatsFileName = av_strdup(stats.c_str());
      task.Start(false);
      ASSERT_TRUE(task.Completed()) << task.ExceptionMessage();
      lastLine = task.LastProgressLine;
    }
    std::ifstream in(stats);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    EXPECT_EQ(lines.size(), 75u);
    const bool measured = std::string(encoder) == "mpeg4";
    for (const std::string& line : lines) {
      EXPECT_EQ(line.find("inf"), std::string::npos) << line;
      EXPECT_EQ(line.find("PSNR= ") != std::string::npos, measured) << line;
    }
    EXPECT_EQ(lastLine.find("inf"), std::string::npos) << lastLine;
    EXPECT_EQ(lastLine.find("PSNR=Y:") != std::string::npos, measured) << lastLine;
  }
}

// AVI carries decoding times only: the picture a B-frame decoder gives last comes without a time and
// is still written.
TEST_F(TranscodeOutcomeTest, AviLastPictureWithoutTimestampIsKept) {
  const TTaskConfig config = Video("avi_last.mkv", "mpeg4", "mpeg4_bframes_25.avi");
  {
    TCustomFFmpeg task;
    testtranscode::Configure(task, config);
    task.Start(false);
    ASSERT_TRUE(task.Completed()) << task.ExceptionMessage();
  }
  EXPECT_EQ(ReadBack(config.Output).Numbers, Counting(0, 75));
}


bool AnyLineHas(const std::vector<std::string>& Lines, const std::string& Text) {
  for (const std::string& line : Lines)
    if (line.find(Text) != std::string::npos) return true;
  return false;
}

// An encoder time base finer than a millisecond is warned of for a muxer that writes every frame slot
// at a constant rate, not for one that takes variable rates.
TEST_F(TranscodeOutcomeTest, VeryHighFrameRateIsWarnedOf) {
  for (const char* name : {"high_rate.avi", "high_rate.mkv"}) {
    SCOPED_TRACE(name);
    TTaskConfig config = Video(name, "mpeg4");
    config.Streams[0].MaxFrames = 3;
    {
      std::lock_guard<std::mutex> guard(Lock);
      Lines.clear();
    }
    TCustomFFmpeg task;
    testtranscode::Configure(task, config);
    task.OutputStreams[0]->FrameRate = {2000, 1};
    task.Start(false);
    EXPECT_TRUE(task.Completed()) << task.ExceptionMessage();
    std::lock_guard<std::mutex> guard(Lock);
    const bool constantRate = std::string(name).find(".avi") != std::string::npos;
    EXPECT_EQ(AnyLineHas(Lines, "Frame rate very high for a muxer not efficiently supporting it."), constantRate);
    EXPECT_EQ(AnyLineHas(Lines, "Please consider specifying a lower framerate, a different muxer or -vsync 2"), constantRate);
  }
}

// An RTP output: the session description a receiver needs is logged once the header is written.
TEST_F(TranscodeOutcomeTest, RtpOutputLogsItsSessionDescription) {
  // A receiving socket, so that the packets sent have somewhere to go.
  const int receiver = ::socket(AF_INET, SOCK_DGRAM, 0);
  ASSERT_GE(receiver, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::bind(receiver, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  socklen_t length = sizeof address;
  ASSERT_EQ(::getsockname(receiver, reinterpret_cast<sockaddr*>(&address), &length), 0);
  const int port = ntohs(address.sin_port);
  TTaskConfig config = Video("unused", "mpeg4");
  config.Output = "rtp://127.0.0.1:" + std::to_string(port);
  config.Format = "rtp";
  config.Streams[0].MaxFrames = 3;
  {
    TCustomFFmpeg task;
    testtranscode::Configure(task, config);
    task.Start(false);
    EXPECT_TRUE(task.Completed()) << task.ExceptionMessage();
  }
  ::close(receiver);
  std::lock_guard<std::mutex> guard(Lock);
  std::string sdp;
  for (const std::string& line : Lines)
    if (line.rfind("SDP:\r\n", 0) == 0) sdp = line;
  EXPECT_THAT(sdp, ::testing::HasSubstr("m=video " + std::to_string(port) + " RTP/AVP 96"));
  EXPECT_THAT(sdp, ::testing::HasSubstr("a=rtpmap:96 MP4V-ES/90000"));
  ASSERT_FALSE(sdp.empty());
  EXPECT_NE(sdp.back(), '\n');
}


// A read that a stop breaks off is no read error: nothing is logged, the file is not taken as ended,
// and with exit on error the task is not failed.
TEST_F(TranscodeOutcomeTest, ReadBrokenOffByAStopIsNoError) {
  TCustomFFmpeg task;
  testtranscode::Configure(task, Video("stop_read.mkv", "copy", "h264_24.mkv"));
  task.ExitOnError = 1;
  ASSERT_EQ(task.PrepareTranscode(), 0) << task.LastErrorMsg;
  {
    std::lock_guard<std::mutex> guard(Lock);
    Lines.clear();
  }
  task.StopRequest = true;
  // Packets the demuxer already holds still come; the first read from the file is broken off.
  int32_t ret = 0;
  for (int n = 0; n < 10000 && ret == 0; ++n) ret = task.ReadInputPacket(0);
  EXPECT_EQ(ret, AVERROR(EAGAIN));
  EXPECT_EQ(task.InputFiles[0]->EofReached, 0);
  std::lock_guard<std::mutex> guard(Lock);
  EXPECT_THAT(Lines, ::testing::AllOf(::testing::Not(::testing::IsEmpty()), ::testing::Each(std::string("reading/writing broken"))));
}


// A copied stream is not encoded, yet its options still reach its own codec context.
TEST_F(TranscodeOutcomeTest, CopiedStreamTakesItsOptions) {
  TCustomFFmpeg task;
  testtranscode::Configure(task, Video("copy_options.mkv", "copy"));
  av_dict_set(&task.OutputStreams[0]->EncoderOptions, "bufsize", "123456", 0);
  ASSERT_EQ(task.PrepareTranscode(), 0) << task.LastErrorMsg;
  EXPECT_EQ(task.OutputStreams[0]->EncoderContext->rc_buffer_size, 123456);
}

}  // namespace
}  // namespace zv
