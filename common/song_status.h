// The state of a song row and of a recognition result.
#pragma once

namespace zv {

enum SongStatus : int {
  kStatusWaiting = 0,         // waiting for recognition
  kStatusRecognised = 1,      // recognised
  kStatusCorrected = 2,       // saved with values the user edited
  kStatusNotInLibrary = 3,    // not in the fingerprint library
  kStatusTimedOut = 5,        // recognition timed out
  kStatusFileMissing = 6,     // file does not exist
  kStatusSavedUnchanged = 7,  // saved with the recognised values
  kStatusRecognising = 8,     // being recognised
  kStatusSaveFailed = 9,      // saving the corrected song failed
  kStatusWaitingFetched = 10, // waiting, already fetched by the UI
};

// The text the UI shows for a status; empty for a state it never shows.
inline const char* SongStatusText(int status) {
  switch (status) {
    case kStatusWaiting: return "正在等待识别...";
    case kStatusRecognised: return "识别成功";
    case kStatusCorrected: return "已经修正歌曲信息";
    case kStatusNotInLibrary: return "该歌曲未收入指纹库";
    case kStatusTimedOut: return "识别超时，请重试";
    case kStatusFileMissing: return "该文件不存在";
    case kStatusSavedUnchanged: return "已经修正歌曲信息";
    case kStatusRecognising: return "正在识别...";
    case kStatusSaveFailed: return "保存歌曲失败";
    default: return "";
  }
}

}  // namespace zv
