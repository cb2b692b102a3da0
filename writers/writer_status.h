// Status words and option identifiers of the writers. Results are int32:
// 0 for success, a negative word for a failure.
#pragma once

#include <cstdint>

#if defined(__GNUC__)
#define ZV_WRITERS_API __attribute__((visibility("default")))
#else
#define ZV_WRITERS_API
#endif

namespace zv {

inline constexpr int WRITER_S_OK = 0;
inline constexpr int WRITER_E_OPENFILE = static_cast<int>(0x80000001u);    // the output file could not be opened
inline constexpr int WRITER_E_WRITEFILE = static_cast<int>(0x80000002u);   // writing the output file failed (disk full)
inline constexpr int WRITER_E_MEDIATYPE = static_cast<int>(0x80000006u);   // not a format the writer takes
inline constexpr int WRITER_E_ENCODERINIT = static_cast<int>(0x80000007u); // encoder refused, or unknown mode/version
inline constexpr int WRITER_E_NOTSTARTED = static_cast<int>(0x80000008u);  // no started stream to write to
inline constexpr int WRITER_E_ENCODE = static_cast<int>(0x80000009u);      // the encoder failed on a chunk
inline constexpr int WRITER_E_FLUSH = static_cast<int>(0x8000000Au);       // the encoder failed to flush

// Option identifiers. Text options below 0x20000, binary options of the MP3
// writer from 0x30000.
inline constexpr int WRITER_OPT_FILENAME = 0x10001;
inline constexpr int MP3_OPT_ID3V1 = 0x30001;     // the 128-byte ID3v1 tag
inline constexpr int MP3_OPT_SETTINGS = 0x30002;  // the 24-byte Mp3Settings

}  // namespace zv
