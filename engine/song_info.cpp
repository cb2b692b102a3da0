/*
 * Copies a looked-up song into the fixed-size text fields of a RecoTagInfo, cutting each text to
 * fit.
 */
#include "engine/song_info.h"

#include <cstring>

namespace zv {

void CopyText(char* field, std::size_t size, const std::string& text) {
  std::memset(field, 0, size);
  if (size == 0) return;
  // Zero fill plus n at most size - 1 keeps the field terminated; cutting "é" (two bytes) into a
  // 2-byte field steps n back from 1 to 0, leaving it empty.
  std::size_t n = std::min(text.size(), size - 1);
  // Step back over UTF-8 continuation bytes so no character is split.
  if (n < text.size()) {
    while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) --n;
  }
  std::memcpy(field, text.data(), n);
}

void FillRecognition(const SongInfo& song, RecoTagInfo* rec) {
  rec->songid = song.songid;
  rec->artistid = song.artistid;
  CopyText(rec->title, sizeof rec->title, song.title);
  CopyText(rec->artist, sizeof rec->artist, song.artist);
  CopyText(rec->album, sizeof rec->album, song.album);
  CopyText(rec->artisttype, sizeof rec->artisttype, song.artisttype);
  CopyText(rec->lang, sizeof rec->lang, song.lang);
  CopyText(rec->corp, sizeof rec->corp, song.corp);
  CopyText(rec->year, sizeof rec->year, song.year);
  CopyText(rec->infoProvider, sizeof rec->infoProvider, song.provider);
}

}  // namespace zv
